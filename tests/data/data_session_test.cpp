// Data sessions: the pending error, the chain of sessions and their record
// buffers, list lines in use, and values read and written through a
// session.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/lists/list_walker.h"
#include "core/memory/counted_string.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/data_session.h"
#include "data/context/field_type_predicates.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/problem_list.h"
#include "data/records/record_buffer.h"
#include "platform/modules/modules.h"
#include "tests/data/data_management_fixture.h"
#include "tests/data/helper_process.h"

namespace {

Library* TestLibrary() {
    static char library;
    return reinterpret_cast<Library*>(&library);
}

class SessionTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        m_context = CurrentDataContext();
        m_main = MainDataSession();
    }
    // Registers file class 8 of the test library with two character fields,
    // kept in memory (it has no data file).
    VariableReference MemoryClass(int16_t field = 1) {
        ItemAddress address;
        address.m_library = TestLibrary();
        m_context->SetFileClassName(address, 8, String255("Notes"));
        FileClassEntry* entry = m_context->FindFileClassEntry(address, 8);
        if (entry->m_definitions == nullptr)
            entry->SetDefinitions(CharacterFields(2, 30));
        return Reference(address, 8, field);
    }
    // A definition of count character fields of the length.
    static RecordDefinition* CharacterFields(int16_t count, int32_t length) {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        for (int16_t n = 1; n <= count; ++n) {
            FieldType type;
            type.valueType = 21;
            type.length = length;
            definition->SetFieldType(n, type);
        }
        return definition;
    }
    static VariableReference Reference(const ItemAddress& address, int32_t group, int16_t field) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(address);
        reference.m_group = group;
        reference.m_field = field;
        return reference;
    }
    static std::string Text(DataSession* session, VariableReference& reference) {
        ValueCell value;
        session->GetValue(reference, 21, 0, value);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    }
    static void SetText(DataSession* session, VariableReference& reference, const char* text) {
        ValueCell value;
        value.SetData(21, text, static_cast<int32_t>(std::strlen(text)), 0);
        session->SetValue(reference, value);
    }

    DataContext* m_context = nullptr;
    DataSession* m_main = nullptr;
};

TEST_F(SessionTest, ThePendingErrorIsTheFirstOneUnlessForced) {
    struct Step {
        int16_t code;
        bool force;
        int16_t pending; // afterwards
    };
    const Step steps[] = {
        {DataPendingError, false, 0}, // 27 is never stored
        {0, false, 0},
        {1202, false, 1202},
        {1028, false, 1202},          // a second error does not replace the first
        {DataPendingError, true, 1202},
        {1028, true, 1028},
        {0, false, 1028},
        {0, true, 0},                 // a forced 0 clears it
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.code << (step.force ? " forced" : ""));
        m_main->SetError(step.code, step.force);
        EXPECT_EQ(m_main->PendingError(), step.pending);
    }
    // While an error is pending the session does nothing but return it.
    m_main->SetError(1202);
    EXPECT_EQ(m_main->BeginUpdate(true), 1202);
    EXPECT_FALSE(m_main->IsUpdating());
    EXPECT_EQ(m_main->LockDataFiles(false), 1202);
    EXPECT_FALSE(m_main->IsLocking());
    EXPECT_EQ(m_main->EndUpdate(true, false, false), 1202);
    EXPECT_EQ(m_main->PendingError(), 0);
}

TEST_F(SessionTest, AChildSeesItsParentsBufferAndTakesItOverWhenTheParentGoes) {
    VariableReference field = MemoryClass();
    SetText(m_main, field, "kept");
    DataSession* child = nullptr;
    ASSERT_EQ(m_context->CreateSession(child, m_main), 0);
    DataSession* grandchild = nullptr;
    ASSERT_EQ(m_context->CreateSession(grandchild, child), 0);
    EXPECT_EQ(Text(child, field), "kept");
    EXPECT_EQ(Text(grandchild, field), "kept");

    FileClassEntry* entry = m_context->FindFileClassEntry(field, 8);
    ListObject* buffer = entry->m_firstBuffer;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Record().session, m_main);
    EXPECT_EQ(buffer->Record().nextInClass, nullptr); // a memory buffer is shared, not copied

    // The parent goes: the first session (newest first) whose search
    // arrives at its buffer takes it over instead of losing it. The
    // children's chains go on at the parent's parent.
    m_context->DestroySession(m_main);
    SetMainDataSession(nullptr);
    EXPECT_EQ(entry->m_firstBuffer, buffer);
    EXPECT_EQ(buffer->Record().session, grandchild);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(grandchild->Parent(), child);
    EXPECT_EQ(Text(grandchild, field), "kept");
    m_context->DestroySession(grandchild);
    m_context->DestroySession(child);
    EXPECT_EQ(entry->m_firstBuffer, nullptr);
    SetMainDataSession(nullptr);
    SetCurrentDataSession(nullptr);
}

TEST_F(SessionTest, AnotherSessionsOwnBufferIsNotFreedByOneThatDoesNotOwnIt) {
    VariableReference field = MemoryClass();
    SetText(m_main, field, "main");
    FileClassEntry* entry = m_context->FindFileClassEntry(field, 8);
    DataSession* other = nullptr;
    ASSERT_EQ(m_context->CreateSession(other, nullptr), 0);
    entry->FreeRecordBuffer(other, entry->m_firstBuffer);
    ASSERT_NE(entry->m_firstBuffer, nullptr);
    EXPECT_EQ(Text(m_main, field), "main");
    // A session without a parent chain through the main one makes its own.
    EXPECT_EQ(Text(other, field), "");
    m_context->DestroySession(other);
    EXPECT_EQ(Text(m_main, field), "main");
}

TEST_F(SessionTest, AnUnavailableClassReadsEmptyAndDropsWrites) {
    VariableReference field = MemoryClass();
    SetText(m_main, field, "before");
    ASSERT_EQ(m_main->SetStorageMode(field, 8, StorageModeUnavailable, false), 0);
    EXPECT_EQ(m_context->FindFileClassEntry(field, 8)->m_firstBuffer, nullptr);
    // Without definitions nothing can be read or written.
    SetText(m_main, field, "after");
    EXPECT_EQ(Text(m_main, field), "");
    int32_t mode = -1;
    EXPECT_TRUE(m_main->GetStorageMode(field, 8, mode));
}

TEST_F(SessionTest, HashVariablesTakeTheDecimalsOfTheirGroup) {
    ItemAddress address;
    address.m_library = TestLibrary();
    VariableReference plain = Reference(address, GroupHashVariables, 5);
    VariableReference twoPlaces = Reference(address, GroupHashFirstDecimals + 2, 5);
    ValueCell number;
    number.SetNumber(1.2345, 4);
    m_main->SetValue(plain, number);
    ValueCell read;
    m_main->GetValue(twoPlaces, TypeAsStored, 255, read);
    EXPECT_EQ(read.Type(), 25);
    EXPECT_EQ(read.Subtype(), 2);
    FieldType type;
    m_main->GetFieldType(plain, type);
    EXPECT_EQ(type.subtype, 2); // the variable's stored decimals became 2
}

