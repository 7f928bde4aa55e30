// The test form's class, its handlers and its usual description.
#include "ui/tests/TestForm.h"

#include "runtime/Exception.h"

// Each test sets this before constructing a TTestForm, because the constructor reads whatever it
// holds at that moment.
std::string TTestForm::Description;

const char* const kTestFormDescription = R"(object TestForm: TTestForm
  Left = 0
  Top = 0
  Caption = 'Test form'
  ClientHeight = 463
  ClientWidth = 667
  Position = DesktopCenter
  FormFactor.Width = 320
  FormFactor.Height = 480
  FormFactor.Devices = [Desktop]
  DesignerMasterStyle = 0
  object Button1: TButton
    Position.X = 264.000000000000000000
    Position.Y = 104.000000000000000000
    Size.Width = 113.000000000000000000
    Size.Height = 41.000000000000000000
    Size.PlatformDefault = False
    TabOrder = 2
    Text = 'First'
    TextSettings.Trimming = None
    OnClick = Record
  end
  object Button2: TButton
    Position.X = 264.4
    Position.Y = 184.6
    Size.Width = 113
    Size.Height = 41
    TabOrder = 1
    Text = 'Fails'
    OnClick = Fail
  end
end
)";

// The fields are looked up only after the base has loaded; a stored name that is missing raises
// "Component Button2 not found in the form description".
void TTestForm::Loaded() {
    TForm::Loaded();
    Button1 = FieldComponent<TButton>(u"Button1");
    Button2 = FieldComponent<TButton>(u"Button2");
}

const TComponentClass& TTestForm::ClassInfo() {
    // There is no factory and there are no stored properties of its own; OnClick = Record and
    // OnClick = Fail bind by name to the two published methods.
    static const TComponentClass info{
        "TTestForm",
        &TForm::ClassInfo(),
        nullptr,
        {},
        {
            {"Record",
             [](TComponent& self, TComponent* Sender) {
                 // Sender is the button whose OnClick ran, so Clicks gets one entry per run, in
                 // order.
                 static_cast<TTestForm&>(self).Clicks.push_back(Sender);
             }},
            {"Fail", [](TComponent&, TComponent*) { throw EFOpenError(u"failed on purpose"); }},
        }};
    return info;
}
