// Select statements written from query descriptions: the exact texts of
// both forms, and the literals of constants and value lists run on SQLite.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/data_errors.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "sql/select_statement.h"

namespace {

constexpr int32_t Items = 1;
constexpr int32_t Owners = 2;

// Names of the query's world: ITEMS (ID, NAME, AMOUNT, OWNER) and OWNERS
// (OID, ONAME); calculated columns 1 "TWICE" (AMOUNT*2) and 2 "LABEL".
// Calculation tokens are plain text here: their text is themselves.
class FakeNames : public SelectStatementNames {
public:
    std::string ColumnText(const VariableReference& r) override {
        if (r.m_group == QueryCalculatedColumnGroup)
            return r.m_field == 1 ? "AMOUNT*2" : r.m_field == 2 ? "NAME||'!'" : "";
        if (r.m_group == QueryStandInColumnGroup)
            return "#S";
        static const std::map<int, std::vector<std::string>> names = {
            {Items, {"", "ITEMS.ID", "ITEMS.NAME", "ITEMS.AMOUNT", "ITEMS.OWNER", ""}},
            {Owners, {"", "OWNERS.OID", "OWNERS.ONAME"}}};
        auto found = names.find(r.m_group);
        if (found == names.end() || r.m_field >= static_cast<int>(found->second.size()))
            return "";
        return found->second[static_cast<size_t>(r.m_field)];
    }
    bool NamesColumn(const VariableReference& r) override { return r.m_group != 99; }
    std::string FileClassNameOfReference(const VariableReference& r) override {
        return FileClassName(r.m_group);
    }
    std::string FileClassName(int32_t group) override {
        return group == Items ? "ITEMS" : group == Owners ? "OWNERS" : "";
    }
    std::string CalculationText(int16_t, const uint8_t* tokens, int32_t length) override {
        return std::string(reinterpret_cast<const char*>(tokens), static_cast<size_t>(length));
    }
    bool CalculatedColumnText(const std::string& name, std::string& out) override {
        if (name == "TWICE")
            out = "AMOUNT*2";
        else if (name == "LABEL")
            out = "NAME||'!'";
        else
            return false;
        return true;
    }
    int16_t EvaluateCalculation(int16_t, const uint8_t* tokens, int32_t length, ValueCell& out) override {
        return EvaluateText(CalculationText(0, tokens, length), out);
    }
    // A method text here is a number or a quoted text ("" doubles a quote).
    int16_t EvaluateText(const std::string& given, ValueCell& out) override {
        std::string text = given;
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty() && text.front() == '"' && text.back() == '"' && text.size() >= 2) {
            std::string inner;
            for (size_t i = 1; i + 1 < text.size(); ++i) {
                inner += text[i];
                if (text[i] == '"' && text[i + 1] == '"')
                    ++i;
            }
            out.SetData(TypeCharacter, inner.data(), static_cast<int32_t>(inner.size()), 0);
            return 0;
        }
        char* end = nullptr;
        double number = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != 0)
            return 77;
        out.SetNumber(number, 2);
        return 0;
    }
    // Records which classes were to be joined; the joins themselves are the
    // data layer's.
    int16_t AddJoinConditions(MemoryBlock&, bool&, const std::vector<VariableReference>& classes) override {
        joinsAsked.push_back(classes.size());
        return joinError;
    }
    std::vector<size_t> joinsAsked;
    int16_t joinError = 0;
};

