// TApplication: records the forms to create, builds them when it runs, runs
// the message loop until the main form closes, and shows the exceptions that
// leave event handlers. `Application` is the program's one instance.
#pragma once

#include <functional>
#include <vector>

#include "runtime/Component.h"
#include "runtime/Exception.h"
#include "ui/Forms.h"

using TExceptionEvent = std::function<void(TComponent* Sender, const Exception& E)>;

class TApplication : public TComponent {
  public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Nothing to prepare beyond construction; kept for the usual program entry.
    void Initialize() {}

    // Records the form class and the variable that will refer to the form; the
    // first form recorded is the main form. Nothing is created before Run.
    template <class TFormClass>
    void CreateForm(TFormClass*& reference) {
        FRecorded.push_back({[&reference](TComponent* owner) -> TForm* {
                                 reference = new TFormClass(owner);
                                 return reference;
                             },
                             [&reference] { reference = nullptr; }});
    }

    // Builds the recorded forms, shows the main form and runs the loop until
    // it closes, then destroys the forms. A form that cannot be built is
    // reported (standard error and the exception display) and Run returns 1
    // without running the loop; otherwise 0. The windows take the title as
    // their class, which window managers list them under.
    int Run();

    TForm* MainForm() const { return FMainForm; }

    // The title of message boxes; by default the program file's name.
    UnicodeString GetTitle() const;
    void SetTitle(const UnicodeString& title) { FTitle = title; }

    // Called inside a catch block: hands the exception in flight to
    // OnException when assigned, else to ShowException. Never throws.
    void HandleException(TComponent* Sender);
    // The default display: a modal message box with the message, titled with
    // the title and centred over the main form (needs a display).
    void ShowException(const Exception& E);

    // Replaces the default display of exceptions.
    TExceptionEvent OnException;

  private:
    struct TRecordedForm {
        std::function<TForm*(TComponent* owner)> Create;
        std::function<void()> Forget;
    };

    void CreateRecordedForms();
    void DestroyForms();

    std::vector<TRecordedForm> FRecorded;
    std::vector<TForm*> FForms;
    TForm* FMainForm = nullptr;
    UnicodeString FTitle;
};

extern TApplication* const Application;
