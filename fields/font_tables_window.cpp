/*
 * Lets a user edit the font tables of a library, for this platform and the other one, each with a
 * table for windows and one for reports. LoadTables copies the library's system tables into two
 * pages held in memory, and the grid, the clicks and the entry commands work on those pages alone.
 * Nothing reaches the library until Closing runs with its store argument set, which writes the
 * pages back and tells the windows. The grid list is only a picture of the pages, so a change to a
 * page has to be followed by RefreshGrid.
 */
#include "fields/font_tables_window.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/text/resource_text.h"
#include "fields/list_field_base.h"
#include "fields/text_button_control.h"
#include "library/manage/open_libraries.h"
#include "library/manage/system_tables.h"
#include "library/store/library.h"
#include "shell/native_windows/current_objects.h"
#include "shell/native_windows/native_window.h"

namespace {

constexpr int EntryBytes = FontTableEntries * FontTableEntrySize;
// The notices all windows are given when a library's fonts changed.
constexpr int16_t NotifyLibraryFontsChanged = 3;
constexpr int16_t NotifyLibraryRedraw = 2;

// Both arrays are indexed by the report flag: 0 is the window table, 1 the report table.
const char* const ThisPlatformTables[2] = {SystemTableWindowFonts, SystemTableReportFonts};
const char* const OtherPlatformTables[2] = {SystemTableOtherWindowFonts, SystemTableOtherReportFonts};

// Whether the library reports the table as protected.
bool TableLocked(Library* library, const char* name) {
    int32_t item = 0, type = 0;
    // An item of the same name but another type does not count, so its flags are never taken for
    // the table's.
    if (!library->FindItem(String255(name), item, type, true, true) || type != ClassTypeSystemTable)
        return false;
    return (library->GetItemFlags(item) & ItemFlagProtected) != 0;
}

// The face of a line of the font list: the text after its last tab, less
// the codes before the name.
void FaceOfFontLine(const CountedString& line, CountedString& out) {
    // Positions count from 1. In a line of two characters, a tab and then "Arial", the tab is
    // character 3, so the face starts at 4. A line without tabs is taken from its first character,
    // and one that ends in a tab gives an empty face.
    int32_t start = 1;
    for (int32_t i = 1; i <= line.Length(); ++i)
        if (line.At(i) == '\t')
            start = i + 1;
    while (start <= line.Length() && line.At(start) < ' ')
        ++start;
    out.AssignSubstring(line, start, line.Length() - start + 1);
}

} // namespace

// The choice between window and report fonts is kept for the whole process, so it outlives the
// window in which it was made.
int32_t& FontTableSelector() {
    static int32_t selector = 0;
    return selector;
}

// ---- FontTablePage ----

void FontTablePage::SetEntryName(int index, const CountedString& name, bool report) {
    // The whole entry is cleared and not just its name, so anything else it held is lost with the
    // old face. A longer name is cut to the limit, and an empty name leaves the entry empty.
    if (index < 0 || index >= FontTableEntries)
        return;
    uint8_t* entry = Entry(index, report);
    std::memset(entry, 0, FontTableEntrySize);
    int32_t length = name.Length() < FontEntryNameLimit ? name.Length() : FontEntryNameLimit;
    std::memcpy(entry, name.Text(), static_cast<size_t>(length));
}

// The index is not checked here, so callers must keep it within the table, as GetCellText does.
// The limit ends the scan for a name that fills its space and has no zero byte after it.
void FontTablePage::GetEntryName(int index, bool report, CountedString& out) const {
    const uint8_t* entry = entries[report ? 1 : 0] + index * FontTableEntrySize;
    int32_t length = 0;
    while (length < FontEntryNameLimit && entry[length] != 0)
        ++length;
    out.SetBytes(entry, length);
}

// An entry counts as empty when the first byte of its name is zero, whatever follows it.
bool FontTablePage::IsEmpty(bool report) const {
    for (int n = 0; n < FontTableEntries; ++n)
        if (entries[report ? 1 : 0][n * FontTableEntrySize] != 0)
            return false;
    return true;
}

