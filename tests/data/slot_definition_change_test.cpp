// Changing the definition of a file class kept in a data file: the check of
// what a new definition changes, and its application to the slot's stored
// definition, indexes, connections and records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/context_services.h"
#include "data/context/context_stand_ins.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/definition_change.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/directory_row.h"
#include "data/records/file_operation.h"
#include "data/records/index_cursor.h"
#include "data/records/problem_list.h"
#include "data/records/record_buffer.h"
#include "data/records/slot_definition_change.h"
#include "platform/modules/modules.h"
#include "shell/app/working_message.h"
#include "tests/data/data_management_fixture.h"

namespace {

// Gives a non-null library pointer that is the same on every call, so all addresses built from it
// name the same library. There is no Library object behind it, so it must never be read through.
Library* TestLibrary() {
    static char library;
    return reinterpret_cast<Library*>(&library);
}

// Fields of the people class.
constexpr int16_t Name = 1;
constexpr int16_t Count = 2;
constexpr int16_t Town = 3;

// A data file with file class 7 "People" of the test library: a name (30
// characters, indexed), a count kept as text (10) and a town (20), with
// three records.
class DefinitionChangeTest : public DataManagementTest {
protected:
    // The order matters: the file is created and opened, the class gets its name and definition
    // and is bound to the link, and only then can records be written. The slot number is asked for
    // last, once the class has been stored in the file.
    void SetUp() override {
        DataManagementTest::SetUp();
        m_context = CurrentDataContext();
        m_main = MainDataSession();
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("CHANGE.DF1"), &folder, 0, false, false, nullptr), 0);
        OpenLink(false);
        m_address.m_library = TestLibrary();
        SetFileClassName(m_address, 7, String255("People"), false);
        m_context->FindFileClassEntry(m_address, 7)->SetDefinitions(People());
        ASSERT_TRUE(SetFileClassDataFile(m_address, 7, m_link, 0));
        ASSERT_EQ(Insert("ann", "12", "Oslo"), 0);
        ASSERT_EQ(Insert("bob", "42", "Rome"), 0);
        // The count "x" is no number. The conversion tests rely on it to show what becomes of text
        // that can't be read as one.
        ASSERT_EQ(Insert("cid", "x", "Bern"), 0);
        ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
        // The number is kept in place of the slot itself, as it still names the same slot after
        // the file has been closed and opened again.
        m_slotNumber = GetFileClassSlotNumber(m_address, 7, m_link);
        ASSERT_GT(m_slotNumber, 0);
    }
    // Returns void so that ASSERT_EQ can be used. A failed assertion here leaves only this
    // function, and the caller goes on.
    void OpenLink(bool readOnly) {
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(
            OpenDataFileByName(m_link, String255("CHANGE.DF1"), &folder, false, readOnly, false, nullptr), 0);
    }
    // Closes the file and opens it again, the class bound to the new link.
    void Reopen(bool readOnly = false, const std::function<void()>& whileClosed = {}) {
        // whileClosed runs between closing and opening, the one time a test can read or replace
        // the bytes on disk without an open link to the file. The link is a new one afterwards, so
        // slots and cursors fetched before must not be used again.
        ASSERT_EQ(CloseDataFileLink(m_link), 0);
        m_link = nullptr;
        if (whileClosed)
            whileClosed();
        OpenLink(readOnly);
        ASSERT_TRUE(SetFileClassDataFile(m_address, 7, m_link, 0));
    }

    static FieldType Text(int32_t length) {
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = length;
        return type;
    }
    // The class's definition: three named fields, an index on the name.
    static RecordDefinition* People() {
        // Gives a new definition as a plain pointer. SetUp passes it to the class entry and Edited
        // puts it in a unique_ptr, so no two users share one.
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        definition->SetFieldType(Town, Text(20));
        definition->SetFieldType(Name, Text(30));
        definition->SetFieldType(Count, Text(10));
        definition->SetFieldName(Name, String255("Name"));
        definition->SetFieldName(Count, String255("Count"));
        definition->SetFieldName(Town, String255("Town"));
        IndexSegment segment;
        segment.field = Name;
        // The last argument is the unique flag: 0 here for an index that allows equal names, 1 in
        // the tests that make one unique.
        definition->SetIndexInfo(1, segment, 0);
        definition->SetIndexName(1, String255("ByName"));
        return definition;
    }
    // The definition with the edit made.
    static std::unique_ptr<RecordDefinition> Edited(const std::function<void(RecordDefinition&)>& edit) {
        // Each call starts from a new copy of the class's definition, so edits never add up
        // between cases. A null edit gives the definition unchanged.
        std::unique_ptr<RecordDefinition> definition(People());
        if (edit)
            edit(*definition);
        return definition;
    }
    static void Delete(RecordDefinition& definition, int16_t field) { definition.DeleteField(field); }

    VariableReference Field(int16_t field, int32_t group = 7) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_address);
        reference.m_group = group;
        reference.m_field = field;
        return reference;
    }
    // Sets the value in the session's current record of class 7. Nothing reaches the file until
    // the record is written and the update ended.
    void SetText(int16_t field, const char* text) {
        ValueCell value;
        value.SetData(TypeCharacter, text, static_cast<int32_t>(std::strlen(text)), 0);
        VariableReference reference = Field(field);
        m_main->SetValue(reference, value);
    }
    // Fills all three fields and then writes the record, giving back the answer of the write. The
    // update stays open, so SetUp ends it once after all three records.
    int16_t Insert(const char* name, const char* count, const char* town) {
        SetText(Name, name);
        SetText(Count, count);
        SetText(Town, town);
        VariableReference reference = Field(Name);
        return m_main->WriteRecords(true, &reference, true);
    }

    DataFile* File() { return m_link->File(); }
    // Looks the slot up on every call, so it also works after Reopen and after a change of the
    // definition.
    DataFileSlot* Slot() { return File()->FindSlot(m_main, m_slotNumber, true); }
    // Compares the answer with the expected one and hands back the findings, so a test can write
    // Check(...).level in one expression.
    SlotDefinitionCheck Check(const RecordDefinition& definition, int16_t expected = 0) {
        SlotDefinitionCheck check;
        EXPECT_EQ(CheckSlotDefinitionChange(m_link, m_address, m_slotNumber, definition, check), expected);
        return check;
    }
    // Passes false for the conversion of pictures. The picture test calls ChangeSlotDefinition
    // itself to ask for it.
    int16_t Change(const RecordDefinition& definition, int32_t mode) {
        return ChangeSlotDefinition(m_link, m_address, m_slotNumber, definition, mode, false);
    }
    // The whole check of the file finds nothing.
    void ExpectClean() {
        // Earlier steps may have left entries in the problem list. They are cleared first so that
        // only what this check finds can make the last expectation fail.
        ClearDataFileProblems();
        EXPECT_EQ(File()->CheckDataFile(m_main, nullptr, true, true, true, false), 0);
        EXPECT_TRUE(File()->HasNoOpenDataFileProblems());
    }
    // Reads the definition from the file, not the one the context holds for the class, so it shows
    // what a change has really stored. The caller owns the result.
    std::unique_ptr<RecordDefinition> StoredDefinition() {
        return std::unique_ptr<RecordDefinition>(Slot()->ReadStoredDefinition(m_main));
    }
    std::string StoredFieldName(int16_t field) {
        String255 name;
        StoredDefinition()->FieldName(field, name);
        return std::string(reinterpret_cast<const char*>(name.Text()), name.Length());
    }
    // The record of the number read through a row of the definition; the
    // field's value as stored.
    bool ReadField(int32_t number, int16_t field, const RecordDefinition& definition, ValueCell& out) {
        int16_t error = 0;
        std::unique_ptr<ListObject> row(new ListObject());
        // The row gets its own copy of the definition, so the caller's stays usable whatever
        // happens to the row.
        row->InitRowWithDefinition(RecordDefinition::RecordDefinitionCopy(definition, error), true, false,
                                   error);
        // The row must be bound to the slot and have its keys matched before it can name a record,
        // and it must name one before the record can be loaded.
        BindBuffer(*row, Slot(), m_main);
        Slot()->SyncBufferKeys(row.get());
        NameRecordByNumber(*row, number);
        if (Slot()->EnsureRecordLoaded(m_main, *row, false) != 0)
            return false;
        // TypeAsStored asks for the value without converting it, so a test can see which type the
        // record really holds.
        row->GetColumnValue(field, TypeAsStored, 0, out, true);
        return true;
    }
    // The packed entries of a record, read without a definition.
    DirectoryRow RawRecord(int32_t number) {
        std::unique_ptr<ListObject> row(Slot()->NewWorkBuffer());
        Slot()->SyncBufferKeys(row.get());
        NameRecordByNumber(*row, number);
        DirectoryRow entries;
        EXPECT_EQ(Slot()->EnsureRecordLoaded(m_main, *row, false), 0);
        EXPECT_TRUE(entries.Read(*row));
        return entries;
    }
    // Lists the first field of each index in the slot, the record-number index included.
    std::vector<int16_t> IndexFields() {
        std::vector<int16_t> fields;
        for (const auto& cursor : Slot()->Cursors())
            fields.push_back(cursor->FirstFieldNumber());
        return fields;
    }
    // The unique flag as the index directory keeps it.
    bool StoredUnique(IndexCursor* cursor) {
        DirectoryRow row;
        EXPECT_EQ(File()->IndexDirectory()->ReadRecord(m_main, *File()->IndexDirectoryBuffer(),
                                                       cursor->DirectoryRecord()),
                  0);
        EXPECT_TRUE(row.Read(*File()->IndexDirectoryBuffer()));
        // Column 4 holds the packed index definition, in which one byte is the unique flag; any
        // value but zero means unique.
        return row.Binary(4, IndexDefinitionSize)[IndexDefinitionUnique] != 0;
    }
    // Finds an index by its first field, or gives null if there is none. The slot owns the cursor,
    // so the pointer must not be kept over a change of the definition or a reopen.
    IndexCursor* CursorOn(int16_t field) {
        for (const auto& cursor : Slot()->Cursors())
            if (cursor->FirstFieldNumber() == field)
                return cursor.get();
        return nullptr;
    }

    DataContext* m_context = nullptr;
    DataSession* m_main = nullptr;
    OpenDataFile* m_link = nullptr;
    ItemAddress m_address;
    int32_t m_slotNumber = 0;
};

