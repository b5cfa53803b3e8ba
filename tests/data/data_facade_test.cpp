// The data facade: starting and stopping data management, what data errors
// become for commands, names and character conversion, and the sessions it
// lends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "core/lists/list_handle.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/rows/row_services.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"
#include "data/context/builtin_variables.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "data/files/storage_manager.h"
#include "platform/modules/modules.h"
#include "shell/app/application_record.h"
#include "shell/app/program_message_box.h"
#include "tests/data/data_management_fixture.h"

namespace {

class DataFacadeTest : public DataManagementTest {
protected:
    void TearDown() override {
        SetMessageBoxResponder(nullptr);
        StoredToWindowsTable().Reset();
        WindowsToStoredTable().Reset();
        DataManagementTest::TearDown();
    }
    // Tables that swap 'a' and 'b' both ways, as a character set would.
    static void SwapAandB() {
        uint8_t map[256];
        for (int b = 0; b < 256; ++b)
            map[b] = static_cast<uint8_t>(b);
        map['a'] = 'b';
        map['b'] = 'a';
        StoredToWindowsTable().SetTable(1, map);
        WindowsToStoredTable().SetTable(2, map);
    }
};

TEST_F(DataFacadeTest, StartMakesTheContextAndTheMainSessionAndStopForgetsThem) {
    DataContext* context = CurrentDataContext();
    ASSERT_NE(context, nullptr);
    DataSession* main = MainDataSession();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(CurrentDataSession(), main);
    EXPECT_EQ(RowCodeSession(), main);
    EXPECT_EQ(main->Parent(), nullptr);
    EXPECT_EQ(context->FirstSession(), main);
    EXPECT_EQ(TheStorageManager()->FirstContext(), context);
    StopDataManagement();
    EXPECT_EQ(CurrentDataContext(), nullptr);
    EXPECT_EQ(CurrentDataSession(), nullptr);
    EXPECT_EQ(MainDataSession(), nullptr);
    EXPECT_EQ(TheStorageManager(), nullptr);
    ASSERT_EQ(StartDataManagement(), 0);
}

TEST_F(DataFacadeTest, ReportDataErrorTurnsDataErrorsIntoCommandResults) {
    String255 text1214;
    LoadResourceText(MessageDataErrorNumber, text1214);
    ASSERT_FALSE(text1214.IsEmpty());
    struct Case {
        int16_t code;
        int16_t pending; // the session's pending error beforehand
        int16_t result;
        int32_t errorCode;  // the application's error number afterwards (0: unchanged)
        const char* digits; // the digits in text 1214, for 101
    };
    const Case cases[] = {
        {1, 0, 0, 0, nullptr},
        {DataFoundEqual, 0, 0, 0, nullptr},
        {DataNotFound, 0, 0, 0, nullptr},
        {DataDamaged, 0, 0, 0, nullptr},
        {ErrorCancelled, 0, 3, 0, nullptr},
        {ErrorLocked, 0, 0, 1028, nullptr},
        {RecordHeldByAnotherBuffer, 0, 0, 1231, nullptr},
        {DuplicateKey, 0, 0, 1279, nullptr},
        {RequiredValueMissing, 0, 0, 1280, nullptr},
        {5, 0, 101, 0, "5"},
        {99, 0, 101, 0, "99"},
        {DataFileReadOnly, 0, 1593, 0, nullptr},
        {FileNotOpen, 0, 1202, 0, nullptr},
        {DataPendingError, ErrorLocked, 0, 1028, nullptr},
        {DataPendingError, 7, 101, 0, "7"},
        {DataPendingError, 0, 0, 0, nullptr},
    };
    DataSession* session = CurrentDataSession();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " with pending " << c.pending);
        ApplicationRecord::SetErrorCodeAndText(0, nullptr);
        SetSharedErrorText(String255(""));
        session->SetError(c.pending, true);
        EXPECT_EQ(ReportDataError(c.code), c.result);
        EXPECT_EQ(session->PendingError(), 0);
        int32_t errorCode = -1;
        String255 errorText;
        ApplicationRecord::GetErrorCodeAndText(errorCode, errorText);
        EXPECT_EQ(errorCode, c.errorCode);
        if (c.digits != nullptr) {
            String255 expected;
            expected.Copy(text1214);
            expected.SubstituteDollar(String255(c.digits));
            EXPECT_EQ(SharedErrorText().Compare(expected), 0);
        }
    }
    // 0 changes nothing, not even the pending error.
    session->SetError(1202, true);
    EXPECT_EQ(ReportDataError(0), 0);
    EXPECT_EQ(session->PendingError(), 1202);
    session->SetError(0, true);
}

