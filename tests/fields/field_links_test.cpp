// Field links: the link data a field's Copy Link puts on the clipboard, and
// a link pasted into a field of this program that reaches another running
// zerva7 over DDE: the field's variable gets the item's value, follows its
// changes by advise, and stops following once the links are removed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/host/action_result.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "fields/button_fields.h"
#include "fields/entry_field.h"
#include "fields/field_binding.h"
#include "fields/field_links.h"
#include "fields/list_fields.h"
#include "fields/picture_field.h"
#include "library/manage/open_libraries.h"
#include "method/name_resolution.h"
#include "platform/ipc/dde.h"
#include "shell/dde/dde_session.h"
#include "shell/native_windows/event_object.h"
#include "tests/data/data_management_fixture.h"
#include "tests/fields/link_clipboard.h"
#include "tests/fields/link_edit_menu.h"
#include "tests/support/dde_program.h"
#include "tests/support/named_variable.h"
#include "windows/container_object.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

// A field that names a variable (or none).
class NamedField : public ContainerObject {
public:
    NamedField() : ContainerObject(ObjectKindList) { reference.Init(); }
    bool GetDataReference(VariableReference& out) const override {
        out.Assign(reference);
        return !reference.IsUnset();
    }
    VariableReference reference;
};

class FieldLinksTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        if (HasFatalFailure())
            return;
        root = fs::path(m_folder);
        for (const char* sub : {"bin", "config", "runtime", "here"})
            fs::create_directories(root / sub);
        fs::permissions(root / "runtime", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    }
    void TearDown() override {
        StopProgram();
        if (LibraryState().Current() != nullptr)
            CloseLibrary(nullptr, nullptr, true);
        unsetenv("XDG_RUNTIME_DIR");
        DataManagementTest::TearDown();
    }

    // Opens the library of the name in the folder "here" as this program's
    // current library, with its DDE session.
    DdeSession* OpenHere(const char* name) {
        String255 folder(((root / "here").string() + "/").c_str());
        Library* library = nullptr;
        EXPECT_EQ(::OpenLibrary(nullptr, library, String255(name), &folder, true, false, false, nullptr,
                                nullptr, false, false),
                  0);
        if (library != nullptr && GetCurrentDdeSession() == nullptr)
            OpenLibraryDdeSession(library);
        return GetCurrentDdeSession();
    }
    static VariableReference Named(const char* name) {
        return test_support::NamedVariable(LibraryState().Current(), name);
    }
    static std::string ValueOf(const char* name) {
        return test_support::NamedVariableText(LibraryState().Current(), name);
    }

    // The other program: zerva7 started headless on its own library
    // TEST.LBS, serving the topic TEST.
    void StartProgram() {
        ASSERT_EQ(test_support::InstallDdeProgram(root), 0);
        program = test_support::StartDdeProgram(root);
        if (!test_support::AwaitDdeProgram(root, program))
            GTEST_SKIP() << "the program ended without serving its command line's library";
        ASSERT_TRUE(test_support::DdeProgramServes(root));
    }
    void StopProgram() { test_support::StopDdeProgram(program); }

    fs::path root;
    pid_t program = 0;
};

TEST(FieldLinkData, EachNameMustEndInsideTheData) {
    std::string longName(256, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        bool link;
        const char* service;
        const char* topic;
        const char* item;
    } cases[] = {
        {"three names", std::string("Zerva7\0SALES\0#S1\0", 17), true, "Zerva7", "SALES", "#S1"},
        {"empty names", std::string("\0\0\0", 3), true, "", "", ""},
        {"spare bytes after", std::string("A\0B\0C\0\0\0\0\0", 10), true, "A", "B", "C"},
        {"the item runs off the end", std::string("A\0B\0CCCC", 8), false, "", "", ""},
        {"the topic runs off the end", std::string("A\0BBB", 5), false, "", "", ""},
        {"only a service", std::string("A\0", 2), false, "", "", ""},
        {"no terminator at all", "ABC", false, "", "", ""},
        {"nothing", "", false, "", "", ""},
        {"a name of 256 characters",
         "A" + std::string(1, '\0') + longName + std::string(1, '\0') + "C" + std::string(1, '\0'), false, "",
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DdeLinkNames names;
        ASSERT_EQ(ParseDdeLinkData(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), names),
                  c.link);
        if (!c.link)
            continue;
        EXPECT_EQ(Text(names.service), c.service);
        EXPECT_EQ(Text(names.topic), c.topic);
        EXPECT_EQ(Text(names.item), c.item);
        DdeLinkNames again;
        std::string built = BuildDdeLinkData(names);
        ASSERT_TRUE(ParseDdeLinkData(reinterpret_cast<const uint8_t*>(built.data()), built.size(), again));
        EXPECT_EQ(Text(again.item), c.item);
    }
}

