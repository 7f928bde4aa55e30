// Placement of controls on their form.
#include "ui/Controls.h"

#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include "runtime/Exception.h"
#include "ui/Forms.h"
#include "ui/StoredValues.h"

// Takes sole ownership of the widget through FWidget; the form's window only holds it while the
// control lives.
TControl::TControl(TComponent* AOwner, std::unique_ptr<Fl_Widget> widget)
    : TComponent(AOwner), FWidget(std::move(widget)) {}

TControl::~TControl() {
    // The window would otherwise delete the widget a second time.
    if (Fl_Group* group = FWidget->parent())
        group->remove(FWidget.get());
}

// The geometry getters read the widget directly, so the control keeps no copy of its position or
// size that could drift from the window.
int32_t TControl::GetLeft() const {
    return FWidget->x();
}
int32_t TControl::GetTop() const {
    return FWidget->y();
}
int32_t TControl::GetWidth() const {
    return FWidget->w();
}
int32_t TControl::GetHeight() const {
    return FWidget->h();
}

// Position and size change in one resize; each stored property below passes the three values it
// leaves alone back unchanged.
void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    FWidget->resize(left, top, width, height);
}

// A null parent fails the cast as well, so it raises the same EReadError as any parent that is not
// a form.
void TControl::SetParentComponent(TComponent* parent) {
    auto* form = dynamic_cast<TForm*>(parent);
    if (form == nullptr)
        throw EReadError(u"A control must be placed on a form");
    // FParent is set only after the widget has joined the window; ApplyTabOrder then picks this
    // control by comparing Parent() with the form.
    form->InsertControl(*this);
    FParent = form;
}

// The table is built once, on the first call, and shared by every descendant that inherits it.
const TComponentClass& TControl::ClassInfo() {
    // The cast is unchecked: these setters rely on being applied only to a TControl or a
    // descendant.
    auto control = [](TComponent& c) -> TControl& { return static_cast<TControl&>(c); };
    static const TComponentClass info{"TControl",
                                      &TComponent::ClassInfo(),
                                      nullptr,  // abstract: only its descendants are made by name
                                      {
                                          {"Position.X",
                                           [control](TComponent& c, const TStoredValue& v) {
                                               // Each coordinate setter changes one value and keeps
                                               // the rest, so stored properties may arrive in any
                                               // order: a widget at (0,0,80,20) given Position.X 12
                                               // becomes (12,0,80,20).
                                               TControl& self = control(c);
                                               self.SetBounds(StoredCoordinate(v), self.GetTop(),
                                                              self.GetWidth(), self.GetHeight());
                                           },
                                           "0"},
                                          {"Position.Y",
                                           [control](TComponent& c, const TStoredValue& v) {
                                               TControl& self = control(c);
                                               self.SetBounds(self.GetLeft(), StoredCoordinate(v),
                                                              self.GetWidth(), self.GetHeight());
                                           },
                                           "0"},
                                          {"Size.Width",
                                           [control](TComponent& c, const TStoredValue& v) {
                                               TControl& self = control(c);
                                               self.SetBounds(self.GetLeft(), self.GetTop(),
                                                              StoredExtent(v, 0), self.GetHeight());
                                           },
                                           ""},
                                          {"Size.Height",
                                           [control](TComponent& c, const TStoredValue& v) {
                                               TControl& self = control(c);
                                               self.SetBounds(self.GetLeft(), self.GetTop(),
                                                              self.GetWidth(), StoredExtent(v, 0));
                                           },
                                           ""},
                                          {"Size.PlatformDefault",
                                           [control](TComponent& c, const TStoredValue& v) {
                                               // The value is only recorded; the stored Size
                                               // entries still set the widget.
                                               control(c).SetPlatformDefaultSize(v.AsBoolean());
                                           },
                                           "True"},
                                          {"TabOrder",
                                           [control](TComponent& c, const TStoredValue& v) {
                                               // Only recorded here; after loading, the form sorts
                                               // its controls by this value, so one left at -1 goes
                                               // before any numbered control, and ties keep their
                                               // component order.
                                               control(c).SetTabOrder(StoredInt32(v));
                                           },
                                           "-1"},
                                      },
                                      {}};
    return info;
}
