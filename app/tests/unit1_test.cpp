// The main form without a display: built from its compiled-in description,
// its two commands driven through the buttons, files in a directory of the
// test's own that stands for the program's directory.
#include "app/Unit1.h"

#include <FL/Fl_Widget.H>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Unit1Form.h"
#include "engine/random.h"
#include "runtime/Exception.h"
#include "runtime/ProgramPath.h"
#include "runtime/StoredDescription.h"
#include "runtime/tests/TempDir.h"
#include "ui/Application.h"

namespace {
// The key text the form's description stores. Its 32 characters' bytes are the 256-bit key the
// OpenSSL checks below use, and the component test expects the stored key to read back as exactly
// this text.
const std::string kStoredKey = "9f4c2e7a05b3d86c4a9e07f2c5d83b6e";

// Returns the vector even when RandomBytes reports a nonzero code. The EXPECT marks the test
// failed but lets it run on.
std::vector<uint8_t> RandomText(size_t size) {
    std::vector<uint8_t> bytes(size);
    EXPECT_EQ(RandomBytes(static_cast<uint32_t>(size), bytes.data()), 0);
    return bytes;
}

// AES-256-CBC through libcrypto with the stored key text's bytes.
std::vector<uint8_t> OpenSslCbc(bool encrypt, const uint8_t* iv, const std::vector<uint8_t>& in,
                                bool padding) {
    // The output has room for one extra block because PKCS#7 encryption can add up to 16 bytes,
    // and it is cut to length + last after the final step. For example, 100 bytes encrypted with
    // padding give 112. With padding off, the input must be whole blocks or the final step fails
    // the EXPECT.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                      reinterpret_cast<const uint8_t*>(kStoredKey.data()), iv, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0);
    std::vector<uint8_t> out(in.size() + 16);
    int length = 0, last = 0;
    EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &length, in.data(), static_cast<int>(in.size())),
              1);
    EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + length, &last), 1);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(length + last));
    return out;
}

// Each test gets a fresh form read from the compiled-in description and a temporary directory that
// plays the program's directory.
class MainForm : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program file is set to "Talvor" inside FDir, so the form's
        // ExtractFilePath(ProgramFileName()) yields FDir and every button's file lands there.
        SetProgramFileNameForTesting(FDir.File("Talvor"));
        FForm = std::make_unique<TForm3>(nullptr);
    }
    void TearDown() override {
        // Both settings are process-wide, so they are reset here and a later test starts without a
        // collector or a fake program path.
        Application->OnException = nullptr;
        SetProgramFileNameForTesting(u"");
    }

    // A press of the button in the window: an exception goes to the
    // application's display, here collected.
    std::vector<std::string> Press(TButton* button) {
        std::vector<std::string> shown;
        Application->OnException = [&shown](TComponent*, const Exception& E) {
            shown.push_back(E.what());
        };
        // The FLTK callback is the path a real click takes: an exception out of the handler
        // reaches Application->OnException instead of the caller, unlike Button->Click() in the
        // tests below.
        button->Widget().do_callback();
        // The collector captures the local vector by reference, so it must be gone before that
        // vector is returned.
        Application->OnException = nullptr;
        return shown;
    }

    std::vector<uint8_t> Read(const std::string& name) const {
        return ReadFileBytes(FDir.Native(name));
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        WriteFileBytes(FDir.Native(name), bytes);
    }
    bool Exists(const std::string& name) const {
        // F_OK asks only whether the name exists, not whether it can be read.
        return access(FDir.Native(name).c_str(), F_OK) == 0;
    }

    TempDir FDir;
    std::unique_ptr<TForm3> FForm;
};
}  // namespace

// Parses the description without building a form. It checks names and classes, the property names
// in their stored order with dotted sub-properties as they stand, and that no child has children
// of its own.
TEST(MainFormDescription, HoldsTheComponentTreeAndEveryStoredPropertyInStoredOrder) {
    using Names = std::vector<std::string>;
    const auto names = [](const TStoredObject& object) {
        Names result;
        for (const auto& property : object.Properties) result.push_back(property.first);
        return result;
    };
    const TStoredObject form = ParseStoredDescription(kUnit1Description);
    EXPECT_EQ(form.Name + ": " + form.ClassName, "Form3: TForm3");
    EXPECT_EQ(names(form), (Names{"Left", "Top", "Caption", "ClientHeight", "ClientWidth",
                                  "Position", "FormFactor.Width", "FormFactor.Height",
                                  "FormFactor.Devices", "DesignerMasterStyle"}));
    // Two buttons and the non-visual AES component, all direct children of the form.
    ASSERT_EQ(form.Children.size(), 3u);
    const Names button = {"Position.X",
                          "Position.Y",
                          "Size.Width",
                          "Size.Height",
                          "Size.PlatformDefault",
                          "TabOrder",
                          "Text",
                          "TextSettings.Trimming",
                          "OnClick"};
    EXPECT_EQ(form.Children[0].Name + ": " + form.Children[0].ClassName, "Button1: TButton");
    EXPECT_EQ(names(form.Children[0]), button);
    EXPECT_EQ(form.Children[1].Name + ": " + form.Children[1].ClassName, "Button2: TButton");
    EXPECT_EQ(names(form.Children[1]), button);
    EXPECT_EQ(form.Children[2].Name + ": " + form.Children[2].ClassName,
              "AESEncryption1: TAESEncryption");
    // The component stores only these six properties; its other settings keep the defaults checked
    // in the component test.
    EXPECT_EQ(names(form.Children[2]), (Names{"Version", "keyLength", "key", "IV", "Left", "Top"}));
    for (const TStoredObject& child : form.Children) EXPECT_TRUE(child.Children.empty());
}

