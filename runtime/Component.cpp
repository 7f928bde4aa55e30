// TComponent ownership and the class and property registries.
#include "runtime/Component.h"

#include <algorithm>
#include <map>

#include "runtime/Exception.h"

namespace {
// Keeps a registry of component classes by name, looks up published properties and methods along a
// class's Parent chain, and implements TComponent ownership. A component built with an owner is
// appended to the owner's list. Destroying the owner deletes the owned components, newest first,
// and each one removes itself from the list. The typed accessors of TStoredValue throw EReadError
// when the stored kind differs from the one asked for.
std::map<std::string, TComponentClass, std::less<>>& ClassRegistry() {
    // A function-local static is built on first use, so RegisterClass works even when it is called
    // from other static initializers. std::less<> lets find take a string_view without building a
    // string.
    static std::map<std::string, TComponentClass, std::less<>> registry;
    return registry;
}

[[noreturn]] void WrongKind(const char* wanted) {
    throw EReadError(u"Invalid property value: " + Utf8ToUnicodeLenient(wanted) + u" expected");
}
}  // namespace

const UnicodeString& TStoredValue::AsString() const {
    if (Kind != TKind::String)
        WrongKind("string");
    return Text;
}

const UnicodeString& TStoredValue::AsIdentifier() const {
    if (Kind != TKind::Identifier)
        WrongKind("identifier");
    return Text;
}

int64_t TStoredValue::AsInteger() const {
    if (Kind != TKind::Integer)
        WrongKind("integer");
    return Integer;
}

// An integer is accepted and widened to double; every other kind, including Float's neighbours,
// raises the error.
double TStoredValue::AsFloat() const {
    if (Kind == TKind::Integer)
        return static_cast<double>(Integer);
    if (Kind != TKind::Float)
        WrongKind("number");
    return Float;
}

bool TStoredValue::AsBoolean() const {
    if (Kind != TKind::Boolean)
        WrongKind("boolean");
    return Boolean;
}

void RegisterClass(const TComponentClass& componentClass) {
    // A second registration under the same name overwrites the earlier entry instead of being
    // ignored.
    ClassRegistry().insert_or_assign(componentClass.Name, componentClass);
}

const TComponentClass* FindClass(std::string_view name) {
    auto& registry = ClassRegistry();
    auto found = registry.find(name);
    return found == registry.end() ? nullptr : &found->second;
}

const TPublishedProperty* FindProperty(const TComponentClass& componentClass,
                                       std::string_view name) {
    // The search starts at the class itself and walks up Parent, so a name defined in a subclass
    // hides the same name in an ancestor.
    for (const TComponentClass* c = &componentClass; c != nullptr; c = c->Parent) {
        for (const TPublishedProperty& property : c->Properties) {
            if (property.Name == name)
                return &property;
        }
    }
    return nullptr;
}

const TPublishedMethod* FindMethod(const TComponentClass& componentClass, std::string_view name) {
    for (const TComponentClass* c = &componentClass; c != nullptr; c = c->Parent) {
        for (const TPublishedMethod& method : c->Methods) {
            if (method.Name == name)
                return &method;
        }
    }
    return nullptr;
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner != nullptr)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Owned components go first, last-inserted first; each leaves the list
    // itself through RemoveComponent.
    while (!FComponents.empty()) delete FComponents.back();
    // The component is unlinked after its own children, so the owner's list never holds a pointer
    // to a destroyed component.
    if (FOwner != nullptr)
        FOwner->RemoveComponent(this);
}

const TComponentClass& TComponent::ClassInfo() {
    static const TComponentClass info{
        "TComponent",
        nullptr,
        [](TComponent* owner) -> TComponent* { return new TComponent(owner); },
        {
            {"Name", [](TComponent& c, const TStoredValue& v) { c.SetName(v.AsString()); }, ""},
            {"Tag",
             [](TComponent& c, const TStoredValue& v) {
                 c.SetTag(static_cast<int32_t>(v.AsInteger()));
             },
             "0"},
            // Design-time position of non-visual components: kept, no effect.
            {"Left",
             [](TComponent& c, const TStoredValue& v) {
                 // Left and Top each set one coordinate and keep the other at its current value.
                 c.SetDesignPosition(static_cast<int32_t>(v.AsInteger()), c.DesignTop());
             },
             "0"},
            {"Top",
             [](TComponent& c, const TStoredValue& v) {
                 c.SetDesignPosition(c.DesignLeft(), static_cast<int32_t>(v.AsInteger()));
             },
             "0"},
        },
        {}};
    return info;
}

TComponent* TComponent::FindComponent(const UnicodeString& name) const {
    // With duplicate names, the earliest inserted component wins.
    for (TComponent* component : FComponents) {
        if (component->FName == name)
            return component;
    }
    return nullptr;
}

void TComponent::SetDesignPosition(int32_t left, int32_t top) {
    FDesignLeft = left;
    FDesignTop = top;
}

void TComponent::InsertComponent(TComponent* component) {
    component->FOwner = this;
    FComponents.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component) {
    auto found = std::find(FComponents.begin(), FComponents.end(), component);
    if (found != FComponents.end())
        FComponents.erase(found);
    // The owner pointer is cleared even when the component was not in the list.
    component->FOwner = nullptr;
}