bool FontTablePage::IsEntryCommandEnabled(int32_t command, int line) {
    // Inserting after the last line is refused because the new entry would lie outside the table.
    if (command == CommandInsertFontEntryAfter)
        return line >= 1 && line < FontTableEntries;
    if (command == CommandInsertFontEntry || command == CommandDeleteFontEntry ||
        command == CommandEmptyFontEntry)
        return line >= 1 && line <= FontTableEntries;
    return false;
}

bool FontTablePage::RunEntryCommand(int32_t command, int line, bool report) {
    if (!IsEntryCommandEnabled(command, line))
        return false;
    uint8_t* table = entries[report ? 1 : 0];
    auto at = [table](int index) { return table + index * FontTableEntrySize; };
    int n = command == CommandInsertFontEntryAfter ? line : line - 1;
    // The bytes of the entries behind entry n. For the last entry this is 0, so deleting it moves
    // nothing and merely clears it.
    auto after = static_cast<size_t>((FontTableEntries - 1 - n) * FontTableEntrySize);
    switch (command) {
    case CommandInsertFontEntry:
    case CommandInsertFontEntryAfter:
        // Entries n to 15 move down one; the last is dropped.
        std::memmove(at(n + 1), at(n), after);
        std::memset(at(n), 0, FontTableEntrySize);
        break;
    case CommandDeleteFontEntry:
        std::memmove(at(n), at(n + 1), after);
        std::memset(at(FontTableEntries - 1), 0, FontTableEntrySize);
        break;
    default:
        std::memset(at(n), 0, FontTableEntrySize);
        break;
    }
    return true;
}

// ---- FontTablesWindow ----

FontTablesWindow::FontTablesWindow(Library* library) : BuiltInDialog(FontTablesWindowKind, library) {
    // Page 0 belongs to this platform and page 1 to the other; the rest of the class relies on
    // that order.
    for (int report = 0; report < 2; ++report) {
        m_pages[0].tableNames[report] = ThisPlatformTables[report];
        m_pages[1].tableNames[report] = OtherPlatformTables[report];
    }
}

void FontTablesWindow::LoadTables() {
    for (int report = 0; report < 2; ++report) {
        // Kept separately for windows and reports, so one table can come from the library while
        // the other takes the defaults.
        bool readThis = false;
        for (int platform = 0; platform < 2; ++platform) {
            FontTablePage& page = m_pages[platform];
            // Cleared first, so a table that is missing or cannot be read shows as empty entries
            // instead of what an earlier load left.
            std::memset(page.entries[report], 0, EntryBytes);
            page.locked[report] = TableLocked(m_library, page.tableNames[report]);
            std::vector<uint8_t> block;
            FontSpec read[FontTableEntries];
            if (ReadSystemTable(m_library, page.tableNames[report], block) &&
                ReadFontTable(block.data(), static_cast<int32_t>(block.size()), read)) {
                for (int n = 0; n < FontTableEntries; ++n)
                    std::memcpy(page.Entry(n, report != 0), &read[n], FontTableEntrySize);
                if (platform == 0)
                    readThis = true;
            }
        }
        if (!readThis) {
            // This platform's page alone takes the default mapping.
            FontSpec defaults[FontTableEntries];
            DefaultFontTable(report != 0, defaults);
            for (int n = 0; n < FontTableEntries; ++n)
                std::memcpy(m_pages[0].Entry(n, report != 0), &defaults[n], FontTableEntrySize);
        }
    }
}

void FontTablesWindow::FillFontList() {
    ListFieldBase* list = List(FieldInstalledFonts);
    // Deleting from the end keeps the numbers of the lines still to be deleted unchanged.
    for (int32_t line = list->LineCount(); line >= 1; --line)
        list->DeleteLine(line);
    std::vector<std::string> lines;
    ::FillFontList(lines, ShowsReports());
    for (const std::string& line : lines)
        list->InsertLine(0, String255(line.c_str()), 0);
}