// Bounds are left, top, width, height. Button2 has the lower tab order, so it comes before Button1
// in tab order. ComponentCount is 3 because the form owns the two buttons and the component.
TEST_F(MainForm, IsAWindowForm3Of667By463CentredWithTheTwoButtons) {
    EXPECT_EQ(FForm->GetName(), u"Form3");
    EXPECT_EQ(FForm->GetCaption(), u"Form3");
    EXPECT_EQ(FForm->GetClientWidth(), 667);
    EXPECT_EQ(FForm->GetClientHeight(), 463);
    EXPECT_EQ(FForm->GetPosition(), TFormPosition::DesktopCenter);
    struct Expected {
        TButton* button;
        std::u16string text;
        std::array<int32_t, 4> bounds;
        int32_t tabOrder;
    };
    const Expected buttons[] = {{FForm->Button1, u"Create aes", {264, 104, 113, 41}, 2},
                                {FForm->Button2, u"Restore AES", {264, 184, 113, 41}, 1}};
    for (const Expected& e : buttons) {
        ASSERT_NE(e.button, nullptr);
        EXPECT_EQ(e.button->GetText(), e.text);
        EXPECT_EQ((std::array{e.button->GetLeft(), e.button->GetTop(), e.button->GetWidth(),
                              e.button->GetHeight()}),
                  e.bounds);
        EXPECT_EQ(e.button->GetTabOrder(), e.tabOrder);
        EXPECT_FALSE(e.button->GetPlatformDefaultSize());
        EXPECT_EQ(e.button->Owner(), FForm.get());
        EXPECT_TRUE(e.button->OnClick);
    }
    EXPECT_EQ(FForm->ComponentCount(), 3);
}

// The component test checks the stored settings and the defaults that were not stored. With the IV
// mode rand, the IV written to the file is not the stored IV text: the click test below sees it
// change between clicks.
TEST_F(MainForm, ComponentCarriesTheStoredSettingsAndKeepsItsOtherDefaults) {
    const TAESEncryption* aes = FForm->AESEncryption1;
    ASSERT_NE(aes, nullptr);
    EXPECT_EQ(aes->Owner(), FForm.get());
    EXPECT_EQ(aes->GetKeyLength(), TAESKeyLength::kl256);
    // 256 bits is the 32 bytes of the stored key text.
    EXPECT_EQ(aes->KeyLengthNum(), 256);
    EXPECT_EQ(UnicodeToUtf8Lenient(aes->GetKey()), kStoredKey);
    EXPECT_EQ(aes->GetIV(), u"d27b5e09c4a83f6e");
    EXPECT_EQ(aes->GetAType(), TAESType::atCBC);
    EXPECT_EQ(aes->GetIVMode(), TIVMode::rand);
    EXPECT_EQ(aes->GetPaddingMode(), TPaddingMode::PKCS7);
    EXPECT_EQ(aes->GetOutputFormat(), TConvertType::hexa);
    EXPECT_EQ(aes->GetUnicode(), TUnicode::yesUni);
    EXPECT_EQ(aes->GetProgress(), 0);
    EXPECT_FALSE(aes->GetOnChange());
    // The stored Left and Top of the non-visual component, kept as design positions.
    EXPECT_EQ(aes->DesignLeft(), 472);
    EXPECT_EQ(aes->DesignTop(), 80);
}

