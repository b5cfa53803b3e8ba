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
#include "tests/sql/select_statement_fixture.h"

namespace {

using namespace select_test;

// Compares the statement builder's output with exact texts, then runs its literals on SQLite to
// see that they mean the right rows. Conditions are translated alone through this helper, which
// opens the block, starts at its root and expects success; whole queries go through the builder in
// a compact form and an indented one. Most tests are tables whose cases make their nodes in a
// fresh condition. The last tests cover the requests for joins and the refusal of damaged links.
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
    // Spaces at the end, as in "is null ", are part of the expected text. Items of a list are
    // written one by one: "TWICE,3" becomes AMOUNT*2 and 3, the first being the name of a
    // calculated column. A calculation compared with a column gets brackets, but not when the
    // comparison is negated, since "not (" already encloses the whole. Code 17 is no known
    // condition: it succeeds and writes nothing.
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
        // A new block for each case keeps the nodes of earlier cases out of it.
        Condition condition;
        int32_t root = test.make(condition);
        EXPECT_EQ(test.expected, Where(condition.Root(root))) << test.name;
    }
}

// Operands under the same operator as their parent are written without brackets of their own,
// which keeps long chains flat; a different operator needs them to keep its meaning.
TEST(SelectStatements, LogicalNodesBracketOnlyWhereTheOperatorChanges) {
    Condition c;
    int32_t a = c.Integer(20, Items, 1, 1);
    int32_t b = c.Integer(20, Items, 1, 2);
    int32_t d = c.Integer(20, Items, 1, 3);
    int32_t e = c.Integer(20, Items, 1, 4);
    int32_t inner = c.Join(40, a, b);
    // An "and" whose first operand is an "and": three comparisons result in one pair of brackets.
    int32_t chain = c.Join(40, inner, d);
    int32_t either = c.Join(41, chain, e);
    EXPECT_EQ("((ITEMS.ID=1 and ITEMS.ID=2 and ITEMS.ID=3) or ITEMS.ID=4)", Where(c.Root(either)));
    // Translates the same nodes from a lower root. The chain still has the "or" as its parent, and
    // its own brackets are written as before.
    EXPECT_EQ("(ITEMS.ID=1 and ITEMS.ID=2 and ITEMS.ID=3)", Where(c.Root(chain)));

    // A negated join puts "not " before the brackets it has anyway, so the negation covers both
    // operands.
    Condition n;
    int32_t x = n.Integer(20, Items, 1, 1);
    int32_t y = n.Integer(20, Items, 1, 2);
    EXPECT_EQ("not (ITEMS.ID=1 or ITEMS.ID=2)", Where(n.Root(n.Join(41, x, y, true))));

    // With one operand there is nothing to join: neither operator nor brackets appear. With none,
    // the text is empty and the translation still succeeds.
    Condition one;
    int32_t only = one.Integer(20, Items, 1, 5);
    EXPECT_EQ("ITEMS.ID=5", Where(one.Root(one.Join(42, only, 0))));
    Condition none;
    EXPECT_EQ("", Where(none.Root(none.Join(40, 0, 0))));
}

// Each level adds four spaces: the operands of the "or" stand at four, those of the "and" inside
// it at eight. An operator's line has the indent of its operands plus the space that belongs to "
// and " or " or ", which makes nine and five. An inner bracket opens on the line of the outer one,
// and lines end in \r\n.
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
    // Field 5 has an empty text, so it tests a sort column in the middle that cannot be written.
    query.sort = {{refs.Of(Items, 2), false}, {refs.Of(Items, 5), true}, {refs.Of(Items, 3), true}};
    FakeNames names;
    std::string compact;
    SortFieldList sort;
    int32_t rows = 0;
    ASSERT_EQ(0, BuildSelectStatement(names, query, compact, &sort, rows, false));
    // The column without a text is left out of the order by together with its comma and its desc.
    EXPECT_EQ("Select all ITEMS.NAME,OWNERS.ONAME,AMOUNT*2 from ITEMS,OWNERS "
              "where (ITEMS.AMOUNT>2.5 and OWNERS.ONAME like 'Sm%') order by ITEMS.NAME,ITEMS.AMOUNT desc ",
              compact);
    // The row limit comes back through its own argument and is not written into the statement.
    EXPECT_EQ(50, rows);
    // The sort list keeps all three columns, including the one left out of the text. Its entries
    // count from 1, so index 2 is field 5 and index 3 is the descending AMOUNT.
    ASSERT_EQ(3, sort.count);
    EXPECT_EQ(5, sort.fields[2].reference.m_field);
    EXPECT_EQ(1, sort.fields[3].descending);

    // The same query is built again, now distinct and in the indented form; the null pointer shows
    // that the sort list is optional.
    query.distinct = 1;
    std::string layout;
    ASSERT_EQ(0, BuildSelectStatement(names, query, layout, nullptr, rows, true));
    EXPECT_EQ("Select distinct \r\n    ITEMS.NAME,\r\n    OWNERS.ONAME,\r\n    AMOUNT*2 \r\nfrom \r\n    "
              "ITEMS,\r\n    OWNERS \r\nwhere \r\n(\r\n    ITEMS.AMOUNT>2.5\r\n     and \r\n    "
              "OWNERS.ONAME like 'Sm%') \r\norder by \r\n    ITEMS.NAME,\r\n    ITEMS.AMOUNT desc ",
              layout);
}

// A condition that is only the always true code leaves out the where clause altogether. The sort
// list is different: the words order by stay, although its one column has no text. Both forms are
// pinned, and the indented one keeps an empty line where the condition would stand.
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
        // The query sets no maximum, and this is the limit that then comes back.
        EXPECT_EQ(100000, rows);
    }
}

