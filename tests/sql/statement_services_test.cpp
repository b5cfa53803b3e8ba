// The statement services of callback request 3: statements a module parsed,
// carried out over the file classes of the current library and read back
// through their definition readers.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "library/content/definition_reader.h"
#include "library/manage/open_libraries.h"
#include "sql/module_callback.h"
#include "sql/sql_sessions.h"
#include "sql/statement_services.h"
#include "tests/library/library_fixture.h"
#include "tests/sql/first_library.h"
#include "tests/sql/character_parameters.h"
#include "tests/support/road_library.h"

namespace {

// The nodes of the statements a test hands the callback; kept until the
// test ends, linked the way a module links them (last item first).
class StatementBuilder {
public:
    // The list is built in reading order but entered from its end: for {"NAME", "AMOUNT"} the
    // result points at AMOUNT, whose link leads to NAME and then to null. An empty vector gives
    // null. Dropping const on the return is sound because the nodes live in a deque that is not
    // const.
    SqlNameItem* Names(const std::vector<const char*>& names) {
        const SqlNameItem* head = nullptr;
        for (const char* name : names)
            head = &m_names.emplace_back(SqlNameItem{head, name});
        return const_cast<SqlNameItem*>(head);
    }
    // One column as a test writes it. A nullOption of 2 makes a field that may not be null; the
    // tests expect 0 and 1 to leave it free to be null.
    struct Column {
        const char* name;
        uint8_t code;
        int32_t length;
        int16_t subtype;
        uint8_t nullOption;
    };
    const SqlColumnItem* Columns(const std::vector<Column>& columns) {
        const SqlColumnItem* head = nullptr;
        for (const Column& column : columns) {
            // Type, record and item are made in this order because each holds the address of the
            // one before. Each column gets a type record of its own, even when two columns are
            // alike.
            SqlTypeRecord& type =
                m_types.emplace_back(SqlTypeRecord{column.code, column.length, column.subtype});
            SqlColumnRecord& record = m_columns.emplace_back(SqlColumnRecord{0, column.name, &type});
            head = &m_columnItems.emplace_back(SqlColumnItem{head, &record, column.nullOption});
        }
        return head;
    }

private:
    // Deques, because appending to one leaves the earlier elements where they are. The nodes point
    // at each other, and a vector that grew would leave those links dangling.
    std::deque<SqlNameItem> m_names;
    std::deque<SqlTypeRecord> m_types;
    std::deque<SqlColumnRecord> m_columns;
    std::deque<SqlColumnItem> m_columnItems;
};

// One open library, current: ITEMS (ID indexed, NAME, AMOUNT), the window
// class FORM.
class StatementServicesTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        String255 folder = Folder();
        // A failed assertion here returns from this SetUp alone, so a derived fixture has to ask
        // HasFatalFailure before it uses m_library.
        ASSERT_EQ(sql_tests::OpenItemsLibrary(m_library, folder), 0);
        int32_t item = 0;
        ASSERT_EQ(test_support::CreateClass(m_library, "FORM", ClassTypeWindow, item), 0);
        // The statements name classes by text alone and carry no library, so the one they are to
        // work on has to be current before a test runs one.
        SetCurrentLibrary(nullptr, m_library, false);
    }
    void TearDown() override {
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }

    // Request 3 with the statement: the callback's answer (0 or -1) and,
    // for -1, the pending message; the count the record received.
    int16_t Run(const SqlStatementRecord& statement, int32_t* count = nullptr,
                const SqlColumnSet* parameters = nullptr) {
        // The record and the nodes it leads to may sit on the stack of the callers, since Run
        // reads all it needs back before it returns.
        SqlTextServiceRecord record{&statement, -1, 0, parameters};
        int16_t answer = SqlModuleCallback(SqlCallbackTextService, reinterpret_cast<SqlWord>(&record));
        if (count != nullptr)
            *count = record.count;
        // The pending message is read after a refusal only, so one left by an earlier statement
        // cannot be mistaken for the outcome of a statement that succeeded.
        return answer == 0 ? 0 : SqlCallbacks().pendingMessage;
    }
    int16_t CreateClass(const char* name, const SqlColumnItem* columns,
                        const SqlNameItem* connections = nullptr) {
        SqlCreateClassNode node{name, columns, connections};
        SqlStatementRecord statement{};
        statement.kind = SqlStatementCreateClass;
        statement.createClass = &node;
        return Run(statement);
    }
    int16_t CreateIndex(const char* index, const char* table, const std::vector<const char*>& columns,
                        uint8_t kind = 1) {
        // The columns are linked last first by Names, yet the index has to come out in the order
        // given here. Tests compare the segments read back to make sure of it.
        SqlCreateIndexNode node{kind, 0, index, table, m_nodes.Names(columns)};
        SqlStatementRecord statement{};
        statement.kind = SqlStatementCreateIndex;
        statement.createIndex = &node;
        return Run(statement);
    }
    int16_t DropIndex(const char* index) {
        SqlStatementRecord statement{};
        statement.kind = SqlStatementDropIndex;
        statement.dropIndex = index;
        return Run(statement);
    }
    // Finds an item of whatever type, window classes included, since the type found is dropped.
    // The answer 0 means that no item has the name, which is how tests show that a class is gone
    // or was never made.
    int32_t Item(const char* name) {
        int32_t item = 0;
        int32_t type = 0;
        return m_library->FindItem(String255(name), item, type, true, true) ? item : 0;
    }
    // The class's fields as "NAME type length null", read back through a
    // fresh definition reader.
    std::vector<std::string> Fields(const char* name) {
        // Cached items are dropped first, so that the comparison rests on the definition the
        // statement stored and not on a copy held from before it.
        m_library->DropCachedItems();
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library, Item(name), &error);
        EXPECT_EQ(error, 0) << name;
        std::vector<std::string> fields;
        if (error != 0 || reader.Definition() == nullptr)
            return fields;
        const RecordDefinition& definition = *reader.Definition();
        // Fields count from 1, so entry n - 1 of the result describes field n.
        for (int16_t n = 1; n <= definition.FieldCount(); ++n) {
            String255 field;
            definition.FieldName(n, field);
            FieldType type;
            definition.FieldType(n, type);
            // The length is given for character fields only and shown as 0 for the rest: a column
            // declared with number code 9 and length 8 reads back with 0. The last figure is 1
            // when the field may not be null.
            fields.push_back(Text(field) + " " + std::to_string(type.valueType) + " " +
                             std::to_string(type.valueType == TypeCharacter ? type.length : 0) + " " +
                             std::to_string(definition.FieldColumn4(n)));
        }
        return fields;
    }
    // The class's indexes as "NAME:field,field".
    std::vector<std::string> Indexes(const char* name) {
        m_library->DropCachedItems();
        DefinitionReader reader;
        int16_t error = 0;
        reader.Open(m_library, Item(name), &error);
        std::vector<std::string> indexes;
        // Unlike Fields, this reports no failure when the class cannot be read and just returns an
        // empty list, so a test should also check that an index it expects is there.
        if (error != 0 || reader.Definition() == nullptr)
            return indexes;
        const RecordDefinition& definition = *reader.Definition();
        for (int16_t n = 1; n <= definition.IndexCount(); ++n) {
            String255 index;
            definition.IndexName(n, index);
            std::string text = Text(index) + ":";
            // Segments are shown by field number and not by name: an index on NAME and AMOUNT of
            // ITEMS, fields 2 and 3, ends in ":2,3". The comma is put before each segment but the
            // first.
            for (int32_t k = 1; k <= definition.IndexSegmentCount(n); ++k)
                text += (k > 1 ? "," : "") + std::to_string(definition.IndexSegmentInfo(n, k).field);
            indexes.push_back(text);
        }
        return indexes;
    }

    Library* m_library = nullptr;
    StatementBuilder m_nodes;
};