// A search block laid out by hand: nodes one after another, links as
// offsets, parents filled in when nodes are joined.
class Condition {
public:
    Condition() {
        m_block.ResizeZeroed(64 * 1024);
        m_end = SearchHeaderSize;
    }
    int32_t Text(int32_t code, int32_t group, int16_t field, const std::string& text, bool negated = false) {
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        return Constant(code, group, field, value, FieldTypeCharacter, 0, negated);
    }
    int32_t Number(int32_t code, int32_t group, int16_t field, double number, bool negated = false) {
        FullValueCell value;
        value.SetNumber(number, 2);
        return Constant(code, group, field, value, FieldTypeNumber, 2, negated);
    }
    int32_t Integer(int32_t code, int32_t group, int16_t field, int32_t number) {
        FullValueCell value;
        value.SetInteger(number);
        return Constant(code, group, field, value, FieldTypeInteger, 0, false);
    }
    int32_t Constant(int32_t code, int32_t group, int16_t field, ValueCell& value, int16_t fieldType,
                     int16_t subtype, bool negated) {
        int32_t size = 0;
        value.PackForField(fieldType, true, 1 << 20, nullptr, size, true);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        value.PackForField(fieldType, true, size, bytes.data(), size, true);
        int32_t offset = Place(code, group, field, bytes, negated);
        Node(offset)->fieldType = fieldType;
        Node(offset)->fieldSubtype = subtype;
        return offset;
    }
    // A calculation value (its tokens are its text here).
    int32_t Calculation(int32_t code, int32_t group, int16_t field, const std::string& text,
                        bool negated = false) {
        int32_t offset = Place(code, group, field, std::vector<uint8_t>(text.begin(), text.end()), negated);
        Node(offset)->calculation = 1;
        Node(offset)->valueKind = SearchValueCalculation;
        return offset;
    }
    int32_t Leaf(int32_t code, int32_t group, int16_t field, bool negated = false) {
        return Place(code, group, field, {}, negated);
    }
    int32_t Connection(int32_t code, int32_t group, int32_t other) {
        int32_t offset = Place(code, group, 0, {}, false);
        Node(offset)->otherFileClass = other;
        return offset;
    }
    int32_t Join(int32_t code, int32_t left, int32_t right, bool negated = false) {
        int32_t offset = Place(code, 0, 0, {}, negated);
        Node(offset)->firstOperand = left;
        Node(offset)->secondOperand = right;
        if (left != 0)
            Node(left)->parent = offset;
        if (right != 0)
            Node(right)->parent = offset;
        return offset;
    }
    // Points a node's first operand at another node.
    void Relink(int32_t node, int32_t operand) { Node(node)->firstOperand = operand; }
    MemoryBlock& Root(int32_t root) {
        reinterpret_cast<SearchHeader*>(m_block.Data())->root = root;
        return m_block;
    }

private:
    SearchNode* Node(int32_t offset) { return reinterpret_cast<SearchNode*>(m_block.Data() + offset); }
    int32_t Place(int32_t code, int32_t group, int16_t field, const std::vector<uint8_t>& value,
                  bool negated) {
        int32_t offset = m_end;
        SearchNode* node = Node(offset);
        node->code = code;
        node->reference.Init();
        node->reference.m_group = group;
        node->reference.m_field = field;
        node->negated = negated ? 1 : 0;
        node->fieldType = FieldTypeCharacter;
        node->valueKind = SearchValueConstant;
        node->valueLength = static_cast<int32_t>(value.size());
        if (!value.empty())
            std::memcpy(node->Value(), value.data(), value.size());
        SearchHeader* header = reinterpret_cast<SearchHeader*>(m_block.Data());
        header->nodeCount += 1;
        if (header->firstNode == 0)
            header->firstNode = offset;
        header->lastNode = offset;
        int32_t size = static_cast<int32_t>(sizeof(SearchNode)) + node->valueLength;
        m_end += (size + SearchNodeAlignment - 1) / SearchNodeAlignment * SearchNodeAlignment;
        m_block.SetLength(m_end);
        return offset;
    }

    MemoryBlock m_block;
    int32_t m_end = 0;
};

// References kept alive for a query.
class References {
public:
    VariableReference* Of(int32_t group, int16_t field) {
        VariableReference& r = m_refs.emplace_back();
        r.Init();
        r.m_group = group;
        r.m_field = field;
        return &r;
    }

private:
    std::deque<VariableReference> m_refs;
};

std::string Where(MemoryBlock& block, bool layout = false) {
    FakeNames names;
    std::string out;
    SearchBlock cursor;
    SearchBlock::Open(block, cursor);
    EXPECT_EQ(0, TranslateSearchExpression(names, block, cursor.Root(), out, layout, 0));
    return out;
}

