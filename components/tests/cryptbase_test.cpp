// TVyxCryptBase: the library version and its published property.
#include "components/CryptBase.h"

#include <gtest/gtest.h>

#include "components/MiscObj.h"

namespace {
// Wraps text as a stored value of kind String, the form a property writer takes when a component
// is read back, so Version can be written as loading would write it.
TStoredValue StoredString(const UnicodeString& text) {
    TStoredValue value;
    value.Kind = TStoredValue::TKind::String;
    value.Text = text;
    return value;
}
}  // namespace

TEST(CryptBase, VersionReads4330OnEveryClass) {
    TVyxCryptBase base;
    TConvert convert;
    EXPECT_EQ(base.PackedVersion(), 0x04030300u);
    EXPECT_EQ(base.GetVersion(), u"4.3.3.0");
    EXPECT_EQ(convert.GetVersion(), u"4.3.3.0");
}

TEST(CryptBase, GetVersionFollowsAnOverriddenPackedVersion) {
    struct Other : TVyxCryptBase {
        uint32_t PackedVersion() const override { return 0xFF000A01; }
    } other;
    EXPECT_EQ(other.GetVersion(), u"255.0.10.1");
}

TEST(CryptBase, WritingVersionDirectlyOrFromAStoredValueChangesNothing) {
    TConvert convert;
    const TPublishedProperty* version = FindProperty(convert.ClassType(), "Version");
    ASSERT_NE(version, nullptr);
    // An empty text, a different version and the current one each leave the reported version
    // unchanged, whether written directly or through the published property.
    for (const UnicodeString& text :
         {UnicodeString(u""), UnicodeString(u"9.9"), UnicodeString(u"4.3.3.0")}) {
        convert.SetVersion(text);
        EXPECT_EQ(convert.GetVersion(), u"4.3.3.0");
        EXPECT_NO_THROW(version->Write(convert, StoredString(text)));
        EXPECT_EQ(convert.GetVersion(), u"4.3.3.0");
    }
}

TEST(CryptBase, ClassInfoCreatesWithOwnerAndPublishesNameTagAndVersion) {
    // The class is registered first so that the lookup by name below has something to find.
    RegisterClass(TVyxCryptBase::ClassInfo());
    const TComponentClass* found = FindClass("TVyxCryptBase");
    ASSERT_NE(found, nullptr);

    TComponent owner;
    // Creating through the class record must pass the owner on and give the object TVyxCryptBase's
    // own class info, not another class's.
    TComponent* made = found->Create(&owner);
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_EQ(&made->ClassType(), &TVyxCryptBase::ClassInfo());
    for (const char* name : {"Name", "Tag", "Version"}) {
        EXPECT_NE(FindProperty(made->ClassType(), name), nullptr) << name;
    }
}
