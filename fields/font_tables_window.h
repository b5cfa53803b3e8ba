// The font tables window (630): the font tables of a library, the window
// fonts and the report fonts of both platforms side by side.
//
// A library keeps four font tables, system tables of 504 bytes (a 24-byte
// header and 16 entries of 30 bytes; library/manage/font_tables.h): the
// window and report fonts of this platform ("#WIWFONTS", "#WIRFONTS") and
// of the other ("#MAWFONTS", "#MARFONTS"). An entry is the first 30 bytes
// of a FontSpec: the face name, NUL-terminated, the point size and the
// pitch-and-family byte; an entry whose first byte is 0 is empty. The
// window holds one FontTablePage per platform and shows, by a program-wide
// selector, the window fonts (0) or the report fonts (1) of both: grid 23
// has the entry number and one column per platform, list 22 the installed
// fonts, a click on which names the grid's current cell. The grid's context
// commands insert an empty entry at a line (3403) or after it (3404),
// delete an entry (3405) or empty it (3406), on both platforms at once. A
// table the library reports as protected is locked: its column title ends
// in "*" and the font list does not write into it.
//
// OK closes the window and writes the tables back, completing each entry
// first (this platform's with the installed font's size and pitch, the
// other's with 10 points and fixed pitch); the other platform's tables are
// made only when they name a font. Cancel closes without writing. Either
// way the library's font sets are loaded again from its tables.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"
#include "fields/builtin_dialog.h"
#include "library/manage/font_tables.h"

class Library;

constexpr int32_t FontTablesWindowKind = 630;
// Fields.
constexpr int32_t FieldFontTablesText = 21;
constexpr int32_t FieldInstalledFonts = 22;
constexpr int32_t FieldFontGrid = 23;
constexpr int32_t FieldWindowFontsRadio = 24;
constexpr int32_t FieldReportFontsRadio = 25;
// Texts: the window's explanation (and 24601, 24602 the column titles of
// the two platforms), the question before the window opens.
constexpr int32_t TextFontTablesExplanation = 24600;
constexpr int32_t TextFirstFontColumnTitle = 24601;
constexpr int32_t MessageEditFontTables = 5076;
// The grid's context menu and its commands.
constexpr int32_t FontGridMenu = 20620;
constexpr int32_t CommandInsertFontEntry = 3403;
constexpr int32_t CommandInsertFontEntryAfter = 3404;
constexpr int32_t CommandDeleteFontEntry = 3405;
constexpr int32_t CommandEmptyFontEntry = 3406;
// The longest face name an entry keeps: the NUL follows in the 28-byte
// name field, before the size.
constexpr int32_t FontEntryNameLimit = FontSpec::FaceCapacity;
// The other platform's tables.
inline constexpr const char* SystemTableOtherWindowFonts = "#MAWFONTS";
inline constexpr const char* SystemTableOtherReportFonts = "#MARFONTS";

// The font tables of one platform.
struct FontTablePage {
    const char* tableNames[2] = {nullptr, nullptr}; // window fonts, report fonts
    uint8_t entries[2][FontTableEntries * FontTableEntrySize] = {};
    bool locked[2] = {false, false};

    // Clears the entry and copies the name (cut to 27 characters) and its
    // NUL into it.
    void SetEntryName(int index, const CountedString& name, bool report);
    void GetEntryName(int index, bool report, CountedString& out) const;
    uint8_t* Entry(int index, bool report) { return entries[report ? 1 : 0] + index * FontTableEntrySize; }
    bool IsEmpty(bool report) const;
    // The grid's context command on line n (1 to 16) of the table:
    // inserting an empty entry at n (3403) or after it (3404), deleting
    // entry n (3405) or emptying it (3406); false when the command is not
    // enabled for the line.
    static bool IsEntryCommandEnabled(int32_t command, int line);
    bool RunEntryCommand(int32_t command, int line, bool report);
};

// The window fonts (0) or the report fonts (1) are shown.
int32_t& FontTableSelector();

class FontTablesWindow : public BuiltInDialog {
public:
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;

    FontTablePage& Page(int platform) { return m_pages[platform]; }
    bool ShowsReports() const { return FontTableSelector() != 0; }
    // The grid: column 0 the line number, 1 this platform, 2 the other.
    void GetColumnTitle(int column, CountedString& out) const;
    void GetCellText(int line, int column, CountedString& out) const;
    // An edited cell: the text, cut to 27 characters, names the entry.
    void EditCell(int line, int column, const CountedString& text);
    // The current cell (line 1 to 16, column 1 or 2; 0 for none).
    void SetCurrentCell(int line, int column);
    // The context commands on line n.
    bool IsGridCommandEnabled(int32_t command, int line) const;
    void RunGridCommand(int32_t command, int line);
    // Writes one table of a page back (see the file comment); 0 or the
    // error of writing.
    int16_t WriteTable(int platform, bool report);

protected:
    explicit FontTablesWindow(Library* library);
    void Closing(bool store) override;
    void LoadTables();
    void FillFontList();
    void RefreshGrid();

    friend int16_t OpenLibraryWindow630(Library* library);

private:
    FontTablePage m_pages[2];
    int m_currentLine = 0;
    int m_currentColumn = 0;
};

// Opens the font tables window of the library (null: the current one); 1
// when there is no library or the user answered No, 1109 when it cannot be
// made.
int16_t OpenLibraryWindow630(Library* library);