// Builds the part of a Fields entry that follows the name. Pass 0 as the length for types other
// than character, as Fields does.
std::string Type(int32_t valueType, int32_t length, int32_t nullColumn) {
    return std::to_string(valueType) + " " + std::to_string(length) + " " + std::to_string(nullColumn);
}

TEST_F(StatementServicesTest, CreateClassMakesTheColumnsInStatementOrderAndConnects) {
    // The three columns differ in type code and null option at once: 5 becomes character, 9 number
    // and 7 date and time, and only option 2 on "code" gives a null column of 1. The names are in
    // small letters here and come back in capitals.
    const SqlColumnItem* columns =
        m_nodes.Columns({{"code", 5, 20, 0, 2}, {"price", 9, 8, 2, 1}, {"made", 7, 0, 0, 0}});
    ASSERT_EQ(CreateClass("PARTS", columns, m_nodes.Names({"ITEMS"})), 0);
    EXPECT_EQ(Fields("PARTS"), (std::vector<std::string>{"CODE " + Type(TypeCharacter, 20, 1),
                                                         "PRICE " + Type(TypeNumber, 0, 0),
                                                         "MADE " + Type(TypeDateTime, 0, 0)}));
    DefinitionReader reader;
    reader.Open(m_library, Item("PARTS"), nullptr);
    // A connection is asked for by file class number, which is not the library item number, so the
    // item of ITEMS is turned into its number first.
    int32_t itemsGroup = 0;
    m_library->GetFileClassNumber(Item("ITEMS"), itemsGroup);
    EXPECT_TRUE(reader.IsConnectedTo(itemsGroup));
}

