// TComponent: ownership (an owner destroys what it owns), Name, Tag, design-time
// position, and the registries that let a stored description be applied:
// a class registry that creates a component by class name with its owner, and
// per class the published properties, each with the writer a stored value
// goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/UnicodeString.h"

class TComponent;

// One value as it stands in a stored description.
struct TStoredValue {
    enum class TKind { Identifier, String, Integer, Float, Boolean, Set };
    TKind Kind = TKind::Integer;
    UnicodeString Text;                // Identifier, String
    int64_t Integer = 0;               // Integer
    double Float = 0;                  // Float (and Integer, widened)
    bool Boolean = false;              // Boolean
    std::vector<UnicodeString> Items;  // Set
    // Where the value was read: its line in the stored description (0 when it
    // was not read from one) and the root component being read, in whose
    // class a stored method name (OnClick = Button1Click) is looked up.
    int Line = 0;
    TComponent* Root = nullptr;

    // Typed access for writers; a value of another kind raises EReadError.
    const UnicodeString& AsString() const;
    const UnicodeString& AsIdentifier() const;
    int64_t AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
};

using TPropertyWriter = std::function<void(TComponent&, const TStoredValue&)>;
// An event: a callback bound to its object, taking the sender.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

struct TPublishedProperty {
    std::string Name;
    TPropertyWriter Write;
    std::string Default;  // the default as text, empty when there is none
};

// What the class registry knows of a component class.
// A published method that a stored event (OnClick = Button1Click) binds to by name.
struct TPublishedMethod {
    std::string Name;
    std::function<void(TComponent& self, TComponent* Sender)> Invoke;
};

struct TComponentClass {
    std::string Name;
    const TComponentClass* Parent = nullptr;
    // The owner constructor (the role of the virtual constructor).
    std::function<TComponent*(TComponent* owner)> Create;
    std::vector<TPublishedProperty> Properties;
    std::vector<TPublishedMethod> Methods;
};

// Makes the class known by name; registering the same name again replaces it.
void RegisterClass(const TComponentClass& componentClass);
// nullptr when no class of that name is registered.
const TComponentClass* FindClass(std::string_view name);
// Look a property or method up in the class, then in its ancestors; nullptr if absent.
const TPublishedProperty* FindProperty(const TComponentClass& componentClass,
                                       std::string_view name);
const TPublishedMethod* FindMethod(const TComponentClass& componentClass, std::string_view name);

class TComponent {
  public:
    // Without an owner the creator destroys the component.
    TComponent() = default;
    // The owner takes the component into its list and destroys it with itself.
    explicit TComponent(TComponent* AOwner);
    virtual ~TComponent();

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    static const TComponentClass& ClassInfo();
    virtual const TComponentClass& ClassType() const { return ClassInfo(); }

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }
    // The owned component of that name, or nullptr.
    TComponent* FindComponent(const UnicodeString& name) const;

    const UnicodeString& GetName() const { return FName; }
    void SetName(const UnicodeString& name) { FName = name; }
    int32_t GetTag() const { return FTag; }
    void SetTag(int32_t tag) { FTag = tag; }

    // Designer information of a non-visual component; no effect at run time.
    int32_t DesignLeft() const { return FDesignLeft; }
    int32_t DesignTop() const { return FDesignTop; }
    void SetDesignPosition(int32_t left, int32_t top);

    // Called by a stored-description reader with the component the stored
    // tree nests this one in; visual components attach to it, others ignore it.
    virtual void SetParentComponent(TComponent* /*parent*/) {}

  protected:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

  private:
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    UnicodeString FName;
    int32_t FTag = 0;
    int32_t FDesignLeft = 0;
    int32_t FDesignTop = 0;
};