void FontTablesWindow::RefreshGrid() {
    ListFieldBase* grid = List(FieldFontGrid);
    // No line is current while the lines are replaced.
    grid->SetCurrentLine(0, false);
    for (int32_t line = grid->LineCount(); line >= 1; --line)
        grid->DeleteLine(line);
    for (int line = 1; line <= FontTableEntries; ++line) {
        String255 text, cell;
        GetCellText(line, 0, text);
        // The list field shows the cells one after another.
        for (int column = 1; column <= 2; ++column) {
            text.Append(String255(column == 1 ? "  " : "  |  "));
            GetCellText(line, column, cell);
            text.Append(cell);
        }
        // The rows must stand in entry order, because a click on the grid takes the list's line
        // number as the entry's line.
        grid->InsertLine(0, text, static_cast<uint32_t>(line));
    }
    // The current cell is remembered in the window and not in the list, so the selection survives
    // the rebuilding of the rows.
    if (m_currentLine != 0)
        grid->SetCurrentLine(m_currentLine, true);
}

void FontTablesWindow::GetColumnTitle(int column, CountedString& out) const {
    out.SetLength(0);
    if (column < 1 || column > 2)
        return;
    // The titles follow the explanation in the text resources: column 1 is the next number, column
    // 2 the one after it.
    LoadResourceText(TextFontTablesExplanation + column, out);
    // The asterisk marks a column whose table is protected in the library, for the kind of fonts
    // now shown.
    if (m_pages[column - 1].locked[ShowsReports() ? 1 : 0])
        out.AppendChar('*');
}

void FontTablesWindow::GetCellText(int line, int column, CountedString& out) const {
    out.SetLength(0);
    if (line < 1 || line > FontTableEntries)
        return;
    if (column == 0)
        out.AssignCText(std::to_string(line).c_str());
    else if (column == 1 || column == 2)
        m_pages[column - 1].GetEntryName(line - 1, ShowsReports(), out);
}

void FontTablesWindow::EditCell(int line, int column, const CountedString& text) {
    if (line < 1 || line > FontTableEntries || column < 1 || column > 2)
        return;
    m_pages[column - 1].SetEntryName(line - 1, text, ShowsReports());
    RefreshGrid();
}

// Line and column are either both set or both 0. The click on an installed font depends on this,
// as it tests only the line before it uses the column to index the pages.
void FontTablesWindow::SetCurrentCell(int line, int column) {
    bool valid = line >= 1 && line <= FontTableEntries && column >= 1 && column <= 2;
    m_currentLine = valid ? line : 0;
    m_currentColumn = valid ? column : 0;
}

bool FontTablesWindow::IsGridCommandEnabled(int32_t command, int line) const {
    return FontTablePage::IsEntryCommandEnabled(command, line);
}

void FontTablesWindow::RunGridCommand(int32_t command, int line) {
    // Both platforms' pages change together, so an entry number goes on meaning the same row on
    // either one. The tables of the kind not shown are left alone.
    for (FontTablePage& page : m_pages)
        page.RunEntryCommand(command, line, ShowsReports());
    RefreshGrid();
}

void FontTablesWindow::HandleDialogEvent(DialogEvent event, int32_t identifier) {
    if (event == DialogEvent::Click && identifier == FieldInstalledFonts) {
        ListFieldBase* fonts = List(FieldInstalledFonts);
        int32_t line = fonts->CurrentLine();
        int report = ShowsReports() ? 1 : 0;
        // The test for no current cell must come before the page lookup, since a column of 0 would
        // index before the first page.
        if (line == 0 || m_currentLine == 0 || m_pages[m_currentColumn - 1].locked[report])
            return;
        String255 text, face;
        fonts->GetLineText(line, text);
        FaceOfFontLine(text, face);
        EditCell(m_currentLine, m_currentColumn, face);
        return;
    }
    if (event == DialogEvent::Click &&
        (identifier == FieldWindowFontsRadio || identifier == FieldReportFontsRadio)) {
        // The selector is set before the two refills, so that they show the newly chosen kind.
        FontTableSelector() = identifier == FieldReportFontsRadio ? 1 : 0;
        Button(FieldWindowFontsRadio)->SetChecked(identifier == FieldWindowFontsRadio);
        Button(FieldReportFontsRadio)->SetChecked(identifier == FieldReportFontsRadio);
        FillFontList();
        RefreshGrid();
        return;
    }
    if (event == DialogEvent::Click && identifier == FieldFontGrid) {
        int32_t line = List(FieldFontGrid)->CurrentLine();
        // A list click tells the line but not the column, so the current column is kept, or column
        // 1 taken when there is none.
        SetCurrentCell(line, m_currentColumn != 0 ? m_currentColumn : 1);
        return;
    }
    BuiltInDialog::HandleDialogEvent(event, identifier);
}