TEST_F(DataFacadeTest, NamesAreComparedThroughTheCaseFoldTable) {
    struct Case {
        const char* first;
        const char* second;
        bool ignoreCase;
        bool equal;
    };
    const Case cases[] = {
        {"", "", false, true},
        {"", "", true, true},
        {"Orders", "Orders", false, true},
        {"Orders", "ORDERS", false, false},
        {"Orders", "ORDERS", true, true},
        {"Orders", "Order", true, false},
        {"\xe9t\xe9", "\xc9T\xc9", true, true},
        {"\xe9t\xe9", "\xc9T\xc9", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " / " << c.second << " " << c.ignoreCase);
        EXPECT_EQ(NamesEqual(String255(c.first), String255(c.second), c.ignoreCase), c.equal);
    }
    // In the stored set as well: with the tables active the fold works on
    // stored characters.
    SwapAandB();
    // Stored 'b' is Windows 'a', so its other case is 'A', not 'B'.
    EXPECT_TRUE(NamesEqual(String255("b"), String255("A"), true));
    EXPECT_FALSE(NamesEqual(String255("b"), String255("B"), true));
}

TEST_F(DataFacadeTest, NamesAreConvertedAsCopiesAndValuesInPlace) {
    SwapAandB();
    // The name given is copied before conversion: the caller's text stays.
    ItemAddress address;
    String255 name("abc");
    SetFileClassName(address, 9, name, true);
    EXPECT_EQ(name.Compare(String255("abc")), 0);
    String255 stored;
    GetFileClassName(address, 9, stored, false);
    EXPECT_EQ(stored.Compare(String255("bac")), 0);
    String255 shown;
    GetFileClassName(address, 9, shown, true);
    EXPECT_EQ(shown.Compare(String255("abc")), 0);

    // A value is converted where it stands.
    ValueCell value;
    value.SetData(21, "aab", 3, 0);
    VariableReference reference;
    reference.Init();
    reference.SetAddress(address);
    reference.m_group = 9;
    reference.m_field = 1;
    SetVariableValue(reference, value, true);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    value.GetBytes(bytes, length);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(std::memcmp(bytes, "bba", 3), 0);
}

TEST_F(DataFacadeTest, ReferencesAndNamesResolveBothWays) {
    // Class 9 "Orders" with the fields "Name" and "Total", kept in memory.
    ItemAddress address;
    SetFileClassName(address, 9, String255("Orders"), false);
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    FieldType text;
    text.valueType = TypeCharacter;
    text.length = 20;
    definition->SetFieldType(1, text);
    definition->SetFieldType(2, text);
    definition->SetFieldName(1, String255("Name"));
    definition->SetFieldName(2, String255("Total"));
    CurrentDataContext()->FindFileClassEntry(address, 9)->SetDefinitions(definition);
    CountedText<15> separators;
    LoadResourceText(712, separators);
    ASSERT_GE(separators.Length(), 4);
    String255 qualified("Orders");
    qualified.AppendChar(separators.At(4));
    qualified.Append(String255("Total"));

    VariableReference found;
    found.Init();
    EXPECT_EQ(ResolveVariableName(address, qualified, found, 0, false), 1);
    EXPECT_EQ(found.m_group, 9);
    EXPECT_EQ(found.m_field, 2);
    String255 name;
    GetVariableName(found, true, name, false);
    EXPECT_EQ(name.Compare(qualified), 0);
    GetVariableBareName(found, name);
    EXPECT_EQ(name.Compare(String255("Total")), 0);
    // No open library owns the class, so its name needs the prefix.
    GetReferenceNameThroughLibrary(found, name);
    EXPECT_EQ(name.Compare(qualified), 0);
    VariableReference unset;
    unset.Init();
    GetReferenceNameThroughLibrary(unset, name);
    EXPECT_TRUE(name.IsEmpty());

    VariableReference field;
    field.Init();
    EXPECT_TRUE(FindFieldByName(field, address, String255("Name"), false));
    EXPECT_EQ(field.m_group, 9);
    EXPECT_EQ(field.m_field, 1);
    // Within the reference's own class, qualified or not.
    EXPECT_TRUE(ResolveFieldNameInClass(address, qualified, field, 0, false));
    EXPECT_EQ(field.m_field, 2);
    EXPECT_FALSE(ResolveFieldNameInClass(address, String255("Missing"), field, 0, false));
    EXPECT_EQ(ResolveVariableName(address, String255("Missing"), found, 0, false), 0);
    EXPECT_EQ(found.m_group, 0);

    int32_t group = 0;
    EXPECT_TRUE(FindFileClassGroup(address, String255("Orders"), group, false));
    EXPECT_EQ(group, 9);
    EXPECT_TRUE(FindUserFileClassGroup(address, String255("Orders"), group, false));
    EXPECT_EQ(group, 9);
    ItemAddress classAddress;
    EXPECT_TRUE(FindFileClassByNameOrPath(address, String255("Orders"), classAddress, group, false));
    EXPECT_FALSE(FindFileClassGroup(address, String255("Lines"), group, false));
    EXPECT_EQ(group, 0);

    // Display names of "#" variables carry their decimals; a field its
    // definitions do not have, and one of a class without definitions,
    // read "#???"; field 0 has no name.
    struct Case {
        int32_t group;
        int16_t field;
        const char* name;
    };
    const Case cases[] = {
        {100, 5, "#5"}, {103, 5, "#5D2"}, {124, 5, "#5F"}, {9, 7, "#???"}, {40, 1, "#???"}, {9, 0, ""},
    };
    for (const Case& c : cases) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(address);
        reference.m_group = c.group;
        reference.m_field = c.field;
        GetVariableName(reference, false, name, false);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.Text()), name.Length()), c.name)
            << c.group << "/" << c.field;
    }

    // With the tables active, a name given in the Windows set is found and
    // names come back in it.
    SwapAandB();
    String255 shown("Nbme");
    EXPECT_TRUE(FindFieldByName(field, address, shown, true));
    EXPECT_EQ(field.m_field, 1);
    EXPECT_EQ(shown.Compare(String255("Nbme")), 0);
    GetVariableBareName(field, name);
    EXPECT_EQ(name.Compare(String255("Nbme")), 0);
    found.Clear();
    field.Clear();
}

