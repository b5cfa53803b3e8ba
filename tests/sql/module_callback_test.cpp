// The module's callback: the requests it serves and answers, the pending
// message the module reads back with request 7, and the lists of classes,
// fields and index segments of open libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/variable_reference.h"
#include "data/files/data_file.h"
#include "library/manage/open_libraries.h"
#include "sql/commands/sql_name_list_text.h"
#include "sql/commands/sql_text_preparation.h"
#include "sql/module_callback.h"
#include "sql/sql_connection.h"
#include "sql/sql_sessions.h"
#include "tests/library/library_fixture.h"
#include "tests/sql/fake_sql_module.h"
#include "tests/support/resource_library_fixture.h"
#include "tests/support/road_library.h"

namespace {

// The table drives each request number through the callback with an argument of 0. The pending
// message is part of the answer here: a request that succeeds must leave it alone, and one that
// fails must replace it with its own number.
TEST(ModuleCallbackTest, RequestsAnswerByTheirNumber) {
    test_support::ResourceLibraryScope texts;
    struct Case {
        SqlWord request;
        int16_t answer;
        int16_t pending;
    } cases[] = {
        // Request 6 without a builder the program handed out: 8855.
        {0, 0, 77},  {2, -1, 8838}, {11, -1, 8838}, {6, -1, 8855}, {15, -1, 8851},        {16, -1, 8851},
        {12, 0, 77}, {17, 0, 77},   {18, 0, 77},    {-3, 0, 77},   {0x10000 + 12, 0, 77},
    };
    for (const Case& c : cases) {
        // 77 is put back before each call because a failing request overwrites it. A 77 still
        // there afterwards therefore shows that this call, and not an earlier one, left the
        // message untouched.
        SqlCallbacks().pendingMessage = 77;
        EXPECT_EQ(SqlModuleCallback(c.request, 0), c.answer) << c.request;
        EXPECT_EQ(SqlCallbacks().pendingMessage, c.pending) << c.request;
    }
    // Request 8 sets the message, request 7 gives it (made positive) with
    // its text; 0 gives the text 8800.
    SqlMessageRecord message{-8851};
    // The callback takes one machine word as its argument, so a record travels as its address. The
    // -8851 in the record comes back as 8851 below, both in the error record and in the pending
    // message.
    EXPECT_EQ(SqlModuleCallback(SqlCallbackSetMessage, reinterpret_cast<SqlWord>(&message)), 0);
    SqlErrorTextRecord error{};
    EXPECT_EQ(SqlModuleCallback(SqlCallbackErrorText, reinterpret_cast<SqlWord>(&error)), 0);
    EXPECT_EQ(error.number, 8851);
    EXPECT_EQ(SqlCallbacks().pendingMessage, 8851);
    EXPECT_EQ(std::string(error.text), "This program does not give the SQL access module that service.");
    // Uses the same two records again, so the second answer has to overwrite the 8851 and the text
    // left in them by the first.
    message.number = 0;
    SqlModuleCallback(SqlCallbackSetMessage, reinterpret_cast<SqlWord>(&message));
    SqlModuleCallback(SqlCallbackErrorText, reinterpret_cast<SqlWord>(&error));
    EXPECT_EQ(error.number, 0);
    EXPECT_EQ(std::string(error.text), "The SQL access module's request did not fail.");
}

// The test talks to the callback from inside a module call. The script tells the fake module when
// to call back and with which request, and the answer, message and text it received are read from
// the same script after CallModule returns.
TEST(ModuleCallbackTest, TheModuleReadsThePendingMessageDuringItsRequest) {
    test_support::ResourceLibraryScope texts;
    FakeSqlModule fake;
    // The constructor of FakeSqlModule leaves the script null when the library or its symbol is
    // not found, and the lines below write through it.
    ASSERT_NE(fake.script, nullptr);
    SqlConnection connection;
    // Attach marks the connection as ready and started, so that CallModule can be used at once.
    // The returned record can be dropped here because the connection was given it as its module.
    fake.Attach(connection, true);
    fake.script->callbackDuring = SqlRequestCommand;
    fake.script->callbackRequest = 15;
    EXPECT_EQ(connection.CallModule(SqlRequestCommand, 0), 0);
    EXPECT_EQ(fake.script->callbackAnswer, -1);
    EXPECT_EQ(fake.script->callbackMessage, 8851);
    EXPECT_EQ(std::string(fake.script->callbackText),
              "This program does not give the SQL access module that service.");
    // A request 2 without a record names no class.
    fake.script->callbackRequest = 2;
    // The script still names SqlRequestCommand as the moment to call back, so changing
    // callbackRequest is enough. The result is the same as for request 2 with argument 0 in the
    // table of the first test.
    EXPECT_EQ(connection.CallModule(SqlRequestCommand, 0), 0);
    EXPECT_EQ(fake.script->callbackAnswer, -1);
    EXPECT_EQ(fake.script->callbackMessage, 8838);
}

} // namespace

