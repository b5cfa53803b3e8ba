// The scan of the externals folder: which entries each kind of component
// library registers, the externals list, the catalogue and the lookups.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/values/value_cell.h"
#include "core/values/value_containers.h"
#include "core/values/value_types.h"
#include "externals/host/component_kinds.h"
#include "externals/host/external_manager.h"
#include "externals/host/module_format.h"
#include "library/manage/open_libraries.h"
#include "tests/core/row_test_support.h"
#include "tests/externals/component_folder.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using component_test::ComponentFolder;

std::string Upper(std::string text) {
    // The cast through unsigned char matters: a path byte above 127 is negative where char is
    // signed, and std::toupper is undefined for negative values other than EOF.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Plain copies of the fields a scan must get right, so that tables in a test and entries from a
// manager compare alike. The position counts the strings of a library from 1, including a '*'
// string: in STARFIRST the export's name takes place 1 and "fone" starts at 2. Routines come from
// exports instead and have position 0, id 0 and an ordinal.
struct ExpectedEntry {
    std::string entryName;
    std::string exportName;
    int16_t kind;
    std::string tag;
    int16_t position;
    uint32_t entryId;
    int16_t ordinal;
};

// The entries in the order they were registered (the list runs the other
// way).
std::vector<ExpectedEntry> RegisteredEntries(const ExternalManager& manager) {
    std::vector<ExpectedEntry> entries;
    // Inserting at the front turns the list round. After FNCPLAIN the head is "ddiff" and its next
    // is "dadd"; the vector ends as "dadd", "ddiff", the order the tables are written in.
    for (ExternalEntry* entry = manager.FirstEntry(); entry != nullptr; entry = entry->m_next)
        entries.insert(entries.begin(), ExpectedEntry{entry->EntryName(), entry->ExportName(), entry->m_kind,
                                                      ComponentKindText(entry->m_kindTag), entry->m_position,
                                                      entry->m_entryId, entry->m_ordinal});
    return entries;
}

// The size check must stay an ASSERT, since the loop indexes both vectors by the expected size. It
// leaves this helper alone: the calling test goes on with its further checks and the next library.
void ExpectEntries(const std::vector<ExpectedEntry>& expected, const std::vector<ExpectedEntry>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(expected[i].entryName, actual[i].entryName);
        EXPECT_EQ(expected[i].exportName, actual[i].exportName);
        EXPECT_EQ(expected[i].kind, actual[i].kind);
        EXPECT_EQ(expected[i].tag, actual[i].tag);
        EXPECT_EQ(expected[i].position, actual[i].position);
        EXPECT_EQ(expected[i].entryId, actual[i].entryId);
        EXPECT_EQ(expected[i].ordinal, actual[i].ordinal);
    }
}

struct LibraryCase {
    const char* component;
    std::vector<ExpectedEntry> entries;
};