TEST_F(DataFacadeTest, TheMemoryListingGoesToTheCurrentListOnly) {
    // A class kept in memory with one list field.
    ItemAddress address;
    SetFileClassName(address, 9, String255("Lists"), false);
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    FieldType listType;
    listType.valueType = TypeList;
    definition->SetFieldType(1, listType);
    CurrentDataContext()->FindFileClassEntry(address, 9)->SetDefinitions(definition);
    VariableReference reference;
    reference.Init();
    reference.SetAddress(address);
    reference.m_group = 9;
    reference.m_field = 1;

    // Without a list held by the current list reference nothing happens.
    ListDataMemoryUse();
    SetCurrentListReference(reference);
    VariableReference copy;
    copy.Init();
    GetCurrentListReference(copy);
    EXPECT_EQ(copy.m_group, 9);
    EXPECT_EQ(copy.m_field, 1);

    ListHandle made;
    ASSERT_EQ(made.ResetList(1), 0);
    ASSERT_EQ(made.InsertLine(0, nullptr, 0), 1);
    ValueCell value;
    value.SetList(made.List(), true);
    SetVariableValue(reference, value, false);
    ListHandle held(&reference);
    ASSERT_TRUE(held.IsValid());
    EXPECT_EQ(held.LineCount(), 1);
    ListDataMemoryUse();
    // Emptied and given its three columns; no library is open, so no lines.
    EXPECT_EQ(held.LineCount(), 0);
    ASSERT_EQ(held.ColumnCount(), 3);
    FieldType type;
    held.ColumnType(1, type);
    EXPECT_EQ(type.valueType, TypeCharacter);
    EXPECT_EQ(type.length, 30);
    held.ColumnType(3, type);
    EXPECT_EQ(type.valueType, TypeInteger);
    VariableReference none;
    none.Init();
    SetCurrentListReference(none);
}

TEST_F(DataFacadeTest, DateFormatsAndRunTimeClassesAnswerEmptyWithoutALibrary) {
    String255 format("old");
    EXPECT_FALSE(GetLibraryDateFormat(nullptr, 1, format));
    EXPECT_EQ(format.Length(), 0);
    String255 name("Stock");
    ValueCell key;
    key.SetInteger(4);
    VariableReference field;
    field.Init();
    ValueCell out;
    out.SetInteger(7);
    EXPECT_FALSE(LookupDefinedClassValue(name, key, field, out));
    EXPECT_EQ(out.Type(), TypeCharacter);
}