TEST_F(StatementServicesTest, CreateClassRefusalsLeaveTheLibraryAsItWas) {
    // These columns are valid in themselves, so each refusal below can come only from the class
    // name or from the connections.
    const SqlColumnItem* columns = m_nodes.Columns({{"code", 5, 20, 0, 0}});
    struct Case {
        const char* name;
        const SqlNameItem* connections;
        int16_t error;
    } cases[] = {
        {"ITEMS", nullptr, 8836},
        {"FORM", nullptr, 8837},
        {"PARTS", m_nodes.Names({"ITEMS", "NOWHERE"}), 8839},
    };
    // The third case has one connection that exists and one that does not. It is refused as a
    // whole, and PARTS must not remain with the good connection alone.
    for (const Case& c : cases) {
        EXPECT_EQ(CreateClass(c.name, columns, c.connections), c.error) << c.name;
    }
    // The class the refused statement began is not left behind.
    EXPECT_EQ(Item("PARTS"), 0);
    EXPECT_EQ(Fields("ITEMS").size(), 3u);
}

TEST_F(StatementServicesTest, AddColumnsAppendsFieldsAfterTheExistingOnes) {
    // ITEMS has three fields, so the two new ones must become fields 4 and 5, found at fields[3]
    // and fields[4].
    SqlAddColumnsNode node{"ITEMS", m_nodes.Columns({{"note", 5, 30, 0, 1}, {"count", 1, 4, 0, 2}})};
    SqlStatementRecord statement{};
    statement.kind = SqlStatementAddColumns;
    statement.addColumns = &node;
    ASSERT_EQ(Run(statement), 0);
    std::vector<std::string> fields = Fields("ITEMS");
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0].substr(0, 3), "ID ");
    EXPECT_EQ(fields[3], "NOTE " + Type(TypeCharacter, 30, 0));
    EXPECT_EQ(fields[4], "COUNT " + Type(TypeInteger, 0, 1));
    // The statement points at the node, so changing the name in place is enough to run it again
    // against a class that does not exist.
    node.className = "NOWHERE";
    EXPECT_EQ(Run(statement), 8802);
}

