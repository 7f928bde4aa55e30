// TAESEncryption settings and lifecycle: defaults, constructors, writers,
// OnChange, the key's destruction and reading from a stored description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "components/AESObj.h"
#include "components/tests/freed_memory_watch.h"
#include "runtime/Exception.h"
#include "runtime/StoredDescription.h"

namespace {
// These are keys of 32, 24 and 16 characters for the three key lengths, the shorter ones being
// prefixes of the longest.
const UnicodeString kKey32 = u"9f4c2e7a05b3d86c4a9e07f2c5d83b6e";
const UnicodeString kKey24 = kKey32.substr(0, 24);
const UnicodeString kKey16 = kKey32.substr(0, 16);
const UnicodeString kIV = u"d27b5e09c4a83f6e";

std::string Utf8(const UnicodeString& s) {
    return UnicodeToUtf8Lenient(s);
}

// Like KelvaneCode, but this returns the message and gives the code through the pointer. "no
// error" stands for an action that raises nothing.
template <class F>
std::string KelvaneMessage(F&& action, int32_t* code = nullptr) {
    try {
        action();
    } catch (const EKelvane& e) {
        if (code != nullptr)
            *code = e.Code();
        return Utf8(e.Message());
    }
    return "no error";
}

// These are the values a component holds right after construction without a key; the version text
// is compared exactly.
void ExpectDefaults(const TAESEncryption& aes) {
    EXPECT_EQ(aes.GetKeyLength(), TAESKeyLength::kl128);
    EXPECT_EQ(aes.KeyLengthNum(), 128);
    EXPECT_EQ(aes.GetAType(), TAESType::atCBC);
    EXPECT_EQ(aes.GetPaddingMode(), TPaddingMode::PKCS7);
    EXPECT_EQ(aes.GetOutputFormat(), TConvertType::hexa);
    EXPECT_EQ(aes.GetIVMode(), TIVMode::rand);
    EXPECT_EQ(aes.GetUnicode(), TUnicode::yesUni);
    EXPECT_EQ(aes.GetProgress(), 0);
    EXPECT_TRUE(aes.GetKey().empty());
    EXPECT_TRUE(aes.GetIV().empty());
    EXPECT_FALSE(aes.GetOnChange());
    EXPECT_EQ(aes.GetVersion(), u"4.3.3.0");
}
}  // namespace

// The owner's count shows that the constructor with an owner registers the component with it.
TEST(AESSettings, ConstructorsWithAndWithoutOwnerSetTheDefaults) {
    TComponent owner;
    auto* owned = new TAESEncryption(&owner);
    ExpectDefaults(*owned);
    EXPECT_EQ(owned->Owner(), &owner);
    EXPECT_EQ(owner.ComponentCount(), 1);

    TAESEncryption alone;
    ExpectDefaults(alone);
    EXPECT_EQ(alone.Owner(), nullptr);
}