namespace {

// Two open libraries, the first current: ITEMS (ID indexed, NAME, AMOUNT)
// and PLACES in the first, OWNERS in the second.
class ModuleCallbackLibraryTest : public LibraryTest {
protected:
    // An ASSERT that fails here returns from this function and no further, which is why a derived
    // SetUp has to ask HasFatalFailure before it goes on. The item number is an output that each
    // AddFileClass call writes again and no test reads.
    void SetUp() override {
        LibraryTest::SetUp();
        m_first = Open("FIRST.LBS");
        ASSERT_NE(m_first, nullptr);
        int32_t item = 0;
        ASSERT_EQ(test_support::AddFileClass(m_first, "ITEMS", test_support::ItemsFields(), item), 0);
        ASSERT_EQ(
            test_support::AddFileClass(m_first, "PLACES", {{"CITY", TypeCharacter, 0, 30, false}}, item), 0);
        m_second = Open("SECOND.LBS");
        ASSERT_NE(m_second, nullptr);
        ASSERT_EQ(
            test_support::AddFileClass(m_second, "OWNERS", {{"OWNER", TypeCharacter, 0, 20, true}}, item), 0);
        // The tests expect ITEMS and PLACES without a library name in front, so FIRST.LBS has to
        // be the current library whatever opening SECOND.LBS did to that choice.
        SetCurrentLibrary(nullptr, m_first, false);
    }
    // What the callback still holds is freed while the libraries are open, then the libraries are
    // closed, and the base class clears up last, in the reverse of the order in SetUp.
    void TearDown() override {
        SqlCallbacks().FreeAll();
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }
    // Uses EXPECT because a function that returns a value cannot use ASSERT. After a failed
    // opening the caller gets whatever the pointer holds, so SetUp checks it for null.
    Library* Open(const char* file) {
        Library* library = nullptr;
        String255 folder = Folder();
        EXPECT_EQ(::OpenLibrary(nullptr, library, String255(file), &folder, true, false, false, nullptr,
                                nullptr, false, false),
                  0);
        return library;
    }
    // Spares the tests the cast from record address to argument word. A null record arrives as
    // argument 0, which is how the close request is sent.
    static int16_t Call(SqlWord request, void* record) {
        return SqlModuleCallback(request, reinterpret_cast<SqlWord>(record));
    }
    // Gives the number of the pending message as decimal text, such as "8838", and not the
    // message's wording. It fetches the number through request 7, so it takes the same way as a
    // module would.
    static std::string PendingText() {
        SqlErrorTextRecord error{};
        Call(SqlCallbackErrorText, &error);
        return std::to_string(error.number);
    }
    // Copies the names by their counted length, so a node's name needs no terminator. The copies
    // stay valid after the callback frees the list.
    static std::vector<std::string> ClassNames(const SqlClassNameNode* node) {
        std::vector<std::string> names;
        for (; node != nullptr; node = node->next)
            names.emplace_back(node->name, node->length);
        return names;
    }

