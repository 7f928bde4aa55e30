// TControl: a component with a toolkit widget on a form, placed by its stored
// Position and Size, with a tab order among its siblings.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/Component.h"

class Fl_Widget;
class TForm;

class TControl : public TComponent {
  public:
    ~TControl() override;

    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }

    int32_t GetLeft() const;
    int32_t GetTop() const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);

    // Kept as stored; the stored size is used either way.
    bool GetPlatformDefaultSize() const { return FPlatformDefaultSize; }
    void SetPlatformDefaultSize(bool value) { FPlatformDefaultSize = value; }

    int32_t GetTabOrder() const { return FTabOrder; }
    void SetTabOrder(int32_t value) { FTabOrder = value; }

    // The form the control sits on, or nullptr before it is placed.
    TForm* Parent() const { return FParent; }
    // A control can only sit on a form; anything else raises EReadError.
    void SetParentComponent(TComponent* parent) override;

    Fl_Widget& Widget() const { return *FWidget; }

  protected:
    // Takes the widget, which must not belong to any group yet.
    TControl(TComponent* AOwner, std::unique_ptr<Fl_Widget> widget);

  private:
    std::unique_ptr<Fl_Widget> FWidget;
    TForm* FParent = nullptr;
    bool FPlatformDefaultSize = true;
    int32_t FTabOrder = -1;
};
