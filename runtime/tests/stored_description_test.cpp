// Parsing stored descriptions and reading them into components through the
// published writers, in stored order.
#include <gtest/gtest.h>

#include <string>

#include "runtime/Exception.h"
#include "runtime/StoredDescription.h"

namespace {
using TKind = TStoredValue::TKind;

const char* const kForm = R"(object Form3: TForm3
  Left = 0
  Caption = 'It''s Form3'
  Position = DesktopCenter
  FormFactor.Devices = [Desktop, Tablet]

  object Button1: TButton
    Position.X = -264.500000000000000000
    Size.PlatformDefault = False
    Text = 'Create aes'
    OnClick = Button1Click
  end
  object AESEncryption1: TAESEncryption
    Version = '4.3.3.0'
    Empty = []
    Key = 'caf)"
                          "\xC3\xA9"
                          R"('
  end
end
)";

std::string Utf8(const UnicodeString& s) {
    return UnicodeToUtf8Lenient(s);
}

// Returns the EReadError message, or "no error" when parsing succeeds; any other exception type
// propagates.
std::string ReadError(const std::string& text) {
    try {
        ParseStoredDescription(text);
    } catch (const EReadError& e) {
        return Utf8(e.Message());
    }
    return "no error";
}

// What the reader says of the first object nested one level too deep.
std::string TooDeepMessage() {
    std::string message = "Line ";
    message += std::to_string(kMaxStoredNesting + 1);
    message += ": Objects nested more than ";
    message += std::to_string(kMaxStoredNesting);
    message += " deep";
    return message;
}
}  // namespace

TEST(StoredDescription, ParsesTheTreeWithEveryKindOfValue) {
    TStoredObject form = ParseStoredDescription(kForm);
    EXPECT_EQ(form.Name, "Form3");
    EXPECT_EQ(form.ClassName, "TForm3");
    EXPECT_EQ(form.Line, 1);
    ASSERT_EQ(form.Properties.size(), 4u);
    EXPECT_EQ(form.Properties[0].first, "Left");
    EXPECT_EQ(form.Properties[0].second.Kind, TKind::Integer);
    EXPECT_EQ(form.Properties[0].second.Line, 2);
    EXPECT_EQ(form.Properties[1].second.Kind, TKind::String);
    EXPECT_EQ(form.Properties[1].second.Text, u"It's Form3");
    EXPECT_EQ(form.Properties[2].second.Kind, TKind::Identifier);
    EXPECT_EQ(form.Properties[2].second.Text, u"DesktopCenter");
    EXPECT_EQ(form.Properties[3].first, "FormFactor.Devices");
    EXPECT_EQ(form.Properties[3].second.Items, (std::vector<UnicodeString>{u"Desktop", u"Tablet"}));

    ASSERT_EQ(form.Children.size(), 2u);
    const TStoredObject& button = form.Children[0];
    EXPECT_EQ(button.Name, "Button1");
    EXPECT_EQ(button.Line, 7);
    EXPECT_EQ(button.Properties[0].second.Kind, TKind::Float);
    EXPECT_EQ(button.Properties[0].second.Float, -264.5);
    EXPECT_EQ(button.Properties[1].second.Kind, TKind::Boolean);
    EXPECT_FALSE(button.Properties[1].second.Boolean);
    EXPECT_EQ(button.Properties[3].second.Kind, TKind::Identifier);
    EXPECT_EQ(button.Properties[3].second.Line, 11);

    const TStoredObject& aes = form.Children[1];
    // "Empty = []" is a Set with no items, and the Key string decodes from UTF-8.
    EXPECT_EQ(aes.Properties[1].second.Kind, TKind::Set);
    EXPECT_TRUE(aes.Properties[1].second.Items.empty());
    EXPECT_EQ(aes.Properties[2].second.Text, u"caf\u00e9");
    EXPECT_TRUE(aes.Children.empty());
}