    Library* m_first = nullptr;
    Library* m_second = nullptr;
};

TEST_F(ModuleCallbackLibraryTest, ClassesOfTheScopeComeFirstAndOthersBehindTheirLibrarysName) {
    SqlClassListRecord record{};
    ASSERT_EQ(Call(SqlCallbackListClasses, &record), 0);
    // The other library's classes are seen only when the scope's library
    // looks into other libraries.
    EXPECT_EQ(ClassNames(record.head), (std::vector<std::string>{"ITEMS", "PLACES"}));
    // The callback keeps the head of the list it handed out. It needs that pointer to free the
    // list later, either on the module's request or before it builds the next one.
    EXPECT_EQ(record.head, SqlCallbacks().classNames);
    // Setting the flag on the library is enough, since the next request builds the list anew.
    // OWNERS then appears as SECOND.OWNERS, while the current library's own classes keep their
    // bare names.
    m_first->m_seeOtherLibraries = 1;
    // A list the module did not give back is freed, not lost.
    ASSERT_EQ(Call(SqlCallbackListClasses, &record), 0);
    EXPECT_EQ(ClassNames(record.head), (std::vector<std::string>{"ITEMS", "PLACES", "SECOND.OWNERS"}));
    // The record names the pool to free, here the class names. After this request record.head
    // points to freed nodes and must not be followed.
    SqlFreeMemoryRecord freeing{SqlPoolClassNames};
    EXPECT_EQ(Call(SqlCallbackFreeMemory, &freeing), 0);
    EXPECT_EQ(SqlCallbacks().classNames, nullptr);
}

// Walks the returned list and the table of expected fields in step, so the order of the fields is
// checked along with their types and flags.
TEST_F(ModuleCallbackLibraryTest, FieldsOfAClassWithTheirTypesAndFlags) {
    SqlFieldListRecord record{};
    std::strcpy(record.className, "ITEMS");
    ASSERT_EQ(Call(SqlCallbackListFields, &record), 0);
    struct Expected {
        const char* name;
        int16_t valueType;
        int32_t length;
        int32_t subtype;
        uint8_t indexed;
    } expected[] = {
        {"ID", TypeInteger, 4, 0, 1}, {"NAME", TypeCharacter, 40, 0, 0}, {"AMOUNT", TypeNumber, 8, 2, 0}};
    const SqlFieldNode* node = record.head;
    for (const Expected& field : expected) {
        // Fatal, because a list that is too short would otherwise be read through a null pointer
        // in the next lines.
        ASSERT_NE(node, nullptr) << field.name;
        EXPECT_EQ(std::string(node->name, node->nameLength), field.name);
        EXPECT_EQ(node->valueType, field.valueType) << field.name;
        EXPECT_EQ(node->subtype, field.subtype) << field.name;
        EXPECT_EQ(node->indexed, field.indexed) << field.name;
        EXPECT_EQ(node->nullable, 1) << field.name;
        // Only the character field has its length compared. The 4 and 8 that the table gives for
        // ID and AMOUNT are not checked.
        if (field.valueType == TypeCharacter) {
            EXPECT_EQ(node->length, field.length) << field.name;
        }
        node = node->next;
    }
    // After the three expected fields the list has to end, so a surplus fourth field would fail
    // here.
    EXPECT_EQ(node, nullptr);
    // A second request 2 frees the first list before it builds its own.
    SqlFieldListRecord places{};
    std::strcpy(places.className, "PLACES");
    ASSERT_EQ(Call(SqlCallbackListFields, &places), 0);
    ASSERT_NE(places.head, nullptr);
    EXPECT_EQ(std::string(places.head->name, places.head->nameLength), "CITY");
    // The callback's own pointer has moved on to the list of PLACES. The nodes that record.head
    // named belong to the list freed before, so they are not touched again.
    EXPECT_EQ(SqlCallbacks().fields, places.head);
}

TEST_F(ModuleCallbackLibraryTest, AClassThatDoesNotResolveFailsWith8838) {
    SqlFieldListRecord fields{};
    std::strcpy(fields.className, "NOWHERE");
    // The head starts as a non-null address with no meaning as a node. The null expected below
    // therefore proves that the failing request cleared it, so that a module does not walk a stale
    // list.
    fields.head = reinterpret_cast<SqlFieldNode*>(&fields);
    EXPECT_EQ(Call(SqlCallbackListFields, &fields), -1);
    EXPECT_EQ(fields.head, nullptr);
    EXPECT_EQ(PendingText(), "8838");
    // A name that fills its 256 bytes without a terminator is read within
    // them.
    std::memset(fields.className, 'I', sizeof fields.className);
    EXPECT_EQ(Call(SqlCallbackListFields, &fields), -1);
    EXPECT_EQ(fields.head, nullptr);
    SqlIndexListRecord indexes{};
    std::memset(indexes.className, 'I', sizeof indexes.className);
    indexes.filter = 2;
    EXPECT_EQ(Call(SqlCallbackListIndexes, &indexes), -1);
    EXPECT_EQ(indexes.head, nullptr);
    EXPECT_EQ(PendingText(), "8838");
}

TEST_F(ModuleCallbackLibraryTest, IndexSegmentsByTheFilter) {
    // Sends a fresh record for each filter and counts the nodes it gets, checking on the way that
    // each one is segment 1 of ID. ITEMS has a single indexed field, so any other node is wrong.
    auto count = [](uint8_t filter) {
        SqlIndexListRecord record{};
        std::strcpy(record.className, "ITEMS");
        record.filter = filter;
        EXPECT_EQ(Call(SqlCallbackListIndexes, &record), 0);
        int32_t n = 0;
        for (const SqlIndexSegmentNode* node = record.head; node != nullptr; node = node->next) {
            EXPECT_STREQ(node->fieldName, "ID");
            EXPECT_EQ(node->segment, 1);
            ++n;
        }
        return n;
    };
    // Filter 2 lists every index; filters 0 and 1 divide them by kind.
    EXPECT_EQ(count(2), 1);
    // The sum is tested because the test does not fix which of the two kinds the index on ID is.
    // It must turn up under one of them and not under both.
    EXPECT_EQ(count(0) + count(1), 1);
}

} // namespace

