// The form: its toolkit window, its stored properties and its placement.
#include "ui/Forms.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <algorithm>
#include <vector>

#include "runtime/Exception.h"
#include "runtime/StoredDescription.h"
#include "ui/Controls.h"
#include "ui/StdCtrls.h"
#include "ui/StoredValues.h"

namespace {
constexpr int32_t kDefaultClientWidth = 640;
constexpr int32_t kDefaultClientHeight = 480;

// Lets the form ask the window system to honour its chosen position.
class TFormWindow : public Fl_Double_Window {
  public:
    TFormWindow(int width, int height) : Fl_Double_Window(width, height) {
        end();
        callback(&TFormWindow::CloseRequested);
    }
    using Fl_Double_Window::force_position;

  private:
    // The toolkit closes a window on Esc as well as on a close request from
    // the window system; a form closes only on the latter.
    static void CloseRequested(Fl_Widget* window, void* /*data*/) {
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
            return;
        window->hide();
    }
};

// The classes a form description may create by name in this layer.
void RegisterWindowClasses() {
    static const bool registered = [] {
        RegisterClass(TButton::ClassInfo());
        return true;
    }();
    (void)registered;
}

TScreenRect DesktopArea() {
    int left = 0, top = 0, right = 0, bottom = 0;
    for (int n = 0; n < Fl::screen_count(); ++n) {
        int x, y, w, h;
        Fl::screen_work_area(x, y, w, h, n);
        if (n == 0) {
            left = x, top = y, right = x + w, bottom = y + h;
        } else {
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x + w), bottom = std::max(bottom, y + h);
        }
    }
    return {left, top, right - left, bottom - top};
}
}  // namespace

TForm::TForm(TComponent* AOwner)
    : TComponent(AOwner),
      FWindow(std::make_unique<TFormWindow>(kDefaultClientWidth, kDefaultClientHeight)) {}

TForm::~TForm() {
    // Controls release their widgets before the window goes, which would
    // otherwise delete them itself.
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
}

void TForm::SetCaption(const UnicodeString& caption) {
    FCaption = caption;
    FWindow->copy_label(UnicodeToUtf8Lenient(caption).c_str());
}

int32_t TForm::GetClientWidth() const {
    return FWindow->w();
}
int32_t TForm::GetClientHeight() const {
    return FWindow->h();
}

void TForm::SetClientWidth(int32_t width) {
    FWindow->size(width, FWindow->h());
}
void TForm::SetClientHeight(int32_t height) {
    FWindow->size(FWindow->w(), height);
}

TScreenRect TForm::PlaceOn(const TScreenRect& desktop) const {
    const int32_t width = GetClientWidth(), height = GetClientHeight();
    if (FPosition == TFormPosition::Designed)
        return {FLeft, FTop, width, height};
    // A window larger than the desktop keeps its top-left corner on it.
    const int32_t left = desktop.Left + std::max(0, (desktop.Width - width) / 2);
    const int32_t top = desktop.Top + std::max(0, (desktop.Height - height) / 2);
    return {left, top, width, height};
}

void TForm::Show() {
    const TScreenRect place = PlaceOn(DesktopArea());
    FWindow->resize(place.Left, place.Top, place.Width, place.Height);
    static_cast<TFormWindow&>(*FWindow).force_position(1);
    FWindow->show();
}

bool TForm::Showing() const {
    return FWindow->shown() != 0;
}

void TForm::InsertControl(TControl& control) {
    FWindow->add(control.Widget());
}

void TForm::ReadDescription(std::string_view description) {
    RegisterWindowClasses();
    ReadStoredComponent(*this, description);
    Loaded();
}

void TForm::Loaded() {
    ApplyTabOrder();
}

// Keyboard focus moves through a window's widgets in child order.
void TForm::ApplyTabOrder() {
    std::vector<TControl*> controls;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = dynamic_cast<TControl*>(Components(i));
        if (control != nullptr && control->Parent() == this)
            controls.push_back(control);
    }
    std::stable_sort(controls.begin(), controls.end(),
                     [](TControl* a, TControl* b) { return a->GetTabOrder() < b->GetTabOrder(); });
    for (size_t i = 0; i < controls.size(); ++i) {
        FWindow->insert(controls[i]->Widget(), static_cast<int>(i));
    }
}

void TForm::MissingField(const UnicodeString& name) {
    throw EReadError(u"Component " + name + u" not found in the form description");
}

const TComponentClass& TForm::ClassInfo() {
    auto form = [](TComponent& c) -> TForm& { return static_cast<TForm&>(c); };
    // Design-time settings the form keeps no use for; their values are still checked.
    auto designOnly = [](TComponent&, const TStoredValue& v) { (void)v.AsInteger(); };
    static const TComponentClass info{
        "TForm",
        &TComponent::ClassInfo(),
        nullptr,  // forms are made by their own class, then read
        {
            {"Left",
             [form](TComponent& c, const TStoredValue& v) { form(c).SetLeft(StoredCoordinate(v)); },
             "0"},
            {"Top",
             [form](TComponent& c, const TStoredValue& v) { form(c).SetTop(StoredCoordinate(v)); },
             "0"},
            {"Caption",
             [form](TComponent& c, const TStoredValue& v) { form(c).SetCaption(v.AsString()); },
             ""},
            {"ClientWidth",
             [form](TComponent& c, const TStoredValue& v) {
                 form(c).SetClientWidth(StoredExtent(v, 1));
             },
             "640"},
            {"ClientHeight",
             [form](TComponent& c, const TStoredValue& v) {
                 form(c).SetClientHeight(StoredExtent(v, 1));
             },
             "480"},
            {"Position",
             [form](TComponent& c, const TStoredValue& v) {
                 const size_t choice = StoredChoice(v, {u"Designed", u"DesktopCenter"});
                 form(c).SetPosition(static_cast<TFormPosition>(choice));
             },
             "Designed"},
            {"FormFactor.Width", designOnly, "320"},
            {"FormFactor.Height", designOnly, "480"},
            {"FormFactor.Devices",
             [](TComponent&, const TStoredValue& v) {
                 if (v.Kind != TStoredValue::TKind::Set) {
                     throw EReadError(u"Invalid property value: set expected");
                 }
             },
             ""},
            {"DesignerMasterStyle", designOnly, "0"},
        },
        {}};
    return info;
}