TEST_F(DataFacadeTest, TokenisingConvertsACopyOfTheText) {
    SwapAandB();
    ItemAddress scope;
    for (int32_t length : {3, 300}) {
        SCOPED_TRACE(length);
        std::string text(static_cast<size_t>(length), 'a');
        MemoryBlock out;
        int32_t start = 0;
        int32_t end = 0;
        // Raw text (kind 16) is stored as given, so the stored bytes show
        // the conversion.
        ASSERT_EQ(TokeniseMethodText(scope, 16, reinterpret_cast<const uint8_t*>(text.data()), length, out,
                                     start, end, true),
                  0);
        EXPECT_EQ(text, std::string(static_cast<size_t>(length), 'a'));
        ASSERT_EQ(out.Length(), length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(length)),
                  std::string(static_cast<size_t>(length), 'b'));
        // Shown again, the text is converted back in the block.
        MemoryBlock shown;
        DetokeniseMethodText(scope, 16, out.Data(), out.Length(), shown, true);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.Data()), static_cast<size_t>(length)),
                  text);
    }
}

TEST_F(DataFacadeTest, TheSecondarySessionIsAChildOfTheMainOneAndHandsBackItsError) {
    DataSession* main = MainDataSession();
    ASSERT_EQ(SwitchToSecondarySession(), 0);
    DataSession* secondary = SecondaryDataSession();
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(secondary->Parent(), main);
    EXPECT_EQ(CurrentDataSession(), secondary);
    EXPECT_EQ(RowCodeSession(), secondary);
    ASSERT_EQ(SwitchToSecondarySession(), 0);
    EXPECT_EQ(SecondaryDataSession(), secondary);

    secondary->SetError(1202);
    SwitchToMainSession();
    EXPECT_EQ(SecondaryDataSession(), nullptr);
    EXPECT_EQ(CurrentDataSession(), main);
    EXPECT_EQ(main->PendingError(), 1202);
    EXPECT_EQ(CurrentDataContext()->FirstSession(), main);
    main->SetError(0, true);
}

TEST_F(DataFacadeTest, LeavingAScopeShowsItsSessionsPendingErrorAndRestores) {
    DataSession* main = MainDataSession();
    SessionHolder holder;
    holder.Create();
    ASSERT_NE(holder.Session(), nullptr);
    EXPECT_EQ(holder.Session()->Parent(), main);
    std::vector<int32_t> shown;
    SetMessageBoxResponder([&shown](int32_t number, const CountedString&) {
        shown.push_back(number);
        return false;
    });
    SetRowCodeSession(main);
    {
        CurrentSessionScope scope;
        scope.Enter(holder.Session());
        EXPECT_EQ(CurrentDataSession(), holder.Session());
        EXPECT_EQ(RowCodeSession(), holder.Session());
        holder.Session()->SetError(FileNotOpen);
        scope.Leave();
    }
    EXPECT_EQ(shown, std::vector<int32_t>{1202});
    EXPECT_EQ(holder.Session()->PendingError(), 0);
    EXPECT_EQ(CurrentDataSession(), main);
    EXPECT_EQ(RowCodeSession(), main);
    holder.Destroy();
    EXPECT_EQ(holder.Session(), nullptr);
    EXPECT_EQ(CurrentDataContext()->FirstSession(), main);
}