namespace {

// The statement INSERT INTO PARTS VALUES ('A1') as a module gives it, each
// node pointing at the next.
struct PartsInsert {
    // The members are declared from the innermost node outwards because each initializer takes the
    // address of the one before it. The literal keeps its quotes, as in the statement text.
    SqlLiteral literal{0, "'A1'", 0, SqlLiteralString};
    SqlPrimary primary{&literal, 0, nullptr, nullptr};
    SqlSignedFactor factor{0, &primary};
    SqlProduct product{&factor, 0, nullptr};
    SqlSum sum{nullptr, &product, 0, 0, nullptr};
    SqlSetItem value{nullptr, nullptr, &sum};
    SqlInsertNode node{"PARTS", nullptr, &value, nullptr};
    SqlStatementRecord statement{};
    PartsInsert() {
        statement.kind = SqlStatementInsert;
        statement.insertRows = &node;
    }
    // A copy's nodes would still point into the original and dangle once that is gone, so copying
    // is ruled out.
    PartsInsert(const PartsInsert&) = delete;
    PartsInsert& operator=(const PartsInsert&) = delete;
};

// A data file whose slot PARTS (CODE, 12 characters, indexed) the active
// connection opens as its file list.
class ModuleCallbackFileListTest : public ModuleCallbackLibraryTest {
protected:
    void SetUp() override {
        ModuleCallbackLibraryTest::SetUp();
        // A fatal failure in the base SetUp has only ended that function. Going on would build the
        // data file for a test whose libraries may be missing.
        if (HasFatalFailure())
            return;
        String255 folder = Folder();
        ASSERT_EQ(CreateDataFile(String255("PARTS.DF1"), &folder, 0, false, false, nullptr), 0);
        OpenDataFile* link = nullptr;
        ASSERT_EQ(OpenDataFileByName(link, String255("PARTS.DF1"), &folder, false, false, false, nullptr), 0);
        int16_t error = 0;
        RecordDefinition definition(error);
        FieldType type;
        type.valueType = TypeCharacter;
        type.length = 12;
        definition.SetFieldType(1, type);
        definition.SetFieldName(1, String255("CODE"));
        IndexSegment segment;
        segment.field = 1;
        segment.length = 12;
        definition.SetIndexInfo(1, segment, 1);
        ASSERT_NE(CreateDataFileSlot(link, String255("PARTS"), &definition, false), nullptr);
        // The link used to create the slot is closed again, so the tests have the callback open
        // the file itself by its path.
        ASSERT_EQ(CloseDataFileLink(link), 0);
        m_path = Path("PARTS.DF1");
        // File lists are looked up by connection, and the open request names none, so the
        // fixture's connection is made the active one. The former one is kept for TearDown to put
        // back.
        m_saved = SqlSessions().activeConnection;
        SqlSessions().activeConnection = &m_connection;
    }
    void TearDown() override {
        m_connection.Close();
        SqlSessions().activeConnection = m_saved;
        ModuleCallbackLibraryTest::TearDown();
    }