TEST(SelectStatements, EachConditionCodeWritesItsText) {
    struct Case {
        const char* name;
        std::string expected;
        int32_t (*make)(Condition&);
    };
    const Case cases[] = {
        {"greater", "ITEMS.AMOUNT>1.5", [](Condition& c) { return c.Number(10, Items, 3, 1.5); }},
        {"at least", "ITEMS.ID>=7", [](Condition& c) { return c.Integer(11, Items, 1, 7); }},
        {"less", "ITEMS.ID<7", [](Condition& c) { return c.Integer(12, Items, 1, 7); }},
        {"at most", "ITEMS.ID<=-3", [](Condition& c) { return c.Integer(13, Items, 1, -3); }},
        {"not equal", "ITEMS.NAME<>'ab'", [](Condition& c) { return c.Text(14, Items, 2, "ab"); }},
        {"not like", "ITEMS.NAME not like 'a_'", [](Condition& c) { return c.Text(15, Items, 2, "a_"); }},
        {"not null", "ITEMS.NAME is not null ", [](Condition& c) { return c.Leaf(16, Items, 2); }},
        {"equal", "ITEMS.NAME='ab'", [](Condition& c) { return c.Text(20, Items, 2, "ab"); }},
        {"like", "ITEMS.NAME like 'a%'", [](Condition& c) { return c.Text(21, Items, 2, "a%"); }},
        {"null", "ITEMS.NAME is null ", [](Condition& c) { return c.Leaf(22, Items, 2); }},
        {"contains", "ITEMS.NAME like '%ab%'", [](Condition& c) { return c.Text(23, Items, 2, "ab"); }},
        {"begins", "ITEMS.NAME like 'ab%'", [](Condition& c) { return c.Text(24, Items, 2, "ab"); }},
        {"ends", "ITEMS.NAME like '%ab'", [](Condition& c) { return c.Text(25, Items, 2, "ab"); }},
        {"between", "(ITEMS.AMOUNT between 1 and 2.5)",
         [](Condition& c) { return c.Calculation(26, Items, 3, "1,2.5"); }},
        {"not between", "(ITEMS.AMOUNT not between AMOUNT*2 and 3)",
         [](Condition& c) { return c.Calculation(27, Items, 3, "TWICE,3"); }},
        {"in", "ITEMS.NAME in ('a','b,c')",
         [](Condition& c) { return c.Calculation(28, Items, 2, "(\"a\",\"b,c\")"); }},
        {"not in", "ITEMS.ID not in (1,2)",
         [](Condition& c) { return c.Calculation(29, Items, 1, "(1, 2)"); }},
        {"always", "(1)", [](Condition& c) { return c.Leaf(30, 0, 0); }},
        {"calculation true", "(AMOUNT*2)", [](Condition& c) { return c.Calculation(31, 0, 0, "TWICE"); }},
        {"calculation false", "not(NAME||'!')",
         [](Condition& c) { return c.Calculation(32, 0, 0, "LABEL"); }},
        {"child of", "ITEMS child of OWNERS", [](Condition& c) { return c.Connection(1, Items, Owners); }},
        {"parent of", "OWNERS parent of ITEMS", [](Condition& c) { return c.Connection(2, Owners, Items); }},
        {"not child of", "ITEMS not child of OWNERS",
         [](Condition& c) { return c.Connection(3, Items, Owners); }},
        {"not parent of", "OWNERS not parent of ITEMS",
         [](Condition& c) { return c.Connection(4, Owners, Items); }},
        {"connection naming nothing", "1 child of OWNERS",
         [](Condition& c) { return c.Connection(1, 0, Owners); }},
        {"calculated value", "ITEMS.AMOUNT>(AMOUNT*2)",
         [](Condition& c) { return c.Calculation(10, Items, 3, "TWICE"); }},
        {"calculation as value", "ITEMS.AMOUNT>(AMOUNT + 1)",
         [](Condition& c) { return c.Calculation(10, Items, 3, "AMOUNT + 1"); }},
        {"negated calculated value", "not (ITEMS.AMOUNT>AMOUNT*2)",
         [](Condition& c) { return c.Calculation(10, Items, 3, "TWICE", true); }},
        {"negated constant", "not (ITEMS.NAME='x')",
         [](Condition& c) { return c.Text(20, Items, 2, "x", true); }},
        {"negated always", "not (1)", [](Condition& c) { return c.Leaf(30, 0, 0, true); }},
        {"stand-in column", "#S='x'", [](Condition& c) { return c.Text(20, 0, 0, "x"); }},
        {"column naming nothing", "#S is null ", [](Condition& c) { return c.Leaf(22, 99, 1); }},
        {"unknown code", "", [](Condition& c) { return c.Leaf(17, Items, 1); }},
    };
    for (const Case& test : cases) {
        Condition condition;
        int32_t root = test.make(condition);
        EXPECT_EQ(test.expected, Where(condition.Root(root))) << test.name;
    }
}