// Supplying an IV switches the IV mode to userdefined. Without one it stays rand and the IV stays
// empty.
TEST(AESSettings, ConstructorsWithAKeyChooseTheIVMode) {
    TAESEncryption keyed(TAESKeyLength::kl192, kKey24, TAESType::atOFB, TPaddingMode::nopadding,
                         TConvertType::base32, TUnicode::noUni);
    EXPECT_EQ(keyed.KeyLengthNum(), 192);
    EXPECT_EQ(keyed.GetKey(), kKey24);
    EXPECT_EQ(keyed.GetAType(), TAESType::atOFB);
    EXPECT_EQ(keyed.GetPaddingMode(), TPaddingMode::nopadding);
    EXPECT_EQ(keyed.GetOutputFormat(), TConvertType::base32);
    EXPECT_EQ(keyed.GetIVMode(), TIVMode::rand);
    EXPECT_EQ(keyed.GetUnicode(), TUnicode::noUni);
    EXPECT_TRUE(keyed.GetIV().empty());
    EXPECT_EQ(keyed.Owner(), nullptr);

    TAESEncryption withIV(TAESKeyLength::kl256, kKey32, TAESType::atCTR, TPaddingMode::PKCS7,
                          TConvertType::raw, TUnicode::yesUni, kIV);
    EXPECT_EQ(withIV.GetIVMode(), TIVMode::userdefined);
    EXPECT_EQ(withIV.GetIV(), kIV);
    EXPECT_EQ(withIV.GetKey(), kKey32);
    EXPECT_EQ(withIV.GetProgress(), 0);

    // A wrong key or IV leaves the constructor: no component results.
    EXPECT_EQ(KelvaneMessage([] {
                  // A 32-character key under kl128 is rejected inside the constructor, so the
                  // exception escapes it.
                  TAESEncryption bad(TAESKeyLength::kl128, kKey32, TAESType::atCBC,
                                     TPaddingMode::PKCS7, TConvertType::hexa, TUnicode::yesUni);
              }),
              "Keylength incorrect, must be 16");
    EXPECT_EQ(KelvaneMessage([] {
                  // The key is right for kl128, but the IV "short" has 5 characters instead of 16.
                  TAESEncryption bad(TAESKeyLength::kl128, kKey16, TAESType::atCBC,
                                     TPaddingMode::PKCS7, TConvertType::hexa, TUnicode::yesUni,
                                     u"short");
              }),
              "IV length incorrect, must be 16");
}

TEST(AESSettings, KeyWriterChecksTheLengthAgainstTheCurrentKeyLength) {
    const struct {
        TAESKeyLength keyLength;
        UnicodeString key;
        // A message of nullptr means the key must be accepted and stored.
        const char* message;  // nullptr: accepted
    } cases[] = {
        {TAESKeyLength::kl128, kKey32, "Keylength incorrect, must be 16"},
        {TAESKeyLength::kl128, kKey16.substr(1), "Keylength incorrect, must be 16"},
        {TAESKeyLength::kl192, kKey16, "Keylength incorrect, must be 24"},
        {TAESKeyLength::kl256, kKey24, "Keylength incorrect, must be 32"},
        {TAESKeyLength::kl128, kKey16, nullptr},
        {TAESKeyLength::kl192, kKey24, nullptr},
        {TAESKeyLength::kl256, kKey32, nullptr},
        // The length counts UTF-16 code units, whatever the characters are.
        {TAESKeyLength::kl128, UnicodeString(16, u'\u20ac'), nullptr},
        {TAESKeyLength::kl128, UnicodeString(8, u'\xd83d') + UnicodeString(8, u'\xde00'), nullptr},
    };
    // The writer checks only the length. A key of 16 euro signs is accepted here, and characters
    // outside the code page are refused later by the operations.
    for (const auto& c : cases) {
        // A fresh component per case keeps an earlier accepted key from hiding a rejected one.
        TAESEncryption aes;
        aes.SetKeyLength(c.keyLength);
        // Writing an empty key is ignored rather than rejected, so the key is still empty before
        // the real write.
        aes.SetKey(u"");  // an empty key does nothing
        EXPECT_TRUE(aes.GetKey().empty());
        // -1 is a value no path sets, so an untouched code shows up as a mismatch.
        int32_t code = -1;
        const std::string message = KelvaneMessage([&] { aes.SetKey(c.key); }, &code);
        if (c.message == nullptr) {
            EXPECT_EQ(message, "no error");
            EXPECT_EQ(aes.GetKey(), c.key);
        } else {
            EXPECT_EQ(message, c.message);
            // Length errors carry code 0, unlike the stream errors' own codes.
            EXPECT_EQ(code, 0);
            // A rejected key leaves the previous value, here empty, with nothing partly stored.
            EXPECT_TRUE(aes.GetKey().empty());
        }
    }
}

