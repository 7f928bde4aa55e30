// Forms and buttons read from their stored description, without a display.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "runtime/Exception.h"
#include "ui/Application.h"
#include "ui/tests/TestForm.h"

namespace {
// Sets the shared description first, because the TTestForm constructor reads it. With no owner,
// the unique_ptr alone frees the form.
std::unique_ptr<TTestForm> ReadForm(const std::string& description) {
    TTestForm::Description = description;
    return std::make_unique<TTestForm>(nullptr);
}

// Only EReadError is caught, so any other exception fails the test. A read that succeeds yields
// "no error", which no case expects, and its form is freed at once.
std::string ReadFailure(const std::string& description) {
    try {
        ReadForm(description);
    } catch (const EReadError& e) {
        return e.what();
    }
    return "no error";
}

// The test form's description with one stored line replaced.
std::string WithLine(const std::string& from, const std::string& to) {
    std::string text = kTestFormDescription;
    const size_t at = text.find(from);
    // A pattern missing from the description fails the test with that pattern named, rather than
    // testing unchanged text.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The event the toolkit is dispatching, as its event loop would set it
// (without a display to take it from).
void SetEvent(int event, int key, int state = 0) {
    // These are the toolkit's static event fields, which Fl::event_key and Fl::event_state read
    // back, so handle sees them as a dispatched event would.
    Fl::e_number = event;
    Fl::e_keysym = key;
    Fl::e_state = state;
}
}  // namespace

TEST(Forms, ReadsCaptionClientSizePositionAndButtonsFromTheDescription) {
    auto form = ReadForm(kTestFormDescription);
    EXPECT_EQ(form->GetName(), u"TestForm");
    EXPECT_EQ(form->GetCaption(), u"Test form");
    EXPECT_STREQ(form->Window().label(), "Test form");
    EXPECT_EQ(form->GetClientWidth(), 667);
    EXPECT_EQ(form->GetClientHeight(), 463);
    EXPECT_EQ(form->GetPosition(), TFormPosition::DesktopCenter);

    ASSERT_NE(form->Button1, nullptr);
    ASSERT_NE(form->Button2, nullptr);
    EXPECT_EQ(form->Button1->Owner(), form.get());
    EXPECT_EQ(form->Button1->Parent(), form.get());
    EXPECT_EQ(form->Button1->GetText(), u"First");
    EXPECT_STREQ(form->Button1->Widget().label(), "First");
    // Button1 stores Size.PlatformDefault = False; Button2 stores nothing for it and keeps true.
    EXPECT_FALSE(form->Button1->GetPlatformDefaultSize());
    EXPECT_TRUE(form->Button2->GetPlatformDefaultSize());
    const TControl* b1 = form->Button1;
    EXPECT_EQ((std::array{b1->GetLeft(), b1->GetTop(), b1->GetWidth(), b1->GetHeight()}),
              (std::array{264, 104, 113, 41}));
    const TControl* b2 = form->Button2;  // floats round to the nearest pixel
    // Button2's position is stored as 264.4 and 184.6, which round to 264 and 185.
    EXPECT_EQ((std::array{b2->GetLeft(), b2->GetTop(), b2->GetWidth(), b2->GetHeight()}),
              (std::array{264, 185, 113, 41}));
}

TEST(Forms, ControlsTakeTheirTabOrderAmongTheWindowsWidgets) {
    auto form = ReadForm(kTestFormDescription);
    // The order here follows TabOrder, not the description, where Button1 comes first.
    ASSERT_EQ(form->Window().children(), 2);
    EXPECT_EQ(form->Window().child(0), &form->Button2->Widget());  // TabOrder 1
    EXPECT_EQ(form->Window().child(1), &form->Button1->Widget());  // TabOrder 2
}

TEST(Forms, StoredOnClickIsBoundToThePublishedMethodOfTheForm) {
    auto form = ReadForm(kTestFormDescription);
    // A direct Click and the widget's callback both reach Record, which pushes the sender each
    // time.
    form->Button1->Click();
    form->Button1->Widget().do_callback();  // as a press in the window does
    EXPECT_EQ(form->Clicks, (std::vector<TComponent*>{form->Button1, form->Button1}));

    // Click is the handler's own call: its exception reaches the caller.
    EXPECT_THROW(form->Button2->Click(), EFOpenError);
}

TEST(Forms, PressedButtonHandsItsExceptionToTheApplicationAndTheNextPressWorks) {
    auto form = ReadForm(kTestFormDescription);
    std::vector<std::string> shown;
    TComponent* sender = nullptr;
    // Application is the global that Pressed hands exceptions to. The handler is reset afterwards
    // so that it does not keep references to this test's locals.
    Application->OnException = [&](TComponent* Sender, const Exception& E) {
        sender = Sender;
        shown.push_back(E.what());
    };
    // The second press shows that the first exception, caught in Pressed, leaves the button
    // working.
    form->Button2->Widget().do_callback();
    form->Button2->Widget().do_callback();
    form->Button1->Widget().do_callback();
    Application->OnException = nullptr;

    EXPECT_EQ(shown, (std::vector<std::string>{"failed on purpose", "failed on purpose"}));
    EXPECT_EQ(sender, form->Button2);
    // Only Button1's press adds to Clicks, because Fail throws and records nothing.
    EXPECT_EQ(form->Clicks.size(), 1u);
}

TEST(Forms, EnterAndSpacePressTheFocusedButtonThroughItsOnClick) {
    auto form = ReadForm(kTestFormDescription);
    Fl_Widget& button = form->Button1->Widget();
    // Each case gives the key, the modifier state, whether the button has focus, and whether a
    // press is expected. Space goes through the toolkit's own handling and Enter through the push
    // button's.
    const struct {
        int key, state;
        bool focused, pressed;
    } cases[] = {
        {FL_Enter, 0, true, true},
        {FL_KP_Enter, 0, true, true},
        {' ', 0, true, true},
        {FL_Enter, FL_SHIFT, true, false},
        {FL_KP_Enter, FL_CTRL, true, false},
        {FL_Escape, 0, true, false},
        {'a', 0, true, false},
        {FL_Enter, 0, false, false},
    };
    for (const auto& c : cases) {
        // Writing the static focus field makes Fl::focus() return the button, which the Enter
        // check requires.
        Fl::focus_ = c.focused ? &button : nullptr;
        form->Clicks.clear();
        SetEvent(FL_KEYBOARD, c.key, c.state);
        // A press returns 1 and runs OnClick once. Shift+Enter, Ctrl+keypad Enter, Escape, 'a' and
        // unfocused Enter return 0 and record nothing.
        EXPECT_EQ(button.handle(FL_KEYBOARD), c.pressed ? 1 : 0) << c.key;
        EXPECT_EQ(form->Clicks,
                  c.pressed ? std::vector<TComponent*>{form->Button1} : std::vector<TComponent*>{})
            << c.key;
    }
    // Focus is cleared so that nothing later sees this form's widget after it is freed.
    Fl::focus_ = nullptr;
}

TEST(Forms, EscDoesNotCloseAFormACloseRequestDoes) {
    auto form = ReadForm(kTestFormDescription);
    Fl_Window& window = form->Window();
    // set_visible lets visibility be checked without a display.
    window.set_visible();  // as if shown: closing clears it
    SetEvent(FL_SHORTCUT, FL_Escape);
    // With an Escape shortcut as the current event, the callback leaves the window visible; with
    // FL_CLOSE it hides it.
    window.do_callback();
    EXPECT_TRUE(window.visible());
    SetEvent(FL_CLOSE, 0);
    window.do_callback();
    EXPECT_FALSE(window.visible());
}

TEST(Forms, DesktopCenterCentresTheClientAreaAndDesignedKeepsLeftAndTop) {
    auto form = ReadForm(kTestFormDescription);
    struct Case {
        TScreenRect desktop;
        int32_t left, top;
    };
    // Worked numbers: (1280 − 667) / 2 = 306.5 gives 306, and (1024 − 463) / 2 = 280.5 gives 280;
    // the desktop's own left and top are added, giving 406 and 330 for the third case. For 600 ×
    // 400, (600 − 667) / 2 is negative, and the place stays at 0, 0.
    const Case cases[] = {
        {{0, 0, 1280, 1024}, 306, 280},
        {{0, 0, 1920, 1080}, 626, 308},
        {{100, 50, 1280, 1024}, 406, 330},  // a work area that does not start at 0
        {{0, 0, 600, 400}, 0, 0},           // larger than the desktop: its corner stays on it
    };
    for (const Case& c : cases) {
        const TScreenRect place = form->PlaceOn(c.desktop);
        EXPECT_EQ(place.Left, c.left);
        EXPECT_EQ(place.Top, c.top);
        EXPECT_EQ(place.Width, 667);
        EXPECT_EQ(place.Height, 463);
    }

    // Left and Top come after the earlier Left = 0 and Top = 0 lines, and the expected 40 and 30
    // show that the later values are the ones kept.
    auto designed = ReadForm(WithLine("Position = DesktopCenter",
                                      "Position = Designed\n"
                                      "  Left = 40\n  Top = 30"));
    const TScreenRect place = designed->PlaceOn({0, 0, 1280, 1024});
    EXPECT_EQ(place.Left, 40);
    EXPECT_EQ(place.Top, 30);
}

TEST(Forms, ValuesTheFormCannotTakeFailNamingTheLineAndProperty) {
    struct Case {
        std::string from, to, message;
    };
    const Case cases[] = {
        {"ClientWidth = 667", "ClientWidth = 0",
         "Line 6: Error reading TestForm.ClientWidth: Invalid property value: size out of range"},
        {"ClientWidth = 667", "ClientWidth = 'wide'",
         "Line 6: Error reading TestForm.ClientWidth: Invalid property value: number expected"},
        {"Position = DesktopCenter", "Position = Nowhere",
         "Line 7: Error reading TestForm.Position: Invalid property value: unknown value Nowhere"},
        {"FormFactor.Devices = [Desktop]", "FormFactor.Devices = Desktop",
         "Line 10: Error reading TestForm.FormFactor.Devices: Invalid property value: set "
         "expected"},
        {"Position.X = 264.000000000000000000", "Position.X = 40000.0",
         "Line 13: Error reading Button1.Position.X: Invalid property value: coordinate out of "
         "range"},
        {"Size.Height = 41.000000000000000000", "Size.Height = -1.0",
         "Line 16: Error reading Button1.Size.Height: Invalid property value: size out of range"},
        {"Size.PlatformDefault = False", "Size.PlatformDefault = 0",
         "Line 17: Error reading Button1.Size.PlatformDefault: Invalid property value: boolean "
         "expected"},
        {"TabOrder = 2", "TabOrder = 2147483648",
         "Line 18: Error reading Button1.TabOrder: Invalid property value: integer out of range"},
        {"Text = 'First'", "Text = First",
         "Line 19: Error reading Button1.Text: Invalid property value: string expected"},
        {"TextSettings.Trimming = None", "TextSettings.Trimming = Word",
         "Line 20: Error reading Button1.TextSettings.Trimming: Invalid property value: unknown "
         "value Word"},
        {"OnClick = Record", "OnClick = Missing",
         "Line 21: Error reading Button1.OnClick: Method Missing not found"},
        {"Caption = 'Test form'", "Caption = 'Test form'\n  Colour = 3",
         "Line 5: Property Colour does not exist in TTestForm"},
        {"object TestForm: TTestForm", "object TestForm: TOtherForm",
         "Line 1: A description of TOtherForm cannot be read into TTestForm"},
        {"object Button1: TButton", "object Button1: TControl",
         "Line 12: Class TControl not found"},
        {"    OnClick = Fail\n", "    OnClick = Fail\n    object Inner: TButton\n    end\n",
         "Line 31: Error creating Inner: A control must be placed on a form"},
        {"object Button2: TButton", "object Other: TButton",
         "Component Button2 not found in the form description"},
    };
    // The pattern is printed with a failure so that the failing case can be told apart.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadFailure(WithLine(c.from, c.to)), c.message) << c.to;
    }
}

TEST(Forms, ControlFreedBeforeItsFormLeavesTheWindow) {
    auto form = ReadForm(kTestFormDescription);
    // The button is freed through the form's pointer to it while the form lives on.
    delete form->Button1;
    EXPECT_EQ(form->Window().children(), 1);
    // Button2 is what remains, as both a component of the form and a child of the window.
    EXPECT_EQ(form->ComponentCount(), 1);
    // Freeing the form then frees Button2 and its widget; the freed Button1 is no longer among its
    // components.
    form.reset();  // the rest goes with the form, each widget once
}