// Each library is scanned alone, so its positions and ids cannot be mixed up with entries of
// another. An empty table is a real expectation too: the scan has to get through such a library
// and leave the list empty.
TEST(ComponentScanTest, EachKindOfLibraryRegistersItsEntries) {
    const LibraryCase cases[] = {
        // Without a '*' string the export is named like the first entry.
        {"FNCPLAIN",
         {{"dadd", "dadd", 0, "7FNC", 1, 259670018, 0}, {"ddiff", "dadd", 0, "7FNC", 2, 259670019, 0}}},
        // A '*' string between entries names the export and takes a place.
        {"FNCSTAR",
         {{"tadd", "ToolEntry", 0, "7FNC", 1, 300001, 0}, {"tsub", "ToolEntry", 0, "7FNC", 3, 300002, 0}}},
        {"STARFIRST",
         {{"fone", "FirstEntry", 0, "7FNC", 2, 300011, 0}, {"ftwo", "FirstEntry", 0, "7FNC", 3, 300012, 0}}},
        // A hidden library keeps the group in its names.
        {"HIDDEN",
         {{"Secret~hone", "Secret~hone", 0, "7FNC", 1, 300021, 0},
          {"htwo", "Secret~hone", 0, "7FNC", 2, 300022, 0}}},
        // Routines: every string an export but the library's own.
        {"ROUTINES", {{"", "RoutineOne", 7, "????", 0, 0, 3}, {"", "RoutineTwo", 7, "????", 0, 0, 4}}},
        {"EVENTS", {{"", "EventEntry", 7, "????", 0, 0, 1}}},
        // An object, then its functions ("=") and commands.
        {"OBJECT",
         {{"Chart", "ObjectEntry", 4, "7OBJ", 1, 400001, 0},
          {"getgraph", "ObjectEntry", 0, "7FNC", 2, 400002, 0},
          {"setgraph", "ObjectEntry", 0, "7CMD", 3, 400003, 0}}},
        // ":" without "(" stays in the name; no ":" gives id 0; a gap ends
        // the strings.
        {"COMMANDS",
         {{"cmdone", "cmdone", 0, "7CMD", 1, 500001, 0},
          {"cmdtwo:500002", "cmdone", 0, "7CMD", 2, 500002, 0},
          {"cmdthree(y)", "cmdone", 0, "7CMD", 3, 0, 0}}},
        // An empty string ends them too.
        {"EMPTYSTR", {{"eone", "eone", 0, "7CMD", 1, 500011, 0}}},
        // Loaded and freed without an entry.
        {"SQLMOD", {}},
        {"NOINFO", {}},
        {"OTHERVERSION", {}},
    };
    for (const LibraryCase& library : cases) {
        SCOPED_TRACE(library.component);
        // The folder is declared before the manager and so is destroyed after it, which keeps the
        // component files on disk for as long as the manager exists. Both are new in each round.
        ComponentFolder folder;
        folder.Add(library.component);
        ExternalManager manager;
        manager.ScanFolder(folder.Path());
        ExpectEntries(library.entries, RegisteredEntries(manager));
        // A scan registers entries without leaving the library loaded, so each entry must still be
        // in its not-loaded state. The stored path is in upper case throughout, the folder part
        // included, hence Upper over the joined path.
        for (ExternalEntry* entry = manager.FirstEntry(); entry != nullptr; entry = entry->m_next) {
            EXPECT_EQ(entry->m_loadState, EntryNotLoaded);
            EXPECT_EQ(entry->LibraryPath(), Upper(folder.Path() + "/" + library.component + ".so"));
        }
        // The module is looked up under the file's real spelling, not the upper case path of the
        // entry. A null handle shows that the scan gave the library back after reading it, also
        // where no entry was made.
        EXPECT_EQ(
            platform::GetModuleHandle((folder.Path() + "/" + std::string(library.component) + ".so").c_str()),
            nullptr);
    }
}

TEST(ComponentScanTest, FilesThatAreNoComponentsRegisterNothing) {
    ComponentFolder folder;
    folder.Write("notes.so", "plain text, not a module\n");
    // The header of a 32-bit ELF module of this machine.
    std::string elf32("\x7F"
                      "ELF\x01\x01\x01",
                      7);
    // Fills the seven bytes up with zeroes to 64, so that offset 18 exists. That offset is the low
    // byte of the machine field in an ELF header, where 62 means x86-64; the class byte at offset
    // 4 is 1, for 32 bits.
    elf32.resize(64, '\0');
    elf32[18] = 62;
    folder.Write("old32.so", elf32);
    folder.Write("readme.txt", "not offered");
    // Starts at a value the check below does not accept, so the 0 expected after the good module
    // must have been written by a call.
    int16_t flags = -1;
    EXPECT_FALSE(ReadModuleFormat(folder.Path() + "/notes.so", flags));
    EXPECT_FALSE(ReadModuleFormat(folder.Path() + "/old32.so", flags));
    EXPECT_TRUE(ReadModuleFormat(component_test::BuiltComponent("FNCPLAIN"), flags));
    EXPECT_EQ(flags, 0);
    ExternalManager manager;
    manager.ScanFolder(folder.Path());
    EXPECT_EQ(manager.FirstEntry(), nullptr);
    EXPECT_TRUE(manager.Catalogue().Bytes().empty());
}

