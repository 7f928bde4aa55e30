// The stored-description parser (line-oriented, one property per line) and
// the reader that applies a parsed tree to components.
#include "runtime/StoredDescription.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <unordered_set>

#include "runtime/Exception.h"

namespace {

// Converts through the lenient decoder; this file passes it ASCII names, class names and digits,
// which come through unchanged.
UnicodeString Text(std::string_view ascii) {
    return Utf8ToUnicodeLenient(ascii);
}

UnicodeString LinePrefix(int line) {
    return u"Line " + Text(std::to_string(line)) + u": ";
}

// Every parse and read failure goes through here, so each message names a 1-based line number that
// counts blank lines too.
[[noreturn]] void Fail(int line, const UnicodeString& what) {
    throw EReadError(LinePrefix(line) + what);
}

[[noreturn]] void FailTooDeep(int line) {
    Fail(line, u"Objects nested more than " + Text(std::to_string(kMaxStoredNesting)) + u" deep");
}

// Only space and tab count as blanks; a '\r' before the newline is removed separately when the
// text is split into lines.
bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}
bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// Strips spaces and tabs from both ends, so an all-blank line becomes empty and SkipBlankLines
// then passes over it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Length of the identifier at the start of s (0 when there is none).
size_t IdentifierLength(std::string_view s) {
    if (s.empty() || !IsIdentStart(s[0]))
        return 0;
    size_t n = 1;
    while (n < s.size() && IsIdentChar(s[n])) ++n;
    return n;
}

// The identifier must fill the whole string: "Left1" passes, while "", "1Left" and "a-b" fail.
bool IsIdentifier(std::string_view s) {
    return !s.empty() && IdentifierLength(s) == s.size();
}