TEST_F(FieldLinksTest, CopyLinkNamesTheTopicTheServerAnswers) {
    // The library's name up to its last ".": what the server of a library
    // SALES.DATA.LBS answers to, not SALES.
    DdeSession* session = OpenHere("SALES.DATA.LBS");
    ASSERT_NE(session, nullptr);
    NamedField field;
    PutLinkData(std::string("old\0", 4));
    // An unbound field puts nothing there.
    CopyFieldLink(field, true);
    EXPECT_EQ(LinkOnClipboard(), std::string("old\0", 4));
    field.reference.Assign(Named("#S1"));
    CopyFieldLink(field, true);
    // The three names and 4 zero bytes to spare.
    EXPECT_EQ(LinkOnClipboard(), std::string("Zerva7\0SALES.DATA\0#S1\0\0\0\0\0", 26));
    DdeLinkNames names;
    ASSERT_TRUE(ReadDdeLinkFromClipboard(names));
    EXPECT_EQ(Text(names.topic), session->TopicName());
    // A list field's link comes with a text beside it.
    EXPECT_TRUE(ClipboardHoldsText());
}

TEST_F(FieldLinksTest, TheCopyEventOfAnEntryFieldPutsItsLinkBesideTheSelection) {
    ASSERT_NE(OpenHere("ORDERS.LBS"), nullptr);
    ContainerObject window(ObjectKindWindowInstance);
    auto* field = new EntryField(1001, &window, Rect::Make(10, 10, 200, 30));
    field->Binding().SetDataName(Named("#S1"));
    PutLinkData(std::string("old\0", 4));
    EventObject copy(EventCommandCopy);
    ActionResult result;
    field->HandleEvent(copy, result);
    // Nothing selected: the clipboard is emptied for the link alone.
    EXPECT_EQ(LinkOnClipboard(), std::string("Zerva7\0ORDERS\0#S1\0\0\0\0\0", 22));
    EXPECT_FALSE(ClipboardHoldsText());
}