TEST(StoredDescription, MalformedTextRaisesReadErrorNamingTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "Line 1: No object in the description"},
        {"Left = 1\n", "Line 1: Expected object"},
        {"object : TForm\nend\n", "Line 1: Expected object Name: ClassName"},
        {"object F TForm\nend\n", "Line 1: Expected object Name: ClassName"},
        {"object F: TForm\n  Left\nend\n", "Line 2: Expected Property = Value"},
        {"object F: TForm\n  A..B = 1\nend\n", "Line 2: Expected Property = Value"},
        {"object F: TForm\n  Left =\nend\n", "Line 2: Missing property value"},
        {"object F: TForm\n  S = 'abc\nend\n", "Line 2: Unterminated string"},
        {"object F: TForm\n  S = 'a' 'b'\nend\n", "Line 2: Unexpected text after a string"},
        {"object F: TForm\n  S = '\xE9'\nend\n", "Line 2: String is not well-formed UTF-8"},
        {"object F: TForm\n  N = 12x\nend\n", "Line 2: Invalid integer"},
        {"object F: TForm\n  N = 99999999999999999999\nend\n", "Line 2: Integer out of range"},
        {"object F: TForm\n  N = 1.2.3\nend\n", "Line 2: Invalid number"},
        {"object F: TForm\n  N = +-1\nend\n", "Line 2: Invalid number"},
        {"object F: TForm\n  N = [a, 1]\nend\n", "Line 2: Invalid set element"},
        {"object F: TForm\n  N = [a\nend\n", "Line 2: Set without closing ]"},
        {"object F: TForm\n  N = a b\nend\n", "Line 2: Invalid property value"},
        {"object F: TForm\n  object B: TButton\n  end\n", "Line 1: Missing end of object F"},
        {"object F: TForm\nend\nend\n", "Line 3: Text after the end of the root object"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadError(c.text), c.message) << c.text;
}

TEST(StoredDescription, NestingBeyondTheLimitRaisesReadErrorNamingTheFirstObjectTooDeep) {
    // Far deeper than the limit, unclosed and closed: refused, never a stack overflow.
    constexpr int kFarTooDeep = 100000;
    // Builds depth lines of "object a:b", optionally followed by as many "end" lines; no space is
    // needed after the colon.
    const auto nested = [](int depth, bool closed) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "object a:b\n";
        if (closed)
            for (int i = 0; i < depth; ++i) text += "end\n";
        return text;
    };
    const std::string tooDeep = TooDeepMessage();
    // Even unclosed text gets the depth error rather than a missing-end error, so depth is checked
    // as each object opens.
    EXPECT_EQ(ReadError(nested(kFarTooDeep, false)), tooDeep);
    EXPECT_EQ(ReadError(nested(kFarTooDeep, true)), tooDeep);
    EXPECT_EQ(ReadError(nested(kMaxStoredNesting + 1, true)), tooDeep);
    // Exactly kMaxStoredNesting levels parse without error.
    EXPECT_EQ(ReadError(nested(kMaxStoredNesting, true)), "no error");
}

namespace {
// Records every write in order, with the component it went to.
std::vector<std::string>* gLog = nullptr;

// Its writers log to gLog as "Name.Property=value", and SetParentComponent records the parent so
// the tests can check nesting.
struct TProbe : TComponent {
    using TComponent::TComponent;
    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }
    void SetParentComponent(TComponent* parent) override { Parent = parent; }
    TComponent* Parent = nullptr;
    TNotifyEvent OnPing;
};

struct TProbeForm : TComponent {
    using TComponent::TComponent;
    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }
    TComponent* LastSender = nullptr;
};

void Log(TComponent& c, const std::string& what) {
    gLog->push_back(Utf8(c.GetName()) + "." + what);
}

// One static TComponentClass holds the class name, the base class, a factory that creates a TProbe
// owned by the given owner, the property writers and an empty method list.
const TComponentClass& TProbe::ClassInfo() {
    static const TComponentClass info{
        "TProbe",
        &TComponent::ClassInfo(),
        [](TComponent* owner) -> TComponent* { return new TProbe(owner); },
        {
            {"Alpha",
             [](TComponent& c, const TStoredValue& v) {
                 Log(c, "Alpha=" + Utf8(v.AsIdentifier()));
             },
             ""},
            {"Beta",
             [](TComponent& c, const TStoredValue& v) {
                 Log(c, "Beta=" + std::to_string(v.AsInteger()));
             },
             "0"},
            {"Refuse",
             [](TComponent&, const TStoredValue&) { throw Exception(u"refused by the writer"); },
             ""},
            {"OnPing",
             [](TComponent& c, const TStoredValue& v) {
                 // StoredMethod resolves the stored identifier against the root's published
                 // methods; an unknown name fails as tested below.
                 static_cast<TProbe&>(c).OnPing = StoredMethod(v);
             },
             ""},
        },
        {}};
    return info;
}