// While data management runs, values read the current context's date
// formats, and the rows' reference entries are those of the references.
TEST_F(DataFacadeTest, TheContextsSettingsAndTheReferenceEntriesAreInstalled) {
    DataContext* context = CurrentDataContext();
    ValueCell value;
    value.SetData(TypeCharacter, "Y.M.D", 5, 0);
    ASSERT_TRUE(SetSystemVariable(context->m_settings, nullptr, 109, value));
    CountedText<80> format;
    DefaultDateFormat(0, format);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(format.Text()), format.Length()), "Y.M.D");

    const VariableReferenceOperations& references = RowServices().references;
    ASSERT_TRUE(references.decodeToken.Installed());
    ASSERT_TRUE(references.isHashVariable.Installed());
    ASSERT_TRUE(references.setGroup.Installed());
    ASSERT_TRUE(references.resolve.Installed());
    ASSERT_TRUE(references.dereference.Installed());
    ASSERT_TRUE(references.valuePointer.Installed());
    ASSERT_TRUE(references.qualifiedName.Installed());
    VariableReference reference;
    reference.Init();
    const uint8_t token[] = {0xFF, 0xC8};
    ItemAddress scope;
    ASSERT_TRUE(references.decodeToken(&scope, token, 2, &reference));
    EXPECT_EQ(reference.m_group, 127);
    EXPECT_EQ(reference.m_field, 200);
    EXPECT_FALSE(references.isHashVariable(&reference));
    references.setGroup(&reference, 105);
    EXPECT_TRUE(references.isHashVariable(&reference));
    EXPECT_TRUE(references.resolve(&reference));
    VariableReference target;
    target.Init();
    // A variable that holds no reference gives a plain copy of itself.
    EXPECT_FALSE(references.dereference(MainDataSession(), &reference, &target, true));
    EXPECT_TRUE(target.Equals(reference, true));
    // A "#" variable has no file class: its name stands alone.
    reference.SetGroup(100);
    reference.SetFieldNumber(1);
    String255 name;
    references.qualifiedName(&reference, name);
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_EQ(FindChar('.', name), 0);
    target.Clear();
    reference.Clear();

    StopDataManagement();
    DefaultDateFormat(0, format); // reads no settings of the context that went
    ASSERT_EQ(StartDataManagement(), 0);
}

// The class variables of a scope (its second word), defined field by field
// (number, value type, name; a text 20 long), as the two reads below meet
// them.
struct ClassVariableField {
    int16_t field;
    int32_t type;
    const char* name;
};
ItemAddress DefineClassVariables(uint16_t word, std::initializer_list<ClassVariableField> fields) {
    ItemAddress scope;
    scope.m_word2 = word;
    int16_t error = 0;
    auto* definition = new RecordDefinition(error);
    for (const ClassVariableField& field : fields) {
        FieldType fieldType;
        fieldType.valueType = field.type;
        if (field.type == TypeCharacter)
            fieldType.length = 20;
        definition->SetFieldType(field.field, fieldType);
        definition->SetFieldName(field.field, String255(field.name));
    }
    FileClassEntry* entry = CurrentDataContext()->FindFileClassEntry(scope, GroupClassVariables);
    EXPECT_NE(entry, nullptr);
    if (entry != nullptr)
        entry->SetDefinitions(definition);
    else
        delete definition;
    return scope;
}

// A variable of a group; a class variable of the scope given.
VariableReference VariableOf(const ItemAddress& scope, int32_t group, int16_t field) {
    VariableReference reference;
    reference.Init();
    if (group == GroupClassVariables)
        reference.SetAddress(scope);
    reference.m_group = group;
    reference.m_field = field;
    return reference;
}

TEST_F(DataFacadeTest, DereferenceOrGetValueReadsWhatTheTwoStepsRead) {
    // Class variables: 1 holds a reference to 2, which holds a number; a
    // hash variable holds a number too.
    DataSession* session = MainDataSession();
    const ItemAddress scope = DefineClassVariables(0x4000, {{1, 32, "POINTER"}, {2, TypeInteger, "NUMBER"}});
    if (HasFailure())
        return;
    auto variable = [&](int32_t group, int16_t field) { return VariableOf(scope, group, field); };
    VariableReference pointer = variable(GroupClassVariables, 1);
    VariableReference number = variable(GroupClassVariables, 2);
    VariableReference hash = variable(GroupHashVariables, 5);
    FullValueCell value;
    value.SetInteger(7);
    SetVariableValue(number, value, false);
    SetVariableValue(hash, value, false);
    ASSERT_TRUE(session->SetFieldReference(pointer, number));

    // Each variable through both roads: the same answer and target, and
    // the value GetValue reads where nothing was followed.
    auto compare = [&](VariableReference& reference, bool follows, int32_t expected) {
        VariableReference twoSteps;
        twoSteps.Init();
        VariableReference oneStep;
        oneStep.Init();
        EXPECT_EQ(session->DereferenceVariable(reference, twoSteps, true), follows);
        FullValueCell read;
        read.SetInteger(-1);
        EXPECT_EQ(session->DereferenceOrGetValue(reference, oneStep, TypeInteger, 0, read), follows);
        EXPECT_TRUE(oneStep.Equals(twoSteps, true));
        FullValueCell plain;
        session->GetValue(reference, TypeInteger, 0, plain);
        EXPECT_EQ(read.GetInteger(), follows ? -1 : plain.GetInteger()); // untouched when followed
        EXPECT_EQ(read.GetInteger(), expected);
        if (follows) {
            EXPECT_TRUE(oneStep.Equals(number, true));
        }
        oneStep.Clear();
        twoSteps.Clear();
    };
    compare(number, false, 7);
    compare(hash, false, 7);
    compare(pointer, true, -1);
    // A change between reads is seen afresh.
    value.SetInteger(9);
    SetVariableValue(number, value, false);
    SetVariableValue(hash, value, false);
    compare(number, false, 9);
    compare(hash, false, 9);
    // A constant, read by the two steps as they are.
    VariableReference constant = variable(GroupConstants, 2);
    compare(constant, false, [&] {
        FullValueCell plain;
        session->GetValue(constant, TypeInteger, 0, plain);
        return plain.GetInteger();
    }());
    pointer.Clear();
    number.Clear();
    hash.Clear();
}