    // The file list's slot of that name holds the records, and its data
    // file checks sound.
    void ExpectSoundSlot(const char* slotName, int32_t records) {
        // Needs an open file list on the fixture's connection, as the pointer that FileListOf
        // returns is followed without a check.
        OpenDataFile* link = SqlCallbacks().FileListOf(&m_connection)->dataFile;
        int32_t slot = 0;
        ASSERT_TRUE(FindSlotByName(link, String255(slotName), slot, false));
        SlotFigures figures;
        String255 name;
        GetSlotInfo(link, nullptr, slot, name, figures, false);
        EXPECT_EQ(figures.recordCount, records);
        EXPECT_EQ(CheckDataFile(link, nullptr, true, true, true, false), 0);
    }

    SqlConnection m_connection;
    SqlConnection* m_saved = nullptr;
    std::string m_path;
};

// While the connection has a file list open, a field of its slot is named
// as statement text with the slot's prefix for the qualified option only,
// never with a library's name; closed, the library's rule is back.
TEST_F(ModuleCallbackFileListTest, NamesOfTheFileListsFieldsAreTheSlotsOwn) {
    ASSERT_EQ(Call(SqlCallbackOpenFileList, m_path.data()), 0);
    ItemAddress address;
    int32_t group = 0;
    // With the file list open, the name resolves to the slot and not to a class of a library. The
    // address and group found here are what the variable reference below is built from.
    ASSERT_TRUE(SqlCallbackResolveClass(String255("PARTS"), address, group));
    VariableReference code;
    code.Init();
    code.SetAddress(address);
    code.m_group = group;
    code.m_field = 1;
    ItemAddress caller;
    caller.m_library = m_first;
    std::string name;
    EXPECT_TRUE(GetSqlColumnName(caller, code, 0, name));
    EXPECT_EQ(name, "CODE");
    EXPECT_TRUE(GetSqlColumnName(caller, code, SqlNameOptionQualified, name));
    EXPECT_EQ(name, "PARTS:CODE");
    // A field of a class of another library, without the file list: its
    // library's name in front.
    ItemAddress owners;
    // The address carries the library alone. The group picks the first file class, and OWNERS is
    // the only one in SECOND.LBS, so field 1 is OWNER.
    owners.m_library = m_second;
    VariableReference owner;
    owner.Init();
    owner.SetAddress(owners);
    owner.m_group = GroupFirstLibraryFileClass;
    owner.m_field = 1;
    std::string withList;
    // The return value is left aside, and only the text is judged: no SECOND in it while the file
    // list is open, and SECOND. at its very start once the list is closed.
    GetSqlColumnName(caller, owner, 0, withList);
    EXPECT_EQ(withList.find("SECOND"), std::string::npos) << withList;
    EXPECT_EQ(Call(SqlCallbackCloseFileList, nullptr), 0);
    std::string withoutList;
    GetSqlColumnName(caller, owner, 0, withoutList);
    EXPECT_EQ(withoutList.rfind("SECOND.", 0), 0u) << withoutList;
}

TEST_F(ModuleCallbackFileListTest, TheFileListsSlotsStandInForTheLibrarysClasses) {
    ASSERT_EQ(Call(SqlCallbackOpenFileList, m_path.data()), 0);
    ASSERT_NE(SqlCallbacks().FileListOf(&m_connection), nullptr);
    SqlClassListRecord classes{};
    ASSERT_EQ(Call(SqlCallbackListClasses, &classes), 0);
    EXPECT_EQ(ClassNames(classes.head), (std::vector<std::string>{"PARTS"}));
    SqlFieldListRecord fields{};
    std::strcpy(fields.className, "PARTS");
    ASSERT_EQ(Call(SqlCallbackListFields, &fields), 0);
    ASSERT_NE(fields.head, nullptr);
    EXPECT_EQ(std::string(fields.head->name, fields.head->nameLength), "CODE");
    EXPECT_EQ(fields.head->indexed, 1);
    EXPECT_EQ(fields.head->next, nullptr);
    SqlIndexListRecord indexes{};
    std::strcpy(indexes.className, "PARTS");
    indexes.filter = 2;
    ASSERT_EQ(Call(SqlCallbackListIndexes, &indexes), 0);
    std::vector<std::string> segments;
    for (const SqlIndexSegmentNode* node = indexes.head; node != nullptr; node = node->next)
        segments.push_back(std::string(node->fieldName) + " " + std::to_string(node->segment));
    // Looks for the wanted segment instead of comparing the whole list, so other segments of the
    // slot may stand beside it.
    EXPECT_NE(std::find(segments.begin(), segments.end(), "CODE 1"), segments.end()) << segments.size();
    // The library's classes are not in the file list.
    std::strcpy(fields.className, "ITEMS");
    EXPECT_EQ(Call(SqlCallbackListFields, &fields), -1);
    EXPECT_EQ(PendingText(), "8838");
    // Closed, the library's classes are back and the slot's are gone.
    EXPECT_EQ(Call(SqlCallbackCloseFileList, nullptr), 0);
    EXPECT_EQ(SqlCallbacks().FileListOf(&m_connection), nullptr);
    // The record still asks for ITEMS, which was refused a moment ago with the file list open. The
    // same question now succeeds.
    EXPECT_EQ(Call(SqlCallbackListFields, &fields), 0);
    std::strcpy(fields.className, "PARTS");
    EXPECT_EQ(Call(SqlCallbackListFields, &fields), -1);
    // A data file that does not open is the request's error; an empty name
    // only closes.
    char missing[] = "/nowhere/NONE.DF1";
    EXPECT_EQ(Call(SqlCallbackOpenFileList, missing), -1);
    char empty[] = "";
    EXPECT_EQ(Call(SqlCallbackOpenFileList, empty), 0);
    EXPECT_EQ(SqlCallbacks().FileListOf(&m_connection), nullptr);
}

} // namespace