// Every dot-separated segment must be an identifier, so "FormFactor.Devices" passes while "a..b",
// ".a" and "a." fail on their empty segment; when find returns npos, substr clamps and takes the
// rest of the string.
bool IsDottedName(std::string_view s) {
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        if (!IsIdentifier(s.substr(start, dot - start)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

// Strict: the bytes must be well-formed UTF-8 (the lenient decoder turns each
// ill-formed sequence into U+FFFD, which does not encode back to the input).
bool DecodeUtf8(std::string_view bytes, UnicodeString& out) {
    out = Utf8ToUnicodeLenient(bytes);
    return UnicodeToUtf8Lenient(out) == bytes;
}

// s starts with the opening quote, which ParseValue checked. A doubled quote yields one quote, and
// the first single quote ends the string and must be the last character: 'it''s' gives it's, while
// 'a'b fails.
TStoredValue ParseString(std::string_view s, int line) {
    std::string bytes;
    size_t i = 1;  // after the opening quote
    while (true) {
        if (i >= s.size())
            Fail(line, u"Unterminated string");
        if (s[i] == '\'') {
            if (i + 1 < s.size() && s[i + 1] == '\'') {
                bytes += '\'';
                i += 2;
                continue;
            }
            break;
        }
        bytes += s[i++];
    }
    if (i + 1 != s.size())
        Fail(line, u"Unexpected text after a string");
    TStoredValue value;
    value.Kind = TStoredValue::TKind::String;
    // Bytes are gathered raw and decoded only after the closing quote, so a multi-byte character
    // is never split.
    if (!DecodeUtf8(bytes, value.Text))
        Fail(line, u"String is not well-formed UTF-8");
    return value;
}

// Items are identifiers separated by commas, with blanks allowed around each. "[]" or "[ ]" gives
// an empty set, while "[a,]" fails because the empty item after the comma is not an identifier.
TStoredValue ParseSet(std::string_view s, int line) {
    if (s.back() != ']')
        Fail(line, u"Set without closing ]");
    TStoredValue value;
    value.Kind = TStoredValue::TKind::Set;
    // s has at least two characters here, since a lone "[" ends with '[' and failed above.
    std::string_view inner = Trim(s.substr(1, s.size() - 2));
    if (inner.empty())
        return value;
    while (true) {
        size_t comma = inner.find(',');
        std::string_view item = Trim(inner.substr(0, comma));
        if (!IsIdentifier(item))
            Fail(line, u"Invalid set element");
        value.Items.push_back(Text(item));
        if (comma == std::string_view::npos)
            return value;
        inner.remove_prefix(comma + 1);
    }
}

// A leading '+' is stripped because from_chars does not accept one, and "+-5" is refused so that
// at most one sign appears. Without a '.' the text must be a whole integer; with one it must be
// fixed notation, so "1.5e3" fails because parsing stops at 'e'.
TStoredValue ParseNumber(std::string_view s, int line) {
    TStoredValue value;
    std::string_view digits = s.front() == '+' ? s.substr(1) : s;
    if (digits.empty() || (s.front() == '+' && digits.front() == '-'))
        Fail(line, u"Invalid number");
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    if (s.find('.') == std::string_view::npos) {
        value.Kind = TStoredValue::TKind::Integer;
        auto [end, error] = std::from_chars(first, last, value.Integer);
        if (error == std::errc::result_out_of_range)
            Fail(line, u"Integer out of range");
        if (error != std::errc() || end != last)
            Fail(line, u"Invalid integer");
        // An integer value also carries the same value as a double; for example, 3 gives 3.0.
        value.Float = static_cast<double>(value.Integer);
    } else {
        value.Kind = TStoredValue::TKind::Float;
        auto [end, error] = std::from_chars(first, last, value.Float, std::chars_format::fixed);
        if (error != std::errc() || end != last)
            Fail(line, u"Invalid number");
    }
    return value;
}

// s is the trimmed text after '=', and its first character picks the kind: a quote gives a string,
// '[' a set, and a sign or digit a number. Otherwise the whole text must be one identifier, where
// exactly True and False, case-sensitive, become booleans.
TStoredValue ParseValue(std::string_view s, int line) {
    if (s.empty())
        Fail(line, u"Missing property value");
    TStoredValue value;
    if (s.front() == '\'') {
        value = ParseString(s, line);
    } else if (s.front() == '[') {
        value = ParseSet(s, line);
    } else if (s.front() == '-' || s.front() == '+' || (s.front() >= '0' && s.front() <= '9')) {
        value = ParseNumber(s, line);
    } else if (IsIdentifier(s)) {
        if (s == "True" || s == "False") {
            value.Kind = TStoredValue::TKind::Boolean;
            value.Boolean = s == "True";
        } else {
            value.Kind = TStoredValue::TKind::Identifier;
            value.Text = Text(s);
        }
    } else {
        Fail(line, u"Invalid property value");
    }
    // Line is stamped after the dispatch, so every kind, including those built by the helpers,
    // records where it was read.
    value.Line = line;
    return value;
}

// Splits the text into trimmed lines once, then walks them with the cursor FNext, with ParseObject
// recursing at each nested header. The lines are views into the caller's text, which
// ParseStoredDescription keeps alive for the parser's whole life.
class TDescriptionParser {
  public:
    // Splitting on '\n' and dropping one trailing '\r' makes LF and CRLF text give the same lines.
    // A final newline adds one empty line, and FLines holds at least one line even for empty text.
    explicit TDescriptionParser(std::string_view text) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);  // UTF-8 byte order mark
        while (true) {
            size_t newline = text.find('\n');
            std::string_view line = text.substr(0, newline);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            FLines.push_back(Trim(line));
            if (newline == std::string_view::npos)
                break;
            text.remove_prefix(newline + 1);
        }
    }

    // Exactly one object must appear, with only blank lines before and after it; an empty text
    // fails with "No object".
    TStoredObject ParseRoot() {
        if (!SkipBlankLines())
            Fail(LineNumber(), u"No object in the description");
        TStoredObject root = ParseObject(1);
        if (SkipBlankLines())
            Fail(LineNumber(), u"Text after the end of the root object");
        return root;
    }

  private:
    int LineNumber() const { return static_cast<int>(std::min(FNext, FLines.size() - 1)) + 1; }

    // Moves to the next non-blank line; false at the end of the text.
    bool SkipBlankLines() {
        while (FNext < FLines.size() && FLines[FNext].empty()) ++FNext;
        return FNext < FLines.size();
    }

    // The current line is "object Name: Class", depth levels down counting the
    // root as one; reads up to its "end".
    TStoredObject ParseObject(int depth) {
        TStoredObject object;
        object.Line = LineNumber();
        // Depth is checked before the header is read, so the first object beyond the limit fails
        // before any deeper recursion.
        if (depth > kMaxStoredNesting)
            FailTooDeep(object.Line);
        ParseHeader(FLines[FNext], object);
        ++FNext;
        while (true) {
            if (!SkipBlankLines())
                Fail(object.Line, u"Missing end of object " + Text(object.Name));
            std::string_view line = FLines[FNext];
            // "end" must stand alone on its line after trimming; any other line is either a nested
            // header or a property.
            if (line == "end") {
                ++FNext;
                return object;
            }
            // The recursive call moves FNext past the child's "end", so there is no increment
            // here.
            if (IsObjectHeader(line)) {
                object.Children.push_back(ParseObject(depth + 1));
                continue;
            }
            ParseProperty(line, object);
            ++FNext;
        }
    }

    // "object" must be followed by a space or tab, so a line such as "objectCount = 1" is read as
    // a property.
    static bool IsObjectHeader(std::string_view line) {
        return line.substr(0, 6) == "object" && line.size() > 6 && IsSpace(line[6]);
    }

    // Both sides of the colon must be plain identifiers, as in "object Form3: TForm3"; a missing
    // colon leaves className empty, which IsIdentifier rejects.
    void ParseHeader(std::string_view line, TStoredObject& object) const {
        if (!IsObjectHeader(line))
            Fail(LineNumber(), u"Expected object");
        std::string_view rest = Trim(line.substr(6));
        size_t colon = rest.find(':');
        std::string_view name = Trim(rest.substr(0, colon));
        std::string_view className =
            colon == std::string_view::npos ? std::string_view() : Trim(rest.substr(colon + 1));
        if (!IsIdentifier(name) || !IsIdentifier(className)) {
            Fail(LineNumber(), u"Expected object Name: ClassName");
        }
        object.Name = name;
        object.ClassName = className;
    }

    // The name is everything before the first '=', and everything after it is the value, so a
    // string value may itself contain '='.
    void ParseProperty(std::string_view line, TStoredObject& object) const {
        size_t equals = line.find('=');
        std::string_view name = Trim(line.substr(0, equals));
        if (equals == std::string_view::npos || !IsDottedName(name)) {
            Fail(LineNumber(), u"Expected Property = Value");
        }
        object.Properties.emplace_back(std::string(name),
                                       ParseValue(Trim(line.substr(equals + 1)), LineNumber()));
    }

    std::vector<std::string_view> FLines;
    // Index of the current line; FLines[FNext] is read only after SkipBlankLines has confirmed the
    // line exists.
    size_t FNext = 0;
};

}  // namespace