TEST_F(SessionTest, AListLinePushedTwiceShadowsTheOlderEntry) {
    ListObject* list = reinterpret_cast<ListObject*>(0x10);
    ListLineEntry* first = nullptr;
    ListLineEntry* second = nullptr;
    ListLineEntry* other = nullptr;
    ASSERT_EQ(m_main->PushListLine(list, 3, 0, first), 0);
    ASSERT_EQ(m_main->PushListLine(list, 4, 0, other), 0);
    ASSERT_EQ(m_main->PushListLine(list, 3, 1, second), 0);
    EXPECT_EQ(first->shadowed, 1);
    EXPECT_EQ(other->shadowed, 0);
    EXPECT_EQ(second->shadowed, 0);
    m_main->PopListLine(second);
    EXPECT_EQ(first->shadowed, 0);
    EXPECT_EQ(m_main->LastListLine(), other);
    m_main->PopAllListLines();
    EXPECT_EQ(m_main->LastListLine(), nullptr);
}

TEST_F(SessionTest, AListLineScopeHoldsOneEntryInTheCurrentSession) {
    ListObject list;
    int16_t error = 0;
    list.InitList(1, error);
    list.m_lineState.current = 2;
    ListLineEntry* outer = nullptr;
    ASSERT_EQ(m_main->PushListLine(&list, 5, 0, outer), 0);
    {
        ListLineScope scope;
        EXPECT_EQ(scope.List(), nullptr);
        scope.Begin(&list, 5, 1);
        ListLineEntry* held = m_main->LastListLine();
        ASSERT_NE(held, outer);
        EXPECT_EQ(held->line, 5);
        EXPECT_EQ(held->flag, 1);
        EXPECT_EQ(outer->shadowed, 1);
        EXPECT_EQ(list.m_lineState.current, 5);
        // The same line again changes nothing.
        scope.Set(&list, 5, 0);
        EXPECT_EQ(m_main->LastListLine(), held);
        // Moving the entry in place leaves it unshadowed; the scope keeps
        // its own line.
        scope.SetLine(6);
        EXPECT_EQ(held->line, 6);
        EXPECT_EQ(held->shadowed, 0);
        EXPECT_EQ(scope.Line(), 5);
        // Another line lets go of the entry and takes a new one.
        scope.Set(&list, 7, 0);
        EXPECT_NE(m_main->LastListLine(), outer);
        EXPECT_EQ(m_main->LastListLine()->line, 7);
        EXPECT_EQ(list.m_lineState.current, 7);
    }
    // Leaving the scope pops its entry and puts the current line back.
    EXPECT_EQ(m_main->LastListLine(), outer);
    EXPECT_EQ(list.m_lineState.current, 2);
    m_main->PopAllListLines();
}

} // namespace

namespace {

// A data file in a temporary folder opened through the facade, with file
// class 7 "Orders" of the test library bound to it: field 1 (indexed) and
// field 2, both characters.
class DataRoadTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("ROAD.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("ROAD.DF1"), &folder, false, false, false, nullptr), 0);
        m_address.m_library = TestLibrary();
        SetFileClassName(m_address, 7, String255("Orders"), false);
        FileClassEntry* entry = m_context->FindFileClassEntry(m_address, 7);
        RecordDefinition* definition = CharacterFields(2, 30);
        definition->SetFieldName(1, String255("Name"));
        definition->SetFieldName(2, String255("Text"));
        IndexSegment segment;
        segment.field = 1;
        segment.length = 30;
        definition->SetIndexInfo(1, segment, 0);
        // Not unique: the record number (field 3, the sequence) follows the
        // name in the key.
        FieldType sequence;
        sequence.valueType = 24;
        definition->SetFieldType(3, sequence);
        definition->SetFieldName(3, String255("Number"));
        IndexSegment number;
        number.field = 3;
        definition->AppendIndexSegment(1, number);
        entry->SetDefinitions(definition);
        ASSERT_TRUE(SetFileClassDataFile(m_address, 7, m_link, 0));
        m_name = Reference(m_address, 7, 1);
        m_text = Reference(m_address, 7, 2);
    }
    // Writes a new record of the name and text.
    int16_t Insert(DataSession* session, const char* name, const char* text) {
        SetText(session, m_name, name);
        SetText(session, m_text, text);
        return session->WriteRecords(true, &m_name, true);
    }
    int16_t Find(const char* name) {
        ValueCell value;
        value.SetData(21, name, static_cast<int32_t>(std::strlen(name)), 0);
        return m_main->FindByIndex(m_name, true, &value, false);
    }

    OpenDataFile* m_link = nullptr;
    ItemAddress m_address;
    VariableReference m_name;
    VariableReference m_text;
};