// Output size: 100 bytes plus 12 PKCS#7 bytes of value 12 give 112 bytes of ciphertext, and the
// 16-byte IV in front makes 128. A second click draws a new IV, so the first 16 bytes differ, and
// so does the whole file.
TEST_F(MainForm, CreateAesGives128BytesNewEveryClickThatOpenSslAndRestoreAesDecrypt) {
    const std::vector<uint8_t> text = RandomText(100);
    Write("test.txt", text);

    EXPECT_TRUE(Press(FForm->Button1).empty());
    const std::vector<uint8_t> first = Read("test.aes");
    ASSERT_EQ(first.size(), 128u);  // 16-byte IV, 112 bytes of ciphertext
    EXPECT_TRUE(Press(FForm->Button1).empty());
    const std::vector<uint8_t> second = Read("test.aes");
    ASSERT_EQ(second.size(), 128u);
    EXPECT_NE(std::vector<uint8_t>(first.begin(), first.begin() + 16),
              std::vector<uint8_t>(second.begin(), second.begin() + 16));
    EXPECT_NE(first, second);

    // Standard AES-256-CBC with PKCS#7: the key text's bytes, the IV in front.
    const std::vector<uint8_t> body(second.begin() + 16, second.end());
    // OpenSSL is given the file's own first 16 bytes as the IV and PKCS#7 on. Getting the text
    // back shows the layout and cipher are standard AES-256-CBC.
    EXPECT_EQ(OpenSslCbc(false, second.data(), body, true), text);

    EXPECT_TRUE(Press(FForm->Button2).empty());
    EXPECT_EQ(Read("test_restore.txt"), text);
}

// The current directory holds its own test.txt, but the results must still come from FDir: 33
// bytes pad to 48, and with the IV that makes 64. No test.aes may appear in the current directory.
TEST_F(MainForm, FilesAreBesideTheProgramNotInTheCurrentDirectory) {
    TempDir elsewhere;
    WriteFileBytes(elsewhere.Native("test.txt"), RandomText(10));
    const std::vector<uint8_t> text = RandomText(33);
    Write("test.txt", text);
    // getcwd returns nullptr when the path does not fit the 4096 bytes, which stops the test
    // before the chdir.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(elsewhere.Path().c_str()), 0);
    // Click() rather than Press: any exception would leave the handler and fail the test.
    FForm->Button1->Click();
    FForm->Button2->Click();
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(Read("test.aes").size(), 64u);
    EXPECT_EQ(Read("test_restore.txt"), text);
    EXPECT_NE(access(elsewhere.Native("test.aes").c_str(), F_OK), 0);
}

// With test.txt missing, exactly one message is shown, naming the full native path. The earlier
// 48-byte test.aes is untouched, so the output is not truncated before the input opens.
TEST_F(MainForm, WithoutTestTxtCreateAesShowsTheOpenErrorKeepsTestAesAndTheNextClickWorks) {
    const std::vector<uint8_t> earlier = RandomText(48);
    Write("test.aes", earlier);

    const std::vector<std::string> shown = Press(FForm->Button1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(FDir.Native("test.txt")), std::string::npos) << shown[0];
    EXPECT_EQ(Read("test.aes"), earlier);
    // Outside the window's callback the open error reaches the caller as EFOpenError.
    EXPECT_THROW(FForm->Button1->Click(), EFOpenError);  // the handler catches nothing

    Write("test.txt", RandomText(16));
    EXPECT_TRUE(Press(FForm->Button1).empty());
    // A 16-byte input gains a whole padding block: 16 + 16 + 16-byte IV = 48.
    EXPECT_EQ(Read("test.aes").size(), 48u);
}

// Restore with no test.aes shows one message naming that path and creates no test_restore.txt.
TEST_F(MainForm, WithoutTestAesRestoreAesShowsTheOpenErrorAndWritesNothing) {
    const std::vector<std::string> shown = Press(FForm->Button2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(FDir.Native("test.aes")), std::string::npos) << shown[0];
    EXPECT_FALSE(Exists("test_restore.txt"));
}

// The clear text is encrypted with padding off, so the file is IV + 48 bytes. A last byte of 0x20
// = 32 exceeds a block, so it is no PKCS#7 length. The form shows nothing, and the restored file
// holds the first two blocks, 32 bytes, without the third.
TEST_F(MainForm, RestoreAesWithALastByteAbove16WritesTheOtherBlocksAndShowsNothing) {
    // Three blocks whose clear text ends in 0x20: not a padding length.
    std::vector<uint8_t> clear = RandomText(48);
    clear.back() = 0x20;
    const std::vector<uint8_t> iv = RandomText(16);
    std::vector<uint8_t> file = iv;
    const std::vector<uint8_t> body = OpenSslCbc(true, iv.data(), clear, false);
    file.insert(file.end(), body.begin(), body.end());
    Write("test.aes", file);

    EXPECT_TRUE(Press(FForm->Button2).empty());
    EXPECT_EQ(Read("test_restore.txt"), std::vector<uint8_t>(clear.begin(), clear.begin() + 32));
}