const TComponentClass& TProbeForm::ClassInfo() {
    // TProbeForm publishes one method, Pinged, which records the sender; a TProbe's OnPing binds
    // to it by name.
    static const TComponentClass info{
        "TProbeForm",
        &TComponent::ClassInfo(),
        [](TComponent* owner) -> TComponent* { return new TProbeForm(owner); },
        {{"Alpha",
          [](TComponent& c, const TStoredValue& v) { Log(c, "Alpha=" + Utf8(v.AsIdentifier())); },
          ""}},
        {{"Pinged", [](TComponent& self, TComponent* sender) {
              static_cast<TProbeForm&>(self).LastSender = sender;
          }}}};
    return info;
}

class StoredReading : public ::testing::Test {
  protected:
    // Points gLog at this fixture's log and registers TProbe so the reader can find it by class
    // name; the root TProbeForm is passed in directly.
    void SetUp() override {
        gLog = &FLog;
        RegisterClass(TProbe::ClassInfo());
    }
    void TearDown() override { gLog = nullptr; }

    // Returns the EReadError message from reading into FForm, or "no error" when the read
    // succeeds.
    std::string ReadFailure(const std::string& text) {
        try {
            ReadStoredComponent(FForm, text);
        } catch (const EReadError& e) {
            return Utf8(e.Message());
        }
        return "no error";
    }

    std::vector<std::string> FLog;
    TProbeForm FForm;
};
}  // namespace

TEST_F(StoredReading, CreatesByClassOwnedByRootNestedInParentAndWritesInStoredOrder) {
    // Main's own property is written before its children. Outer's writes follow stored order, Beta
    // before Alpha. Tag goes to a writer that is not a TProbe writer, so it logs nothing.
    ReadStoredComponent(FForm, R"(object Main: TProbeForm
  Alpha = first
  object Outer: TProbe
    Beta = 2
    Alpha = second
    Tag = 7
    object Inner: TProbe
      Alpha = third
    end
  end
end
)");
    EXPECT_EQ(Utf8(FForm.GetName()), "Main");
    EXPECT_EQ(FLog, (std::vector<std::string>{"Main.Alpha=first", "Outer.Beta=2",
                                              "Outer.Alpha=second", "Inner.Alpha=third"}));
    // Outer and Inner are owned by FForm, while Inner's parent is Outer; Main is the root itself
    // and is not counted.
    ASSERT_EQ(FForm.ComponentCount(), 2);  // every component is owned by the root
    auto* outer = dynamic_cast<TProbe*>(FForm.FindComponent(u"Outer"));
    auto* inner = dynamic_cast<TProbe*>(FForm.FindComponent(u"Inner"));
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(outer->Parent, &FForm);
    EXPECT_EQ(inner->Parent, outer);
    EXPECT_EQ(inner->Owner(), &FForm);
    EXPECT_EQ(outer->GetTag(), 7);
}

TEST_F(StoredReading, BindsEventsToPublishedMethodsOfTheRoot) {
    ReadStoredComponent(
        FForm, "object Main: TProbeForm\n object P: TProbe\n  OnPing = Pinged\n end\nend\n");
    auto* probe = static_cast<TProbe*>(FForm.FindComponent(u"P"));
    // The binding must be set, and calling it must reach TProbeForm's Pinged with the probe as
    // sender.
    ASSERT_TRUE(probe->OnPing);
    probe->OnPing(probe);
    EXPECT_EQ(FForm.LastSender, probe);

    // A method the root does not publish fails with the line and Q.OnPing named.
    EXPECT_EQ(
        ReadFailure("object M: TProbeForm\n object Q: TProbe\n  OnPing = Nothing\n end\nend\n"),
        "Line 3: Error reading Q.OnPing: Method Nothing not found");
}

TEST_F(StoredReading, FailuresNameTheLineAndKeepTheWritersMessage) {
    EXPECT_EQ(ReadFailure("object M: TProbeForm\n object P1: TProbe\n  Gamma = 1\n end\nend\n"),
              "Line 3: Property Gamma does not exist in TProbe");
    EXPECT_EQ(
        ReadFailure(
            "object M: TProbeForm\n\n object P2: TProbe\n  Alpha = x\n  Refuse = 1\n end\nend\n"),
        "Line 5: Error reading P2.Refuse: refused by the writer");
    // A value of the wrong kind fails in the writer's typed access.
    EXPECT_EQ(ReadFailure("object M: TProbeForm\n object R: TProbe\n  Beta = 'x'\n end\nend\n"),
              "Line 3: Error reading R.Beta: Invalid property value: integer expected");
    EXPECT_EQ(ReadFailure("object M: TProbeForm\n object P: TNoSuchClass\n end\nend\n"),
              "Line 2: Class TNoSuchClass not found");
    EXPECT_EQ(ReadFailure(
                  "object M: TProbeForm\n object D: TProbe\n end\n object D: TProbe\n end\nend\n"),
              "Line 4: A component named D already exists");
}