// SetKeyLength does not recheck a stored key. A 16-character key under kl256 is only refused when
// an operation runs (see KeyIVAndModeAreCheckedBeforeAnythingIsRead).
TEST(AESSettings, KeyLengthChangeKeepsTheKeyAndEmptyWritesKeepTheOldValues) {
    TAESEncryption aes;
    aes.SetKey(kKey16);
    aes.SetKeyLength(TAESKeyLength::kl256);
    EXPECT_EQ(aes.KeyLengthNum(), 256);
    EXPECT_EQ(aes.GetKey(), kKey16);
    aes.SetKey(u"");
    EXPECT_EQ(aes.GetKey(), kKey16);
    // A value outside the enumeration keeps the length in bits.
    aes.SetKeyLength(static_cast<TAESKeyLength>(7));
    EXPECT_EQ(aes.KeyLengthNum(), 256);

    // An empty IV is ignored just like an empty key.
    aes.SetIV(kIV);
    aes.SetIV(u"");
    EXPECT_EQ(aes.GetIV(), kIV);
}

TEST(AESSettings, WritingTheKeyItHoldsKeepsIt) {
    // The old key is wiped before the new one is taken: the new value must
    // not be that very text.
    TAESEncryption aes;
    aes.SetKey(kKey16);
    aes.SetKey(aes.GetKey());
    EXPECT_EQ(aes.GetKey(), kKey16);
}

TEST(AESSettings, IVWriterWantsSixteenCharacters) {
    // These have 15 and 17 characters. Each is refused, and the IV written before stays.
    for (const UnicodeString& iv : {kIV.substr(1), kIV + u"x"}) {
        TAESEncryption aes;
        aes.SetIV(kIV);
        EXPECT_EQ(KelvaneMessage([&] { aes.SetIV(iv); }), "IV length incorrect, must be 16");
        EXPECT_EQ(aes.GetIV(), kIV);
    }
}

// OnChange fires from SetProgress only when the value differs. Starting from 0: 0 makes no call,
// 40 one call, 40 again none, and 0 one call, giving {40, 0}.
TEST(AESSettings, ProgressCallsOnChangeOnlyOnAChange) {
    TAESEncryption aes;
    std::vector<int32_t> seen;
    // The handler reads GetProgress, so the new value must already be stored when OnChange runs.
    aes.SetOnChange([&](TComponent* sender) {
        EXPECT_EQ(sender, &aes);
        seen.push_back(static_cast<TAESEncryption*>(sender)->GetProgress());
    });
    aes.SetProgress(0);
    aes.SetProgress(40);
    aes.SetProgress(40);
    aes.SetProgress(0);
    EXPECT_EQ(seen, (std::vector<int32_t>{40, 0}));
}

TEST(AESSettings, ADescendantsDoChangeRunsInPlaceOfOnChange) {
    // DoChange is the virtual step SetProgress calls. An override replaces the default, which
    // would have called OnChange.
    struct Counting : TAESEncryption {
        void DoChange() override { ++changes; }
        int changes = 0;
    } aes;
    bool called = false;
    aes.SetOnChange([&](TComponent*) { called = true; });
    aes.SetProgress(3);
    EXPECT_EQ(aes.changes, 1);
    EXPECT_FALSE(called);
}

TEST(AESSettings, DestroyLeavesNoCopyOfTheKeyInReleasedMemory) {
    // This is 24 characters, the length kl192 requires.
    const UnicodeString key = u"Qx7!Rk2@Zm5#Wp8$Tn3%Vb6^";  // 24 characters
    auto* aes = new TAESEncryption(TAESKeyLength::kl192, key, TAESType::atCBC, TPaddingMode::PKCS7,
                                   TConvertType::hexa, TUnicode::yesUni);
    // FreedBlocksHolding counts released blocks that still hold the key's UTF-16 bytes while the
    // action runs; none may.
    EXPECT_EQ(FreedBlocksHolding({Utf16Bytes(key)}, [&] { delete aes; }), 0);

    // Replacing a key by a longer one releases the old text wiped as well.
    const UnicodeString shortKey = u"Jd4&Lh9*Fs1(Gc0)";
    // SetKeyLength does not check the stored 16-character key. This lets a 32-character key
    // replace it and forces new storage for the longer text.
    TAESEncryption longer;
    longer.SetKey(shortKey);
    longer.SetKeyLength(TAESKeyLength::kl256);
    EXPECT_EQ(FreedBlocksHolding({Utf16Bytes(shortKey)}, [&] { longer.SetKey(kKey32); }), 0);
}

