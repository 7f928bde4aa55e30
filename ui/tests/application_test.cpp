// The application object without a display: recording forms, a form that
// cannot be read at start-up, and the hand-over of exceptions to the display.
#include "ui/Application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ui/tests/TestForm.h"

namespace {
// One call of the exception handler, with what it was given.
struct Shown {
    TComponent* Sender;
    std::string Message;
};

// Collects what would have been displayed.
TExceptionEvent Collect(std::vector<Shown>& shown) {
    // The handler keeps a reference to the caller's vector, so that vector must outlive every use
    // of the handler.
    return [&shown](TComponent* Sender, const Exception& E) {
        shown.push_back({Sender, E.what()});
    };
}
}  // namespace

TEST(Application, RunReportsAFormThatCannotBeReadAndReturnsWithoutTheLoop) {
    // Fails on the last line, after both buttons were made.
    TTestForm::Description = kTestFormDescription;
    const std::string bound = "OnClick = Fail";
    TTestForm::Description.replace(TTestForm::Description.find(bound), bound.size(),
                                   "OnClick = Missing");
    TApplication application(nullptr);
    std::vector<Shown> shown;
    application.OnException = Collect(shown);
    TTestForm* form = nullptr;
    application.Initialize();
    application.CreateForm(form);
    EXPECT_EQ(form, nullptr);  // only recorded
    EXPECT_EQ(application.ComponentCount(), 0);

    testing::internal::CaptureStderr();
    // Run shows the recorded failure both through OnException and on stderr, then returns 1.
    EXPECT_EQ(application.Run(), 1);
    const std::string error = testing::internal::GetCapturedStderr();

    const std::string message = "Line 30: Error reading Button2.OnClick: Method Missing not found";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Message, message);
    // The application itself is the sender, since no form was read far enough to be one.
    EXPECT_EQ(shown[0].Sender, &application);
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(application.MainForm(), nullptr);
    EXPECT_EQ(application.ComponentCount(), 0);  // the half-read form is gone
}

TEST(Application, HandleExceptionPassesOnEveryKindOfException) {
    TApplication application(nullptr);
    std::vector<Shown> shown;
    application.OnException = Collect(shown);
    const auto raise = [&](auto thrower) {
        try {
            thrower();
        } catch (...) {
            // HandleException takes no exception argument; it works on the one being handled in
            // this catch block.
            application.HandleException(nullptr);
        }
    };
    raise([] { throw EFOpenError(u"Cannot open file \"/x/test.txt\". No such file"); });
    raise([] { throw std::runtime_error("plain"); });
    // An int carries no message, so the handler receives "Unknown exception" for it.
    raise([] { throw 42; });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].Message, "Cannot open file \"/x/test.txt\". No such file");
    EXPECT_EQ(shown[1].Message, "plain");
    EXPECT_EQ(shown[2].Message, "Unknown exception");
}

TEST(Application, AFailingDisplayDoesNotLoseTheMessage) {
    TApplication application(nullptr);
    // A display that throws in turn; the message must still reach stderr, followed by a newline.
    application.OnException = [](TComponent*, const Exception&) { throw 1; };
    testing::internal::CaptureStderr();
    try {
        throw Exception(u"the message");
    } catch (...) {
        application.HandleException(nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "the message\n");
}

TEST(Application, TitleIsTheProgramFileNameUnlessSet) {
    TApplication application(nullptr);
    // ui_tests is the file name of the test program this runs in.
    EXPECT_EQ(application.GetTitle(), u"ui_tests");
    application.SetTitle(u"Talvor");
    EXPECT_EQ(application.GetTitle(), u"Talvor");
}
