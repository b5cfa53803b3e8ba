// The font tables window over a real library file: the default entries of
// a library without tables, the grid's context commands on both platforms,
// writing the tables back (completed, the other platform's only when it
// names a font), a stored table read back, a locked table,
// the question before the window opens, and the longest face name an entry
// keeps.
#include <cstring>
#include <string>
#include <vector>

#include "fields/font_tables_window.h"
#include "fields/list_field_base.h"
#include "library/manage/open_libraries.h"
#include "library/manage/system_tables.h"
#include "platform/gui/window_placement.h"
#include "shell/app/program_message_box.h"
#include "shell/native_windows/native_window.h"
#include "shell/native_windows/window_activation.h"
#include "tests/shell/current_library_fixture.h"
#include "tests/shell/reference_picture.h"

namespace {

using namespace platform;

// The length is bounded by the 28 bytes of the name field, so a name without a terminator does not
// run on into the size byte behind it.
std::string Entry(const uint8_t* entry) {
    return std::string(reinterpret_cast<const char*>(entry),
                       strnlen(reinterpret_cast<const char*>(entry), 28));
}

TEST(FontTablesWindowEntries, AnEntryKeepsAt27CharactersAndItsTerminator) {
    struct Case {
        size_t typed;
        size_t kept;
    };
    // The limit is tested on both sides: 27 characters fit whole, 28 lose one, and 30 are cut to
    // 27 as well.
    for (Case c : {Case{0, 0}, {5, 5}, {27, 27}, {28, 27}, {30, 27}}) {
        SCOPED_TRACE(c.typed);
        FontTablePage page;
        // Filled with a byte that is neither a letter used here nor zero, so bytes that were
        // cleared and bytes that were left alone can be told apart.
        std::memset(page.entries, 0xEE, sizeof page.entries);
        page.SetEntryName(3, String255(std::string(c.typed, 'F').c_str()), true);
        const uint8_t* entry = page.Entry(3, true);
        EXPECT_EQ(Entry(entry).size(), c.kept);
        // With 5 characters typed, the bytes from 5 to the end of the entry must be zero, not just
        // the terminator; remains of an older, longer name would otherwise stay in the table.
        for (size_t i = c.kept; i < FontTableEntrySize; ++i)
            EXPECT_EQ(entry[i], 0) << "byte " << i << " cleared, the size left 0";
        EXPECT_EQ(page.Entry(4, true)[0], 0xEE) << "the next entry is left";
        EXPECT_EQ(page.Entry(3, false)[0], 0xEE) << "the window fonts are left";
    }
}

class FontTablesWindowTest : public CurrentLibraryTest {
protected:
    void SetUp() override {
        CurrentLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        // The selector is shared state that outlives a window: 0 shows the window fonts, 1 the
        // report fonts. It is reset here and in TearDown because tests change it.
        FontTableSelector() = 0;
    }
    void TearDown() override {
        // The window works on the fixture's library, so it is closed before the base class takes
        // that library down.
        if (BuiltInDialog* window = BuiltInDialog::Find(FontTablesWindowKind))
            window->CloseDialog(false);
        CurrentLibraryTest::TearDown();
        FontTableSelector() = 0;
    }
    // Looked up at each use, because the tests close and reopen the window and a kept pointer
    // would go stale. Null when no such window is open.
    static FontTablesWindow* Window() {
        return dynamic_cast<FontTablesWindow*>(BuiltInDialog::Find(FontTablesWindowKind));
    }
    // Lines count from 1. Column 0 holds the line number, 1 the font of this platform, 2 that of
    // the other. The window must be open.
    static std::string Cell(int line, int column) {
        String255 text;
        Window()->GetCellText(line, column, text);
        return text.CText();
    }
    static std::vector<std::string> Column(int column) {
        std::vector<std::string> names;
        for (int line = 1; line <= FontTableEntries; ++line)
            names.push_back(Cell(line, column));
        return names;
    }
    // Reads the table from the library, not from the window, so it shows what was really written.
    // A table that cannot be read gives an empty block.
    std::vector<uint8_t> Stored(const char* name) {
        std::vector<uint8_t> block;
        if (!ReadSystemTable(m_library, name, block))
            block.clear();
        return block;
    }
};

TEST_F(FontTablesWindowTest, ALibraryWithoutTablesShowsTheDefaultsOnThisPlatformOnly) {
    m_messages.clear();
    // Without a library the command takes the current one, which is why the later call with
    // m_library finds this same window.
    ASSERT_EQ(OpenLibraryWindow630(nullptr), 0);
    EXPECT_EQ(m_messages, (std::vector<int32_t>{MessageEditFontTables}));
    ASSERT_NE(Window(), nullptr);
    std::vector<std::string> windows = Column(1);
    // Five defaults and then an empty line: the sixth entry is the first one free, and the tests
    // of OK and Cancel write there.
    EXPECT_EQ(std::vector<std::string>(windows.begin(), windows.begin() + 6),
              (std::vector<std::string>{"Arial", "Courier", "Helv", "MS Sans Serif", "System", ""}));
    EXPECT_EQ(Column(2), std::vector<std::string>(16, ""));
    EXPECT_EQ(Cell(16, 0), "16");
    ListFieldBase* grid = Window()->List(FieldFontGrid);
    EXPECT_EQ(grid->LineCount(), 16);
    String255 line;
    // One line joins the number and the names of both platforms with a bar; the part behind the
    // bar is empty here.
    grid->GetLineText(5, line);
    EXPECT_STREQ(line.CText(), "5  System  |  ");
    // The report fonts: the fifth default is "Times".
    Window()->HandleDialogEvent(DialogEvent::Click, FieldReportFontsRadio);
    EXPECT_EQ(Cell(5, 1), "Times");
    EXPECT_EQ(FontTableSelector(), 1);
    EXPECT_GT(Window()->List(FieldInstalledFonts)->LineCount(), 0);
    // The same library's window is brought to the front without asking.
    m_messages.clear();
    EXPECT_EQ(OpenLibraryWindow630(m_library), 0);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(FontTablesWindowTest, NoToTheQuestionOpensNothing) {
    SetMessageBoxResponder([](int32_t, const CountedString&) { return false; });
    EXPECT_EQ(OpenLibraryWindow630(m_library), 1);
    EXPECT_EQ(Window(), nullptr);
    // The library stops being current before it leaves the open list, and the fixture's pointer is
    // cleared so that nothing uses it afterwards. The command then has neither an argument nor a
    // current library to work on.
    SetCurrentLibrary(nullptr, nullptr, false);
    UnlinkOpenLibrary(m_library);
    m_library = nullptr;
    EXPECT_EQ(OpenLibraryWindow630(nullptr), 1) << "no library";
}

TEST_F(FontTablesWindowTest, TheContextCommandsActOnBothPlatforms) {
    ASSERT_EQ(OpenLibraryWindow630(m_library), 0);
    FontTablesWindow* window = Window();
    // Each line of the other platform gets a name of its own, M1 to M16, so a shift in that column
    // can be followed line by line.
    for (int line = 1; line <= 16; ++line)
        window->EditCell(line, 2, String255(("M" + std::to_string(line)).c_str()));
    EXPECT_FALSE(window->IsGridCommandEnabled(CommandInsertFontEntryAfter, 16));
    EXPECT_TRUE(window->IsGridCommandEnabled(CommandInsertFontEntry, 16));
    EXPECT_FALSE(window->IsGridCommandEnabled(CommandDeleteFontEntry, 0));
    window->RunGridCommand(CommandInsertFontEntry, 2);
    EXPECT_EQ(Cell(2, 1), "");
    EXPECT_EQ(Cell(3, 1), "Courier");
    EXPECT_EQ(Cell(2, 2), "");
    EXPECT_EQ(Cell(3, 2), "M2");
    EXPECT_EQ(Cell(16, 2), "M15") << "the last dropped";
    window->RunGridCommand(CommandDeleteFontEntry, 2);
    EXPECT_EQ(Cell(2, 1), "Courier");
    EXPECT_EQ(Cell(16, 2), "");
    window->RunGridCommand(CommandInsertFontEntryAfter, 1);
    EXPECT_EQ(Cell(2, 2), "");
    EXPECT_EQ(Cell(3, 2), "M2");
    window->RunGridCommand(CommandEmptyFontEntry, 3);
    EXPECT_EQ(Cell(3, 2), "");
    EXPECT_EQ(Cell(4, 2), "M3");
    // Entry 16: deleting and inserting at it both empty it.
    window->EditCell(16, 1, String255("Last"));
    window->RunGridCommand(CommandDeleteFontEntry, 16);
    EXPECT_EQ(Cell(16, 1), "");
    window->EditCell(16, 1, String255("Last"));
    window->RunGridCommand(CommandInsertFontEntry, 16);
    EXPECT_EQ(Cell(16, 1), "");
}

TEST_F(FontTablesWindowTest, OkWritesTheTablesCompletedAndCancelWritesNothing) {
    ASSERT_EQ(OpenLibraryWindow630(m_library), 0);
    Window()->EditCell(6, 1, String255("Courier"));
    Window()->HandleDialogEvent(DialogEvent::Cancel, 0);
    EXPECT_EQ(Window(), nullptr);
    // Either no table exists or its sixth entry has no name. That entry starts at byte 174: a
    // header of 24 bytes and five entries of 30.
    EXPECT_TRUE(Stored(SystemTableWindowFonts).empty() || Stored(SystemTableWindowFonts)[24 + 5 * 30] == 0)
        << "cancel wrote nothing";

    ASSERT_EQ(OpenLibraryWindow630(m_library), 0);
    // A click on a grid cell, then on a font of the list, names the cell.
    Window()->List(FieldFontGrid)->SetCurrentLine(6, true);
    Window()->HandleDialogEvent(DialogEvent::Click, FieldFontGrid);
    ListFieldBase* fonts = Window()->List(FieldInstalledFonts);
    // The click handler acts on the list's current line, so the line is set before the event is
    // sent.
    fonts->SetCurrentLine(1, true);
    String255 first;
    fonts->GetLineText(1, first);
    Window()->HandleDialogEvent(DialogEvent::Click, FieldInstalledFonts);
    std::string face = first.CText();
    // The list's text has other columns before the name. The face starts two characters behind the
    // last tab, which skips the tab and the one character after it.
    face = face.substr(face.rfind('\t') + 2);
    EXPECT_EQ(Cell(6, 1), face);
    Window()->HandleDialogEvent(DialogEvent::Ok, 0);
    EXPECT_EQ(Window(), nullptr);

    std::vector<uint8_t> windows = Stored(SystemTableWindowFonts);
    ASSERT_EQ(windows.size(), 506u) << "504 and the two reserved bytes";
    EXPECT_EQ(windows[0], 3);
    uint16_t length = 0;
    // The length is two bytes inside a byte block; copying them avoids reading through a pointer
    // that may not be aligned. 504 is the header of 24 and 16 entries of 30.
    std::memcpy(&length, windows.data() + 6, 2);
    EXPECT_EQ(length, 504);
    EXPECT_EQ(Entry(windows.data() + 24), "Arial");
    EXPECT_EQ(windows[24 + 28], WindowFontSize) << "completed with the window size";
    EXPECT_EQ(Entry(windows.data() + 24 + 5 * 30), face);
    EXPECT_EQ(Stored(SystemTableReportFonts).size(), 506u) << "the report table is written too";
    EXPECT_TRUE(Stored(SystemTableOtherWindowFonts).empty()) << "an empty other platform is not made";
    EXPECT_STREQ(m_library->m_fonts[0][5].face, face.c_str()) << "the font set loaded again";

    // The other platform's table is made once it names a font: 10 points,
    // fixed pitch.
    ASSERT_EQ(OpenLibraryWindow630(m_library), 0);
    EXPECT_EQ(Cell(6, 1), face) << "read back";
    // A single name in the other platform's column is enough for OK to write that table, which the
    // earlier OK left out.
    Window()->EditCell(1, 2, String255("Geneva"));
    Window()->HandleDialogEvent(DialogEvent::Ok, 0);
    std::vector<uint8_t> other = Stored(SystemTableOtherWindowFonts);
    ASSERT_EQ(other.size(), 506u);
    EXPECT_EQ(Entry(other.data() + 24), "Geneva");
    // Within an entry the name takes 28 bytes, followed by the size at 28 and the pitch at 29; for
    // the first entry these are bytes 52 and 53 of the block.
    EXPECT_EQ(other[24 + 28], 10);
    EXPECT_EQ(other[24 + 29], PitchFixedModern);
}

TEST_F(FontTablesWindowTest, AStoredTableIsReadAndALockedOneIgnoresTheFontList) {
    FontSpec entries[FontTableEntries] = {};
    std::strcpy(entries[0].face, "Palatino");
    // Marks the first entry as used; the remaining fifteen are zero.
    uint8_t used[FontTableEntries] = {1};
    std::vector<uint8_t> block = MakeFontTableBlock(entries, used);
    ASSERT_EQ(WriteSystemTable(m_library, SystemTableReportFonts, block), 0);
    int32_t item = 0, type = 0;
    ASSERT_TRUE(m_library->FindItem(String255(SystemTableReportFonts), item, type, true, true));
    // The protection is added to the flags the item already has. It is set after the table was
    // written, so the block is in place before the lock.
    ASSERT_EQ(m_library->SetItemFlags(item, m_library->GetItemFlags(item) | ItemFlagProtected), 0);
    // Chosen before the window opens, so that it starts on the report fonts, the table stored and
    // locked above.
    FontTableSelector() = 1;
    ASSERT_EQ(OpenLibraryWindow630(m_library), 0);
    EXPECT_EQ(Cell(1, 1), "Palatino");
    String255 title;
    Window()->GetColumnTitle(1, title);
    // The star in the title marks a locked table; the other platform's table is not locked and its
    // title has none.
    EXPECT_EQ(std::string(title.CText()).back(), '*');
    Window()->GetColumnTitle(2, title);
    EXPECT_NE(std::string(title.CText()).back(), '*');
    // A click in the font list leaves a cell of the locked table alone.
    Window()->SetCurrentCell(1, 1);
    Window()->List(FieldInstalledFonts)->SetCurrentLine(1, true);
    Window()->HandleDialogEvent(DialogEvent::Click, FieldInstalledFonts);
    EXPECT_EQ(Cell(1, 1), "Palatino");
}

TEST_F(FontTablesWindowTest, OpeningForASecondLibraryClosesTheWindowOfTheFirst) {
    ASSERT_EQ(OpenLibraryWindow630(m_library), 0);
    FontTablesWindow* first = Window();
    LibraryFile* second = CreateLibrary("SECOND.LBS");
    AppendOpenLibrary(second);
    // Entered in the fixture's list of open libraries as well as the program's.
    m_open.push_back(second);
    ASSERT_EQ(OpenLibraryWindow630(second), 0);
    ASSERT_NE(Window(), nullptr);
    // The old pointer is just compared and not followed, since its window has been closed.
    EXPECT_NE(Window(), first);
    EXPECT_EQ(Window()->DialogLibrary(), second);
}

TEST_F(FontTablesWindowTest, ItLooksLikeItsReference) {
    ASSERT_EQ(OpenLibraryWindow630(m_library), 0);
    Window()->EditCell(1, 2, String255("Geneva"));
    MSG message;
    // Pending messages are handled first, so the window has been painted before the screen is
    // compared.
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    // The installed fonts on the right differ from machine to machine: the
    // picture ends before their list.
    RECT frame{};
    GetWindowRect(Window()->m_nativeWindow->m_window, &frame);
    Rect list;
    Window()->List(FieldInstalledFonts)->GetRect(list);
    // The list's rectangle is measured within the window, so the frame's left edge is added to get
    // a screen position; the 2 keeps the picture just short of the list's border.
    reference_picture::ExpectScreenMatches("font_tables_window", frame.left, frame.top,
                                           frame.left + list.left - 2, frame.bottom, 20);
}

} // namespace