// The contents do not matter here, just the names. They are written out of order to show the
// sorting, "d.sox" shows that the extension has to match as a whole, and the results keep the
// spelling on disk.
TEST(ComponentScanTest, FilesAreOfferedInNameOrderIgnoringCase) {
    ComponentFolder folder;
    folder.Write("b.SO", "x");
    folder.Write("A.so", "x");
    folder.Write("c.So", "x");
    folder.Write("d.sox", "x");
    EXPECT_EQ(FolderFilesWithExtension(folder.Path(), ".so"),
              (std::vector<std::string>{"A.so", "b.SO", "c.So"}));
}

TEST(ComponentScanTest, ExternalsFolderAndLibraryFilesByTheResourceTexts) {
    test_support::ResourceLibraryScope resources;
    ASSERT_NE(resources.Module(), nullptr);
    // The folder given already ends in a slash, and the result must not double it.
    EXPECT_EQ(ExternalFolderPathIn("/opt/zerva/"), "/opt/zerva/externals");
    ComponentFolder folder;
    folder.Write("b.zv7", "x");
    folder.Write("A.ZV7", "x");
    folder.Write("c.txt", "x");
    // The pending libraries are shared state that outlives this manager. The flag and the length
    // are noted first, the new items are checked from that length on, and the end of the test cuts
    // the list back and restores the flag.
    OpenLibraryState& state = LibraryState();
    bool takenUp = state.PendingTakenUp();
    size_t before = state.Pending().size();
    state.SetPendingTakenUp(false);
    ExternalManager manager;
    manager.OpenLibraryFiles(folder.Path());
    ASSERT_EQ(state.Pending().size(), before + 2);
    EXPECT_EQ(state.Pending()[before].fileName, folder.Path() + "/A.ZV7");
    EXPECT_EQ(state.Pending()[before + 1].fileName, folder.Path() + "/b.zv7");
    EXPECT_EQ(state.Pending()[before].run, 1);
    state.Pending().resize(before);
    state.SetPendingTakenUp(takenUp);
}

// The list's columns need the row definitions, which a started program has.
class ComponentScanListTest : public row_test::RealDefinitionsTest {};

// The files are scanned as OBJECT, ROUTINES, SQLMOD, so the routines registered later stand above
// the object's entries. SQLMOD makes no entry and therefore no row.
TEST_F(ComponentScanListTest, ExternalsListRows) {
    ComponentFolder folder;
    folder.Add("ROUTINES");
    folder.Add("OBJECT");
    folder.Add("SQLMOD");
    ExternalManager manager;
    manager.ScanFolder(folder.Path());
    struct Row {
        const char* file;
        const char* name;
        const char* ordinal;
        const char* kind;
    };
    // List order: the entry registered last first.
    const Row expected[] = {{"ROUTINES.SO", "RoutineTwo", "4", "????"},
                            {"ROUTINES.SO", "RoutineOne", "3", "????"},
                            {"OBJECT.SO", "setgraph", "", "7CMD"},
                            {"OBJECT.SO", "getgraph", "", "7FNC"},
                            {"OBJECT.SO", "Chart", "", "7OBJ"}};
    std::vector<ExternalListRow> rows = manager.ExternalListRows();
    // Guards the last loop of this test, which indexes the expected rows by the number of rows
    // returned.
    ASSERT_EQ(rows.size(), std::size(expected));
    // The same rows as lines of a list of five character columns, cell by
    // cell; a list of four columns takes the first four.
    for (int16_t columns : {int16_t{5}, int16_t{4}}) {
        SCOPED_TRACE(columns);
        ListHandle list;
        ASSERT_EQ(list.ResetList(1), 0);
        // Columns, like the lines below, are numbered from 1, and DefineColumn answers with the
        // number it was given. The columns must exist before ListExternals fills the list, as
        // their number decides how many values of a row are taken.
        for (int16_t n = 1; n <= columns; ++n) {
            FieldType type;
            type.valueType = TypeCharacter;
            ASSERT_EQ(list.DefineColumn(n, type), n);
        }
        manager.ListExternals(list);
        ASSERT_EQ(list.LineCount(), static_cast<int32_t>(std::size(expected)));
        ASSERT_EQ(list.ColumnCount(), columns);
        for (int32_t line = 1; line <= list.LineCount(); ++line) {
            const Row& row = expected[line - 1];
            // The fifth text is the same for all rows. With four columns the inner loop stops
            // before it.
            const char* texts[] = {row.file, row.name, row.ordinal, row.kind, "32 Bit"};
            for (int16_t column = 1; column <= columns; ++column) {
                FullValueCell cell;
                list.GetCellValue(line, column, TypeCharacter, 0, cell, false);
                const uint8_t* bytes = nullptr;
                int32_t length = 0;
                cell.GetBytes(bytes, length);
                // The bytes are reached through a pointer got from the cell, so they are copied
                // into a string before the cell is released.
                std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
                EXPECT_EQ(text, texts[column - 1]) << "line " << line << " column " << column;
                cell.Release();
            }
        }
        list.DestroyList();
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].fileName, expected[i].file);
        EXPECT_EQ(rows[i].name, expected[i].name);
        // Ordinal 0 is shown as an empty text, not as "0": the object's entries have none, while
        // RoutineOne shows "3".
        EXPECT_EQ(rows[i].ordinal, expected[i].ordinal);
        EXPECT_EQ(rows[i].kind, expected[i].kind);
        EXPECT_EQ(rows[i].format, "32 Bit");
    }
}