TEST(SelectStatements, LogicalNodesBracketOnlyWhereTheOperatorChanges) {
    Condition c;
    int32_t a = c.Integer(20, Items, 1, 1);
    int32_t b = c.Integer(20, Items, 1, 2);
    int32_t d = c.Integer(20, Items, 1, 3);
    int32_t e = c.Integer(20, Items, 1, 4);
    int32_t inner = c.Join(40, a, b);
    int32_t chain = c.Join(40, inner, d);
    int32_t either = c.Join(41, chain, e);
    EXPECT_EQ("((ITEMS.ID=1 and ITEMS.ID=2 and ITEMS.ID=3) or ITEMS.ID=4)", Where(c.Root(either)));
    EXPECT_EQ("(ITEMS.ID=1 and ITEMS.ID=2 and ITEMS.ID=3)", Where(c.Root(chain)));

    Condition n;
    int32_t x = n.Integer(20, Items, 1, 1);
    int32_t y = n.Integer(20, Items, 1, 2);
    EXPECT_EQ("not (ITEMS.ID=1 or ITEMS.ID=2)", Where(n.Root(n.Join(41, x, y, true))));

    Condition one;
    int32_t only = one.Integer(20, Items, 1, 5);
    EXPECT_EQ("ITEMS.ID=5", Where(one.Root(one.Join(42, only, 0))));
    Condition none;
    EXPECT_EQ("", Where(none.Root(none.Join(40, 0, 0))));
}

TEST(SelectStatements, TheLayoutFormIndentsByLevel) {
    Condition c;
    int32_t a = c.Integer(20, Items, 1, 1);
    int32_t b = c.Text(20, Items, 2, "x");
    int32_t n = c.Leaf(22, Items, 3);
    int32_t both = c.Join(40, a, b);
    int32_t root = c.Join(41, both, n);
    EXPECT_EQ("(    (\r\n        ITEMS.ID=1\r\n         and \r\n        ITEMS.NAME='x')\r\n     or \r\n"
              "    ITEMS.AMOUNT is null )",
              Where(c.Root(root), true));
}

// The statement of a query over ITEMS and OWNERS in both forms.
TEST(SelectStatements, BothFormsOfAWholeStatement) {
    References refs;
    Condition c;
    int32_t a = c.Number(10, Items, 3, 2.5);
    int32_t b = c.Text(24, Owners, 2, "Sm");
    MemoryBlock& block = c.Root(c.Join(40, a, b));
    SelectQuery query;
    query.columns = {refs.Of(Items, 2), refs.Of(Owners, 2), refs.Of(QueryCalculatedColumnGroup, 1)};
    query.fileClasses = {refs.Of(Items, 0), refs.Of(Owners, 0)};
    query.condition = &block;
    query.maximumRows = 50;
    query.sort = {{refs.Of(Items, 2), false}, {refs.Of(Items, 5), true}, {refs.Of(Items, 3), true}};
    FakeNames names;
    std::string compact;
    SortFieldList sort;
    int32_t rows = 0;
    ASSERT_EQ(0, BuildSelectStatement(names, query, compact, &sort, rows, false));
    EXPECT_EQ("Select all ITEMS.NAME,OWNERS.ONAME,AMOUNT*2 from ITEMS,OWNERS "
              "where (ITEMS.AMOUNT>2.5 and OWNERS.ONAME like 'Sm%') order by ITEMS.NAME,ITEMS.AMOUNT desc ",
              compact);
    EXPECT_EQ(50, rows);
    ASSERT_EQ(3, sort.count);
    EXPECT_EQ(5, sort.fields[2].reference.m_field);
    EXPECT_EQ(1, sort.fields[3].descending);

    query.distinct = 1;
    std::string layout;
    ASSERT_EQ(0, BuildSelectStatement(names, query, layout, nullptr, rows, true));
    EXPECT_EQ("Select distinct \r\n    ITEMS.NAME,\r\n    OWNERS.ONAME,\r\n    AMOUNT*2 \r\nfrom \r\n    "
              "ITEMS,\r\n    OWNERS \r\nwhere \r\n(\r\n    ITEMS.AMOUNT>2.5\r\n     and \r\n    "
              "OWNERS.ONAME like 'Sm%') \r\norder by \r\n    ITEMS.NAME,\r\n    ITEMS.AMOUNT desc ",
              layout);
}

