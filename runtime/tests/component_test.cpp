// Ownership and the class and property registries of TComponent.
#include "runtime/Component.h"

#include <gtest/gtest.h>

#include "runtime/Exception.h"

namespace {
// Counts destructor calls through the shared counter, so a test can see how many components were
// destroyed and when.
struct Tracked : TComponent {
    explicit Tracked(TComponent* owner, int* destroyed) : TComponent(owner), count(destroyed) {}
    ~Tracked() override { ++*count; }
    int* count;
};
}  // namespace

// Deleting an owned component first removes it from its owner's list, so the owner later destroys
// only the one left and the count ends at 2.
TEST(Component, OwnerDestroysOwnedComponentsAndChildLeavesOwnerWhenFreedFirst) {
    int destroyed = 0;
    auto* owner = new TComponent();
    auto* a = new Tracked(owner, &destroyed);
    new Tracked(owner, &destroyed);
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(a->Owner(), owner);

    delete a;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(owner->ComponentCount(), 1);

    delete owner;
    EXPECT_EQ(destroyed, 2);
}

// Registering TComponent makes it creatable by name with an owner. Its inherited Tag property is
// found by name, accepts an integer value and refuses a string value with EReadError.
TEST(Component, ClassRegistryCreatesByNameWithOwnerAndFindsInheritedProperties) {
    RegisterClass(TComponent::ClassInfo());
    const TComponentClass* found = FindClass("TComponent");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);

    TComponent owner;
    TComponent* made = found->Create(&owner);
    EXPECT_EQ(made->Owner(), &owner);

    const TPublishedProperty* tag = FindProperty(made->ClassType(), "Tag");
    ASSERT_NE(tag, nullptr);
    TStoredValue seven;
    seven.Integer = 7;
    tag->Write(*made, seven);
    EXPECT_EQ(made->GetTag(), 7);

    TStoredValue text;
    text.Kind = TStoredValue::TKind::String;
    text.Text = u"x";
    EXPECT_THROW(tag->Write(*made, text), EReadError);
    EXPECT_EQ(FindProperty(made->ClassType(), "NoSuchProperty"), nullptr);
}
