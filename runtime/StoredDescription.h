// Reading a stored component description: the text form, one property per
// line, of a tree of components.
//
//     object Form3: TForm3
//       Caption = 'Form3'
//       object AESEncryption1: TAESEncryption
//         keyLength = kl256
//         Left = 472
//       end
//     end
//
// Values: 'quoted string' ('' inside for a quote), integer, float (with a
// '.'), True/False, [a, b] (a set), and any other bare word as an identifier
// (an enumeration value, or for an event the name of a published method of the
// root). Property names may be dotted (FormFactor.Devices).
//
// Reading creates each component by class name with the root as owner, then
// applies its stored properties in stored order through the published
// writers, so every value passes the same checks as when set in code. Every
// failure raises EReadError naming the line.
//
// Objects nest at most kMaxStoredNesting deep (the root counts as one), so a
// hostile description cannot exhaust the stack of the recursive reader.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/Component.h"

// Far beyond any designed form, far within what the stack holds.
constexpr int kMaxStoredNesting = 256;

struct TStoredObject {
    std::string Name, ClassName;
    int Line = 0;
    // In stored order; each value's Line is the line it was read from.
    std::vector<std::pair<std::string, TStoredValue>> Properties;
    std::vector<TStoredObject> Children;
};

// The one root object of a description.
TStoredObject ParseStoredDescription(std::string_view text);

// Writes each stored property of object to component in stored order through
// FindProperty(...)->Write. An unknown property, or a writer's exception,
// raises EReadError naming the line (the writer's message is kept). Method
// names are looked up in root.
void ApplyStoredProperties(TComponent& component, const TStoredObject& object, TComponent& root);

// For each child of object, in order: create it by class name owned by root,
// name it, nest it in parent (SetParentComponent), apply its properties, then
// read its own children. A class without an owner constructor, a name that a
// component of root already has, a failure to create or nest the child, or a
// child more than kMaxStoredNesting - 1 levels below object raises EReadError
// naming its line.
void ReadStoredChildren(TComponent& root, TComponent& parent, const TStoredObject& object);

// Reads a whole description into an existing root of the stored class: its
// name, its properties, then its children. Components made before a failure
// stay owned by root.
void ReadStoredComponent(TComponent& root, const TStoredObject& object);
void ReadStoredComponent(TComponent& root, std::string_view text);

// For an event's writer: the published method of the root being read that an
// identifier value names, bound to the root. EReadError when there is none.
TNotifyEvent StoredMethod(const TStoredValue& value);