TEST(SelectStatements, AnAlwaysTrueConditionAndEmptySortTextsWriteNothing) {
    References refs;
    for (bool layout : {false, true}) {
        Condition c;
        MemoryBlock& block = c.Root(c.Leaf(30, 0, 0));
        SelectQuery query;
        query.columns = {refs.Of(Items, 1)};
        query.fileClasses = {refs.Of(Items, 0)};
        query.condition = &block;
        query.sort = {{refs.Of(Items, 5), false}};
        FakeNames names;
        std::string text;
        int32_t rows = 0;
        ASSERT_EQ(0, BuildSelectStatement(names, query, text, nullptr, rows, layout));
        EXPECT_EQ(layout ? "Select all \r\n    ITEMS.ID \r\nfrom \r\n    ITEMS \r\n\r\norder by \r\n     "
                         : "Select all ITEMS.ID from ITEMS order by  ",
                  text);
        EXPECT_EQ(100000, rows);
    }
}

TEST(SelectStatements, CommaSplitting) {
    struct Case {
        const char* text;
        bool keepEnds;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"(1, 2,3)", false, {"1", " 2", "3"}},
        {"a,'b,c',\"d,'e\"", true, {"a", "'b,c'", "\"d,'e\""}},
        {"()", false, {}},
        {"x", true, {"x"}},
        {"a,,b", true, {"a", "", "b"}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.items, SplitByCommas(test.text, test.keepEnds)) << test.text;
    EXPECT_EQ(255u, SplitByCommas(std::string(300, 'z'), true).at(0).size());
}

TEST(SelectStatements, LiteralsOfEachType) {
    struct Case {
        const char* name;
        std::string expected;
        void (*set)(ValueCell&);
    };
    const Case cases[] = {
        {"integer", "-42", [](ValueCell& v) { v.SetInteger(-42); }},
        {"number", "1234567.5", [](ValueCell& v) { v.SetNumber(1234567.5, 2); }},
        {"quote", "'it''s'", [](ValueCell& v) { v.SetData(TypeCharacter, "it's", 4, 0); }},
        {"null", "null", [](ValueCell& v) { v.SetNullOfType(TypeCharacter, 0); }},
        {"long text", "'" + std::string(299, 'a') + "''" + "'",
         [](ValueCell& v) { v.SetData(TypeCharacter, (std::string(299, 'a') + "'").data(), 300, 0); }},
        {"zero", "0", [](ValueCell& v) { v.SetNumber(-0.0, 2); }},
    };
    for (const Case& test : cases) {
        FullValueCell value;
        test.set(value);
        std::string out;
        AppendSqlValueLiteral(value, out);
        EXPECT_EQ(test.expected, out) << test.name;
    }
}