namespace {

TEST_F(ModuleCallbackFileListTest, AnInsertGoesToTheFileListsSlot) {
    ASSERT_EQ(Call(SqlCallbackOpenFileList, m_path.data()), 0);
    PartsInsert insert;
    SqlInsertNode& node = insert.node;
    SqlTextServiceRecord record{&insert.statement, 0, 0, nullptr};
    ASSERT_EQ(Call(SqlCallbackTextService, &record), 0) << PendingText();
    EXPECT_EQ(record.count, 1);
    // The library's class of another name is not reached.
    node.className = "ITEMS";
    EXPECT_EQ(Call(SqlCallbackTextService, &record), -1);
    EXPECT_EQ(PendingText(), "8802");
    // One record shows both results: the insert into PARTS was written, and the refused one into
    // ITEMS added nothing to the slot.
    ExpectSoundSlot("PARTS", 1);
}

} // namespace

namespace {

TEST_F(ModuleCallbackFileListTest, ACreatedTableIsANewSlotOfTheFileList) {
    ASSERT_EQ(Call(SqlCallbackOpenFileList, m_path.data()), 0);
    SqlTypeRecord text{5, 20, 0};
    SqlColumnRecord column{0, "bin", &text};
    // The null option 2 makes the column refuse nulls, which the field list shows below as
    // nullable 0. The column's name, given as "bin", comes back as BIN.
    SqlColumnItem columns{nullptr, &column, 2};
    SqlNameItem connection{nullptr, "PARTS"};
    SqlCreateClassNode node{"BINS", &columns, &connection};
    SqlStatementRecord statement{};
    statement.kind = SqlStatementCreateClass;
    statement.createClass = &node;
    SqlTextServiceRecord record{&statement, 0, 0, nullptr};
    ASSERT_EQ(Call(SqlCallbackTextService, &record), 0) << PendingText();
    // A second of the name, and one connecting to a table not in the list.
    EXPECT_EQ(Call(SqlCallbackTextService, &record), -1);
    EXPECT_EQ(PendingText(), "8836");
    SqlNameItem unknown{nullptr, "ITEMS"};
    SqlCreateClassNode other{"SHELVES", &columns, &unknown};
    statement.createClass = &other;
    EXPECT_EQ(Call(SqlCallbackTextService, &record), -1);
    EXPECT_EQ(PendingText(), "8839");
    SqlClassListRecord classes{};
    ASSERT_EQ(Call(SqlCallbackListClasses, &classes), 0);
    std::vector<std::string> names = ClassNames(classes.head);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BINS", "PARTS"}));
    SqlFieldListRecord fields{};
    std::strcpy(fields.className, "BINS");
    ASSERT_EQ(Call(SqlCallbackListFields, &fields), 0);
    ASSERT_NE(fields.head, nullptr);
    EXPECT_EQ(std::string(fields.head->name, fields.head->nameLength), "BIN");
    EXPECT_EQ(fields.head->nullable, 0);
    // Reopened, the data file still has the slot.
    ASSERT_EQ(Call(SqlCallbackOpenFileList, m_path.data()), 0);
    // The field record still names BINS, so this asks the newly opened file for the slot just
    // created. The link is fetched afresh below because reopening replaces the one held before.
    EXPECT_EQ(Call(SqlCallbackListFields, &fields), 0);
    OpenDataFile* link = SqlCallbacks().FileListOf(&m_connection)->dataFile;
    EXPECT_EQ(CheckDataFile(link, nullptr, true, true, true, false), 0);
}

} // namespace