TEST(AESSettings, DestroyReplacesTheKeyByNulsOfTheKeyLength) {
    // What Destroy leaves in the key is visible to a descendant's destructor
    // only before it runs, so watch the bytes the key buffer holds when it is
    // released: NULs of the key length, the key wiped in place.
    const UnicodeString key = u"Ab1!Cd2@Ef3#Gh4$Ij5%Kl6^";
    auto* aes = new TAESEncryption(TAESKeyLength::kl192, key, TAESType::atCBC, TPaddingMode::PKCS7,
                                   TConvertType::hexa, TUnicode::yesUni);
    // The pattern is 24 characters of two zero bytes each, 48 zero bytes. At least one released
    // block must hold it, showing that the key was overwritten in place before release.
    EXPECT_GE(
        FreedBlocksHolding({std::vector<uint8_t>(24 * sizeof(char16_t), 0)}, [&] { delete aes; }),
        1);
}

namespace {
// This is a minimal owner class with its own class description, so a stored description can name
// it and bind OnChange to a method by name.
struct TStoredForm : TComponent {
    using TComponent::TComponent;
    // The description is built once, on the first call. Its last entry maps the name AESChange to
    // a handler that counts calls in Changes.
    static const TComponentClass& ClassInfo() {
        static const TComponentClass info{
            "TStoredForm",
            &TComponent::ClassInfo(),
            [](TComponent* owner) -> TComponent* { return new TStoredForm(owner); },
            {},
            {{"AESChange",
              [](TComponent& self, TComponent*) { ++static_cast<TStoredForm&>(self).Changes; }}}};
        return info;
    }
    // The reader looks up method names through ClassType, so this must return the form's own
    // description.
    const TComponentClass& ClassType() const override { return ClassInfo(); }
    int Changes = 0;
};

std::string Described(const std::string& properties) {
    return "object Form3: TStoredForm\n  object AESEncryption1: TAESEncryption\n" + properties +
           "  end\nend\n";
}

// A fresh form for each text keeps an earlier read's component out of the next one.
std::string ReadFailure(const std::string& text) {
    TStoredForm form;
    try {
        ReadStoredComponent(form, text);
    } catch (const EReadError& e) {
        return Utf8(e.Message());
    }
    return "no error";
}
}  // namespace

