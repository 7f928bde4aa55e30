// The application object, its message loop and the default exception display.
#include "ui/Application.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "runtime/ProgramPath.h"

namespace {
TApplication gApplication(nullptr);

// The exception in flight as the runtime's Exception, whatever its type.
Exception CurrentException() {
    try {
        throw;
    } catch (const Exception& e) {
        return e;
    } catch (const std::exception& e) {
        return Exception(Utf8ToUnicodeLenient(e.what()));
    } catch (...) {
        return Exception(u"Unknown exception");
    }
}

// The message box's layout, in pixels.
constexpr int kBoxMargin = 10;
constexpr int kIconSize = 50;
constexpr int kIconLabelSize = 34;
constexpr int kMinTextWidth = 340;
constexpr int kMaxTextWidth = 600;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 23;
// A left-aligned label keeps this much off each side of its widget.
constexpr int kLabelInset = 3;

// A modal box that opens where it is placed, whatever the window manager's
// habit; Esc closes it, as the toolkit's windows do.
class TMessageWindow : public Fl_Window {
  public:
    TMessageWindow(int width, int height) : Fl_Window(width, height) {}
    void PlaceAt(int left, int top) {
        position(left, top);
        force_position(1);
    }
};

// The toolkit reads '@' in a label as the start of a symbol; "@@" is a plain '@'.
std::string PlainLabel(const std::string& text) {
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '@')
            label += '@';
    }
    return label;
}

// Where a window of that size is centred over area.
TScreenRect CentredOver(const TScreenRect& area, int width, int height) {
    return {area.Left + (area.Width - width) / 2, area.Top + (area.Height - height) / 2, width,
            height};
}

// Shows message in a modal box titled title, centred over area, until it is
// closed by its button, Enter, Esc or the window manager.
void ShowMessageBox(const std::string& title, const std::string& message, const TScreenRect& area) {
    const std::string label = PlainLabel(message);
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int textWidth = kMaxTextWidth, textHeight = 0;
    fl_measure(label.c_str(), textWidth, textHeight);
    // The measure drops a fraction of a pixel that drawing would then wrap on.
    textWidth = std::max(textWidth + 1, kMinTextWidth);
    const int textLeft = 2 * kBoxMargin + kIconSize;
    const int buttonTop = kBoxMargin + std::max(kIconSize, textHeight) + kBoxMargin;
    const int width = textLeft + textWidth + kBoxMargin;
    const int height = buttonTop + kButtonHeight + kBoxMargin;

    TMessageWindow box(width, height);
    box.copy_label(title.c_str());
    Fl_Box icon(kBoxMargin, kBoxMargin, kIconSize, kIconSize, "!");
    icon.box(FL_THIN_UP_BOX);
    icon.labelfont(FL_TIMES_BOLD);
    icon.labelsize(kIconLabelSize);
    icon.color(FL_WHITE);
    icon.labelcolor(FL_BLUE);
    Fl_Box text(textLeft - kLabelInset, kBoxMargin, textWidth + 2 * kLabelInset,
                std::max(kIconSize, textHeight));
    text.copy_label(label.c_str());
    text.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    Fl_Return_Button close(width - kBoxMargin - kButtonWidth, buttonTop, kButtonWidth,
                           kButtonHeight, fl_close);
    close.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    box.end();

    const TScreenRect place = CentredOver(area, width, height);
    box.PlaceAt(place.Left, place.Top);
    box.set_modal();
    box.show();
    while (box.shown()) Fl::wait();
}
}  // namespace

TApplication* const Application = &gApplication;

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication() {
    DestroyForms();
}

int TApplication::Run() {
    // Window managers and task bars list the program's windows under its name.
    Fl_Window::default_xclass(UnicodeToUtf8Lenient(GetTitle()).c_str());
    try {
        CreateRecordedForms();
    } catch (...) {
        const Exception failure = CurrentException();
        std::fprintf(stderr, "%s: %s\n", UnicodeToUtf8Lenient(GetTitle()).c_str(), failure.what());
        HandleException(this);
        DestroyForms();
        return 1;
    }
    if (FMainForm != nullptr) {
        FMainForm->Show();
        while (FMainForm->Showing()) Fl::wait();
    }
    DestroyForms();
    return 0;
}

void TApplication::CreateRecordedForms() {
    for (const TRecordedForm& recorded : FRecorded) {
        TForm* form = recorded.Create(this);
        FForms.push_back(form);
        if (FMainForm == nullptr)
            FMainForm = form;
    }
}

void TApplication::DestroyForms() {
    while (!FForms.empty()) {
        delete FForms.back();
        FForms.pop_back();
    }
    for (const TRecordedForm& recorded : FRecorded) recorded.Forget();
    FRecorded.clear();
    FMainForm = nullptr;
}

UnicodeString TApplication::GetTitle() const {
    if (!FTitle.empty())
        return FTitle;
    try {
        return ExtractFileName(ProgramFileName());
    } catch (const Exception&) {
        return u"Error";
    }
}

void TApplication::HandleException(TComponent* Sender) {
    const Exception failure = CurrentException();
    try {
        if (OnException) {
            OnException(Sender, failure);
        } else {
            ShowException(failure);
        }
    } catch (...) {
        // The display itself failed; the message must not be lost.
        std::fprintf(stderr, "%s\n", failure.what());
    }
}

void TApplication::ShowException(const Exception& E) {
    fl_open_display();
    TScreenRect area;
    if (FMainForm != nullptr && FMainForm->Showing()) {
        const Fl_Window& form = FMainForm->Window();
        area = {form.x(), form.y(), form.w(), form.h()};
    } else {
        Fl::screen_work_area(area.Left, area.Top, area.Width, area.Height);
    }
    ShowMessageBox(UnicodeToUtf8Lenient(GetTitle()), E.what(), area);
}