TEST_F(DataRoadTest, TheWholeRoadFromStartToFindingByIndexAndByNumber) {
    ListObject* buffer = nullptr;
    ASSERT_TRUE(m_main->GetRecordBuffer(m_address, nullptr, 7, buffer, false, false, false));
    ASSERT_NE(buffer->Slot(), nullptr); // the class's slot was made from its definitions
    EXPECT_EQ(buffer->Record().bufferKind, StorageModeLocked);
    EXPECT_EQ(buffer->Record().openDataFile, m_link);
    EXPECT_EQ(GetFileClassSlotNumber(m_address, 7, m_link), buffer->Slot()->SlotNumber());

    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(Insert(m_main, "dan", "second"), 0);
    ASSERT_EQ(Insert(m_main, "fay", "third"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    EXPECT_EQ(buffer->Slot()->m_recordCount, 3);

    EXPECT_EQ(Find("dan"), DataFoundEqual);
    EXPECT_EQ(Text(m_main, m_text), "second");
    EXPECT_EQ(Find("cat"), 0); // the next record
    EXPECT_EQ(Text(m_main, m_name), "dan");
    EXPECT_EQ(Find("zoe"), DataNotFound);

    int32_t number = 1;
    EXPECT_EQ(m_main->FindByRecordNumber(m_name, false, true, number), DataFoundEqual);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(Text(m_main, m_name), "bob");
    number = 9;
    EXPECT_EQ(m_main->FindByRecordNumber(m_name, true, true, number), 0);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(Text(m_main, m_name), "fay");
    // The record at an address, read again.
    RecordAddress at;
    m_main->GetCurrentRecordAddress(m_name, at);
    ASSERT_EQ(Find("bob"), DataFoundEqual);
    EXPECT_EQ(m_main->LoadRecordAt(m_name, at, true), 0);
    EXPECT_EQ(Text(m_main, m_name), "fay");

    // A field without an index, and a class kept in memory.
    EXPECT_EQ(m_main->FindByIndex(m_text, true, nullptr, false), NoSuchIndex);
    VariableReference note = MemoryClass();
    EXPECT_EQ(m_main->FindByIndex(note, true, nullptr, false), NotDataFileMode);
}

// A fresh file whose index holds a name and the record number, with two
// records written: the check finds nothing in it, and the repair of what it
// found leaves every byte of the file as it was.
TEST_F(DataRoadTest, TheCheckFindsNothingInASoundFileWithANameAndNumberIndex) {
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(Insert(m_main, "dan", "second"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    const std::string path = m_folder + "/ROAD.DF1";
    auto bytesOnDisk = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::vector<char> written = bytesOnDisk();
    ASSERT_FALSE(written.empty());

    ClearDataFileProblems();
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
    std::vector<std::pair<int16_t, int32_t>> findings; // kind, record number
    for (const DataFileProblem& problem : DataFileProblems())
        if (problem.kind != ProblemHeading && problem.kind != ProblemCheckEnd)
            findings.emplace_back(problem.kind, problem.value1);
    EXPECT_EQ(findings, (std::vector<std::pair<int16_t, int32_t>>{}));
    EXPECT_TRUE(HasNoOpenDataFileProblems(m_link));

    EXPECT_EQ(RepairDataFileProblems(m_link), 0);
    ClearDataFileProblems();
    ASSERT_EQ(CloseDataFileLink(m_link), 0);
    m_link = nullptr;
    EXPECT_EQ(bytesOnDisk(), written);
}

// Rebuilding that index from the records gives it the keys the records'
// own writes gave it: a later write of a new name replaces the record's
// entry, the check finds nothing, and each name is found at its record.
TEST_F(DataRoadTest, ARebuiltNameAndNumberIndexKeepsTheKeysOfTheWrites) {
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(Insert(m_main, "dan", "second"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    const int32_t slot = GetFileClassSlotNumber(m_address, 7, m_link);
    const char* names[] = {"bob", "bert", "bill"};
    for (int n = 1; n <= 2; ++n) {
        const bool renumber = n == 2;
        SCOPED_TRACE(renumber);
        ASSERT_EQ(RebuildSlotIndexes(m_link, slot, renumber, true), 0);
        ASSERT_EQ(Find(names[n - 1]), DataFoundEqual);
        SetText(m_main, m_name, names[n]);
        ASSERT_EQ(m_main->WriteRecords(false, &m_name, true), 0);
        ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
        EXPECT_NE(Find(names[n - 1]), DataFoundEqual);
        m_main->EndUpdate(false, false, false);
        ClearDataFileProblems();
        EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
        EXPECT_TRUE(HasNoOpenDataFileProblems(m_link));
        ClearDataFileProblems();
        ASSERT_EQ(Find(names[n]), DataFoundEqual);
        EXPECT_EQ(Text(m_main, m_text), "first");
        ASSERT_EQ(Find("dan"), DataFoundEqual);
        EXPECT_EQ(Text(m_main, m_text), "second");
        m_main->EndUpdate(false, false, false);
    }
}

TEST_F(DataRoadTest, AChildsFirstChangeMakesAPrivateCopy) {
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    ASSERT_EQ(Find("bob"), DataFoundEqual);
    DataSession* child = nullptr;
    ASSERT_EQ(m_context->CreateSession(child, m_main), 0);
    FileClassEntry* entry = m_context->FindFileClassEntry(m_address, 7);
    ListObject* parents = entry->m_firstBuffer;
    EXPECT_EQ(Text(child, m_text), "first"); // reading shares the parent's buffer
    EXPECT_EQ(entry->m_firstBuffer, parents);
    SetText(child, m_text, "changed");
    ASSERT_NE(entry->m_firstBuffer, parents);
    EXPECT_EQ(entry->m_firstBuffer->Record().session, child);
    EXPECT_EQ(Text(child, m_text), "changed");
    EXPECT_EQ(Text(m_main, m_text), "first");
    m_context->DestroySession(child);
    EXPECT_EQ(entry->m_firstBuffer, parents);
}

TEST_F(DataRoadTest, DetachingTheOnlyDataFileTurnsTheBufferIntoAMemoryBuffer) {
    SetText(m_main, m_name, "kept");
    FileClassEntry* entry = m_context->FindFileClassEntry(m_address, 7);
    ASSERT_NE(entry->m_firstBuffer, nullptr);
    EXPECT_EQ(entry->m_firstBuffer->Record().bufferKind, StorageModeLocked);
    ASSERT_EQ(m_main->EndUpdate(false, false, false), 0);
    ASSERT_EQ(CloseDataFileLink(m_link), 0);
    m_link = nullptr;
    ListObject* buffer = entry->m_firstBuffer;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Record().nextInClass, nullptr);
    EXPECT_EQ(buffer->Record().bufferKind, StorageModeMemory);
    EXPECT_EQ(buffer->Record().openDataFile, nullptr);
    EXPECT_EQ(buffer->Slot(), nullptr);
    EXPECT_EQ(entry->m_defaultFile, nullptr);
    EXPECT_EQ(Text(m_main, m_name), "kept");
}

TEST_F(DataRoadTest, SteppingTheIndexReadsTheRecordOrStandsOnTheEntryOnly) {
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(Insert(m_main, "dan", "second"), 0);
    ASSERT_EQ(Insert(m_main, "fay", "third"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);

    ASSERT_EQ(Find("bob"), DataFoundEqual);
    EXPECT_EQ(m_main->StepIndex(m_name, true, 0, false, nullptr), 0);
    EXPECT_EQ(Text(m_main, m_text), "second");
    // A filter that turns down the first entry it sees steps over it.
    int seen = 0;
    std::function<bool(const KeyDescriptor&, const uint8_t*)> skipOne = [&](const KeyDescriptor&,
                                                                              const uint8_t*) {
        return ++seen > 1;
    };
    EXPECT_EQ(m_main->StepIndex(m_name, true, 1, false, &skipOne), DataNotFound); // before "bob": none
    ASSERT_EQ(Find("bob"), DataFoundEqual);
    seen = 0;
    EXPECT_EQ(m_main->StepIndex(m_name, true, 0, false, &skipOne), 0);
    EXPECT_EQ(Text(m_main, m_text), "third");
    EXPECT_EQ(m_main->StepIndex(m_name, true, 0, false, nullptr), DataNotFound);

    // Key only: the value comes from the entry's key, the record is read
    // when another field is asked for.
    ASSERT_EQ(Find("fay"), DataFoundEqual);
    ASSERT_EQ(m_main->StepIndex(m_name, true, 1, true, nullptr), 0);
    ListObject* buffer = nullptr;
    ASSERT_TRUE(m_main->GetRecordBuffer(m_address, nullptr, 7, buffer, false, false, false));
    EXPECT_FALSE(buffer->IsPresent());
    ValueCell key;
    m_main->GetValueOrKey(1, m_name, key);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    key.GetBytes(bytes, length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)), "dan");
    EXPECT_FALSE(buffer->IsPresent());
    EXPECT_EQ(Text(m_main, m_text), "second");

    EXPECT_EQ(m_main->StepIndex(m_text, true, 0, false, nullptr), NoSuchIndex);
    VariableReference note = MemoryClass();
    EXPECT_EQ(m_main->StepIndex(note, true, 0, false, nullptr), NotDataFileMode);
}

TEST_F(DataRoadTest, ARecordMadeNewKeepsItsOwnCopyOfLongValues) {
    SetFileClassName(m_address, 9, String255("Memos"), false);
    m_context->FindFileClassEntry(m_address, 9)->SetDefinitions(CharacterFields(1, 5000));
    ASSERT_TRUE(SetFileClassDataFile(m_address, 9, m_link, 0));
    VariableReference memo = Reference(m_address, 9, 1);
    std::string text(2000, ' ');
    for (size_t n = 0; n < text.size(); ++n)
        text[n] = static_cast<char>('a' + n % 26);
    SetText(m_main, memo, text.c_str());
    ASSERT_EQ(m_main->WriteRecords(true, &memo, true), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    // The copy is written as record 2; deleting record 1 must leave its
    // value whole.
    m_main->MakeRecordNew(memo);
    ASSERT_EQ(m_main->WriteRecords(true, &memo, true), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    int32_t number = 1;
    ASSERT_EQ(m_main->FindByRecordNumber(memo, false, true, number), DataFoundEqual);
    ASSERT_EQ(m_main->DeleteRecord(memo, true), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    ASSERT_TRUE(m_main->ClearRecord(memo));
    number = 2;
    ASSERT_EQ(m_main->FindByRecordNumber(memo, false, true, number), DataFoundEqual);
    int16_t error = -1;
    EXPECT_EQ(m_main->FieldPackedOperation(LongValueMeasure, memo, 0, 0, 0, nullptr, error), 2000);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Text(m_main, memo), text);
}

TEST_F(DataRoadTest, AKeyExistsWhenAnotherRecordHasIt) {
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(Insert(m_main, "dan", "second"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);

    ASSERT_EQ(Find("bob"), DataFoundEqual);
    EXPECT_TRUE(m_main->KeyExistsInIndex(m_name, false)); // its own entry
    EXPECT_FALSE(m_main->KeyExistsInIndex(m_name, true)); // unchanged
    SetText(m_main, m_name, "dan");
    EXPECT_TRUE(m_main->KeyExistsInIndex(m_name, true));
    SetText(m_main, m_name, "eve");
    EXPECT_FALSE(m_main->KeyExistsInIndex(m_name, true));
    EXPECT_FALSE(m_main->KeyExistsInIndex(m_name, false));
    // The record-number index always counts as changed; no index, no key.
    VariableReference number = Reference(m_address, 7, 3);
    EXPECT_TRUE(m_main->KeyExistsInIndex(number, true));
    EXPECT_FALSE(m_main->KeyExistsInIndex(m_text, false));
    VariableReference note = MemoryClass();
    EXPECT_FALSE(m_main->KeyExistsInIndex(note, false));
}

TEST_F(DataRoadTest, AClassWithoutConnectionsHasNoConnectedClass) {
    int32_t group = 0;
    EXPECT_FALSE(m_main->NextConnectedFileClass(m_name, group));
    EXPECT_EQ(group, 0);
    group = 7;
    VariableReference note = MemoryClass();
    EXPECT_FALSE(m_main->NextConnectedFileClass(note, group));
    EXPECT_EQ(group, 0);
}

TEST_F(DataRoadTest, TheConnectedClassesComeInTheOrderOfTheConnections) {
    // "Items" connects to "Orders" (which has its slot) and to "Parts", a
    // class not bound to the file, whose slot is made from the class when
    // the connections are resolved.
    SetFileClassName(m_address, 12, String255("Parts"), false);
    m_context->FindFileClassEntry(m_address, 12)->SetDefinitions(CharacterFields(1, 10));
    SetFileClassName(m_address, 11, String255("Items"), false);
    RecordDefinition* items = CharacterFields(1, 10);
    items->AddNameToBlock(String255("Orders"), true, false);
    items->AddNameToBlock(String255("Parts"), true, false);
    m_context->FindFileClassEntry(m_address, 11)->SetDefinitions(items);
    ASSERT_TRUE(SetFileClassDataFile(m_address, 11, m_link, 0));
    ListObject* orders = nullptr;
    ASSERT_TRUE(m_main->GetRecordBuffer(m_address, nullptr, 7, orders, false, false, false));
    ASSERT_FALSE(m_link->File()->FindSlotByName(m_main, "Parts", true, false) != nullptr);

    VariableReference item = Reference(m_address, 11, 1);
    int32_t group = 0;
    ASSERT_TRUE(m_main->NextConnectedFileClass(item, group));
    EXPECT_EQ(group, 7);
    EXPECT_NE(m_link->File()->FindSlotByName(m_main, "Parts", true, false), nullptr);
    ASSERT_TRUE(m_main->NextConnectedFileClass(item, group));
    EXPECT_EQ(group, 12);
    EXPECT_FALSE(m_main->NextConnectedFileClass(item, group));
    EXPECT_EQ(group, 0);
    // A number that is not among the connections ends the walk.
    group = 9;
    EXPECT_FALSE(m_main->NextConnectedFileClass(item, group));
    EXPECT_EQ(group, 0);
}

TEST_F(DataRoadTest, ALinkKnowsItsFileAndMakesSlotsForTheCurrentSession) {
    String255 folder((m_folder + "/").c_str());
    EXPECT_TRUE(m_link->HasPath(String255("ROAD.DF1"), &folder));
    EXPECT_FALSE(m_link->HasPath(String255("OTHER.DF1"), &folder));
    String255 alias;
    m_link->SetSecondName(String255("Sales"));
    m_link->GetSecondName(alias);
    EXPECT_EQ(alias.Compare(String255("Sales")), 0);

    std::unique_ptr<RecordDefinition> ledger(CharacterFields(2, 8));
    DataFileSlot* slot = CreateDataFileSlot(m_link, String255("Ledger"), ledger.get(), false);
    ASSERT_NE(slot, nullptr);
    // The name that has a slot gives that slot.
    EXPECT_EQ(CreateDataFileSlot(m_link, String255("Ledger"), nullptr, false), slot);
    EXPECT_EQ(m_link->File()->FindSlotByName(m_main, "Ledger", true, false), slot);

    EXPECT_EQ(GetCurrentDataFile(), nullptr);
    SetCurrentDataFile(m_link);
    EXPECT_EQ(GetCurrentDataFile(), m_link);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    ASSERT_EQ(CloseDataFileLink(m_link), 0);
    // A link that closed is no longer the current data file.
    EXPECT_EQ(GetCurrentDataFile(), nullptr);
    m_link = nullptr;
    SetCurrentDataFile(nullptr);
}

TEST_F(DataRoadTest, AClearedBufferInsertsANewRecordOfItsNewValues) {
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    ASSERT_EQ(Find("bob"), DataFoundEqual);
    ASSERT_TRUE(m_main->ClearRecord(m_name));
    EXPECT_EQ(Text(m_main, m_name), "");
    SetText(m_main, m_name, "cat");
    ASSERT_EQ(m_main->InsertOrUpdateRecord(true, m_name, true, 0, false), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    EXPECT_EQ(Text(m_main, m_name), "cat");
    EXPECT_EQ(Text(m_main, m_text), "");
    ListObject* buffer = nullptr;
    ASSERT_TRUE(m_main->GetRecordBuffer(m_address, nullptr, 7, buffer, false, false, false));
    EXPECT_EQ(buffer->Slot()->m_recordCount, 2);
    // Both records stand as written, each under its own name.
    ASSERT_EQ(Find("bob"), DataFoundEqual);
    EXPECT_EQ(Text(m_main, m_text), "first");
    ASSERT_EQ(Find("cat"), DataFoundEqual);
    EXPECT_EQ(Text(m_main, m_text), "");
    EXPECT_EQ(m_main->GetBufferRecordNumber(m_name), 2);
}

TEST_F(DataRoadTest, FindingByKeyOnlyNamesTheRecordWithoutReadingIt) {
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(Insert(m_main, "dan", "second"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    ASSERT_TRUE(m_main->ClearRecord(m_name));

    ValueCell wanted;
    wanted.SetData(21, "dan", 3, 0);
    ASSERT_EQ(m_main->FindByIndex(m_name, true, &wanted, true), DataFoundEqual);
    ListObject* buffer = nullptr;
    ASSERT_TRUE(m_main->GetRecordBuffer(m_address, nullptr, 7, buffer, false, false, false));
    EXPECT_FALSE(buffer->IsPresent());
    EXPECT_EQ(m_main->GetBufferRecordNumber(m_name), 2);
    // The field the key does not hold reads the record named.
    EXPECT_EQ(Text(m_main, m_text), "second");
    EXPECT_TRUE(buffer->IsPresent());
    // Not found by key only leaves nothing named as found.
    wanted.SetData(21, "zoe", 3, 0);
    EXPECT_EQ(m_main->FindByIndex(m_name, true, &wanted, true), DataNotFound);
}

TEST(FieldTypePredicates, AnswerByTypeSubtypeAndLength) {
    struct Case {
        int32_t type;
        uint8_t subtype;
        int32_t length;
        bool hasLength, hasDisplay, scalar, textOrContainer;
        int32_t clamp100; // ClampToTypeWidth(100)
        int32_t estimate;
    };
    const Case cases[] = {
        {21, 0, 10, true, true, true, true, 10, 11},
        {21, 0, 0, true, true, true, true, 1, 1},
        {21, 0, 300, true, true, true, true, 100, 305},
        {28, 0, 10, true, false, false, true, 11, -1},
        {22, 0, 0, false, false, true, false, 3, 1},
        {23, 6, 0, false, false, true, false, 6, -1},
        {23, 0, 0, false, false, true, false, 11, -1},
        {26, 0x20, 0, false, false, true, false, 3, -1},
        {26, 0, 0, false, false, true, false, 11, 4},
        {29, 0, 0, false, false, false, true, 11, 0x7FFFFFF0},
        {36, 0, 0, false, false, false, true, 11, 0x7FFFFFF0},
        {33, 0, 0, false, false, true, false, 11, 10},
        {15, 0, 0, false, false, false, false, 11, -1},
    };
    for (const Case& c : cases) {
        FieldType type;
        type.valueType = c.type;
        type.subtype = c.subtype;
        type.length = c.length;
        SCOPED_TRACE(c.type);
        EXPECT_EQ(TypeHasLength(type), c.hasLength);
        EXPECT_EQ(TypeHasDisplayLength(type), c.hasDisplay);
        EXPECT_EQ(TypeLengthLimit(type), c.hasLength ? 10000000 : 0);
        EXPECT_EQ(TypeIsScalar(type), c.scalar);
        EXPECT_EQ(TypeIsScalarTest(type), c.scalar);
        EXPECT_EQ(TypeIsTextOrContainer(type), c.textOrContainer);
        EXPECT_EQ(ClampToTypeWidth(type, 100), c.clamp100);
        EXPECT_EQ(ClampToTypeWidth(type, 2), std::min(2, c.clamp100));
        if (c.estimate >= 0) {
            EXPECT_EQ(TypeStorageEstimate(type), c.estimate);
        }
    }
    FieldType sequence;
    sequence.valueType = 24;
    EXPECT_TRUE(TypeIs24(sequence));
}

TEST(FieldTypePredicates, NumericKindsAndDisplayWidths) {
    struct Case {
        int32_t type;
        uint8_t subtype;
        bool numeric, isSigned, decimals, floating;
    };
    const Case cases[] = {
        {25, 0, true, true, false, false},  {25, 2, true, true, true, false},
        {25, 24, true, true, true, true},   {26, 0, true, true, false, false},
        {26, 0x20, true, false, false, false}, {24, 0, true, false, false, false},
        {21, 0, false, false, false, false}, {22, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        FieldType type;
        type.valueType = c.type;
        type.subtype = c.subtype;
        bool isSigned = true, decimals = true, floating = true;
        SCOPED_TRACE(c.type * 1000 + c.subtype);
        EXPECT_EQ(GetNumericTypeInfo(type, isSigned, decimals, floating), c.numeric);
        EXPECT_EQ(isSigned, c.isSigned);
        EXPECT_EQ(decimals, c.decimals);
        EXPECT_EQ(floating, c.floating);
    }
    // A character field of 40 shown in 12; a display width not below the
    // length, or none, gives the length; widths are capped at 75.
    FieldType text;
    text.valueType = 21;
    text.length = 40;
    int32_t packed = ValueTypeToFieldType(21, 0);
    text.displayWidth = 12;
    EXPECT_EQ(TypeDisplayWidth(text, packed), 12);
    text.displayWidth = 40;
    EXPECT_EQ(TypeDisplayWidth(text, packed), 40);
    text.displayWidth = 0;
    text.length = 200;
    EXPECT_EQ(TypeDisplayWidth(text, packed), 75);
    FieldType number;
    number.valueType = 25;
    number.displayWidth = 3; // numbers have no display length
    int32_t numberPacked = ValueTypeToFieldType(25, 0);
    EXPECT_EQ(TypeDisplayWidth(number, numberPacked), FieldTypeStorageSize(numberPacked));
}

} // namespace

namespace {

TEST_F(DataRoadTest, SixtyOneChangedBuffersAreAllWritten) {
    // 61 classes of one field in the same file, one record each.
    constexpr int Classes = 61;
    std::vector<VariableReference> fields;
    for (int n = 0; n < Classes; ++n) {
        int32_t group = 10 + n;
        SetFileClassName(m_address, group, String255(("C" + std::to_string(n)).c_str()), false);
        m_context->FindFileClassEntry(m_address, group)->SetDefinitions(CharacterFields(1, 20));
        ASSERT_TRUE(SetFileClassDataFile(m_address, group, m_link, 0));
        fields.push_back(Reference(m_address, group, 1));
        SetText(m_main, fields.back(), "old");
        ASSERT_EQ(m_main->WriteRecords(true, &fields.back(), true), 0);
    }
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    for (VariableReference& field : fields)
        SetText(m_main, field, "new");
    ASSERT_EQ(m_main->WriteRecords(false, nullptr, true), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    // Read back from the file: every buffer is read again by number.
    for (VariableReference& field : fields) {
        ASSERT_TRUE(m_main->ClearRecord(field));
        int32_t number = 1;
        ASSERT_EQ(m_main->FindByRecordNumber(field, false, true, number), DataFoundEqual);
        EXPECT_EQ(Text(m_main, field), "new") << field.m_group;
    }
}

// An abandoned update, with the small and the large cache.
class AbandonedUpdateTest : public DataRoadTest, public ::testing::WithParamInterface<int64_t> {
protected:
    AbandonedUpdateTest() { m_cacheFigure = GetParam(); }
};

TEST_P(AbandonedUpdateTest, LeavesTheBlocksHeaderAndSlotDefinitionsAsTheyWere) {
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    ListObject* buffer = nullptr;
    ASSERT_TRUE(m_main->GetRecordBuffer(m_address, nullptr, 7, buffer, false, false, false));
    DataFileSlot* slot = buffer->Slot();
    DataFile* file = m_link->File();
    const int32_t size = file->SegmentInfo(1).size;
    const int32_t used = file->SegmentInfo(1).used;
    const int32_t free = file->FreeBlockCount();
    const int32_t records = slot->m_recordCount;
    const int32_t highest = slot->m_highestRecordNumber;
    const int32_t blocks = slot->m_blockCount;

    ASSERT_EQ(m_main->BeginUpdate(true), 0);
    std::string text(400, 'x');
    for (int n = 0; n < 40; ++n)
        ASSERT_EQ(Insert(m_main, ("n" + std::to_string(n)).c_str(), text.c_str()), 0);
    EXPECT_GT(slot->m_recordCount, records);
    EXPECT_EQ(m_main->EndUpdate(false, false, false), 0);

    EXPECT_EQ(file->SegmentInfo(1).size, size);
    EXPECT_EQ(file->SegmentInfo(1).used, used);
    EXPECT_EQ(file->FreeBlockCount(), free);
    EXPECT_EQ(slot->m_recordCount, records);
    EXPECT_EQ(slot->m_highestRecordNumber, highest);
    EXPECT_EQ(slot->m_blockCount, blocks);
    EXPECT_EQ(Find("bob"), DataFoundEqual);
    EXPECT_EQ(Find("n1"), DataNotFound);
    // The next record gets the number it would have had.
    ASSERT_EQ(Insert(m_main, "cy", "second"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    EXPECT_EQ(m_main->GetCurrentRecordNumber(m_name, false), highest + 1);
}

// 1,000,000 bytes of memory size the cache at 5 entries, 2,000,000 at 59.
INSTANTIATE_TEST_SUITE_P(Caches, AbandonedUpdateTest, ::testing::Values(int64_t{1000000}, int64_t{2000000}));

} // namespace

namespace {

TEST_F(SessionTest, LockingTheSessionsRecordsWaitsForOrGives1028AgainstAnotherProgram) {
    // Where the record is, for the other program: shared memory made
    // before it is forked.
    auto* shared = static_cast<RecordAddress*>(
        ::mmap(nullptr, sizeof(RecordAddress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    std::string path = m_folder + "/LOCKS.DF1";
    Helper other([path, shared](char command) {
        static DataContext* context = nullptr;
        static DataFile* file = nullptr;
        static DataSession* session = nullptr;
        static DataFileSlot* slot = nullptr;
        if (command == 'o') {
            if (!OpenAsAnotherProgram(path, context, file))
                return 'n';
            session = new DataSession(TheStorageManager(), context, nullptr);
            slot = file->FindSlotByName(session, "Orders", true, false);
            return slot != nullptr ? 'y' : 'n';
        }
        if (command == 'l')
            return slot->Refresh(session, true, true) && slot->LockRecord(session, *shared, false) ? 'y' : 'n';
        if (command == 'w') {
            ::usleep(300000);
            slot->UnlockRecord(session, *shared, false);
            return 'y';
        }
        return 'n';
    });
    String255 folder((m_folder + "/").c_str());
    ASSERT_EQ(CreateDataFile(String255("LOCKS.DF1"), &folder, 0, false, false, nullptr), 0);
    OpenDataFile* link = nullptr;
    ASSERT_EQ(OpenDataFileByName(link, String255("LOCKS.DF1"), &folder, true, false, false, nullptr), 0);
    ASSERT_TRUE(link->IsMultiUser());
    ItemAddress address;
    address.m_library = TestLibrary();
    SetFileClassName(address, 7, String255("Orders"), false);
    m_context->FindFileClassEntry(address, 7)->SetDefinitions(CharacterFields(1, 20));
    ASSERT_TRUE(SetFileClassDataFile(address, 7, link, 0));
    VariableReference field = Reference(address, 7, 1);
    SetText(m_main, field, "locked");
    ASSERT_EQ(m_main->WriteRecords(true, &field, true), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    // Locked once here, so the slot has its lock block.
    ASSERT_EQ(m_main->LockDataFiles(false), 0);
    ListObject* buffer = nullptr;
    ASSERT_TRUE(m_main->GetRecordBuffer(address, nullptr, 7, buffer, true, false, false));
    EXPECT_TRUE(buffer->IsLocked());
    *shared = buffer->Record().address;
    ASSERT_EQ(m_main->EndUpdate(false, false, false), 0);
    EXPECT_FALSE(buffer->IsLocked());
    EXPECT_FALSE(m_main->IsLocking());

    ASSERT_EQ(other.Ask('o'), 'y');
    ASSERT_EQ(other.Ask('l'), 'y');
    // Without waiting: 1028 at once, and nothing kept.
    EXPECT_EQ(m_main->LockDataFiles(false), ErrorLocked);
    EXPECT_FALSE(m_main->IsLocking());
    EXPECT_FALSE(buffer->IsLocked());
    EXPECT_EQ(m_main->PendingError(), 0);
    // Waiting: the other program lets go after 300 ms.
    other.Send('w');
    EXPECT_EQ(m_main->LockDataFiles(true), 0);
    EXPECT_EQ(other.Answer(), 'y');
    EXPECT_TRUE(m_main->IsLocking());
    EXPECT_TRUE(buffer->IsLocked());
    ASSERT_EQ(m_main->EndUpdate(false, false, false), 0);
    ::munmap(shared, sizeof(RecordAddress));
}

} // namespace

namespace {

// A field is indexed only through a buffer the session already has; the
// other reference must name the same class.
TEST_F(DataRoadTest, AnIndexedFieldIsFoundThroughTheSessionsExistingBuffer) {
    EXPECT_FALSE(IsIndexedField(m_main, m_name)); // no buffer yet, none made
    ListObject* buffer = nullptr;
    ASSERT_TRUE(m_main->GetRecordBuffer(m_address, nullptr, 7, buffer, false, false, false));
    EXPECT_TRUE(IsIndexedField(m_main, m_name));
    EXPECT_FALSE(IsIndexedField(m_main, m_text));
    VariableReference beyond = Reference(m_address, 7, 40);
    EXPECT_FALSE(IsIndexedField(m_main, beyond));
    EXPECT_TRUE(IsIndexedFieldMatching(m_main, m_name, m_text));
    VariableReference note = MemoryClass();
    EXPECT_FALSE(IsIndexedFieldMatching(m_main, m_name, note));
}

} // namespace

namespace {

// The main session stands on a record of "Orders" ("bob"), changed but not
// yet written or as it was read, while a secondary session locks the
// session's records and inserts a record it was given, into "Orders" itself
// or into "Lines" (class 9) of the same file.
struct SecondaryWriteCase {
    const char* label;
    bool mainChanged; // the main session changed its record and has not written it
    bool sameClass;   // the secondary inserts into the main session's class
};

void PrintTo(const SecondaryWriteCase& given, std::ostream* out) {
    *out << given.label;
}

// The road's file with a second class, "Lines", and readers of what the file
// holds.
class SecondarySessionTest : public DataRoadTest {
protected:
    void SetUp() override {
        DataRoadTest::SetUp();
        SetFileClassName(m_address, 9, String255("Lines"), false);
        m_context->FindFileClassEntry(m_address, 9)->SetDefinitions(CharacterFields(1, 20));
        ASSERT_TRUE(SetFileClassDataFile(m_address, 9, m_link, 0));
        m_line = Reference(m_address, 9, 1);
    }
    // The text of the field in the record of the name as a session of its
    // own reads it from the file; "" when no record has the name.
    std::string Stored(const char* name, VariableReference& field) {
        DataSession* reader = nullptr;
        EXPECT_EQ(m_context->CreateSession(reader, nullptr), 0);
        ValueCell value;
        value.SetData(21, name, static_cast<int32_t>(std::strlen(name)), 0);
        std::string text;
        if (reader->FindByIndex(m_name, true, &value, false) == DataFoundEqual)
            text = Text(reader, field);
        reader->EndUpdate(false, false, false);
        m_context->DestroySession(reader);
        return text;
    }
    int32_t StoredCount(int32_t group) {
        ListObject* buffer = nullptr;
        EXPECT_TRUE(m_main->GetRecordBuffer(m_address, nullptr, group, buffer, false, false, false));
        return buffer != nullptr && buffer->Slot() != nullptr ? buffer->Slot()->m_recordCount : -1;
    }

    VariableReference m_line;
};

// A child's change to its parent's record, through the private copy it takes
// for the change, rewrites that record where it stands; the parent's buffer
// keeps what it read.
TEST_F(SecondarySessionTest, AChildsChangeToItsParentsRecordIsWrittenInPlace) {
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    ASSERT_EQ(Find("bob"), DataFoundEqual);
    for (bool locking : {false, true}) {
        SCOPED_TRACE(locking);
        const char* text = locking ? "locked" : "changed";
        DataSession* child = nullptr;
        ASSERT_EQ(m_context->CreateSession(child, m_main), 0);
        if (locking) {
            ASSERT_EQ(child->LockDataFiles(false), 0);
        }
        SetText(child, m_text, text);
        EXPECT_EQ(child->WriteRecords(false, &m_name, true), 0);
        EXPECT_EQ(child->EndUpdate(true, false, false), 0);
        m_context->DestroySession(child);
        EXPECT_EQ(StoredCount(7), 1);
        EXPECT_EQ(Stored("bob", m_text), text);
        EXPECT_EQ(Text(m_main, m_text), "first");
        EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
    }
}

// The main session changes the name (the indexed field) of its record and
// does not write it; a child changes its own copy of that record and writes
// it; then the main session writes. Each write carries its own session's
// change only, onto the record as the file holds it, and the index holds the
// stored name after each step: the child's write leaves the main session's
// unwritten name out, and the main session's write, the last, replaces the
// index entry the child's write left.
struct ParentAndChildCase {
    const char* label;
    const char* childName;        // the name the child gives the record, or null
    const char* storedAfterChild; // the name the file holds after the child's write
};

void PrintTo(const ParentAndChildCase& given, std::ostream* out) {
    *out << given.label;
}

class ParentAndChildWriteTest : public SecondarySessionTest,
                                public ::testing::WithParamInterface<ParentAndChildCase> {
protected:
    // The check of the file's blocks, records and indexes passes and finds
    // what it found in the file as first written; the name index holds one
    // entry for each record, each at a record of its own.
    void ExpectFileSound() {
        ClearDataFileProblems();
        EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
        std::vector<std::pair<int16_t, int32_t>> found; // kind, record number
        for (const DataFileProblem& problem : DataFileProblems())
            found.emplace_back(problem.kind, problem.value1);
        ClearDataFileProblems();
        if (m_checked.empty())
            m_checked = found;
        EXPECT_EQ(found, m_checked);

        ListObject* buffer = nullptr;
        ASSERT_TRUE(m_main->GetRecordBuffer(m_address, nullptr, 7, buffer, false, false, false));
        ASSERT_NE(buffer->Slot(), nullptr);
        IndexCursor* names = nullptr;
        for (const auto& cursor : buffer->Slot()->Cursors())
            if (cursor->FirstFieldNumber() == 1)
                names = cursor.get();
        ASSERT_NE(names, nullptr);
        std::vector<uint8_t> key(static_cast<size_t>(names->KeyLength()), 0);
        std::vector<uint8_t> next(key.size(), 0);
        std::vector<RecordAddress> entries;
        RecordAddress address;
        int16_t code = names->Find(FindFirst, m_main, key.data(), names->KeyLength(), address, next.data());
        while ((code == 0 || code == DataFoundEqual) && entries.size() < 10) {
            for (const RecordAddress& earlier : entries)
                EXPECT_FALSE(SameAddress(earlier, address)) << "a record indexed twice";
            entries.push_back(address);
            key = next;
            code = names->Find(FindNext, m_main, key.data(), names->KeyLength(), address, next.data());
        }
        EXPECT_EQ(entries.size(), 2u);
    }

    std::vector<std::pair<int16_t, int32_t>> m_checked;
};

TEST_P(ParentAndChildWriteTest, EachWriteCarriesItsOwnChangeAndTheIndexFollowsTheFile) {
    const ParentAndChildCase& given = GetParam();
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(Insert(m_main, "dan", "second"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    ExpectFileSound();
    ASSERT_EQ(Find("bob"), DataFoundEqual);
    SetText(m_main, m_name, "bert");
    EXPECT_EQ(Stored("bob", m_text), "first");
    EXPECT_EQ(Stored("bert", m_text), "");
    ExpectFileSound();

    DataSession* child = nullptr;
    ASSERT_EQ(m_context->CreateSession(child, m_main), 0);
    if (given.childName != nullptr)
        SetText(child, m_name, given.childName);
    SetText(child, m_text, "child");
    EXPECT_EQ(Text(child, m_text), "child");
    EXPECT_EQ(child->WriteRecords(false, &m_name, true), 0);
    EXPECT_EQ(child->EndUpdate(true, false, false), 0);
    m_context->DestroySession(child);
    EXPECT_EQ(StoredCount(7), 2);
    EXPECT_EQ(Stored(given.storedAfterChild, m_text), "child");
    for (const char* gone : {"bob", "bert", "carl"}) {
        if (std::strcmp(gone, given.storedAfterChild) != 0) {
            EXPECT_EQ(Stored(gone, m_text), "") << gone;
        }
    }
    EXPECT_EQ(Stored("dan", m_text), "second");
    ExpectFileSound();
    // The main session's buffer keeps its change, still to be written.
    EXPECT_EQ(Text(m_main, m_name), "bert");
    EXPECT_EQ(Text(m_main, m_text), "first");

    ASSERT_EQ(m_main->WriteRecords(false, &m_name, true), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    EXPECT_EQ(StoredCount(7), 2);
    EXPECT_EQ(Stored("bert", m_text), "first");
    for (const char* gone : {"bob", "carl"})
        EXPECT_EQ(Stored(gone, m_text), "") << gone;
    EXPECT_EQ(Stored("dan", m_text), "second");
    ExpectFileSound();
}

INSTANTIATE_TEST_SUITE_P(Cases, ParentAndChildWriteTest,
                         ::testing::Values(ParentAndChildCase{"ChildChangesAnotherField", nullptr, "bob"},
                                           ParentAndChildCase{"ChildChangesTheNameToo", "carl", "carl"}),
                         [](const ::testing::TestParamInfo<ParentAndChildCase>& info) {
                             return std::string(info.param.label);
                         });

class SecondaryWriteTest : public SecondarySessionTest,
                           public ::testing::WithParamInterface<SecondaryWriteCase> {};

// The secondary writes the one record it was given, once; the main
// session's record stays as the main session left it, in its buffer and in
// the file, until the main session writes it itself, as one update.
TEST_P(SecondaryWriteTest, WritesOnlyWhatItWasGivenAndLeavesTheMainSessionsRecord) {
    const SecondaryWriteCase& given = GetParam();
    ASSERT_EQ(Insert(m_main, "bob", "first"), 0);
    ASSERT_EQ(Insert(m_main, "dan", "second"), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    ASSERT_EQ(StoredCount(9), 0);
    ASSERT_EQ(Find("bob"), DataFoundEqual);
    if (given.mainChanged) {
        SetText(m_main, m_name, "bert");
        SetText(m_main, m_text, "edited");
    }
    ListObject* mains = nullptr;
    ASSERT_TRUE(m_main->FindRecordBuffer(m_address, nullptr, 7, mains, false, false, false));
    const RecordAddress bob = mains->Record().address;

    DataSession* secondary = nullptr;
    ASSERT_EQ(m_context->CreateSession(secondary, m_main), 0);
    ASSERT_EQ(secondary->LockDataFiles(false), 0);
    // The lock is held in a copy of the secondary's own, which has no change
    // of its own to write.
    ListObject* locked = nullptr;
    ASSERT_TRUE(secondary->FindRecordBuffer(m_address, nullptr, 7, locked, false, false, false));
    EXPECT_EQ(locked->Record().session, secondary);
    EXPECT_TRUE(locked->IsLocked());
    EXPECT_FALSE(locked->IsChanged());
    if (given.sameClass) {
        ASSERT_TRUE(secondary->ClearRecord(m_name));
        ASSERT_EQ(Insert(secondary, "eve", "third"), 0);
    } else {
        SetText(secondary, m_line, "line");
        ASSERT_EQ(secondary->WriteRecords(true, &m_line, true), 0);
    }
    ASSERT_EQ(secondary->EndUpdate(true, false, false), 0);
    m_context->DestroySession(secondary);

    // The main session's buffer: the same buffer on the same record, with
    // its values and its change still to be written.
    ListObject* after = nullptr;
    ASSERT_TRUE(m_main->FindRecordBuffer(m_address, nullptr, 7, after, false, false, false));
    EXPECT_EQ(after, mains);
    EXPECT_EQ(after->Record().session, m_main);
    EXPECT_EQ(after->Record().address.segment, bob.segment);
    EXPECT_EQ(after->Record().address.block, bob.block);
    EXPECT_EQ(after->Record().address.offset, bob.offset);
    EXPECT_EQ(after->IsChanged(), given.mainChanged);
    EXPECT_EQ(Text(m_main, m_name), given.mainChanged ? "bert" : "bob");
    EXPECT_EQ(Text(m_main, m_text), given.mainChanged ? "edited" : "first");
    // The file: the records as they were and the one new record.
    EXPECT_EQ(StoredCount(7), given.sameClass ? 3 : 2);
    EXPECT_EQ(StoredCount(9), given.sameClass ? 0 : 1);
    EXPECT_EQ(Stored("bob", m_text), "first");
    EXPECT_EQ(Stored("dan", m_text), "second");
    EXPECT_EQ(Stored("eve", m_text), given.sameClass ? "third" : "");
    EXPECT_EQ(Stored("bert", m_text), "");
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);

    if (!given.mainChanged)
        return;
    ASSERT_EQ(m_main->WriteRecords(false, &m_name, true), 0);
    ASSERT_EQ(m_main->EndUpdate(true, false, false), 0);
    EXPECT_EQ(StoredCount(7), given.sameClass ? 3 : 2);
    EXPECT_EQ(Stored("bert", m_text), "edited");
    EXPECT_EQ(Stored("bob", m_text), "");
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondaryWriteTest,
                         ::testing::Values(SecondaryWriteCase{"ReadOtherClass", false, false},
                                           SecondaryWriteCase{"ChangedOtherClass", true, false},
                                           SecondaryWriteCase{"ReadSameClass", false, true},
                                           SecondaryWriteCase{"ChangedSameClass", true, true}),
                         [](const ::testing::TestParamInfo<SecondaryWriteCase>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