namespace {

// The fields of request 2 and the segments of request 11 of a class.
std::vector<std::string> FieldsAndSegments(const char* className) {
    // Answers a refused request with a one-element list that names it, so a comparison with the
    // expected names fails with a readable reason.
    std::vector<std::string> out;
    SqlFieldListRecord fields{};
    std::strcpy(fields.className, className);
    if (SqlModuleCallback(SqlCallbackListFields, reinterpret_cast<SqlWord>(&fields)) != 0)
        return {"fields refused"};
    for (const SqlFieldNode* node = fields.head; node != nullptr; node = node->next)
        out.push_back(std::string(node->name, node->nameLength));
    SqlIndexListRecord indexes{};
    std::strcpy(indexes.className, className);
    indexes.filter = 2;
    if (SqlModuleCallback(SqlCallbackListIndexes, reinterpret_cast<SqlWord>(&indexes)) != 0)
        return {"indexes refused"};
    // Nodes whose field name is empty are passed over, so the result holds just those segments
    // that name a field.
    for (const SqlIndexSegmentNode* node = indexes.head; node != nullptr; node = node->next)
        if (node->fieldName[0] != 0)
            out.push_back(std::string("index ") + node->fieldName);
    return out;
}

TEST_F(ModuleCallbackFileListTest, ColumnsAndIndexesChangeTheSlot) {
    ASSERT_EQ(Call(SqlCallbackOpenFileList, m_path.data()), 0);
    // A record the changes convert.
    PartsInsert insert;
    // A reference to the statement inside the insert, which the service record points at. Each
    // step below refills this one statement and sends the same record again.
    SqlStatementRecord& statement = insert.statement;
    SqlTextServiceRecord record{&statement, 0, 0, nullptr};
    ASSERT_EQ(Call(SqlCallbackTextService, &record), 0) << PendingText();

    SqlTypeRecord text{5, 20, 0};
    SqlColumnRecord column{0, "note", &text};
    SqlColumnItem columns{nullptr, &column, 1};
    SqlAddColumnsNode add{"PARTS", &columns};
    // Emptied before each new kind, so that no node pointer of the previous statement stays behind
    // in the record.
    statement = SqlStatementRecord{};
    statement.kind = SqlStatementAddColumns;
    statement.addColumns = &add;
    ASSERT_EQ(Call(SqlCallbackTextService, &record), 0) << PendingText();
    EXPECT_EQ(FieldsAndSegments("PARTS"), (std::vector<std::string>{"CODE", "NOTE", "index CODE"}));

    SqlNameItem indexColumn{nullptr, "NOTE"};
    SqlCreateIndexNode index{1, 0, "BYNOTE", "PARTS", &indexColumn};
    statement = SqlStatementRecord{};
    statement.kind = SqlStatementCreateIndex;
    statement.createIndex = &index;
    ASSERT_EQ(Call(SqlCallbackTextService, &record), 0) << PendingText();
    EXPECT_EQ(FieldsAndSegments("PARTS"),
              (std::vector<std::string>{"CODE", "NOTE", "index CODE", "index NOTE"}));
    EXPECT_EQ(Call(SqlCallbackTextService, &record), -1);
    EXPECT_EQ(PendingText(), "8833");

    statement = SqlStatementRecord{};
    statement.kind = SqlStatementDropIndex;
    // A drop names the index without its class, and "bynote" finds BYNOTE whatever the case. Sent
    // again, the same drop fails with 8834, as the index is gone.
    statement.dropIndex = "bynote";
    ASSERT_EQ(Call(SqlCallbackTextService, &record), 0) << PendingText();
    EXPECT_EQ(FieldsAndSegments("PARTS"), (std::vector<std::string>{"CODE", "NOTE", "index CODE"}));
    EXPECT_EQ(Call(SqlCallbackTextService, &record), -1);
    EXPECT_EQ(PendingText(), "8834");

    // The record inserted at the start has to survive the added column and both index changes.
    ExpectSoundSlot("PARTS", 1);
}

} // namespace

namespace {

TEST_F(ModuleCallbackFileListTest, ADroppedTableLeavesTheFileList) {
    ASSERT_EQ(Call(SqlCallbackOpenFileList, m_path.data()), 0);
    SqlStatementRecord statement{};
    statement.kind = SqlStatementDropClass;
    statement.dropClass = "PARTS";
    SqlTextServiceRecord record{&statement, 0, 0, nullptr};
    ASSERT_EQ(Call(SqlCallbackTextService, &record), 0) << PendingText();
    OpenDataFile* link = SqlCallbacks().FileListOf(&m_connection)->dataFile;
    int32_t slot = 0;
    EXPECT_FALSE(FindSlotByName(link, String255("PARTS"), slot, false));
    SqlClassListRecord classes{};
    ASSERT_EQ(Call(SqlCallbackListClasses, &classes), 0);
    EXPECT_EQ(classes.head, nullptr);
    // Dropping the table a second time is refused, since the name no longer resolves to a slot of
    // the file list.
    EXPECT_EQ(Call(SqlCallbackTextService, &record), -1);
    EXPECT_EQ(PendingText(), "8838");
    EXPECT_EQ(CheckDataFile(link, nullptr, true, true, true, false), 0);
}

} // namespace