// The copy event of the other controls that show a variable: a list field,
// a check box (drawn as text or as an icon) and a picture control put the
// link on the clipboard; a list and a text check box put a text beside it,
// and a picture control puts the link beside its picture without emptying
// the clipboard. A push button has no link to copy.
TEST_F(FieldLinksTest, TheCopyEventOfListsCheckBoxesAndPicturesPutsTheirLinkThere) {
    ASSERT_NE(OpenHere("ORDERS.LBS"), nullptr);
    ContainerObject window(ObjectKindWindowInstance);
    Rect rect = Rect::Make(10, 10, 200, 30);
    auto bound = [](auto* control) {
        control->Binding().SetDataName(Named("#S1"));
        return static_cast<VisualObject*>(control);
    };
    const std::string link("Zerva7\0ORDERS\0#S1\0\0\0\0\0", 22);
    const std::string old("old\0", 4);
    struct Case {
        const char* what;
        std::function<VisualObject*()> make;
        bool copies;
        bool text;
    } cases[] = {
        {"list field", [&] { return bound(new ListBoxField(1001, &window, rect)); }, true, true},
        {"check box", [&] { return bound(new CheckBoxField(1002, &window, rect)); }, true, true},
        {"icon check box", [&] { return bound(new IconCheckBoxField(1003, &window, rect, 0)); }, true, false},
        {"picture control", [&] { return bound(new PictureField(1004, &window, rect)); }, true, false},
        {"push button", [&] { return bound(new PushButtonField(TextButtonPush, 1005, &window, rect)); },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<VisualObject> control(c.make());
        PutLinkData(old);
        EventObject copy(EventCommandCopy);
        ActionResult result;
        control->HandleEvent(copy, result);
        EXPECT_EQ(LinkOnClipboard(), c.copies ? link : old);
        EXPECT_EQ(ClipboardHoldsText(), c.text);
    }
}

TEST_F(FieldLinksTest, APastedLinkFetchesTheOtherProgramsValueAndFollowsItUntilRemoved) {
    StartProgram();
    if (IsSkipped() || HasFatalFailure())
        return;
    // This program's library has a topic of its own; it serves nobody, so
    // the link reaches the other program.
    DdeSession* session = OpenHere("PASTE.LBS");
    ASSERT_NE(session, nullptr);
    session->acceptPokes = session->acceptRequests = session->acceptAdvise = session->acceptExecutes = 0;
    session->UpdateServer();

    // The other program's #S1 gets a value through a client of the test's
    // own.
    uint32_t client = 0;
    ASSERT_EQ(platform::DdeInitialize(
                  &client,
                  [](uint32_t, uint32_t, platform::HCONV, platform::HSZ, platform::HSZ, platform::HDDEDATA,
                     uintptr_t, uintptr_t) -> platform::HDDEDATA { return nullptr; },
                  platform::APPCMD_CLIENTONLY, 0),
              platform::DMLERR_NO_ERROR);
    auto handle = [&](const char* text) {
        return platform::DdeCreateStringHandle(client, text, platform::CP_WINANSI);
    };
    platform::HCONV poker = nullptr;
    for (int i = 0; i < 200 && poker == nullptr; ++i) {
        poker = platform::DdeConnect(client, handle("Zerva7"), handle("TEST"), nullptr);
        if (poker == nullptr)
            usleep(50000);
    }
    ASSERT_NE(poker, nullptr);
    auto poke = [&](const std::string& text) {
        return platform::DdeClientTransaction(text.c_str(), static_cast<uint32_t>(text.size() + 1), poker,
                                              handle("#S1"), platform::CF_TEXT, platform::XTYP_POKE, 20000,
                                              nullptr) != nullptr;
    };
    ASSERT_TRUE(poke("first"));
    // The poke is stored at the other program's next idle time.
    auto waitFor = [&](const std::string& wanted) {
        for (int i = 0; i < 200 && ValueOf("#S2") != wanted; ++i) {
            platform::DdeServe(20);
            while (PostNextVariableChange()) {
            }
        }
        return ValueOf("#S2");
    };

    // The link as the other program's Copy Link of a field on its #S1 puts
    // it there.
    PutLinkData(std::string("Zerva7\0TEST\0#S1\0", 16));
    NamedField field;
    field.reference.Assign(Named("#S2"));
    // The Edit menu offers to paste the link into the field, and nothing
    // to remove yet.
    LinkEditMenu menu;
    EXPECT_EQ(menu.UsableLinkLines(field), "9000 ");
    for (int i = 0; i < 50 && ValueOf("#S2") != "first"; ++i) {
        PasteFieldLink(field);
        usleep(20000);
    }
    EXPECT_EQ(ValueOf("#S2"), "first");
    ASSERT_EQ(session->clientLinks.Entries().size(), 1u);
    // Pasting again leaves one loop on the item.
    PasteFieldLink(field);
    EXPECT_EQ(session->clientLinks.Entries().size(), 1u);
    EXPECT_EQ(session->clientConversations.Entries().size(), 1u);

    ASSERT_TRUE(poke("second"));
    EXPECT_EQ(waitFor("second"), "second");
    // A field that follows a link offers Remove links; another field on a
    // variable without a link does not.
    EXPECT_EQ(menu.UsableLinkLines(field), "9000 134 ");
    NamedField unlinked;
    unlinked.reference.Assign(Named("#S3"));
    EXPECT_EQ(menu.UsableLinkLines(unlinked), "9000 ");

    RemoveFieldLinks(field);
    EXPECT_TRUE(session->clientLinks.IsEmpty());
    EXPECT_EQ(menu.UsableLinkLines(field), "9000 ");
    ASSERT_TRUE(poke("third"));
    for (int i = 0; i < 25; ++i) {
        platform::DdeServe(20);
        while (PostNextVariableChange()) {
        }
    }
    EXPECT_EQ(ValueOf("#S2"), "second");
    platform::DdeUninitialize(client);
}

TEST_F(FieldLinksTest, ALinkToNoServerOrDamagedLinkDataDoesNothing) {
    DdeSession* session = OpenHere("ALONE.LBS");
    ASSERT_NE(session, nullptr);
    NamedField field;
    field.reference.Assign(Named("#S3"));
    for (const std::string& bytes :
         {std::string("Nobody\0NOTHING\0#S1\0", 19), std::string("Zerva7\0ALO", 10), std::string()}) {
        PutLinkData(bytes);
        PasteFieldLink(field);
        EXPECT_TRUE(session->clientLinks.IsEmpty());
        EXPECT_TRUE(session->clientConversations.IsEmpty());
    }
    EXPECT_EQ(ValueOf("#S3"), "");
}

} // namespace
