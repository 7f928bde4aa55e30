// The application object, its message loop and the default exception display.
#include "ui/Application.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <cstdio>
#include <exception>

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
    fl_message_title(UnicodeToUtf8Lenient(GetTitle()).c_str());
    fl_alert("%s", E.what());
}
