// The access level windows over a real library file: the level an access
// name gives (case, the first of equal names, the empty entry), what the
// level window leaves applied, and the names window on a library of 20 file
// classes showing and storing the names, the rights boxes and the classes
// of a level.
#include <algorithm>
#include <string>
#include <vector>

#include "core/host/command_host.h"
#include "fields/access_windows.h"
#include "fields/list_field_base.h"
#include "fields/text_button_control.h"
#include "library/content/definition_reader.h"
#include "library/manage/open_libraries.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/window_activation.h"
#include "tests/shell/current_library_fixture.h"

namespace {

using namespace platform;

// Drives the level window and the names window through the same dialog events a user would cause,
// on a real library whose access names SetUp fills in. Enter types a name and leaves the field or
// presses OK, and the level is then read from the window and, after it closes, from the open
// libraries. The names window is checked by reopening the definitions and settings of the library,
// so what counts is what was stored. Levels run from 0 to 8; levels 1 and 3 share the name CLERK,
// and level 0 and levels 4 to 8 start with empty names.
class AccessWindowsTest : public CurrentLibraryTest {
protected:
    // The base class opens the library, and a fatal failure there returns from the base function
    // alone, so it is asked for here before m_library is used. The array has nine names and the
    // loop reads it up to AccessLevelCount, so the two must agree.
    void SetUp() override {
        CurrentLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        const char* names[] = {"", "CLERK", "MANAGER", "CLERK", "", "", "", "", ""};
        for (int16_t n = 0; n < AccessLevelCount; ++n)
            m_library->SetAccessName(n, String255(names[n]));
    }
    // A test may stop half-way with a window open, so both kinds are closed before the base class
    // takes the library down.
    void TearDown() override {
        for (int32_t kind : {AccessLevelWindowKind, AccessNamesWindowKind})
            if (BuiltInDialog* dialog = BuiltInDialog::Find(kind))
                dialog->CloseDialog(false);
        CurrentLibraryTest::TearDown();
    }
    // Gives null when no level window is open, which the tests use to see that it closed.
    AccessLevelWindow* LevelWindow() {
        return dynamic_cast<AccessLevelWindow*>(BuiltInDialog::Find(AccessLevelWindowKind));
    }
    AccessNamesWindow* NamesWindow() {
        return dynamic_cast<AccessNamesWindow*>(BuiltInDialog::Find(AccessNamesWindowKind));
    }
    // The level the entry gives when it is left (or, with ok, on OK).
    int16_t Enter(const char* text, bool ok = false) {
        // The pointer is taken before the event because LevelWindow() gives null once OK has
        // closed the window. The closed object can still answer Level(), since it stays until
        // closed windows are deleted. A level window must be open when Enter is called.
        AccessLevelWindow* window = LevelWindow();
        window->SetFieldText(FieldAccessNameEntry, String255(text));
        window->HandleDialogEvent(ok ? DialogEvent::Ok : DialogEvent::LeaveField, FieldAccessNameEntry);
        return window->Level();
    }
};

// In box order the bits are 0, 7, 6, 1, 5, 2 and 3, and a box is checked while its bit is clear.
// Box 3 has bit 1, so the word 2 leaves box 3 unchecked and the other six checked.
TEST(AccessWindowsBoxes, TheBoxesShowTheirBitsInOrderCheckedWhenClear) {
    struct Case {
        int box;
        int bit;
    };
    for (Case c : {Case{0, 0}, {1, 7}, {2, 6}, {3, 1}, {4, 5}, {5, 2}, {6, 3}}) {
        auto word = static_cast<int16_t>(1 << c.bit);
        for (int box = 0; box < 7; ++box)
            EXPECT_EQ(RightsBoxChecked(word, box), box != c.box) << "bit " << c.bit << " box " << box;
        bool checked[7] = {true, true, true, true, true, true, true};
        // Starting from seven checked boxes, one cleared box must set its own bit and no other.
        // For box 2 with bit 6, the old word 0x0110 (bits 4 and 8) becomes 0x0150.
        checked[c.box] = false;
        // Bit 4 and the bits above 7 are kept from the old word.
        EXPECT_EQ(RightsWordFromBoxes(static_cast<int16_t>(0x0110), checked),
                  static_cast<int16_t>(0x0110 | (1 << c.bit)));
    }
}

TEST_F(AccessWindowsTest, TheTypedNameGivesTheFirstEqualLevelInAnyCase) {
    // nullptr stands for the current library, which here is m_library.
    ASSERT_EQ(OpenAccessLevelWindow(nullptr), 0);
    ASSERT_NE(LevelWindow(), nullptr);
    EXPECT_EQ(OpenLibraries::GetAccessLevel(m_library, nullptr), -1) << "reset while the window is open";
    EXPECT_EQ(Enter("manager"), 2);
    EXPECT_EQ(Enter("Clerk"), 1) << "the lower of two equal names";
    String255 line;
    LevelWindow()->GetFieldText(FieldAccessLevelLine, line);
    EXPECT_STREQ(line.CText(), "Access level 1");
    // The button to the names window shows at level 0 and is hidden at level 1.
    EXPECT_FALSE(LevelWindow()->FindChild(FieldEditAccessNames, true)->IsVisible());
    // The counter keeps running, so the beep is checked as a difference from the count before the
    // wrong name.
    uint32_t beeps = MessageBeepCount();
    EXPECT_EQ(Enter("nobody"), -1);
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    EXPECT_EQ(Enter("MANAGER", true), 2);
    EXPECT_EQ(LevelWindow(), nullptr) << "OK with a valid level closes";
    EXPECT_EQ(OpenLibraries::GetAccessLevel(m_library, nullptr), 2) << "applied as it closed";
}

// Leaving the field with no text gives level 0 without a look at the names, while OK compares the
// empty text like a typed one. The same entry can therefore give 0 in one way and -1 in the other.
TEST_F(AccessWindowsTest, AnEmptyEntryKeepsLevelZeroButOkLooksForAnEmptyName) {
    ASSERT_EQ(OpenAccessLevelWindow(m_library), 0);
    EXPECT_EQ(Enter(""), 0) << "the level is 0 and its button shows";
    String255 line;
    LevelWindow()->GetFieldText(FieldAccessLevelLine, line);
    EXPECT_STREQ(line.CText(), "Full access (level 0)");
    EXPECT_TRUE(LevelWindow()->FindChild(FieldEditAccessNames, true)->IsVisible());
    // OK compares the empty text with the names: name 0 is empty.
    EXPECT_EQ(Enter("", true), 0);
    EXPECT_EQ(LevelWindow(), nullptr);
    // With no empty name, OK with an empty entry gives -1 and stays open.
    m_library->SetAccessName(0, String255("OWNER"));
    // Levels 1 to 3 have names from SetUp and level 0 has just got one, so this fills the last
    // empty names. One left empty would match on OK and close the window.
    for (int16_t n = 4; n < AccessLevelCount; ++n)
        m_library->SetAccessName(n, String255("X"));
    ASSERT_EQ(OpenAccessLevelWindow(m_library), 0);
    EXPECT_EQ(Enter("", true), -1);
    EXPECT_NE(LevelWindow(), nullptr);
}

TEST_F(AccessWindowsTest, TheButtonOpensTheNamesWindowAndALibraryNotOpenGivesOne) {
    // Command action 30 opens the window of the current library.
    int16_t result = -1;
    ASSERT_TRUE(CommandHost().runDialogCommand(30, 0, result));
    EXPECT_EQ(result, 0);
    ASSERT_NE(LevelWindow(), nullptr);
    LevelWindow()->HandleDialogEvent(DialogEvent::Click, FieldEditAccessNames);
    EXPECT_EQ(LevelWindow(), nullptr);
    ASSERT_NE(NamesWindow(), nullptr);
    EXPECT_EQ(NamesWindow()->DialogLibrary(), m_library);
    NamesWindow()->CloseDialog(false);
    // The closed windows are deleted while their library is still in the list of open libraries.
    DeleteClosedWindows();
    UnlinkOpenLibrary(m_library);
    // With no current library either, nullptr has nothing to stand for, and both calls below give
    // 1.
    SetCurrentLibrary(nullptr, nullptr, false);
    EXPECT_EQ(OpenAccessLevelWindow(m_library), 1);
    EXPECT_EQ(OpenAccessLevelWindow(nullptr), 1);
    // The test took the library out of the list, so it puts it back before the teardown runs.
    AppendOpenLibrary(m_library);
}

// Membership is kept in the class word of the file class, with bit n for level n, while the rights
// of a level are in the library's settings word for it. The names window has to write to both
// places when another level is chosen.
TEST_F(AccessWindowsTest, TheNamesWindowShowsAndStoresALevelOfTwentyFileClasses) {
    std::vector<int32_t> items;
    for (int i = 1; i <= 20; ++i)
        items.push_back(Create(m_library, ("FILE" + std::to_string(i)).c_str(), ClassTypeFile));
    // This class is not a file class; the count of 20 lines below shows that it is left out.
    Create(m_library, "AWINDOW", 2);
    // Classes 1, 5 and 20 belong to level 3 before the window opens.
    for (int32_t item : {items[0], items[4], items[19]}) {
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library, item, &error);
        ASSERT_EQ(error, 0);
        // The bit is added to the old word, so the membership in other levels is kept: level 3
        // adds 8.
        reader.SetClassWord(static_cast<int16_t>(reader.GetClassWord() | (1 << 3)));
        reader.Save(true);
    }
    m_library->SetSettingsWord(3, static_cast<int16_t>(1 << 7));
    ASSERT_EQ(OpenAccessNamesWindow(m_library), 0);
    AccessNamesWindow* window = NamesWindow();
    ASSERT_NE(window, nullptr);
    ListFieldBase* levels = window->List(FieldLevelList);
    ListFieldBase* classes = window->List(FieldLevelClasses);
    EXPECT_EQ(levels->LineCount(), 9);
    ASSERT_EQ(classes->LineCount(), 20) << "file classes only";
    EXPECT_FALSE(classes->IsVisible()) << "no level selected";

