// TForm: a top-level window built from its stored description, with a caption,
// a client size and the place on the desktop where it first appears.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/Component.h"

class Fl_Window;
class TControl;

enum class TFormPosition {
    Designed,       // at the stored Left and Top
    DesktopCenter,  // centred on the desktop
};

// A rectangle in screen pixels.
struct TScreenRect {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

class TForm : public TComponent {
  public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }

    const UnicodeString& GetCaption() const { return FCaption; }
    void SetCaption(const UnicodeString& caption);
    int32_t GetLeft() const { return FLeft; }
    void SetLeft(int32_t left) { FLeft = left; }
    int32_t GetTop() const { return FTop; }
    void SetTop(int32_t top) { FTop = top; }
    int32_t GetClientWidth() const;
    void SetClientWidth(int32_t width);
    int32_t GetClientHeight() const;
    void SetClientHeight(int32_t height);
    TFormPosition GetPosition() const { return FPosition; }
    void SetPosition(TFormPosition position) { FPosition = position; }

    // Where the window's client area goes on a desktop of that area.
    TScreenRect PlaceOn(const TScreenRect& desktop) const;
    // Opens the window at its place (needs a display).
    void Show();
    // Open on the screen, iconified included; false once the window is closed.
    bool Showing() const;

    // Takes a control's widget into the window (a control's parent hook).
    void InsertControl(TControl& control);
    Fl_Window& Window() const { return *FWindow; }

  protected:
    // Reads the stored description into this form: the root object must be of
    // this form's class; its properties apply to the form, its children become
    // components owned by the form. Then Loaded runs. Raises EReadError naming
    // the line for anything the form cannot take.
    void ReadDescription(std::string_view description);
    // After the whole description has been read: controls take their tab order.
    virtual void Loaded();

    // The component of that name and class read from the description, for the
    // form's fields; EReadError when there is none.
    template <class T>
    T* FieldComponent(const UnicodeString& name) const {
        T* found = dynamic_cast<T*>(FindComponent(name));
        if (found == nullptr)
            MissingField(name);
        return found;
    }

  private:
    [[noreturn]] static void MissingField(const UnicodeString& name);
    void ApplyTabOrder();

    std::unique_ptr<Fl_Window> FWindow;
    UnicodeString FCaption;
    int32_t FLeft = 0;
    int32_t FTop = 0;
    TFormPosition FPosition = TFormPosition::Designed;
};