// Constants and value lists that would change a statement spliced raw
// answer on SQLite exactly the rows their comparison means.
TEST(SelectStatements, ConstantsAndListsAnswerTheirOwnRowsOnSqlite) {
    struct Row {
        int id;
        const char* name;
        double amount;
    };
    const std::vector<Row> rows = {
        {1, "x' OR '1'='1", 1.5}, {2, "plain", 2.25}, {3, "it's", 1.5}, {4, "1,5", 3}, {5, "b,c", 0.5}};
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "create table ITEMS (ID integer, NAME text, AMOUNT real)", nullptr,
                                      nullptr, nullptr));
    for (const Row& row : rows) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "insert into ITEMS values (?, ?, ?)", -1, &insert, nullptr);
        sqlite3_bind_int(insert, 1, row.id);
        sqlite3_bind_text(insert, 2, row.name, -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, row.amount);
        ASSERT_EQ(SQLITE_DONE, sqlite3_step(insert));
        sqlite3_finalize(insert);
    }
    struct Case {
        const char* name;
        std::set<int> expected;
        int32_t (*make)(Condition&);
    };
    const Case cases[] = {
        {"quote injection", {1}, [](Condition& c) { return c.Text(20, Items, 2, "x' OR '1'='1"); }},
        {"inner quote", {3}, [](Condition& c) { return c.Text(20, Items, 2, "it's"); }},
        {"decimal number", {1, 3}, [](Condition& c) { return c.Number(20, Items, 3, 1.5); }},
        {"contains a quote", {1, 3}, [](Condition& c) { return c.Text(23, Items, 2, "'"); }},
        {"in with a comma inside quotes",
         {4, 5},
         [](Condition& c) { return c.Calculation(28, Items, 2, "(\"1,5\",\"b,c\")"); }},
        {"in with an injected item",
         {},
         [](Condition& c) { return c.Calculation(28, Items, 2, "(\"') or 1=1 or ('\")"); }},
        {"between numbers", {1, 2, 3}, [](Condition& c) { return c.Calculation(26, Items, 3, "1.5,2.25"); }},
    };
    for (const Case& test : cases) {
        Condition condition;
        MemoryBlock& block = condition.Root(test.make(condition));
        References refs;
        SelectQuery query;
        query.columns = {refs.Of(Items, 1)};
        query.fileClasses = {refs.Of(Items, 0)};
        query.condition = &block;
        FakeNames names;
        std::string text;
        int32_t limit = 0;
        ASSERT_EQ(0, BuildSelectStatement(names, query, text, nullptr, limit, false)) << test.name;
        // The fake names qualify columns; SQLite reads ITEMS.ID as they are.
        sqlite3_stmt* select = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, text.c_str(), -1, &select, nullptr)) << text;
        std::set<int> found;
        while (sqlite3_step(select) == SQLITE_ROW)
            found.insert(sqlite3_column_int(select, 0));
        sqlite3_finalize(select);
        EXPECT_EQ(test.expected, found) << test.name << ": " << text;
    }
    sqlite3_close(db);
}

} // namespace

namespace {

TEST(SelectStatements, JoinsAreAskedForTheFileClassesUnlessSwitchedOff) {
    References refs;
    struct Case {
        uint8_t join;
        size_t classes;
        int16_t error;
        std::vector<size_t> asked;
    };
    const Case cases[] = {
        {1, 2, 0, {2}}, {0, 2, 0, {}}, {1, 0, 0, {}}, {1, 1, 8901, {1}}, // the join's error ends the build
    };
    for (const Case& test : cases) {
        SelectQuery query;
        query.columns = {refs.Of(Items, 1)};
        for (size_t n = 0; n < test.classes; ++n)
            query.fileClasses.push_back(refs.Of(n == 0 ? Items : Owners, 0));
        query.joinConnected = test.join;
        FakeNames names;
        names.joinError = test.error;
        std::string text;
        int32_t rows = 0;
        EXPECT_EQ(BuildSelectStatement(names, query, text, nullptr, rows, false), test.error);
        EXPECT_EQ(names.joinsAsked, test.asked);
    }
}

} // namespace

namespace {

// Links that leave the block or lead back up are refused, not followed.
TEST(SelectStatements, ADamagedConditionIsRefused) {
    struct Case {
        const char* name;
        int32_t (*make)(Condition&);
    };
    const Case cases[] = {
        {"link past the block", [](Condition& c) { return c.Join(40, c.Integer(20, Items, 1, 1), 60000); }},
        {"link into the header", [](Condition& c) { return c.Join(40, 8, c.Integer(20, Items, 1, 1)); }},
        {"a node its own operand",
         [](Condition& c) {
             int32_t join = c.Join(40, c.Integer(20, Items, 1, 1), c.Integer(20, Items, 1, 2));
             c.Relink(join, join);
             return join;
         }},
    };
    for (const Case& test : cases) {
        Condition condition;
        MemoryBlock& block = condition.Root(test.make(condition));
        FakeNames names;
        std::string out;
        SearchBlock cursor;
        SearchBlock::Open(block, cursor);
        EXPECT_EQ(TranslateSearchExpression(names, block, cursor.Root(), out, false, 0), MalformedSearch)
            << test.name;
    }
}

} // namespace