    levels->SetCurrentLine(4, true);
    window->HandleDialogEvent(DialogEvent::Click, FieldLevelList);
    EXPECT_EQ(window->SelectedLevel(), 3);
    EXPECT_TRUE(classes->IsVisible());
    std::vector<int32_t> selected;
    for (int32_t line = 1; line <= classes->LineCount(); ++line)
        if (classes->IsLineSelected(line))
            selected.push_back(static_cast<int32_t>(classes->GetLineValue(line)));
    // Sorting makes the comparison independent of the order in which the list shows the classes.
    // The expected numbers rise because the classes were created in that order.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int32_t>{items[0], items[4], items[19]}));
    EXPECT_FALSE(window->Button(3)->IsChecked()) << "box 3 shows bit 7, which is set";
    EXPECT_TRUE(window->Button(2)->IsChecked());

    // Edit level 3: its name, one box, one class in and one out.
    window->SetFieldText(FieldLevelName, String255("supervisor of all"));
    // The control number is the box number plus 2: control 2 is box 0 with bit 0, and control 3 is
    // box 1 with bit 7.
    window->Button(2)->SetChecked(false);
    window->Button(3)->SetChecked(true);
    ASSERT_EQ(classes->GetLineValue(1), static_cast<uint32_t>(items[0])) << "FILE1 first";
    auto added = static_cast<int32_t>(classes->GetLineValue(2));
    ASSERT_FALSE(classes->IsLineSelected(2));
    classes->SetLineSelected(1, false);
    classes->SetLineSelected(2, true);
    // Level 0 next: the changes are stored, the boxes and classes hidden.
    levels->SetCurrentLine(1, true);
    window->HandleDialogEvent(DialogEvent::Click, FieldLevelList);
    EXPECT_FALSE(classes->IsVisible());
    EXPECT_FALSE(window->FindChild(2, true)->IsVisible());
    String255 name;
    m_library->GetAccessName(3, name);
    // The typed name has 17 characters, so the last two are cut off.
    EXPECT_STREQ(name.CText(), "SUPERVISOR OF A") << "upper-cased, 15 characters";
    int16_t word = 0;
    m_library->GetSettingsWord(3, word);
    // The word was 0x80. Checking box 1 clears bit 7 and unchecking box 0 sets bit 0, which leaves
    // 1.
    EXPECT_EQ(word, 1 << 0);
    // Opens the definition again for each question, so the answer comes from the library and not
    // from the list in the window.
    auto member = [&](int32_t item) {
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library, item, &error);
        return (reader.GetClassWord() & (1 << 3)) != 0;
    };
    EXPECT_FALSE(member(items[0]));
    EXPECT_TRUE(member(added));
    EXPECT_TRUE(member(items[4]));
    EXPECT_TRUE(member(items[19]));
    // Closing stores the shown level: name 0 typed in lower case.
    window->SetFieldText(FieldLevelName, String255("owner"));
    window->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(NamesWindow(), nullptr);
    m_library->GetAccessName(0, name);
    EXPECT_STREQ(name.CText(), "OWNER");
}

} // namespace
