// The main form's handlers and the binding of its stored description.
#include "app/Unit1.h"

#include "app/Unit1Form.h"
#include "runtime/ProgramPath.h"

TForm3* Form3 = nullptr;

namespace {
// The classes the description creates by name beside the window layer's own.
void RegisterFormClasses() {
    static const bool registered = [] {
        RegisterClass(TAESEncryption::ClassInfo());
        return true;
    }();
    (void)registered;
}

// The program's files live beside the program file, whatever the current directory.
UnicodeString ProgramDirectory() {
    return ExtractFilePath(ProgramFileName());
}
}  // namespace

TForm3::TForm3(TComponent* Owner) : TForm(Owner) {
    RegisterFormClasses();
    ReadDescription(kUnit1Description);
}

void TForm3::Loaded() {
    TForm::Loaded();
    Button1 = FieldComponent<TButton>(u"Button1");
    Button2 = FieldComponent<TButton>(u"Button2");
    AESEncryption1 = FieldComponent<TAESEncryption>(u"AESEncryption1");
}

void TForm3::Button1Click(TComponent* /*Sender*/) {
    const UnicodeString dir = ProgramDirectory();
    const UnicodeString outputPath = dir + u"test.aes";
    const UnicodeString inputPath = dir + u"test.txt";
    AESEncryption1->EncryptFileW(inputPath, outputPath);
}

void TForm3::Button2Click(TComponent* /*Sender*/) {
    const UnicodeString dir = ProgramDirectory();
    const UnicodeString outputPath = dir + u"test_restore.txt";
    const UnicodeString inputPath = dir + u"test.aes";
    // A bad padding byte is a result, not a failure: the form has nothing to add.
    (void)AESEncryption1->DecryptFileW(inputPath, outputPath);
}

const TComponentClass& TForm3::ClassInfo() {
    static const TComponentClass info{"TForm3",
                                      &TForm::ClassInfo(),
                                      nullptr,  // made by the application, then read
                                      {},
                                      {
                                          {"Button1Click",
                                           [](TComponent& self, TComponent* Sender) {
                                               static_cast<TForm3&>(self).Button1Click(Sender);
                                           }},
                                          {"Button2Click",
                                           [](TComponent& self, TComponent* Sender) {
                                               static_cast<TForm3&>(self).Button2Click(Sender);
                                           }},
                                      }};
    return info;
}