void FontTablesWindow::OnActivate(bool active) {
    if (!active)
        CloseKeepingStore();
}

int16_t FontTablesWindow::WriteTable(int platform, bool report) {
    FontTablePage& page = m_pages[platform];
    const char* name = page.tableNames[report ? 1 : 0];
    int32_t item = 0, type = 0;
    bool exists = m_library->FindItem(String255(name), item, type, true, true);
    // A library without a table for the other platform does not gain an empty one. This platform's
    // table is written even when all its entries are empty.
    if (!exists && platform == 1 && page.IsEmpty(report))
        return 0;
    FontSpec entries[FontTableEntries];
    uint8_t used[FontTableEntries];
    for (int n = 0; n < FontTableEntries; ++n) {
        // The page holds only the first FontTableEntrySize bytes of a font, so the rest of the
        // structure has to be given a known value.
        std::memset(&entries[n], 0, sizeof entries[n]);
        std::memcpy(&entries[n], page.Entry(n, report), FontTableEntrySize);
        // Noted before the entries are completed, so the flags tell which entries had a name on
        // the page.
        used[n] = entries[n].face[0] != 0 ? 1 : 0;
    }
    CompleteFontTableEntries(entries, FontTableEntries, report, platform == 0);
    return WriteSystemTable(m_library, name, MakeFontTableBlock(entries, used));
}

void FontTablesWindow::Closing(bool store) {
    // The library may have been closed while the window was open, so its pointer is looked up
    // among the open libraries before it is used.
    if (m_library == nullptr || !OpenLibraries::Contains(m_library))
        return;
    if (store) {
        // Errors of writing are not shown: what could be written is kept.
        for (int platform = 0; platform < 2; ++platform)
            for (bool report : {false, true})
                WriteTable(platform, report);
        NotifyAllWindows(NotifyLibraryFontsChanged, reinterpret_cast<intptr_t>(m_library), 0);
        NotifyAllWindows(NotifyLibraryRedraw, reinterpret_cast<intptr_t>(m_library), 0);
    }
    // Both font sets are loaded again even when nothing was stored.
    LoadLibraryFontSet(m_library, false);
    LoadLibraryFontSet(m_library, true);
}

// Gives 0 when the window is opened or an open one for the same library is brought forward, 1 when
// there is no library or the user declines, and an error when no window could be made. A null
// library stands for the current one.
int16_t OpenLibraryWindow630(Library* library) {
    if (library == nullptr)
        library = LibraryState().Current();
    if (library == nullptr)
        return 1;
    if (BuiltInDialog* open = BuiltInDialog::Find(FontTablesWindowKind)) {
        if (open->DialogLibrary() == library) {
            open->m_nativeWindow->BringToFront(true);
            return 0;
        }
    }
    if (!UserDialogs().messageBox(false, false, MessageBoxYesNoDefaultNo, false, MessageEditFontTables,
                                  nullptr))
        return 1;
    // Looked up again because the window found earlier may have gone while the question was shown:
    // it closes itself when it loses activation.
    if (BuiltInDialog* open = BuiltInDialog::Find(FontTablesWindowKind))
        open->CloseDialog(false);
    auto* window = new FontTablesWindow(library);
    NativeWindow* native = BuiltInDialog::OpenWindow(window);
    if (native == nullptr)
        return ErrorOutOfMemory;
    window->SetStoreOnClose(true);
    String255 text;
    LoadResourceText(TextFontTablesExplanation, text);
    window->SetFieldText(FieldFontTablesText, text);
    bool reports = window->ShowsReports();
    window->Button(FieldReportFontsRadio)->SetChecked(reports);
    window->Button(FieldWindowFontsRadio)->SetChecked(!reports);
    // The pages must be loaded before the grid is refreshed, as the rows are built from them.
    window->LoadTables();
    window->FillFontList();
    window->RefreshGrid();
    return 0;
}