TStoredObject ParseStoredDescription(std::string_view text) {
    return TDescriptionParser(text).ParseRoot();
}

// Each property is looked up on the component's actual class and written in stored order. A
// writer's Exception is rethrown as EReadError that names the object, the property and the stored
// line.
void ApplyStoredProperties(TComponent& component, const TStoredObject& object, TComponent& root) {
    const TComponentClass& componentClass = component.ClassType();
    for (const auto& [name, stored] : object.Properties) {
        const TPublishedProperty* property = FindProperty(componentClass, name);
        if (property == nullptr) {
            Fail(stored.Line,
                 u"Property " + Text(name) + u" does not exist in " + Text(componentClass.Name));
        }
        // The value is copied because object is const; Root is set only on the copy, so that
        // StoredMethod can resolve method names in root.
        TStoredValue value = stored;
        value.Root = &root;
        try {
            property->Write(component, value);
        } catch (const Exception& e) {
            Fail(stored.Line,
                 u"Error reading " + Text(object.Name) + u"." + Text(name) + u": " + e.Message());
        }
    }
}

namespace {

// Reads the children of one stored tree into its root. The names of the
// root's components are kept in a set, so that checking each child's name
// does not scan every component read before it.
class TStoredReader {
  public:
    // Seeds the set with the names of components root already owns, so a stored child cannot take
    // any of those names either.
    explicit TStoredReader(TComponent& root) : FRoot(root) {
        for (int i = 0; i < root.ComponentCount(); ++i)
            FNames.insert(root.Components(i)->GetName());
    }