TEST(AESSettings, ReadsAStoredDescriptionThroughTheWritersInStoredOrder) {
    // The reader creates TAESEncryption from its class name, so the class must be registered
    // first.
    RegisterClass(TAESEncryption::ClassInfo());
    TStoredForm form;
    // keyLength comes before key, so the 32-character key is checked against kl256 and accepted.
    // The stored Version is not taken; the fixed version stays.
    ReadStoredComponent(form, Described("    Version = '9.9'\n"
                                        "    keyLength = kl256\n"
                                        "    key = '9f4c2e7a05b3d86c4a9e07f2c5d83b6e'\n"
                                        "    IV = 'd27b5e09c4a83f6e'\n"
                                        "    Left = 472\n"
                                        "    Top = 80\n"));
    // dynamic_cast confirms the reader made a TAESEncryption, not just some component of that
    // name.
    auto* aes = dynamic_cast<TAESEncryption*>(form.FindComponent(u"AESEncryption1"));
    ASSERT_NE(aes, nullptr);
    EXPECT_EQ(aes->Owner(), &form);
    EXPECT_EQ(aes->GetVersion(), u"4.3.3.0");
    EXPECT_EQ(aes->KeyLengthNum(), 256);
    EXPECT_EQ(aes->GetKey(), kKey32);
    EXPECT_EQ(aes->GetIV(), kIV);
    EXPECT_EQ(aes->GetIVMode(), TIVMode::rand);  // a stored IV alone takes no effect
    // Left and Top are kept as the design position.
    EXPECT_EQ(aes->DesignLeft(), 472);
    EXPECT_EQ(aes->DesignTop(), 80);

    TStoredForm other;
    // This covers every enumeration property, plus Progress and OnChange by method name.
    ReadStoredComponent(other, Described("    AType = atCTR\n"
                                         "    outputFormat = base64url\n"
                                         "    IVMode = userdefined\n"
                                         "    paddingMode = nopadding\n"
                                         "    Unicode = noUni\n"
                                         "    Progress = 5\n"
                                         "    OnChange = AESChange\n"));
    auto* set = static_cast<TAESEncryption*>(other.FindComponent(u"AESEncryption1"));
    EXPECT_EQ(set->GetAType(), TAESType::atCTR);
    EXPECT_EQ(set->GetOutputFormat(), TConvertType::base64url);
    EXPECT_EQ(set->GetIVMode(), TIVMode::userdefined);
    EXPECT_EQ(set->GetPaddingMode(), TPaddingMode::nopadding);
    EXPECT_EQ(set->GetUnicode(), TUnicode::noUni);
    EXPECT_EQ(set->GetProgress(), 5);
    // OnChange is stored after Progress, so reading Progress = 5 ran no handler. Moving from 5 to
    // 6 calls the form's AESChange once.
    set->SetProgress(6);
    EXPECT_EQ(other.Changes, 1);
}

TEST(AESSettings, AStoredKeyIsCheckedAgainstTheKeyLengthStoredBeforeIt) {
    RegisterClass(TAESEncryption::ClassInfo());
    // Without a stored key length, kl128.
    EXPECT_EQ(ReadFailure(Described("    key = '9f4c2e7a05b3d86c4a9e07f2c5d83b6e'\n")),
              "Line 3: Error reading AESEncryption1.key: Keylength incorrect, must be 16");
    // A key length stored after the key comes too late.
    EXPECT_EQ(ReadFailure(Described("    key = '9f4c2e7a05b3d86c4a9e07f2c5d83b6e'\n"
                                    "    keyLength = kl256\n")),
              "Line 3: Error reading AESEncryption1.key: Keylength incorrect, must be 16");
    EXPECT_EQ(ReadFailure(Described("    keyLength = kl192\n    IV = 'abc'\n")),
              "Line 4: Error reading AESEncryption1.IV: IV length incorrect, must be 16");
    // An identifier that names no value of the enumeration is refused by the reader.
    EXPECT_EQ(ReadFailure(Described("    AType = atXTS\n")),
              "Line 3: Error reading AESEncryption1.AType: Invalid property value: atXTS");
    // A number where an enumeration identifier is expected is refused before the writer runs.
    EXPECT_EQ(ReadFailure(Described("    keyLength = 256\n")),
              "Line 3: Error reading AESEncryption1.keyLength: Invalid property value: identifier "
              "expected");
    // 4294967296 is 2^32, one past the unsigned 32-bit range and beyond any 32-bit integer.
    EXPECT_EQ(ReadFailure(Described("    Progress = 4294967296\n")),
              "Line 3: Error reading AESEncryption1.Progress: Invalid property value: integer out "
              "of range");
    // A 16-character key fits the default kl128 without a stored key length.
    EXPECT_EQ(ReadFailure(Described("    key = '9f4c2e7a05b3d86c'\n")), "no error");
}