TEST_F(DataFacadeTest, DereferenceOrGetValueReadsEachFieldAsItsColumnGivesIt) {
    // Class variables of every kind a plain read meets: a number, an
    // integer, a text, an object column (which stands for a reference) and
    // a field past the last column. Each is read as several types; what a
    // field holds or refers to comes out as the two steps find it, and the
    // value read as the record buffer's column gives it.
    DataSession* session = MainDataSession();
    const ItemAddress scope = DefineClassVariables(0x4100, {{1, TypeNumber, "NUMBER"},
                                                            {2, TypeInteger, "WHOLE"},
                                                            {3, TypeCharacter, "TEXT"},
                                                            {4, TypeObject, "OBJECT"}});
    if (HasFailure())
        return;
    auto variable = [&](int16_t field) { return VariableOf(scope, GroupClassVariables, field); };
    auto store = [&](int16_t field, FullValueCell& value) {
        VariableReference reference = variable(field);
        SetVariableValue(reference, value, false);
        reference.Clear();
    };
    FullValueCell value;
    value.SetNumber(7.625, 3);
    store(1, value);
    value.SetInteger(12);
    store(2, value);
    value.SetData(TypeCharacter, "34", 2, 0);
    store(3, value);
    auto text = [](ValueCell& cell) {
        FullValueCell copy;
        copy.Assign(cell);
        copy.ConvertTo(TypeCharacter, SubtypeNotGiven);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        copy.GetText(bytes, length, false);
        std::string answer(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        copy.Release();
        return answer;
    };

    struct Read {
        int16_t field;
        int32_t type;
        uint8_t subtype;
    };
    const Read reads[] = {
        {1, TypeInteger, 0},          {1, TypeCharacter, 0},  {1, TypeAsStored, SubtypeNotGiven},
        {1, TypeNumber, 1},           {2, TypeNumber, 2},     {2, TypeCharacter, SubtypeNotGiven},
        {2, TypeAsStored, 255},       {3, TypeInteger, 0},    {3, TypeAsStored, SubtypeNotGiven},
        {4, TypeInteger, 0},          {4, TypeAsStored, 255}, {9, TypeInteger, 0},
        {9, TypeAsStored, 255},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(testing::Message() << "field " << read.field << " as type " << read.type << "/"
                                        << static_cast<int>(read.subtype));
        VariableReference reference = variable(read.field);
        VariableReference twoSteps;
        twoSteps.Init();
        VariableReference oneStep;
        oneStep.Init();
        bool follows = session->DereferenceVariable(reference, twoSteps, true);
        // The object column holds no object: it is followed as one holding
        // a reference, whatever type is asked.
        EXPECT_EQ(follows, read.field == 4);
        FullValueCell got;
        got.SetInteger(-1);
        EXPECT_EQ(session->DereferenceOrGetValue(reference, oneStep, read.type, read.subtype, got), follows);
        EXPECT_TRUE(oneStep.Equals(twoSteps, true));
        if (follows) {
            EXPECT_EQ(got.Type(), TypeInteger); // untouched
            EXPECT_EQ(got.GetInteger(), -1);
        } else {
            ListObject* buffer = nullptr;
            ASSERT_TRUE(session->GetRecordBuffer(reference, nullptr, GroupClassVariables, buffer, true, false,
                                                 false));
            FullValueCell column;
            buffer->GetColumnValue(read.field, read.type, read.subtype, column, false);
            EXPECT_EQ(got.Type(), column.Type());
            EXPECT_EQ(got.Subtype(), column.Subtype());
            EXPECT_EQ(text(got), text(column));
            column.Release();
        }
        got.Release();
        oneStep.Clear();
        twoSteps.Clear();
        reference.Clear();
    }
    value.Release();
}

} // namespace