    // object lies depth levels down, counting the top of the reading as one.
    void ReadChildren(TComponent& parent, const TStoredObject& object, int depth) {
        for (const TStoredObject& child : object.Children) {
            // The top of the reading is depth 1, so children are allowed down to depth
            // kMaxStoredNesting and no further.
            if (depth + 1 > kMaxStoredNesting)
                FailTooDeep(child.Line);
            // A child gets its properties before its own children are created, and its name in
            // FNames is updated before they are read.
            TComponent& component = CreateChild(parent, child);
            ApplyStoredProperties(component, child, FRoot);
            NoteRename(Text(child.Name), component.GetName());
            ReadChildren(component, child, depth + 1);
        }
    }

  private:
    // All checks run before anything is created: the class is known, the name is free and the
    // class is creatable. The name enters FNames once SetName succeeds, so if SetParentComponent
    // throws, the component stays owned by FRoot and keeps the name taken.
    TComponent& CreateChild(TComponent& parent, const TStoredObject& child) {
        const TComponentClass* componentClass = FindClass(child.ClassName);
        if (componentClass == nullptr) {
            Fail(child.Line, u"Class " + Text(child.ClassName) + u" not found");
        }
        const UnicodeString name = Text(child.Name);
        if (FNames.count(name) != 0) {
            Fail(child.Line, u"A component named " + name + u" already exists");
        }
        if (!componentClass->Create) {
            Fail(child.Line, u"Class " + Text(child.ClassName) + u" cannot be created");
        }
        TComponent* component = nullptr;
        try {
            component = componentClass->Create(&FRoot);
            component->SetName(name);
            FNames.insert(name);
            component->SetParentComponent(&parent);
        } catch (const Exception& e) {
            Fail(child.Line, u"Error creating " + name + u": " + e.Message());
        }
        // Fail never returns, so reaching this line means Create, SetName and SetParentComponent
        // all succeeded.
        return *component;
    }

    // A stored Name property renames the component it was read into.
    void NoteRename(const UnicodeString& stored, const UnicodeString& now) {
        // If applying properties changed the name, the stored name is freed and the new one taken;
        // for example, Button1 renamed to OkButton leaves the set as OkButton.
        if (now == stored)
            return;
        FNames.erase(stored);
        FNames.insert(now);
    }

    TComponent& FRoot;
    std::unordered_set<UnicodeString> FNames;
};

}  // namespace

void ReadStoredChildren(TComponent& root, TComponent& parent, const TStoredObject& object) {
    // Each call builds a fresh reader whose name set is seeded from root's current components.
    TStoredReader(root).ReadChildren(parent, object, 1);
}

void ReadStoredComponent(TComponent& root, const TStoredObject& object) {
    // The class name must match root's class name exactly. The root gets its name and properties
    // before any child is created.
    if (object.ClassName != root.ClassType().Name) {
        Fail(object.Line, u"A description of " + Text(object.ClassName) + u" cannot be read into " +
                              Text(root.ClassType().Name));
    }
    root.SetName(Text(object.Name));
    ApplyStoredProperties(root, object, root);
    ReadStoredChildren(root, root, object);
}

void ReadStoredComponent(TComponent& root, std::string_view text) {
    ReadStoredComponent(root, ParseStoredDescription(text));
}

TNotifyEvent StoredMethod(const TStoredValue& value) {
    // The identifier is looked up among the published methods of Root's class, and a value without
    // a Root fails as not found. The event captures the root pointer and a copy of Invoke, then
    // calls Invoke with the root and the sender.
    const UnicodeString& name = value.AsIdentifier();
    const TPublishedMethod* method =
        value.Root == nullptr ? nullptr
                              : FindMethod(value.Root->ClassType(), UnicodeToUtf8Lenient(name));
    if (method == nullptr)
        throw EReadError(u"Method " + name + u" not found");
    TComponent* root = value.Root;
    auto invoke = method->Invoke;  // a copy: re-registering a class must not leave it dangling
    return [root, invoke](TComponent* sender) { invoke(*root, sender); };
}