// Each case makes one edit to the class's definition and checks how much work the file would need
// to take it over.
TEST_F(DefinitionChangeTest, TheCheckGivesTheLevelAndTheTextFlag) {
    struct Case {
        const char* what;
        std::function<void(RecordDefinition&)> edit;
        int32_t level;
        bool text;
    };
    // Names, an added last field and a longer text leave the packed records readable as they are,
    // so they are text only. A removed field or another type means converting the records, and an
    // added or dropped index means work on the indexes. Making an existing index unique still
    // counts as text.
    const Case cases[] = {
        {"nothing", nullptr, ChangeLevelText, false},
        {"a field renamed", [](RecordDefinition& d) { d.SetFieldName(Count, String255("Amount")); }, 0, true},
        {"a field's text", [](RecordDefinition& d) { d.SetFieldText(Town, String255("Where")); }, 0, true},
        {"a field added at the end",
         [](RecordDefinition& d) {
             // Field 4 comes directly after the last one, so no record has an entry for it yet and
             // nothing has to be moved.
             d.SetFieldType(4, Text(5));
             d.SetFieldName(4, String255("Zip"));
         },
         0, true},
        {"a longer text", [](RecordDefinition& d) { d.SetFieldType(Town, Text(40)); }, 0, true},
        {"the tag", [](RecordDefinition& d) { d.SetOwnerValue(77); }, 0, true},
        {"the last field removed", [](RecordDefinition& d) { Delete(d, Town); }, ChangeLevelConvert, false},
        {"the last field's name cleared", [](RecordDefinition& d) { d.SetFieldName(Town, String255("")); },
         ChangeLevelConvert, false},
        {"text to number",
         [](RecordDefinition& d) {
             FieldType number;
             number.valueType = TypeNumber;
             d.SetFieldType(Count, number);
         },
         ChangeLevelConvert, false},
        {"an index added",
         [](RecordDefinition& d) {
             IndexSegment segment;
             segment.field = Town;
             d.SetIndexInfo(2, segment, 0);
         },
         ChangeLevelIndexes, false},
        {"the index dropped", [](RecordDefinition& d) { d.DeleteIndex(1); }, ChangeLevelIndexes, false},
        {"the index made unique",
         [](RecordDefinition& d) {
             IndexSegment segment;
             segment.field = Name;
             d.SetIndexInfo(1, segment, 1);
         },
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RecordDefinition> definition = Edited(c.edit);
        SlotDefinitionCheck check = Check(*definition);
        EXPECT_EQ(check.level, c.level);
        // In this table the text flag is set only where nothing beyond text is to be done. A case
        // that needs conversion or index work reports just its level.
        EXPECT_EQ(check.textChanged, c.text);
        EXPECT_FALSE(check.olderLayout || check.slotDamaged || check.indexDamagedA || check.indexDamagedB);
    }
    // A check changes nothing.
    EXPECT_EQ(StoredFieldName(Count), "Count");
    ExpectClean();
}

// The stored definition is written as the given one's stored form, byte
// for byte; the check then compares a definition with it. Whether the two
// forms are the same bytes or differ in one, the outcome is what comparing
// field by field gives: a nameless field still counts, also against itself.
TEST_F(DefinitionChangeTest, TheCheckAgainstAStoredFormOfTheSameBytesOrOneByteApart) {
    // Puts a definition into the slot's directory record directly, without ChangeSlotDefinition.
    // This way forms can be stored that a change would treat as work to do, such as one with a
    // nameless last field.
    auto storeExactly = [this](const RecordDefinition& definition) {
        // The buffer is sized from StoredSize before WriteStored fills it, so the two must agree
        // on the length.
        std::vector<uint8_t> bytes(static_cast<size_t>(definition.StoredSize()));
        definition.WriteStored(bytes.data());
        return RunFileOperation(File(), m_main, true, [&](FileSession* operation) -> int16_t {
            // The slot is looked up in the session of the operation, which is the one that reads
            // and writes the directory record below.
            DataFileSlot* slot = File()->FindSlot(operation, m_slotNumber, true);
            DataFileSlot* directory = File()->SlotDirectory();
            ListObject* buffer = File()->SlotDirectoryBuffer();
            DirectoryRow row;
            if (slot == nullptr || directory->ReadRecord(operation, *buffer, slot->m_directoryAddress) != 0 ||
                !row.Read(*buffer))
                return SlotRecordDamaged;
            // Only the definition column is replaced. The row was read first, so the other columns
            // of the directory record go back as they were.
            row.SetDefinitionBytes(SlotColumnRecordDefinition, bytes.data(),
                                   static_cast<int32_t>(bytes.size()));
            row.Write(*buffer);
            // The address and the mark below tell UpdateRecord which existing record this row
            // replaces.
            SetBufferAddress(*buffer, slot->m_directoryAddress);
            SetNamesRecord(*buffer, true);
            return directory->UpdateRecord(operation, *buffer, false);
        });
    };
    // Turns a field into a number. The nameless number case applies it to the stored and the
    // checked definition alike, so that the two are the same and the result comes from the empty
    // name.
    auto number = [](RecordDefinition& d, int16_t field) {
        FieldType type;
        type.valueType = TypeNumber;
        d.SetFieldType(field, type);
    };
    using Edit = std::function<void(RecordDefinition&)>;
    struct Case {
        const char* what;
        Edit stored;
        Edit checked;
        int32_t level;
        bool text;
    };
    // Count lies between two other fields and Town is the last one. An empty name has a different
    // effect in each place, so there is an edit for both.
    const Edit count = [](RecordDefinition& d) { d.SetFieldName(Count, String255("")); };
    const Edit town = [](RecordDefinition& d) { d.SetFieldName(Town, String255("")); };
    // The first edit shapes the stored form and the second the definition checked against it; null
    // leaves the class's own. In the length case 21 is stored and 20 checked, so a shorter text is
    // still only a text change.
    const Case cases[] = {
        {"the same", nullptr, nullptr, ChangeLevelText, false},
        // A nameless field inside reads as text of no length.
        {"a nameless text field inside, the same", count, count, ChangeLevelText, true},
        {"a nameless number field inside, the same",
         [&](RecordDefinition& d) {
             number(d, Count);
             count(d);
         },
         [&](RecordDefinition& d) {
             number(d, Count);
             count(d);
         },
         ChangeLevelConvert, false},
        // A nameless last field is removed.
        {"a nameless last field, the same", town, town, ChangeLevelConvert, false},
        {"the tag one byte apart", [](RecordDefinition& d) { d.SetOwnerValue(1); }, nullptr, 0, true},
        {"a name one byte apart", [](RecordDefinition& d) { d.SetFieldName(Name, String255("Nbme")); },
         nullptr, 0, true},
        {"a length one byte apart", [](RecordDefinition& d) { d.SetFieldType(Town, Text(21)); }, nullptr, 0,
         true},
        {"a type one byte apart", [&](RecordDefinition& d) { number(d, Count); }, nullptr, ChangeLevelConvert,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the stored definition of the one before, so none depends on what an
        // earlier case left.
        ASSERT_EQ(storeExactly(*Edited(c.stored)), 0);
        std::unique_ptr<RecordDefinition> checked = Edited(c.checked);
        SlotDefinitionCheck check = Check(*checked);
        EXPECT_EQ(check.level, c.level);
        EXPECT_EQ(check.textChanged, c.text);
    }
    // The check wrote nothing: the stored form is still the last one.
    FieldType type;
    StoredDefinition()->FieldType(Count, type);
    EXPECT_EQ(type.valueType, TypeNumber);
}

TEST_F(DefinitionChangeTest, TextOnlyStoresTheNamesAndKeepsTheStoredTypes) {
    // The packed bytes of one record are kept from before the change, to show that the type change
    // below hasn't touched them.
    std::vector<uint8_t> before(RawRecord(2).Bytes(Count));
    // Mixes a change of text, a change of type and a longer field in one definition, so the test
    // can see which parts this mode takes over.
    std::unique_ptr<RecordDefinition> definition = Edited([](RecordDefinition& d) {
        d.SetFieldName(Count, String255("Amount"));
        FieldType number;
        number.valueType = TypeNumber;
        d.SetFieldType(Count, number);
        d.SetFieldType(Town, Text(40));
    });
    ASSERT_EQ(Change(*definition, ChangeModeTextOnly), 0);
    EXPECT_EQ(StoredFieldName(Count), "Amount");
    FieldType count, town;
    StoredDefinition()->FieldType(Count, count);
    StoredDefinition()->FieldType(Town, town);
    // The type must stay text while the records hold text, or they would be read wrongly. The name
    // and the longer length are safe to store at once, as they don't alter how a record is packed.
    EXPECT_EQ(count.valueType, TypeCharacter); // the records were not converted
    EXPECT_EQ(town.length, 40);
    EXPECT_EQ(RawRecord(2).Bytes(Count), before);
    // The conversion is still to do.
    EXPECT_EQ(Check(*definition).level, ChangeLevelConvert);
    ExpectClean();
}

TEST_F(DefinitionChangeTest, ModesBelowTheLevelAndModeTwo) {
    // A new name is a pure text change, so whatever happens beyond storing it comes from the mode
    // and not from the definition.
    std::unique_ptr<RecordDefinition> renamed =
        Edited([](RecordDefinition& d) { d.SetFieldName(Name, String255("Who")); });
    // Modes 0 and 1 with nothing beyond text to do store nothing, not even
    // the text.
    for (int32_t mode : {ChangeModeRequired, ChangeModeRequiredToo}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(Change(*renamed, mode), 0);
        EXPECT_EQ(StoredFieldName(Name), "Name");
    }
    // Mode 2 converts the records, which needs the record-number index: on
    // a slot without one it is refused before anything is stored.
    DataSession session(m_context->m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    // The record-number index is deleted in a session of its own, and that update is ended before
    // the change is asked for, so the change finds a slot without the index.
    ASSERT_TRUE(Slot()->RecordNumberCursor()->DeleteIndex(&session));
    ASSERT_EQ(session.EndUpdate(true, false, true), 0);
    EXPECT_EQ(Change(*renamed, ChangeModeConvert), NoRecordNumberIndex);
    // The old name shows that the refusal comes before the first write and not halfway through the
    // change.
    EXPECT_EQ(StoredFieldName(Name), "Name");
    // Mode 4 brings the index back (see below) and stores the text.
    ASSERT_EQ(Change(*renamed, ChangeLevelIndexes), 0);
    EXPECT_EQ(StoredFieldName(Name), "Who");
    EXPECT_NE(Slot()->RecordNumberCursor(), nullptr);
    ExpectClean();
}

TEST_F(DefinitionChangeTest, TextToNumberConvertsEveryRecord) {
    std::unique_ptr<RecordDefinition> definition = Edited([](RecordDefinition& d) {
        FieldType number;
        number.valueType = TypeNumber;
        d.SetFieldType(Count, number);
    });
    // The working message shows the steps and counts the records.
    ASSERT_NE(ShowWorkingMessage(nullptr, false, false, false, true, 0, nullptr), nullptr);
    ASSERT_EQ(Change(*definition, ChangeModeRequired), 0);
    EXPECT_EQ(CurrentWorkingMessage()->number, TextChangeFrame);
    // One count for each of the three records converted.
    EXPECT_EQ(CurrentWorkingMessage()->count, 3);
    CloseWorkingMessage();
    // "12" and "42" become their numbers, and "x", which isn't one, becomes 0 without making the
    // change fail.
    const double expected[] = {12, 42, 0};
    const char* names[] = {"ann", "bob", "cid"};
    for (int32_t number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        ValueCell value;
        ASSERT_TRUE(ReadField(number, Count, *definition, value));
        // No longer text: a whole number is packed as an integer.
        EXPECT_TRUE(value.Type() == TypeNumber || value.Type() == TypeInteger) << value.Type();
        // Starts at -1, which no record should give, so a value that was never read can't pass for
        // the expected 0 of the third record.
        double read = -1;
        int16_t decimals = 0;
        bool ok = false;
        value.GetNumber(read, decimals, ok);
        EXPECT_EQ(read, expected[number - 1]);
        // The entry beside the converted one must come through the rewrite with its text
        // unchanged.
        EXPECT_EQ(RawRecord(number).Text(Name), names[number - 1]);
    }
    FieldType stored;
    StoredDefinition()->FieldType(Count, stored);
    EXPECT_EQ(stored.valueType, TypeNumber);
    // Once converted, the same definition matches the stored one and asks for nothing more.
    EXPECT_EQ(Check(*definition).level, ChangeLevelText);
    ExpectClean();
}

TEST_F(DefinitionChangeTest, ModeSixRewritesEveryRecordAndKeepsTheIndexes) {
    // The definition is the stored one unchanged, so any rewriting comes from the mode alone.
    std::unique_ptr<RecordDefinition> definition = Edited(nullptr);
    std::vector<RecordAddress> before;
    for (int32_t number = 1; number <= 3; ++number) {
        std::unique_ptr<ListObject> row(Slot()->NewWorkBuffer());
        NameRecordByNumber(*row, number);
        ASSERT_EQ(Slot()->EnsureRecordLoaded(m_main, *row, false), 0);
        // The addresses from before the change are kept in the order of the record numbers, so
        // that number 1 is at position 0.
        before.push_back(row->Record().address);
    }
    ASSERT_EQ(Change(*definition, ChangeLevelRewrite), 0);
    for (int32_t number = 1; number <= 3; ++number) {
        std::unique_ptr<ListObject> row(Slot()->NewWorkBuffer());
        NameRecordByNumber(*row, number);
        ASSERT_EQ(Slot()->EnsureRecordLoaded(m_main, *row, false), 0);
        // A different address shows that the record was written anew. It is still found by its
        // number, so the record-number index must have followed the move.
        EXPECT_FALSE(SameAddress(row->Record().address, before[static_cast<size_t>(number - 1)]));
    }
    EXPECT_EQ(RawRecord(2).Text(Town), "Rome");
    EXPECT_EQ(Slot()->m_recordCount, 3);
    ExpectClean();
}

TEST_F(DefinitionChangeTest, PicturesAreConvertedOnlyWhenAsked) {
    // Adds a picture as field 4, after the last field. None of the existing records has an entry
    // for it yet.
    std::unique_ptr<RecordDefinition> withPhoto = Edited([](RecordDefinition& d) {
        FieldType picture;
        picture.valueType = TypeBinary27;
        d.SetFieldType(4, picture);
        d.SetFieldName(4, String255("Photo"));
    });
    ASSERT_EQ(Change(*withPhoto, ChangeLevelIndexes), 0);
    // The picture is put into record 1 through the slot in an update of its own, so its exact
    // packed bytes are known to the test.
    DataSession session(m_context->m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    DataFileSlot* slot = File()->FindSlot(&session, m_slotNumber, true);
    std::unique_ptr<ListObject> row(slot->NewWorkBuffer());
    slot->SyncBufferKeys(row.get());
    NameRecordByNumber(*row, 1);
    ASSERT_EQ(slot->EnsureRecordLoaded(&session, *row, false), 0);
    DirectoryRow record;
    ASSERT_TRUE(record.Read(*row));
    const uint8_t photo[] = {1, 2, 3, 4, 5};
    // Only entry 4 is added to the entries just read, so the other fields are written back as they
    // were.
    record.SetBinary(4, photo, sizeof photo);
    record.Write(*row);
    // The row has to carry the record's address and be marked as naming a record, so that the
    // update replaces record 1.
    SetBufferAddress(*row, row->Record().address);
    SetNamesRecord(*row, true);
    ASSERT_EQ(slot->UpdateRecord(&session, *row, true), 0);
    row.reset();
    ASSERT_EQ(session.EndUpdate(true, false, true), 0);
    ASSERT_FALSE(RawRecord(1).Bytes(4).empty());

    // Without the conversion flag a picture field needs nothing.
    EXPECT_EQ(Check(*withPhoto).level, ChangeLevelText);
    ASSERT_EQ(Change(*withPhoto, ChangeModeRequired), 0);
    EXPECT_FALSE(RawRecord(1).Bytes(4).empty());
    // With it the records are converted. While no converter is installed
    // the picture is kept as it was.
    ASSERT_FALSE(HavePictureConverter());
    // The last argument asks for the conversion. It makes the records be converted although the
    // check has just found no more than text level for this definition.
    ASSERT_EQ(ChangeSlotDefinition(m_link, m_address, m_slotNumber, *withPhoto, ChangeModeRequired, true), 0);
    EXPECT_EQ(RawRecord(1).Bytes(4), std::vector<uint8_t>(photo, photo + sizeof photo));
    // A converter's bitmap takes the picture's place.
    DataContextServices().convertPicture = [](ValueCell& picture) {
        const uint8_t bitmap[] = {'B', 'M'};
        picture.SetData(TypeBinary27, bitmap, 2, 0);
        return true;
    };
    // The same definition can be applied again and again: with the flag set, each call runs the
    // pictures through the converter installed at that time.
    ASSERT_EQ(ChangeSlotDefinition(m_link, m_address, m_slotNumber, *withPhoto, ChangeModeRequired, true), 0);
    EXPECT_EQ(RawRecord(1).Bytes(4), (std::vector<uint8_t>{'B', 'M'}));
    // A picture that cannot be made a bitmap becomes empty, and the other
    // fields stay.
    DataContextServices().convertPicture = [](ValueCell&) { return false; };
    ASSERT_EQ(ChangeSlotDefinition(m_link, m_address, m_slotNumber, *withPhoto, ChangeModeRequired, true), 0);
    // The services are shared, so the function is put back before the remaining checks; otherwise
    // later conversions would still use the one from this test.
    DataContextServices().convertPicture = ContextStandIns().convertPicture;
    EXPECT_TRUE(RawRecord(1).Bytes(4).empty());
    EXPECT_EQ(RawRecord(1).Text(Town), "Oslo");
    ExpectClean();
}

TEST_F(DefinitionChangeTest, RemovingTheLastFieldCutsItFromTheRecords) {
    // The entry has to be there before the change, or finding it gone afterwards would prove
    // nothing.
    ASSERT_TRUE(RawRecord(1).Has(Town));
    std::unique_ptr<RecordDefinition> definition = Edited([](RecordDefinition& d) { Delete(d, Town); });
    ASSERT_EQ(Change(*definition, ChangeModeRequired), 0);
    for (int32_t number = 1; number <= 3; ++number) {
        DirectoryRow record = RawRecord(number);
        EXPECT_FALSE(record.Has(Town)) << number;
        EXPECT_TRUE(record.Has(Name)) << number;
    }
    // The stored definition shrinks as well: with field 3 gone, two fields are left.
    EXPECT_EQ(StoredDefinition()->FieldCount(), 2);
    ExpectClean();
}

TEST_F(DefinitionChangeTest, IndexesDroppedCreatedAndMadeUnique) {
    // Town gets a unique index, the name index goes.
    std::unique_ptr<RecordDefinition> swapped = Edited([](RecordDefinition& d) {
        IndexSegment segment;
        segment.field = Town;
        d.SetIndexInfo(1, segment, 1);
        d.SetIndexName(1, String255("ByTown"));
    });
    ASSERT_EQ(Check(*swapped).level, ChangeLevelIndexes);
    ASSERT_EQ(Change(*swapped, ChangeModeRequired), 0);
    EXPECT_EQ(CursorOn(Name), nullptr);
    ASSERT_NE(CursorOn(Town), nullptr);
    // The flag is looked at in two places, on the cursor in memory and in the directory record,
    // since a change has to keep them the same.
    EXPECT_TRUE(CursorOn(Town)->IsUnique());
    EXPECT_TRUE(StoredUnique(CursorOn(Town)));
    EXPECT_EQ(CursorOn(Town)->GetName(m_main), "ByTown");
    ExpectClean();

    // Only the uniqueness changes: text level, applied in place.
    std::unique_ptr<RecordDefinition> plain = Edited([](RecordDefinition& d) {
        IndexSegment segment;
        segment.field = Town;
        d.SetIndexInfo(1, segment, 0);
    });
    SlotDefinitionCheck check = Check(*plain);
    EXPECT_EQ(check.level, ChangeLevelText);
    EXPECT_TRUE(check.textChanged);
    // The index number is noted before the change. If it is the same afterwards, the index was
    // altered in place and not dropped and built again.
    int32_t number = CursorOn(Town)->IndexNumber();
    ASSERT_EQ(Change(*plain, ChangeModeTextOnly), 0);
    ASSERT_NE(CursorOn(Town), nullptr);
    EXPECT_EQ(CursorOn(Town)->IndexNumber(), number);
    EXPECT_FALSE(CursorOn(Town)->IsUnique());
    EXPECT_FALSE(StoredUnique(CursorOn(Town)));
    ExpectClean();

    // What the index directory keeps survives a reopen.
    Reopen();
    EXPECT_EQ(CursorOn(Name), nullptr);
    ASSERT_NE(CursorOn(Town), nullptr);
    EXPECT_FALSE(CursorOn(Town)->IsUnique());
    // Two are left, the one on the town and the record-number index, so the dropped name index
    // hasn't come back from the file.
    EXPECT_EQ(IndexFields().size(), 2u); // with the record-number index
}

TEST_F(DefinitionChangeTest, ANewConnectionMakesItsSlotAlreadyInTheCheck) {
    // Class 8 "Towns" is known in the context but has no slot yet.
    ItemAddress towns;
    towns.m_library = TestLibrary();
    // The class gets only a name and a definition in the context and isn't bound to the data file,
    // so no slot exists for it until something asks for one.
    SetFileClassName(towns, 8, String255("Towns"), false);
    {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        definition->SetFieldType(1, Text(20));
        definition->SetFieldName(1, String255("Town"));
        m_context->FindFileClassEntry(towns, 8)->SetDefinitions(definition);
    }
    // Makes sure that the slot found after the check was made by the check.
    ASSERT_EQ(File()->FindSlotByName(m_main, "Towns", true, false), nullptr);
    // Adds "Towns" as a connection of the people class, by name and not by slot number.
    std::unique_ptr<RecordDefinition> connected =
        Edited([](RecordDefinition& d) { d.AddNameToBlock(String255("Towns"), true, false); });
    // Looking up the connection makes the slot for the other class, so this is a check that does
    // write to the file. The connected definition itself isn't stored yet.
    EXPECT_EQ(Check(*connected).level, ChangeLevelIndexes);
    DataFileSlot* townSlot = File()->FindSlotByName(m_main, "Towns", true, false);
    ASSERT_NE(townSlot, nullptr);

    ASSERT_EQ(Change(*connected, ChangeModeRequired), 0);
    // The array counts connections from 0 and ConnectedSlot from 1, so both lines look at the same
    // connection.
    EXPECT_EQ(Slot()->m_connections[0], townSlot->SlotNumber());
    EXPECT_EQ(Slot()->ConnectedSlot(1), townSlot);
    // A connection brings an index of its own, kept on a key field and not on one of the named
    // fields.
    EXPECT_NE(CursorOn(KeyFieldFirstConnection), nullptr);
    EXPECT_EQ(Check(*connected).level, ChangeLevelText);
    ExpectClean();

    // Without the connection again: its index goes, the records are
    // converted.
    std::unique_ptr<RecordDefinition> alone = Edited(nullptr);
    EXPECT_EQ(Check(*alone).level, ChangeLevelConvert);
    ASSERT_EQ(Change(*alone, ChangeModeRequired), 0);
    // 0 in the array means that there is no connection at this place.
    EXPECT_EQ(Slot()->m_connections[0], 0);
    EXPECT_EQ(CursorOn(KeyFieldFirstConnection), nullptr);
    ExpectClean();
}

TEST_F(DefinitionChangeTest, AMissingRecordNumberIndexComesBackWithRenumbering) {
    // The record-number index goes, and a fourth record takes number 2 a
    // second time.
    DataSession session(m_context->m_manager, m_context, nullptr);
    ASSERT_EQ(session.BeginUpdate(true), 0);
    DataFileSlot* slot = File()->FindSlot(&session, m_slotNumber, true);
    // The index has to go before the new record is added, since it is what ties a number to a
    // single record.
    ASSERT_TRUE(slot->RecordNumberCursor()->DeleteIndex(&session));
    std::unique_ptr<ListObject> row(slot->NewWorkBuffer());
    slot->SyncBufferKeys(row.get());
    DirectoryRow record;
    record.number = 2;
    record.SetText(Name, "dot");
    record.SetText(Count, "7");
    record.SetText(Town, "Kiel");
    record.Write(*row);
    ASSERT_EQ(slot->AddRecord(&session, *row, false, 2), 0);
    ASSERT_EQ(session.EndUpdate(true, false, true), 0);
    // Clears what the steps above may have reported, so that a renumbering found below must come
    // from the change.
    ClearDataFileProblems();

    // The definition is the stored one, so the only work for this mode is to bring the
    // record-number index back.
    ASSERT_EQ(Change(*Edited(nullptr), ChangeLevelIndexes), 0);
    ASSERT_NE(Slot()->RecordNumberCursor(), nullptr);
    bool renumbered = false;
    // Looks through the whole list, since the renumbering need not be the only or the first entry.
    for (const DataFileProblem& problem : DataFileProblems())
        renumbered = renumbered || problem.kind == ProblemRenumbered;
    EXPECT_TRUE(renumbered);
    EXPECT_EQ(Slot()->m_recordCount, 4);
    std::vector<std::string> names;
    // After renumbering, the numbers 1 to 4 must each lead to a record. The names are sorted
    // because the test doesn't lay down which of the two records keeps number 2.
    for (int32_t number = 1; number <= 4; ++number)
        names.push_back(RawRecord(number).Text(Name));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ann", "bob", "cid", "dot"}));
    ExpectClean();
}

TEST_F(DefinitionChangeTest, Refusals) {
    // The definition is unchanged, so these refusals don't depend on whether there would be
    // anything to do.
    std::unique_ptr<RecordDefinition> definition = Edited(nullptr);
    SlotDefinitionCheck check;
    EXPECT_EQ(CheckSlotDefinitionChange(m_link, m_address, 999, *definition, check), UnknownSlot);
    EXPECT_EQ(ChangeSlotDefinition(m_link, m_address, 999, *definition, 0, false), UnknownSlot);
    // The slot number stays valid after the reopen, so the answer below comes from the read-only
    // link and not from an unknown slot.
    Reopen(true);
    EXPECT_EQ(CheckSlotDefinitionChange(m_link, m_address, m_slotNumber, *definition, check),
              DataFileReadOnly);
    EXPECT_EQ(ChangeSlotDefinition(m_link, m_address, m_slotNumber, *definition, 4, false), DataFileReadOnly);
}

// The check and the change asked for together leave the file byte for byte
// as the check followed by the change leaves it, with the same answer; a
// definition the caller does not want applied changes nothing. Among the
// cases a conversion that fails on a damaged record.
TEST_F(DefinitionChangeTest, TheCheckAndTheChangeTogetherLeaveTheFileAsTheTwoCallsDo) {
    std::string path = m_folder + "/CHANGE.DF1";
    // Reads the whole file through a handle of its own. It is called only from Reopen while the
    // link is closed, when the bytes on disk are complete.
    auto readFile = [&] {
        std::vector<uint8_t> bytes(std::filesystem::file_size(path));
        int handle = ::open(path.c_str(), O_RDONLY);
        EXPECT_GE(handle, 0);
        EXPECT_EQ(::pread(handle, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ::close(handle);
        return bytes;
    };
    auto writeFile = [&](const std::vector<uint8_t>& bytes) {
        // Truncating matters because a case may have made the file longer; without it the old tail
        // would stay behind the bytes written back.
        int handle = ::open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(handle, 0);
        ASSERT_EQ(::pwrite(handle, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ::close(handle);
    };
    // Record 2's first piece made to read as a piece of a long value.
    auto damageRecord2 = [&](std::vector<uint8_t>& bytes) {
        std::unique_ptr<ListObject> row(Slot()->NewWorkBuffer());
        NameRecordByNumber(*row, 2);
        ASSERT_EQ(Slot()->EnsureRecordLoaded(m_main, *row, false), 0);
        RecordAddress address = row->Record().address;
        // The bytes are the whole file from offset 0, so block number times BlockSize gives the
        // place of the block in them.
        uint8_t* block = bytes.data() + static_cast<size_t>(address.block) * BlockSize;
        int start = DataFileSlot::EntryStart(block, address.offset);
        // Replaces only the bits that give the kind of the piece and keeps the other bits of the
        // byte.
        block[start] = static_cast<uint8_t>((block[start] & ~PieceKindMask) | PieceKindLongValue);
    };
    auto toNumber = [](RecordDefinition& d) {
        FieldType number;
        number.valueType = TypeNumber;
        d.SetFieldType(Count, number);
    };
    struct Case {
        const char* what;
        std::function<void(RecordDefinition&)> edit;
        bool damaged;
        int16_t answer;
        // Says whether the definition is one the caller wants applied, not whether bytes change. A
        // renamed field is wanted, yet mode ChangeModeRequired stores nothing for it.
        bool changes;
        // The file's bytes change (a new text alone is not stored in the
        // mode asked).
        bool stored;
    };
    // In the last case the change is wanted and started but fails on the damaged record, so the
    // bytes must end up as they were before it.
    const Case cases[] = {
        {"nothing", nullptr, false, 0, false, false},
        {"a field renamed", [](RecordDefinition& d) { d.SetFieldName(Count, String255("Amount")); }, false, 0,
         true, false},
        {"text to number", toNumber, false, 0, true, true},
        {"an index added",
         [](RecordDefinition& d) {
             IndexSegment segment;
             segment.field = Town;
             d.SetIndexInfo(2, segment, 0);
         },
         false, 0, true, true},
        {"the index dropped", [](RecordDefinition& d) { d.DeleteIndex(1); }, false, 0, true, true},
        {"the last field removed", [](RecordDefinition& d) { Delete(d, Town); }, false, 0, true, true},
        {"text to number over a damaged record", toNumber, true, RecordRewriteDamaged, true, false},
    };
    // The rule for wanting a change is shared: the two calls use it in an if, and the combined
    // call gets it through its callback, so both decide alike.
    auto wanted = [](const SlotDefinitionCheck& check) {
        return check.level != ChangeLevelText || check.textChanged;
    };
    std::vector<uint8_t> original;
    // The file is closed once before its bytes are taken, so every case starts from a state that
    // is completely written.
    Reopen(false, [&] { original = readFile(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, so that the damage done for one case doesn't carry over to the next.
        std::vector<uint8_t> start = original;
        if (c.damaged)
            damageRecord2(start);
        std::unique_ptr<RecordDefinition> definition = Edited(c.edit);

        Reopen(false, [&] { writeFile(start); });
        int16_t twoCalls = 0;
        SlotDefinitionCheck check;
        ASSERT_EQ(CheckSlotDefinitionChange(m_link, m_address, m_slotNumber, *definition, check), 0);
        ASSERT_EQ(wanted(check), c.changes);
        // The change is left out when nothing is wanted, and the answer then stays 0, as the
        // combined call should give too.
        if (wanted(check))
            twoCalls = Change(*definition, ChangeModeRequired);
        std::vector<uint8_t> afterTwo;
        // Takes the outcome of the two calls and puts the starting bytes back in the same closed
        // moment, so the combined call begins from exactly the same file.
        Reopen(false, [&] {
            afterTwo = readFile();
            writeFile(start);
        });

        int asked = 0, started = 0;
        bool changing = false;
        // The first callback gets the findings and decides whether to go on; the second is told
        // when the change starts. The last argument reports whether a change was made or tried.
        int16_t together = CheckAndChangeSlotDefinition(
            m_link, m_address, m_slotNumber, *definition, ChangeModeRequired,
            [&](const SlotDefinitionCheck& found) {
                ++asked;
                return wanted(found);
            },
            [&] { ++started; }, changing);
        std::vector<uint8_t> afterOne;
        Reopen(false, [&] { afterOne = readFile(); });

        EXPECT_EQ(together, c.answer);
        EXPECT_EQ(twoCalls, c.answer);
        // The caller is asked exactly once in each case, even when the check finds nothing to do.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(changing, c.changes);
        EXPECT_EQ(started, c.changes ? 1 : 0);
        EXPECT_EQ(afterOne != start, c.stored);
        // Compared inside EXPECT_TRUE, so that a difference doesn't print the bytes of both files.
        EXPECT_TRUE(afterOne == afterTwo);
    }
    // Unknown slots and read-only files are refused before anything is asked.
    for (bool readOnly : {false, true}) {
        Reopen(readOnly, [&] { writeFile(original); });
        std::unique_ptr<RecordDefinition> definition = Edited(toNumber);
        // Starts as true so that the test sees the call clear it on a refusal, not merely leave it
        // alone.
        bool changing = true;
        int asked = 0;
        // Would agree to any change and counts how often it is called, so a count of 0 means the
        // refusal came first.
        auto ask = [&](const SlotDefinitionCheck&) { return ++asked > 0; };
        EXPECT_EQ(CheckAndChangeSlotDefinition(
                      m_link, m_address, readOnly ? m_slotNumber : 999, *definition, ChangeModeRequired, ask,
                      [] {}, changing),
                  readOnly ? DataFileReadOnly : UnknownSlot);
        EXPECT_FALSE(changing);
        EXPECT_EQ(asked, 0);
    }
}

TEST_F(DefinitionChangeTest, AConversionThatMissesARecordSaysSo) {
    // Record 2's first piece is made to read as a piece of a long value.
    RecordAddress address;
    {
        std::unique_ptr<ListObject> row(Slot()->NewWorkBuffer());
        NameRecordByNumber(*row, 2);
        ASSERT_EQ(Slot()->EnsureRecordLoaded(m_main, *row, false), 0);
        // The address is taken while the file is open, as the damage is done after the link has
        // been closed.
        address = row->Record().address;
    }
    std::string path = m_folder + "/CHANGE.DF1";
    Reopen(false, [&] {
        int handle = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(handle, 0);
        uint8_t block[BlockSize];
        // Only the block that holds the record is read, altered and written back at the same
        // offset; the rest of the file isn't touched.
        off_t at = static_cast<off_t>(address.block) * BlockSize;
        ASSERT_EQ(::pread(handle, block, BlockSize, at), BlockSize);
        int start = DataFileSlot::EntryStart(block, address.offset);
        // The kind bits are replaced and the others kept, so the entry is still found at its place
        // but no longer reads as the start of a record.
        block[start] = static_cast<uint8_t>((block[start] & ~PieceKindMask) | PieceKindLongValue);
        ASSERT_EQ(::pwrite(handle, block, BlockSize, at), BlockSize);
        ::close(handle);
    });
    std::unique_ptr<RecordDefinition> definition = Edited([](RecordDefinition& d) {
        FieldType number;
        number.valueType = TypeNumber;
        d.SetFieldType(Count, number);
    });
    // The conversion reports the damaged record instead of skipping it and calling the change
    // done.
    EXPECT_EQ(Change(*definition, ChangeModeRequired), RecordRewriteDamaged);
    // The change is not kept: the definition and the records are as they were.
    EXPECT_EQ(Check(*definition).level, ChangeLevelConvert);
    // The records on both sides of the damaged one still hold text, "x" included, so whatever was
    // converted before the failure has been undone.
    EXPECT_EQ(RawRecord(1).Text(Count), "12");
    EXPECT_EQ(RawRecord(3).Text(Count), "x");
}

} // namespace