TEST(ComponentScanTest, CatalogueBytesAgainstHandFixture) {
    ComponentFolder folder;
    for (const char* component : {"FNCPLAIN", "FNCSTAR", "HIDDEN", "OBJECT", "STARFIRST"})
        folder.Add(component);
    ExternalManager manager;
    manager.ScanFolder(folder.Path());
    // Length byte and text: the first entry with its group, later ones by
    // name; nothing of the hidden library.
    const std::string expected = std::string("\x12") + "Date and Time~dadd" + "\x05" + "ddiff" + "\x0A" +
                                 "Tools~tadd" + "\x04" + "tsub" + "\x10" + "Graphs~=getgraph" + "\x0A" +
                                 "Group~fone" + "\x04" + "ftwo";
    // The comparison covers every byte, so the order of the libraries counts as well. 0x12 is 18,
    // the length of "Date and Time~dadd". Of OBJECT just the function appears, with its "=" kept;
    // the object "Chart" and the command "setgraph" are left out.
    EXPECT_EQ(manager.Catalogue().Bytes(), expected);
}

TEST(ComponentScanTest, HiddenLibraryDoesNotHideTheNextWhateverTheFileOrder) {
    std::string catalogues[2];
    // The file names decide the scan order: in round 0 the hidden library is read first, in round
    // 1 last. Equal catalogues show that its hidden state does not carry over to the library read
    // after it.
    for (int order = 0; order < 2; ++order) {
        ComponentFolder folder;
        folder.Add("HIDDEN", order == 0 ? "a.so" : "b.so");
        folder.Add("STARFIRST", order == 0 ? "b.so" : "a.so");
        ExternalManager manager;
        manager.ScanFolder(folder.Path());
        catalogues[order] = manager.Catalogue().Bytes();
    }
    EXPECT_EQ(catalogues[0], catalogues[1]);
    EXPECT_EQ(catalogues[0], std::string("\x0A") + "Group~fone" + "\x04" + "ftwo");
}

