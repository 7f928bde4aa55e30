// The push button and the binding of its stored OnClick to a form method.
#include "ui/StdCtrls.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>

#include "runtime/Exception.h"
#include "runtime/StoredDescription.h"
#include "ui/Application.h"
#include "ui/StoredValues.h"

namespace {
std::unique_ptr<Fl_Widget> MakeButtonWidget() {
    // A new widget joins the group under construction, if any; this one is
    // placed by its parent form instead.
    Fl_Group* const building = Fl_Group::current();
    Fl_Group::current(nullptr);
    auto widget = std::make_unique<Fl_Button>(0, 0, 0, 0);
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