TEST_F(StatementServicesTest, CreateIndexWritesTheSegmentsAndRefusesWhatItMust) {
    ASSERT_EQ(CreateIndex("ByNameAmount", "ITEMS", {"NAME", "AMOUNT"}), 0);
    std::vector<std::string> indexes = Indexes("ITEMS");
    ASSERT_FALSE(indexes.empty());
    // The new index comes last and its name keeps the capitals it was given, although names are
    // compared without regard to case, as the "bynameamount" case below shows.
    EXPECT_EQ(indexes.back(), "ByNameAmount:2,3");
    // Each case breaks one rule: an unknown table, an unknown column, columns already indexed in
    // that order under another name, a name already taken in the class, and a list of ten columns.
    // The taken name is tried with AMOUNT alone, which has no index yet, so that the name is the
    // cause of the refusal.
    struct Case {
        const char* index;
        const char* table;
        std::vector<const char*> columns;
        int16_t error;
    } cases[] = {
        {"OTHER", "NOWHERE", {"NAME"}, 8828},
        {"OTHER", "ITEMS", {"NAME", "NOPE"}, 8829},
        {"OTHER", "ITEMS", {"NAME", "AMOUNT"}, 8831},
        {"bynameamount", "ITEMS", {"AMOUNT"}, 8833},
        {"OTHER",
         "ITEMS",
         {"ID", "NAME", "AMOUNT", "ID", "NAME", "AMOUNT", "ID", "NAME", "AMOUNT", "ID"},
         8832},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateIndex(c.index, c.table, c.columns), c.error) << c.index << " " << c.table;
    }
    // The full lists are compared, so an index left half made by a refused statement would show up
    // here.
    EXPECT_EQ(Indexes("ITEMS"), indexes);
}

TEST_F(StatementServicesTest, DropIndexFindsTheNameInEveryFileClassOnce) {
    // A drop statement gives an index name and no table, so the search has to cover several
    // classes; PARTS is the second one.
    ASSERT_EQ(CreateClass("PARTS", m_nodes.Columns({{"code", 5, 20, 0, 0}})), 0);
    ASSERT_EQ(CreateIndex("BYCODE", "PARTS", {"CODE"}), 0);
    // A field of another class is not a column of this one.
    EXPECT_EQ(CreateIndex("BYNAME", "PARTS", {"NAME"}), 8830);
    ASSERT_EQ(CreateIndex("BYNAME", "ITEMS", {"NAME"}), 0);
    ASSERT_EQ(CreateIndex("SHARED", "ITEMS", {"AMOUNT"}), 0);
    // Refused because BYCODE already covers CODE; the other kind, 0, makes no difference. SHARED
    // therefore still exists in ITEMS alone at this point.
    ASSERT_EQ(CreateIndex("Shared", "PARTS", {"CODE"}, 0), 8831);
    std::vector<std::string> before = Indexes("ITEMS");
    EXPECT_EQ(DropIndex("byname"), 0);
    std::vector<std::string> after = Indexes("ITEMS");
    EXPECT_EQ(after.size() + 1, before.size());
    // The first drop removed the only BYNAME, so the same name now finds nothing.
    EXPECT_EQ(DropIndex("BYNAME"), 8834);
    // The same index name in two classes is ambiguous.
    ASSERT_EQ(CreateClass("BINS", m_nodes.Columns({{"bin", 5, 10, 0, 0}})), 0);
    // An index name has to be unique within its class only: ITEMS already has a SHARED, and BINS
    // may still take one.
    ASSERT_EQ(CreateIndex("SHARED", "BINS", {"BIN"}), 0);
    // With two matches the statement is refused and neither index is dropped, which the next check
    // shows for BINS.
    EXPECT_EQ(DropIndex("shared"), 8835);
    EXPECT_EQ(Indexes("BINS"), (std::vector<std::string>{"SHARED:1"}));
}