TEST(ComponentScanTest, LookupsFindTheLaterEntryAndKeysNumberInListOrder) {
    ComponentFolder folder;
    // The same component under two names gives duplicate names and ids. From the head the
    // functions are ddiff and dadd of two.so, then ddiff and dadd of one.so, which get the keys
    // 256 to 259; 260 is free.
    folder.Add("FNCPLAIN", "one.so");
    folder.Add("FNCPLAIN", "two.so");
    folder.Add("COMMANDS");
    ExternalManager manager;
    manager.ScanFolder(folder.Path());
    // The function entries are numbered from 256 by the scan, from the head.
    EXPECT_EQ(manager.EntryNameByKeys(256, KeySpaceFunctions), "ddiff");
    EXPECT_EQ(manager.EntryNameByKeys(257, KeySpaceFunctions), "dadd");
    EXPECT_EQ(manager.EntryIdByKeys(259, KeySpaceFunctions), 259670018u);
    EXPECT_EQ(manager.EntryNameByKeys(260, KeySpaceFunctions), "");
    // Both copies have this id. The search meets the later one first, so the entry is from TWO.SO
    // and its key is 257, not 259.
    ExternalEntry* found = manager.FindEntryById(259670018, KeySpaceFunctions);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->FileName(), "TWO.SO");
    EXPECT_EQ(manager.GroupKeyById(259670018, KeySpaceFunctions), 257);
    EXPECT_EQ(manager.EntryIdByName(CountedText<20>("DaDd"), KeySpaceFunctions), 259670018u);
    EXPECT_EQ(manager.EntryIdByName(CountedText<20>("dadd"), KeySpaceCommands), 0u);

    // The commands as the method editor's command list numbers them.
    EXPECT_EQ(manager.CountEntriesOfKind(KindTag7CMD), 3);
    // A kind of 0 counts entries of every kind: four functions and three commands.
    EXPECT_EQ(manager.CountEntriesOfKind(0), 7);
    // Each call gives its key to the next command without one, from the head, so the order of
    // these calls decides the keys. An answer of 0 is ambiguous: key 2001 went to an entry whose
    // id is 0, while at 2004 no command was left, which the empty name below confirms.
    EXPECT_EQ(manager.NumberNextEntry(KindTag7CMD, KeySpaceCommands, 2001), 0u); // "cmdthree(y)": no id
    EXPECT_EQ(manager.NumberNextEntry(KindTag7CMD, KeySpaceCommands, 2002), 500002u);
    EXPECT_EQ(manager.NumberNextEntry(KindTag7CMD, KeySpaceCommands, 2003), 500001u);
    EXPECT_EQ(manager.NumberNextEntry(KindTag7CMD, KeySpaceCommands, 2004), 0u);
    EXPECT_EQ(manager.EntryNameByKeys(2004, KeySpaceCommands), "");
    EXPECT_EQ(manager.EntryNameByKeys(2003, KeySpaceCommands), "cmdone");
    EXPECT_EQ(manager.EntryIdByKeys(2002, KeySpaceCommands), 500002u);
    EXPECT_EQ(manager.EntryNameById(500001, KeySpaceCommands), "cmdone");
    EXPECT_EQ(manager.EntryNameById(500001, KeySpaceFunctions), "");
}

TEST(ComponentScanTest, RegistrationSkipsTheLibrarysOwnExports) {
    ExternalManager manager;
    for (const char* name : {"wep", "LibMain", "DLLMAIN", "___ExportedStub", "Routine"}) {
        EntryRegistration registration;
        registration.exportName = name;
        registration.libraryPath = "/x/lib.so";
        ExternalEntry* made = nullptr;
        registration.made = &made;
        // The result is 0 for a skipped name as well as for a registered one, so only the made
        // pointer tells them apart. It starts as null in each round. The skipped names are matched
        // whatever their case, as "wep" and "DLLMAIN" show.
        EXPECT_EQ(manager.RegisterEntry(registration), 0);
        EXPECT_EQ(made != nullptr, std::string(name) == "Routine") << name;
    }
    ASSERT_NE(manager.FirstEntry(), nullptr);
    // No file is needed at this path: registering stores it in upper case without a scan. With
    // just the two names filled in, the entry is a routine.
    EXPECT_EQ(manager.FirstEntry()->LibraryPath(), "/X/LIB.SO");
    EXPECT_EQ(manager.FirstEntry()->m_kind, EntryKindRoutine);
}

} // namespace