TEST(SelectStatements, CommaSplitting) {
    struct Case {
        const char* text;
        bool keepEnds;
        std::vector<std::string> items;
    };
    // Without keepEnds the first and last characters are dropped, which removes the brackets of a
    // list: "(1, 2,3)" gives "1", " 2" and "3", the space being kept. Commas inside either kind of
    // quote do not split, and a single quote within double quotes opens nothing. An empty pair of
    // brackets has no items, but two commas in a row have an empty one between them.
    const Case cases[] = {
        {"(1, 2,3)", false, {"1", " 2", "3"}},
        {"a,'b,c',\"d,'e\"", true, {"a", "'b,c'", "\"d,'e\""}},
        {"()", false, {}},
        {"x", true, {"x"}},
        {"a,,b", true, {"a", "", "b"}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.items, SplitByCommas(test.text, test.keepEnds)) << test.text;
    // An item is cut at 255 characters, so 300 letters come back as 255.
    EXPECT_EQ(255u, SplitByCommas(std::string(300, 'z'), true).at(0).size());
}

TEST(SelectStatements, LiteralsOfEachType) {
    struct Case {
        const char* name;
        std::string expected;
        void (*set)(ValueCell&);
    };
    // The long text has its quote as character 300, so it shows that doubling goes on to the very
    // end of a long value. A null is written as a bare word without quotes, whatever its type,
    // here character. Negative zero must lose its sign.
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
        // The literal is appended to what the string already holds, so each case starts with an
        // empty one.
        std::string out;
        AppendSqlValueLiteral(value, out);
        EXPECT_EQ(test.expected, out) << test.name;
    }
}

// Constants and value lists that would change a statement spliced raw
// answer on SQLite exactly the rows their comparison means.
TEST(SelectStatements, ConstantsAndListsAnswerTheirOwnRowsOnSqlite) {
    // The database lives in memory and is gone once closed, so no run sees rows of another.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "create table ITEMS (ID integer, NAME text, AMOUNT real)", nullptr,
                                      nullptr, nullptr));
    for (const LiteralRow& row : LiteralRows()) {
        sqlite3_stmt* insert = nullptr;
        // The rows go in through bound parameters, so their quotes and commas are stored as they
        // are and do not depend on the literals under test.
        sqlite3_prepare_v2(db, "insert into ITEMS values (?, ?, ?)", -1, &insert, nullptr);
        sqlite3_bind_int(insert, 1, row.id);
        // SQLite is told not to copy the text, which is fine here because the names are string
        // literals and outlive the statement.
        sqlite3_bind_text(insert, 2, row.name, -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 3, row.amount);
        ASSERT_EQ(SQLITE_DONE, sqlite3_step(insert));
        sqlite3_finalize(insert);
    }
    for (const LiteralCase& test : LiteralCases()) {
        std::string text = LiteralStatement(test);
        sqlite3_stmt* select = nullptr;
        // A literal that ended too early could already fail here as a syntax error; the statement
        // is printed to show where.
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, text.c_str(), -1, &select, nullptr)) << text;
        // The statement asks for no order, so the IDs are gathered in a set and compared without
        // regard to their sequence.
        std::set<int> found;
        while (sqlite3_step(select) == SQLITE_ROW)
            found.insert(sqlite3_column_int(select, 0));
        // Each statement is finalized before the database is closed, since sqlite3_close refuses
        // while one is still open.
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
    // With joins on, two classes lead to one request that names both. Switched off, or with no
    // class at all, nothing is asked. In the last case the request is made and its error must come
    // back unchanged as the builder's answer.
    const Case cases[] = {
        {1, 2, 0, {2}}, {0, 2, 0, {}}, {1, 0, 0, {}}, {1, 1, 8901, {1}}, // the join's error ends the build
    };
    for (const Case& test : cases) {
        SelectQuery query;
        query.columns = {refs.Of(Items, 1)};
        // The first class is ITEMS and any further one is OWNERS.
        for (size_t n = 0; n < test.classes; ++n)
            query.fileClasses.push_back(refs.Of(n == 0 ? Items : Owners, 0));
        query.joinConnected = test.join;
        FakeNames names;
        // Set before the build, because the fake returns it as soon as it is asked for joins.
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
    // The offsets fail in different ways: 60000 lies behind the last node, 8 lies before the first
    // one, and an offset raised by 2 falls inside a node. The retyped constant keeps its packed
    // bytes and changes only the field type that tells how to read them.
    const Case cases[] = {
        {"link past the block", [](Condition& c) { return c.Join(40, c.Integer(20, Items, 1, 1), 60000); }},
        {"link between nodes",
         [](Condition& c) { return c.Join(40, c.Integer(20, Items, 1, 1) + 2, c.Integer(20, Items, 1, 1)); }},
        {"a constant in no value's form",
         [](Condition& c) { return c.Retype(c.Text(20, Items, 2, "x"), FieldTypeList); }},
        {"link into the header", [](Condition& c) { return c.Join(40, 8, c.Integer(20, Items, 1, 1)); }},
        {"a node its own operand",
         [](Condition& c) {
             // The join's offset is known only once it has been placed, so its first operand is
             // redirected to itself afterwards. Followed blindly, this link would never end.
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
        // The refusal has to be this exact error; an empty text with a success answer, as an
        // unknown code gives, would not do.
        EXPECT_EQ(TranslateSearchExpression(names, block, cursor.Root(), out, false, 0), MalformedSearch)
            << test.name;
    }
}

} // namespace