TEST_F(StoredReading, NamesAreUniqueAmongEveryComponentTheRootOwns) {
    const struct {
        const char* children;
        const char* message;
    } cases[] = {
        // Owned before the reading began.
        {" object Existing: TProbe\n end\n", "Line 2: A component named Existing already exists"},
        // A stored Name renames the component: the new name is taken, the old one free.
        {" object A: TProbe\n  Name = 'B'\n end\n object B: TProbe\n end\n",
         "Line 5: A component named B already exists"},
        {" object A: TProbe\n  Name = 'B'\n end\n object A: TProbe\n end\n", "no error"},
        // Nesting does not make a name local.
        {" object O: TProbe\n  object I: TProbe\n  end\n end\n object I: TProbe\n end\n",
         "Line 6: A component named I already exists"},
    };
    for (const auto& c : cases) {
        // Each case uses a fresh form that already owns "Existing", so names from earlier cases do
        // not carry over.
        TProbeForm form;
        (new TProbe(&form))->SetName(u"Existing");
        std::string message = "no error";
        try {
            ReadStoredComponent(form, std::string("object M: TProbeForm\n") + c.children + "end\n");
        } catch (const EReadError& e) {
            message = Utf8(e.Message());
        }
        EXPECT_EQ(message, c.message) << c.children;
    }
}

TEST_F(StoredReading, ATreeBuiltNestedBeyondTheLimitIsRefusedWhenRead) {
    // The tree is built directly and never goes through the parser, so ReadStoredComponent must
    // enforce the depth limit itself; the object at depth d is given line d.
    TStoredObject root{"Main", "TProbeForm", 1, {}, {}};
    TStoredObject* deepest = &root;
    for (int depth = 2; depth <= kMaxStoredNesting + 1; ++depth) {
        std::string name = "P";
        name += std::to_string(depth);
        deepest->Children.push_back({name, "TProbe", depth, {}, {}});
        deepest = &deepest->Children.back();
    }
    std::string message = "no error";
    try {
        ReadStoredComponent(FForm, root);
    } catch (const EReadError& e) {
        message = Utf8(e.Message());
    }
    EXPECT_EQ(message, TooDeepMessage());
    // Depths 2 to kMaxStoredNesting are created before the object at kMaxStoredNesting + 1 fails,
    // which gives kMaxStoredNesting - 1 owned components.
    EXPECT_EQ(FForm.ComponentCount(), kMaxStoredNesting - 1);  // those read before stay owned
}

namespace {
struct TPickyProbe : TComponent {
    using TComponent::TComponent;
    // Throws as soon as the reader sets its parent, after the component has been created.
    void SetParentComponent(TComponent*) override { throw EReadError(u"refuses its parent"); }
};
}  // namespace

TEST_F(StoredReading, WrongRootClassAbstractClassesAndRefusedParentsNameTheLine) {
    // The root class named in the text must match the class of the object read into.
    EXPECT_EQ(ReadFailure("object M: TOtherForm\nend\n"),
              "Line 1: A description of TOtherForm cannot be read into TProbeForm");

    // A null factory registers a class that the reader cannot create.
    RegisterClass({"TAbstractProbe", &TComponent::ClassInfo(), nullptr, {}, {}});
    EXPECT_EQ(ReadFailure("object M: TProbeForm\n object A: TAbstractProbe\n end\nend\n"),
              "Line 2: Class TAbstractProbe cannot be created");

    RegisterClass({"TPickyProbe",
                   &TComponent::ClassInfo(),
                   [](TComponent* owner) -> TComponent* { return new TPickyProbe(owner); },
                   {},
                   {}});
    EXPECT_EQ(ReadFailure("object M: TProbeForm\n object P: TPickyProbe\n end\nend\n"),
              "Line 2: Error creating P: refuses its parent");
    // P was created and owned before SetParentComponent threw, so FindComponent still finds it.
    EXPECT_NE(FForm.FindComponent(u"P"), nullptr);  // made, so owned and freed by the root
}