TEST_F(StatementServicesTest, KindsByTheServiceTheyNeed) {
    SqlPropertyRecord get{"odbc.getaccess", nullptr};
    SqlPropertyRecord unknown{"odbc.other", nullptr};
    // The expected answer is a message number, or 0 where the statement is accepted.
    struct Case {
        uint8_t kind;
        const SqlPropertyRecord* property;
        int16_t answer;
    } cases[] = {
        // An access property needs a data file opened as the file list.
        {SqlStatementProperty, &get, 8922},
        {SqlStatementProperty, &unknown, 8921},
        // Record statements without their node name no table.
        {SqlStatementDelete, nullptr, 8802},
        {SqlStatementSelect, nullptr, 8802},
        {SqlStatementUpdate, nullptr, 8802},
        // The change of a current row without its node names no table.
        {SqlStatementUpdateCurrent, nullptr, 8841},
        // Another kind does nothing.
        {0, nullptr, 0},
        {12, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The empty braces set the node pointers to null. The record kinds rely on this, for a
        // null node is what makes them answer that no table is named.
        SqlStatementRecord statement{};
        statement.kind = c.kind;
        statement.property = c.property;
        EXPECT_EQ(Run(statement), c.answer) << int(c.kind);
    }
}

TEST(SqlTypeNameTextTest, TypeCodesGiveTheirTypeNamesAndSubtypes) {
    // The subtype goes in and may come back changed. Codes 3, 7 and 11 share text 8764 and are
    // told apart by the subtypes 0, 1 and 2 they return, while the codes 0 and 99 give 8760 and
    // leave the caller's subtype alone.
    struct Case {
        uint8_t code;
        int16_t subtype;
        int32_t text;
        int16_t subtypeAfter;
    } cases[] = {
        {0, 5, 8760, 5},   {1, 0, 8776, 0},  {2, 0, 8763, 0},  {3, 7, 8764, 0},   {5, 0, 8761, 0},
        {6, 0, 8765, 6},   {7, 0, 8764, 1},  {9, 0, 8777, 0},  {10, 1, 8775, 33}, {11, 0, 8764, 2},
        {12, 0, 8774, 32}, {14, 0, 8767, 0}, {15, 0, 8768, 0}, {16, 0, 8779, 0},  {17, 0, 8769, 4},
        {24, 0, 8766, 0},  {99, 3, 8760, 3},
    };
    for (const Case& c : cases) {
        // A copy, because the call writes its result into the argument and the case is const.
        int16_t subtype = c.subtype;
        EXPECT_EQ(SqlTypeNameText(c.code, subtype), c.text) << int(c.code);
        EXPECT_EQ(subtype, c.subtypeAfter) << int(c.code);
    }
}

// The library's ITEMS kept in a data file; ID is indexed, NAME may not
// be null.
class InsertRowsTest : public StatementServicesTest {
protected:
    void SetUp() override {
        StatementServicesTest::SetUp();
        // Without this check the steps below would go on with a library that may not have been
        // opened, since the failed base SetUp only returned to here.
        if (HasFatalFailure())
            return;
        String255 folder = Folder();
        ASSERT_EQ(CreateDataFile(String255("ROAD.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("ROAD.DF1"), &folder, true, false, false, nullptr), 0);
        // Only the library is set in the scope, which is enough to look the class up by name. The
        // lookup fills m_address and m_group, and Field builds its references from them.
        ItemAddress scope;
        scope.m_library = m_library;
        ASSERT_TRUE(FindFileClassByNameOrPath(scope, String255("ITEMS"), m_address, m_group, true));
        // Ties the class to the open data file. From here on, inserted rows go to a slot of that
        // file, named after the class.
        ASSERT_TRUE(SetFileClassDataFile(m_address, m_group, m_link, 0));
    }
    // Undoes SetUp in reverse: an update still open is ended, then the data file is closed, then
    // the base closes the library. m_link is still null if SetUp stopped before the file was
    // opened.
    void TearDown() override {
        if (DataSession* session = MainDataSession())
            session->EndUpdate(false, false, false);
        if (m_link != nullptr)
            CloseDataFileLink(m_link);
        StatementServicesTest::TearDown();
    }
    // For ITEMS the field numbers are 1 for ID, 2 for NAME and 3 for AMOUNT.
    VariableReference Field(int16_t n) {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_address);
        reference.m_group = m_group;
        reference.m_field = n;
        return reference;
    }
    // The row of the ID as "NAME|AMOUNT", or "none".
    std::string Row(int32_t id) {
        DataSession* session = MainDataSession();
        // The search goes through the index on ID, so this helper works for ITEMS and would not
        // serve a class whose first field has no index.
        VariableReference key = Field(1);
        FullValueCell value;
        value.SetInteger(id);
        // Any answer other than an equal key counts as no row, so a neighbouring record is never
        // reported in place of the one asked for.
        if (session->FindByIndex(key, false, &value, false) != DataFoundEqual)
            return "none";
        std::string row;
        for (int16_t n : {2, 3}) {
            VariableReference field = Field(n);
            FullValueCell cell;
            // Values are fetched as text, and a null comes out empty: a row with a null amount
            // ends in "|". An empty text and a null cannot be told apart here.
            session->GetValue(field, TypeCharacter, 0, cell);
            String255 text;
            cell.FormatText(text, false);
            row += (n == 3 ? "|" : "") + Text(text);
        }
        return row;
    }
    int16_t Insert(const std::vector<const char*>& columns, const std::vector<const SqlSum*>& values,
                   int32_t* count = nullptr, const SqlColumnSet* parameters = nullptr) {
        // Values are linked last first like the names, so value n belongs to column n when both
        // lists are walked together.
        const SqlSetItem* head = nullptr;
        for (const SqlSum* value : values)
            head = &m_values.emplace_back(SqlSetItem{head, nullptr, value});
        // No columns means a null name list, and the values then go to the fields in class order.
        SqlInsertNode node{m_table, columns.empty() ? nullptr : m_nodes.Names(columns), head, nullptr};
        SqlStatementRecord statement{};
        statement.kind = SqlStatementInsert;
        statement.insertRows = &node;
        return Run(statement, count, parameters);
    }
    // Parameter marker n.
    const SqlSum* Marker(int32_t n) {
        // The marker is first built as a number literal and its primary is then switched to the
        // marker kind, so the literal's number serves as the parameter number.
        const SqlSum* sum = Literal(nullptr, n, SqlLiteralNumber, 0);
        const_cast<SqlPrimary*>(sum->product->factor->primary)->kind = SqlPrimaryMarker;
        return sum;
    }
    // A plain value: a number, a text with its quotes, NULL.
    const SqlSum* Number(double number, uint8_t sign = 0) {
        // A sign of 2 negates: Number(2.5, 2) is read back as -2.50. The default 0 leaves the
        // number as it is.
        return Literal(nullptr, number, SqlLiteralNumber, sign);
    }
    const SqlSum* String(const char* quoted) { return Literal(quoted, 0, SqlLiteralString, 0); }
    // NULL is a sum without a product, with its fourth member set to 1, and so needs no literal
    // below it.
    const SqlSum* Null() { return &m_sums.emplace_back(SqlSum{nullptr, nullptr, 0, 1, nullptr}); }
    // Chains left as a whole but takes only the product of right, so right must be a single value;
    // earlier terms chained to it would be lost.
    const SqlSum* Sum(const SqlSum* left, const SqlSum* right) {
        return &m_sums.emplace_back(SqlSum{nullptr, right->product, 1, 0, left});
    }

    OpenDataFile* m_link = nullptr;
    // The table that Insert names; a test can point it at another class, as the null test does
    // with PARTS.
    const char* m_table = "ITEMS";
    ItemAddress m_address;
    int32_t m_group = 0;

private:
    // Wraps one value in all the levels a parsed expression has: the sum leads to a product, then
    // a signed factor, a primary and the literal. The tree is built from the literal up, as each
    // level needs the address of the one below.
    const SqlSum* Literal(const char* text, double number, int16_t kind, uint8_t sign) {
        const SqlLiteral& literal = m_literals.emplace_back(SqlLiteral{0, text, number, kind});
        const SqlPrimary& primary = m_primaries.emplace_back(SqlPrimary{&literal, 0, nullptr, nullptr});
        const SqlSignedFactor& factor = m_factors.emplace_back(SqlSignedFactor{sign, &primary});
        const SqlProduct& product = m_products.emplace_back(SqlProduct{&factor, 0, nullptr});
        return &m_sums.emplace_back(SqlSum{nullptr, &product, 0, 0, nullptr});
    }
    std::deque<SqlLiteral> m_literals;
    std::deque<SqlPrimary> m_primaries;
    std::deque<SqlSignedFactor> m_factors;
    std::deque<SqlProduct> m_products;
    std::deque<SqlSum> m_sums;
    std::deque<SqlSetItem> m_values;
};

TEST_F(InsertRowsTest, AValueListWritesOneNewRecord) {
    int32_t count = 0;
    // The doubled quote inside the text stands for one quote, so the name is stored as O'Brien.
    ASSERT_EQ(Insert({}, {Number(7), String("'O''Brien'"), Number(2.5, 2)}, &count), 0);
    EXPECT_EQ(count, 1);
    // The columns are named out of class order, so 12.25 has to reach AMOUNT and 8 has to reach ID
    // by name and not by position.
    ASSERT_EQ(Insert({"AMOUNT", "ID"}, {Number(12.25), Number(8)}, &count), 0);
    // The main session is current again.
    EXPECT_EQ(CurrentDataSession(), MainDataSession());
    EXPECT_EQ(Row(7), "O'Brien|-2.50");
    // A column the statement does not name is null.
    EXPECT_EQ(Row(8), "|12.25");
    // Each insert is a new record, even of the same values.
    ASSERT_EQ(Insert({}, {Number(7), String("'again'"), Number(1)}, &count), 0);
    // The count is that of this statement and not a running total, although two records now have
    // the ID 7.
    EXPECT_EQ(count, 1);
    int32_t slot = 0;
    ASSERT_TRUE(FindSlotByName(m_link, String255("ITEMS"), slot, false));
    SlotFigures figures;
    String255 slotName;
    GetSlotInfo(m_link, nullptr, slot, slotName, figures, false);
    // Rows 7, 8 and the second 7 make three, so the index on ID accepts equal keys.
    EXPECT_EQ(figures.recordCount, 3);
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
}

TEST_F(InsertRowsTest, RefusedInsertsWriteNothing) {
    // Each case aims at ID 9, and the sum 4 + 5 would give 9 as well. The one lookup of row 9
    // after the loop therefore catches a record written by any of them.
    struct Case {
        std::vector<const char*> columns;
        std::vector<const SqlSum*> values;
        int16_t error;
    } cases[] = {
        {{}, {Number(9), String("'x'")}, 8804},
        {{"ID"}, {Number(9), Number(1)}, 8804},
        {{"ID", "NOPE"}, {Number(9), Number(1)}, 8817},
        // A variable is not a column of the class.
        {{"ID", "#D"}, {Number(9), Number(1)}, 8810},
        // A calculation is not a plain value.
        {{"ID"}, {Sum(Number(4), Number(5))}, 8805},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Insert(c.columns, c.values), c.error) << c.columns.size() << " " << c.values.size();
    }
    EXPECT_EQ(Row(9), "none");
    EXPECT_EQ(CurrentDataSession(), MainDataSession());
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
}

TEST_F(InsertRowsTest, ANullForAFieldThatMayNotBeNullIsRefused) {
    // Option 2 makes CODE refuse nulls, while option 1 lets NOTE be null, so the last insert below
    // may leave NOTE out.
    ASSERT_EQ(CreateClass("PARTS", m_nodes.Columns({{"code", 5, 20, 0, 2}, {"note", 5, 20, 0, 1}})), 0);
    ItemAddress scope;
    scope.m_library = m_library;
    ItemAddress parts;
    int32_t group = 0;
    ASSERT_TRUE(FindFileClassByNameOrPath(scope, String255("PARTS"), parts, group, true));
    // A class made by a statement in this test is not tied to the data file by SetUp, so that is
    // done here before rows are inserted.
    ASSERT_TRUE(SetFileClassDataFile(parts, group, m_link, 0));
    m_table = "PARTS";
    EXPECT_EQ(Insert({}, {Null(), String("'n'")}), 8852);
    // An unnamed column is given null.
    EXPECT_EQ(Insert({"NOTE"}, {String("'n'")}), 8852);
    EXPECT_EQ(Insert({"CODE"}, {String("'c'")}), 0);
    int32_t slot = 0;
    ASSERT_TRUE(FindSlotByName(m_link, String255("PARTS"), slot, false));
    SlotFigures figures;
    String255 slotName;
    GetSlotInfo(m_link, nullptr, slot, slotName, figures, false);
    // Two refused inserts and one accepted leave a single record, so a refusal must not leave an
    // empty one behind.
    EXPECT_EQ(figures.recordCount, 1);
}

TEST_F(InsertRowsTest, DropClassDeletesTheSlotAndTheClass) {
    // A row is written first, so that the drop has to remove a slot with contents.
    ASSERT_EQ(Insert({}, {Number(1), String("'one'"), Number(1)}), 0);
    int32_t slot = 0;
    ASSERT_TRUE(FindSlotByName(m_link, String255("ITEMS"), slot, false));
    SqlStatementRecord statement{};
    statement.kind = SqlStatementDropClass;
    statement.dropClass = "ITEMS";
    ASSERT_EQ(Run(statement), 0);
    EXPECT_FALSE(FindSlotByName(m_link, String255("ITEMS"), slot, false));
    EXPECT_EQ(Item("ITEMS"), 0);
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
    // The name no longer exists, and a window class, tried next, gets the same message and stays
    // in the library.
    EXPECT_EQ(Run(statement), 8838);
    statement.dropClass = "FORM";
    EXPECT_EQ(Run(statement), 8838);
    EXPECT_NE(Item("FORM"), 0);
}

TEST_F(InsertRowsTest, MarkerNTakesParameterN) {
    // Two character parameters of the module, row 0 each; the second null.
    CharacterParameters characters({{"x' + 1"}, {"", true}});
    SqlColumnSet& parameters = *characters.Set();
    SqlSession session;
    // The active session is global and the one set here is local to the test, so the old one must
    // be put back. The checks in between use EXPECT, because an ASSERT would return early and
    // leave a pointer to a destroyed session.
    SqlSession* saved = SqlSessions().active;
    SqlSessions().active = &session;
    // The markers stand in reverse order of their numbers.
    EXPECT_EQ(Insert({"AMOUNT", "NAME", "ID"}, {Marker(2), Marker(1), Number(5)}, nullptr, &parameters), 0);
    // A marker without its parameter is refused.
    EXPECT_EQ(Insert({"NAME", "ID"}, {Marker(3), Number(6)}, nullptr, &parameters), 8805);
    // Marker 1 is valid in itself, but this call passes no parameters at all, which is refused in
    // the same way as a number past the last parameter.
    EXPECT_EQ(Insert({"NAME", "ID"}, {Marker(1), Number(6)}), 8805);
    SqlSessions().active = saved;
    EXPECT_EQ(Row(5), "x' + 1|");
    EXPECT_EQ(Row(6), "none");
}

} // namespace
