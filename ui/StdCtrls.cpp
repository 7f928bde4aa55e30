// The push button and the binding of its stored OnClick to a form method.
#include "ui/StdCtrls.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>

#include "runtime/Exception.h"
#include "runtime/StoredDescription.h"
#include "ui/Application.h"
#include "ui/StoredValues.h"

namespace {
// A push button that Enter presses as Space does, as desktop buttons are
// pressed; the toolkit's own button takes only Space.
class TPushButton : public Fl_Button {
  public:
    TPushButton() : Fl_Button(0, 0, 0, 0) {}

    int handle(int event) override {
        if (event == FL_KEYBOARD && IsPressedByEnter())
            return PressByKey();
        return Fl_Button::handle(event);
    }

  private:
    bool IsPressedByEnter() const {
        const int key = Fl::event_key();
        return Fl::focus() == this && (key == FL_Enter || key == FL_KP_Enter) &&
               (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0;
    }

    // What the toolkit does for Space: show the press, then run the callback,
    // the same one a mouse click runs.
    int PressByKey() {
        set_changed();
        Fl_Widget_Tracker alive(this);
        simulate_key_action();
        if (alive.deleted())
            return 1;
        if ((when() & FL_WHEN_RELEASE) != 0)
            do_callback();
        return 1;
    }
};

std::unique_ptr<Fl_Widget> MakeButtonWidget() {
    // A new widget joins the group under construction, if any; this one is
    // placed by its parent form instead.
    Fl_Group* const building = Fl_Group::current();
    Fl_Group::current(nullptr);
    auto widget = std::make_unique<TPushButton>();
    Fl_Group::current(building);
    return widget;
}

}  // namespace

TButton::TButton(TComponent* AOwner) : TControl(AOwner, MakeButtonWidget()) {
    Widget().callback(&TButton::Pressed, this);
}

void TButton::SetText(const UnicodeString& text) {
    FText = text;
    Widget().copy_label(UnicodeToUtf8Lenient(text).c_str());
}

void TButton::Click() {
    if (OnClick)
        OnClick(this);
}

void TButton::Pressed(Fl_Widget* /*widget*/, void* button) {
    auto* self = static_cast<TButton*>(button);
    try {
        self->Click();
    } catch (...) {
        Application->HandleException(self);
    }
}

const TComponentClass& TButton::ClassInfo() {
    auto button = [](TComponent& c) -> TButton& { return static_cast<TButton&>(c); };
    static const TComponentClass info{
        "TButton",
        &TControl::ClassInfo(),
        [](TComponent* owner) -> TComponent* { return new TButton(owner); },
        {
            {"Text",
             [button](TComponent& c, const TStoredValue& v) { button(c).SetText(v.AsString()); },
             ""},
            // Labels are never trimmed here, which is what None asks for.
            {"TextSettings.Trimming",
             [](TComponent&, const TStoredValue& v) { StoredChoice(v, {u"None"}); }, "None"},
            {"OnClick",
             [button](TComponent& c, const TStoredValue& v) {
                 button(c).OnClick = StoredMethod(v);
             },
             ""},
        },
        {}};
    return info;
}
