// Statements an SQL access module parsed, carried out by the query builder
// over the program's own data file, against the same statements in SQLite
// over the same rows.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_file_admin.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/data_errors.h"
#include "library/manage/open_libraries.h"
#include "sql/module_callback.h"
#include "sql/modules/native/native_sql_reader.h"
#include "sql/query_builder.h"
#include "sql/sql_sessions.h"
#include "sql/statement_services.h"
#include "tests/library/library_fixture.h"
#include "tests/sql/first_library.h"
#include "tests/sql/cell_address_columns.h"
#include "tests/sql/character_parameters.h"
#include "tests/support/road_library.h"

namespace {

// The nodes of the statements of a test, linked the way a module links them
// (the last item of a list first), kept until the test ends.
class Tree {
public:
    using Sum = const SqlSum*;
    using Cond = const SqlCondition*;

    // The calls that build a statement nest like the statement itself. Each returns a complete
    // sum, even for a single number, so any of them can stand as an operand, a select item or a
    // set value.
    Sum Num(double number) { return Primary(Literal(nullptr, number, SqlLiteralNumber), 0); }
    // The text is given with its surrounding quotes and with inner quotes doubled, such as
    // 'O''Brien', just as it would stand in a statement.
    Sum Str(const char* quoted) { return Primary(Literal(quoted, 0, SqlLiteralString), 0); }
    // The name goes in whole, so a qualified column such as I.ID is one literal with its alias and
    // dot inside.
    Sum Col(const char* name) { return Primary(Literal(name, 0, SqlLiteralColumn), 0); }
    Sum Null() { return &m_sums.emplace_back(SqlSum{nullptr, nullptr, 0, 1, nullptr}); }
    // The parameter's number travels as a number literal, and the primary's kind tells it apart
    // from a plain number. Numbers start at 1, so Marker(1) stands for ?1.
    Sum Marker(int n) {
        const SqlPrimary& primary = m_primaries.emplace_back(
            SqlPrimary{Literal(nullptr, n, SqlLiteralNumber), SqlPrimaryMarker, nullptr, nullptr});
        return Wrap(&primary, 0);
    }
    // The operand is parenthesised before the sign is put on, so Neg(Sub(a, b)) negates the whole
    // difference and not just its first term.
    Sum Neg(Sum inner) { return Wrap(Paren(inner), 2); }
    // left + right and left - right: the right side must be a single product.
    Sum Add(Sum left, Sum right) { return &m_sums.emplace_back(SqlSum{nullptr, right->product, 1, 0, left}); }
    // The new node holds the right side's product and points at the left side, so a longer sum is
    // a chain read from its last term back. A right side that is itself a sum would lose its
    // earlier terms, as only right->product is taken; wrap it with Mul, Div or Neg first.
    Sum Sub(Sum left, Sum right) { return &m_sums.emplace_back(SqlSum{nullptr, right->product, 2, 0, left}); }
    Sum Mul(Sum left, Sum right) { return Product(left, right, 1); }
    Sum Div(Sum left, Sum right) { return Product(left, right, 2); }
    // Aggregate kind 1 AVG, 2 MAX, 3 MIN, 4 SUM, 5 COUNT; null argument: "*".
    Sum Agg(uint8_t kind, Sum argument, bool distinct = false) {
        // The second value tells the form of the call: 2 for the star, 3 for DISTINCT and 4 for a
        // plain argument. The argument is passed through Listed because the function expects the
        // head of a list, even for one item.
        const SqlFunction& function =
            m_functions.emplace_back(SqlFunction{nullptr,
                                                 static_cast<uint8_t>(argument == nullptr ? 2
                                                                      : distinct          ? 3
                                                                                          : 4),
                                                 kind, argument != nullptr ? Listed(argument) : nullptr});
        const SqlPrimary& primary =
            m_primaries.emplace_back(SqlPrimary{nullptr, SqlPrimaryFunction, nullptr, &function});
        return Wrap(&primary, 0);
    }

    // The codes are 1 for <, 2 for >, 3 for =, 4 for <>, 5 for >= and 6 for <=. Cmp(5, ID, 9980)
    // is thus ID >= 9980.
    Cond Cmp(uint8_t code, Sum left, Sum right) {
        const SqlComparison& c = m_comparisons.emplace_back(SqlComparison{left, code, right, nullptr});
        // A predicate has one slot for each kind of test, and the slot that is not null tells the
        // kind. A comparison node put in the wrong slot would be read as another test.
        return Pred(SqlPredicate{&c, nullptr, nullptr, nullptr, nullptr, nullptr});
    }
    // Uses the comparison node in another sense: the place of the code holds the negation flag,
    // the right side is the lower bound and the last member the upper one.
    Cond Between(Sum left, Sum low, Sum high, bool negated = false) {
        const SqlComparison& c = m_comparisons.emplace_back(SqlComparison{left, negated, low, high});
        return Pred(SqlPredicate{nullptr, &c, nullptr, nullptr, nullptr, nullptr});
    }
    // The values are copied into a list by Relinked and end up last first, so IN (3, 77) has 77 at
    // its head and 3 behind it.
    Cond In(Sum left, std::vector<Sum> values, bool negated = false) {
        const SqlSum* head = nullptr;
        for (Sum value : values)
            head = Relinked(value, head);
        const SqlComparison& c = m_comparisons.emplace_back(SqlComparison{left, negated, head, nullptr});
        return Pred(SqlPredicate{nullptr, nullptr, &c, nullptr, nullptr, nullptr});
    }
    // The column is a plain name here and not a sum, so a calculation cannot stand on the left of
    // LIKE in these trees. IsNull has the same limit.
    Cond Like(const char* column, Sum pattern, bool negated = false) {
        const SqlLike& like = m_likes.emplace_back(SqlLike{column, negated, pattern});
        return Pred(SqlPredicate{nullptr, nullptr, nullptr, &like, nullptr, nullptr});
    }
    Cond IsNull(const char* column, bool negated = false) {
        const SqlNullTest& test = m_nullTests.emplace_back(SqlNullTest{column, negated});
        return Pred(SqlPredicate{nullptr, nullptr, nullptr, nullptr, &test, nullptr});
    }
    Cond And(std::vector<Cond> terms) {
        // Each term as a parenthesised factor, the AND list last term first.
        const SqlAndList* head = nullptr;
        // The first term gets the operator 0 and no successor; each later one gets 1 and points at
        // the term before. And({a, b}) therefore returns b at the head, joined to a.
        for (Cond term : terms) {
            const SqlFactor& factor = m_factors.emplace_back(SqlFactor{0, nullptr, term});
            const SqlNotTerm& notTerm = m_notTerms.emplace_back(SqlNotTerm{0, &factor});
            head =
                &m_andLists.emplace_back(SqlAndList{&notTerm, static_cast<uint8_t>(head != nullptr), head});
        }
        return &m_conditions.emplace_back(SqlCondition{head, 0, nullptr});
    }
    // An OR list links whole AND lists, so each term is sent through And on its own and its list
    // borrowed. The operator is 0 on the first term and 1 on the others, as in And.
    Cond Or(std::vector<Cond> terms) {
        const SqlCondition* head = nullptr;
        for (Cond term : terms)
            head = &m_conditions.emplace_back(
                SqlCondition{And({term})->terms, static_cast<uint8_t>(head != nullptr), head});
        return head;
    }
    // The negation flag sits on the term around the parenthesised condition, so NOT covers all of
    // it, even an OR.
    Cond Not(Cond term) {
        const SqlFactor& factor = m_factors.emplace_back(SqlFactor{0, nullptr, term});
        const SqlNotTerm& notTerm = m_notTerms.emplace_back(SqlNotTerm{1, &factor});
        const SqlAndList& list = m_andLists.emplace_back(SqlAndList{&notTerm, 0, nullptr});
        return &m_conditions.emplace_back(SqlCondition{&list, 0, nullptr});
    }

    struct Table {
        const char* name;
        const char* alias;
    };
    struct Order {
        const char* column;
        bool descending;
    };
    // A null among the items stands for the star. The items, tables, groups and sort columns are
    // given here in the order they are written and are linked last first, as a module hands them
    // over.
    const SqlSelectNode* Select(std::vector<Sum> items, std::vector<Table> tables, Cond where = nullptr,
                                std::vector<const char*> group = {}, Cond having = nullptr,
                                std::vector<Order> order = {}, bool distinct = false) {
        const SqlSelectItem* itemHead = nullptr;
        for (Sum item : items)
            itemHead = &m_items.emplace_back(
                SqlSelectItem{itemHead, item, static_cast<uint8_t>(item == nullptr), nullptr});
        const SqlOrderItem* orderHead = nullptr;
        for (const Order& o : order)
            orderHead = &m_orders.emplace_back(
                SqlOrderItem{orderHead, o.column, static_cast<uint8_t>(o.descending ? 2 : 1)});
        const SqlGroupNode* groupNode = nullptr;
        // The group node is made for either clause, so a HAVING without GROUP BY still reaches the
        // builder, with an empty list of names.
        if (!group.empty() || having != nullptr)
            groupNode = &m_groups.emplace_back(SqlGroupNode{Names(group), having});
        return &m_selects.emplace_back(SqlSelectNode{static_cast<uint8_t>(distinct ? 2 : 1), itemHead,
                                                     Tables(tables), where, groupNode, orderHead, 0});
    }
    // Each new item points at the one before, and the last one made is returned. For FROM ITEMS I,
    // OWNERS O the result is the node of OWNERS with ITEMS as its next. Set and Names link in the
    // same way.
    const SqlTableItem* Tables(std::vector<Table> tables) {
        const SqlTableItem* head = nullptr;
        for (const Table& t : tables)
            head = &m_tables.emplace_back(SqlTableItem{head, t.name, t.alias});
        return head;
    }
    // The pairs keep column and value together, so an UPDATE's assignments are linked as one list,
    // last first, and the columns need no list of their own.
    const SqlSetItem* Set(std::vector<std::pair<const char*, Sum>> items) {
        const SqlSetItem* head = nullptr;
        for (auto& item : items)
            head = &m_sets.emplace_back(SqlSetItem{head, item.first, item.second});
        return head;
    }
    const SqlNameItem* Names(std::vector<const char*> names) {
        const SqlNameItem* head = nullptr;
        for (const char* name : names)
            head = &m_names.emplace_back(SqlNameItem{head, name});
        return head;
    }

private:
    const SqlLiteral* Literal(const char* text, double number, int16_t kind) {
        return &m_literals.emplace_back(SqlLiteral{0, text, number, kind});
    }
    // Makes the usual primary, of kind 0 with nothing but a literal. Markers, functions and
    // parentheses build their primaries themselves and share Wrap from there on.
    Sum Primary(const SqlLiteral* literal, uint8_t sign) {
        const SqlPrimary& primary = m_primaries.emplace_back(SqlPrimary{literal, 0, nullptr, nullptr});
        return Wrap(&primary, sign);
    }
    // Turns any sum into a single primary. This is what lets a whole calculation be the operand of
    // a sign, a product or a quotient.
    const SqlPrimary* Paren(Sum inner) {
        return &m_primaries.emplace_back(SqlPrimary{nullptr, SqlPrimaryParenthesised, inner, nullptr});
    }
    // Puts one primary through the three levels above it: signed factor, product and sum. The
    // operators stay 0 and the links null, since nothing stands beside it.
    Sum Wrap(const SqlPrimary* primary, uint8_t sign) {
        const SqlSignedFactor& factor = m_signed.emplace_back(SqlSignedFactor{sign, primary});
        const SqlProduct& product = m_products.emplace_back(SqlProduct{&factor, 0, nullptr});
        return &m_sums.emplace_back(SqlSum{nullptr, &product, 0, 0, nullptr});
    }
    // The operator sits on the right-hand product, which points at the left one. For Div(a, b) the
    // head is therefore b with the operator 2, and a is its left link.
    Sum Product(Sum left, Sum right, uint8_t op) {
        // Both sides parenthesised, so any sums stay whole.
        const SqlSignedFactor& leftFactor = m_signed.emplace_back(SqlSignedFactor{0, Paren(left)});
        const SqlProduct& leftProduct = m_products.emplace_back(SqlProduct{&leftFactor, 0, nullptr});
        const SqlSignedFactor& rightFactor = m_signed.emplace_back(SqlSignedFactor{0, Paren(right)});
        const SqlProduct& product = m_products.emplace_back(SqlProduct{&rightFactor, op, &leftProduct});
        return &m_sums.emplace_back(SqlSum{nullptr, &product, 0, 0, nullptr});
    }
    const SqlSum* Listed(Sum sum) { return Relinked(sum, nullptr); }
    // Works on a copy of the sum's node with another successor. The given node keeps its own link,
    // so the same sum may be used in several lists; the product and the left chain below are
    // shared by both.
    const SqlSum* Relinked(Sum sum, const SqlSum* next) {
        return &m_sums.emplace_back(SqlSum{next, sum->product, sum->op, sum->isNull, sum->left});
    }
    // Lifts a single test to a full condition through the levels factor, term and AND list. The
    // factor's 1 marks a plain predicate, where And and Not use 0 for a parenthesised condition.
    Cond Pred(const SqlPredicate& predicate) {
        const SqlPredicate& p = m_predicates.emplace_back(predicate);
        const SqlFactor& factor = m_factors.emplace_back(SqlFactor{1, &p, nullptr});
        const SqlNotTerm& term = m_notTerms.emplace_back(SqlNotTerm{0, &factor});
        const SqlAndList& list = m_andLists.emplace_back(SqlAndList{&term, 0, nullptr});
        return &m_conditions.emplace_back(SqlCondition{&list, 0, nullptr});
    }

    // Nodes point at one another, so their addresses must not change while the tree grows. A deque
    // leaves its elements in place on emplace_back; a vector would move them and leave dangling
    // pointers.
    std::deque<SqlLiteral> m_literals;
    std::deque<SqlPrimary> m_primaries;
    std::deque<SqlSignedFactor> m_signed;
    std::deque<SqlProduct> m_products;
    std::deque<SqlSum> m_sums;
    std::deque<SqlFunction> m_functions;
    std::deque<SqlComparison> m_comparisons;
    std::deque<SqlLike> m_likes;
    std::deque<SqlNullTest> m_nullTests;
    std::deque<SqlPredicate> m_predicates;
    std::deque<SqlFactor> m_factors;
    std::deque<SqlNotTerm> m_notTerms;
    std::deque<SqlAndList> m_andLists;
    std::deque<SqlCondition> m_conditions;
    std::deque<SqlSelectItem> m_items;
    std::deque<SqlOrderItem> m_orders;
    std::deque<SqlGroupNode> m_groups;
    std::deque<SqlSelectNode> m_selects;
    std::deque<SqlTableItem> m_tables;
    std::deque<SqlSetItem> m_sets;
    std::deque<SqlNameItem> m_names;
};

using Rows = std::vector<std::string>;

// Both sides print numbers through this function, so an integer 4 and a real 4.0 give the same
// "4.000000", and differences past the sixth decimal do not show. The assignment of 0 turns a
// negative zero into a plain one, which would otherwise print with a minus sign.
std::string NumberText(double value) {
    if (value == 0)
        value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// ITEMS (ID indexed, NAME, AMOUNT, N indexed, OWNER) and OWNERS (ID
// indexed, NAME) in a data file and, with the same rows, in SQLite.
class NativeStatementsTest : public LibraryTest {
protected:
    static constexpr int ItemCount = 10000;

    // Sets up the same two tables twice, as file classes with slots in one data file and as tables
    // of an SQLite database in memory. The rows are left to the tests, since some want other rows
    // than AddRows gives.
    void SetUp() override {
        LibraryTest::SetUp();
        String255 folder = Folder();
        ASSERT_EQ(sql_tests::OpenFirstLibrary(m_library, folder), 0);
        int32_t item = 0;
        ASSERT_EQ(test_support::AddFileClass(m_library, "ITEMS",
                                             {{"ID", TypeInteger, 0, 4, true},
                                              {"NAME", TypeCharacter, 0, 40, false},
                                              {"AMOUNT", TypeNumber, 2, 8, false},
                                              {"N", TypeInteger, 0, 4, true},
                                              {"OWNER", TypeInteger, 0, 4, false}},
                                             item),
                  0);
        ASSERT_EQ(test_support::AddFileClass(
                      m_library, "OWNERS",
                      {{"ID", TypeInteger, 0, 4, true}, {"NAME", TypeCharacter, 0, 40, false}}, item),
                  0);
        // The statements name their tables without a library, so the library that holds them has
        // to be the current one.
        SetCurrentLibrary(nullptr, m_library, false);
        ASSERT_EQ(CreateDataFile(String255("NATIVE.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("NATIVE.DF1"), &folder, true, false, false, nullptr),
                  0);
        for (const char* name : {"ITEMS", "OWNERS"}) {
            ItemAddress scope;
            scope.m_library = m_library;
            ItemAddress address;
            int32_t group = 0;
            ASSERT_TRUE(FindFileClassByNameOrPath(scope, String255(name), address, group, true));
            // Ties the class to the opened data file before any record is written. Both classes
            // share the one file, which lets a single CheckDataFile cover them.
            ASSERT_TRUE(SetFileClassDataFile(address, group, m_link, 0));
            VariableReference reference;
            reference.Init();
            reference.SetAddress(address);
            reference.m_group = group;
            // Field 0 stands for the record as a whole. AddRow copies this reference and sets
            // fields 1 and up for the single values.
            reference.m_field = 0;
            (std::strcmp(name, "ITEMS") == 0 ? m_items : m_owners).Assign(reference);
        }
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        Exec("CREATE TABLE ITEMS (ID INTEGER, NAME TEXT, AMOUNT REAL, N INTEGER, OWNER INTEGER)");
        Exec("CREATE TABLE OWNERS (ID INTEGER, NAME TEXT)");
    }
    // The handles are checked because SetUp may have stopped before they were filled. An update
    // still open is ended before its data file is closed, and the library goes after both.
    void TearDown() override {
        if (m_db != nullptr)
            sqlite3_close(m_db);
        if (DataSession* session = MainDataSession())
            session->EndUpdate(false, false, false);
        if (m_link != nullptr)
            CloseDataFileLink(m_link);
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }

    // The ASSERT ends this function alone; the calling test goes on unless it checks for a fatal
    // failure itself. SQLite leaves the message null when the statement succeeds.
    void Exec(const std::string& sql) {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << sql << ": " << (message != nullptr ? message : "");
    }

    struct Value {
        bool isNull = false;
        bool text = false;
        double number = 0;
        std::string chars;
    };
    // Takes a double despite its name, so amounts such as 1.25 go through it as well.
    static Value Int(double n) { return Value{false, false, n, ""}; }
    static Value Text(const std::string& s) { return Value{false, true, 0, s}; }
    // A null made here counts as a number and not as text, even where it is meant for NAME. AddRow
    // sets it as a null number cell and leaves the conversion to the field.
    static Value Nothing() { return Value{true, false, 0, ""}; }

    // A record written to both.
    void AddRow(const VariableReference& table, const char* name, const std::vector<Value>& values) {
        DataSession* session = MainDataSession();
        VariableReference record;
        record.Init();
        record.Assign(table);
        // Starts from an empty record, so that no value of the row written before can stay in a
        // field.
        session->ClearRecord(record);
        ASSERT_EQ(session->LockCurrentRecord(record, true), 0);
        std::string sql = std::string("INSERT INTO ") + name + " VALUES (";
        for (size_t k = 0; k < values.size(); ++k) {
            VariableReference field;
            field.Init();
            field.Assign(table);
            // Fields are counted from 1 and values from 0, so values[0] goes to field 1. The
            // values must be given in the order of the class's fields, which is also the order of
            // SQLite's columns.
            field.m_field = static_cast<int16_t>(k + 1);
            FullValueCell cell;
            const Value& v = values[k];
            if (v.isNull)
                cell.SetNullOfType(v.text ? TypeCharacter : TypeNumber, 0);
            else if (v.text)
                cell.SetData(TypeCharacter, v.chars.data(), static_cast<int32_t>(v.chars.size()), 0);
            else
                cell.SetNumber(v.number, SubtypeNotGiven);
            SetVariableValue(field, cell, false);
            if (k > 0)
                sql += ",";
            if (v.isNull)
                sql += "NULL";
            else if (v.text) {
                // Quotes are doubled for the SQL text alone. The cell was given the raw
                // characters, so O'Brien goes to the record as it is and to SQLite as 'O''Brien'.
                std::string quoted;
                for (char c : v.chars)
                    quoted += c == '\'' ? std::string("''") : std::string(1, c);
                sql += "'" + quoted + "'";
            } else {
                // An ID of 5 is written as 5.000000. SQLite stores it as the integer 5 all the
                // same, because a column declared INTEGER converts a real without a fraction.
                sql += NumberText(v.number);
            }
        }
        ASSERT_EQ(session->WriteRecords(true, &record, true), 0);
        // Outside a batch each record is committed on its own, and in a batch every thousandth.
        // The count runs on from earlier rows: after the ten owners the first batch ends at item
        // 990 and the last at 9990, so ten items are left for Commit.
        if (++m_written % 1000 == 0 || !m_batched) {
            ASSERT_EQ(EndCurrentUpdate(true, false), 0);
        }
        Exec(sql + ")");
    }

    // 10,000 items; every 7th name null, every 11th amount null; ten owners.
    void AddRows() {
        for (int id = 1; id <= 10; ++id)
            AddRow(m_owners, "OWNERS", {Int(id), Text("owner " + std::to_string(id))});
        // One transaction around all the rows spares SQLite a commit for each of the 10,000
        // inserts.
        Exec("BEGIN");
        m_batched = true;
        for (int id = 1; id <= ItemCount; ++id) {
            // Item 15 is called "item 15", item 14 has no name, and item 99 is "item 2" because
            // the names repeat after 97. The repeats give DISTINCT and GROUP BY something to
            // merge.
            Value name = id % 7 == 0 ? Nothing() : Text("item " + std::to_string(id % 97));
            // The amounts run from 0 to 61.25, the latter for 49 * 1.25. The factor is exact in
            // binary, so sums on both sides agree without rounding.
            Value amount = id % 11 == 0 ? Nothing() : Int((id % 50) * 1.25);
            // OWNER runs from 0 to 11 while the owners are numbered 1 to 10. Items with 0 or 11
            // therefore have no owner, and a join has to leave them out.
            AddRow(m_items, "ITEMS", {Int(id), name, amount, Int(id % 23), Int(id % 12)});
        }
        Commit();
        Exec("COMMIT");
    }

    // Writes a cell the way Theirs writes an SQLite value, so that rows can be compared as text. A
    // missing cell gives "?", which SQLite's side has no match for among the test's rows, and so
    // differs from a null.
    static std::string CellText(ValueCell* cell) {
        if (cell == nullptr)
            return "?";
        // An empty cell counts as a null too, so a column that was never given a value compares
        // equal to SQLite's NULL.
        if (cell->IsNull() || cell->Type() == TypeEmpty)
            return "NULL";
        int32_t type = cell->Type();
        // The integer, number and boolean types are all printed as doubles. Whether a count
        // arrives as an integer or a number cell thus makes no difference here; the types are
        // checked in the tests of the headings.
        if (type == TypeNumber || type == TypeInteger || type == TypeInteger2 || type == TypeBoolean) {
            double value = 0;
            int16_t decimals = 0;
            bool ok = false;
            cell->GetNumber(value, decimals, ok);
            return NumberText(value);
        }
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        cell->GetBytes(bytes, length);
        return std::string(reinterpret_cast<const char*>(bytes),
                           static_cast<size_t>(length > 0 ? length : 0));
    }

    // Request 3 with the statement; 0 or the pending message.
    int16_t Run(const SqlStatementRecord& statement, SqlWord* builder = nullptr, int32_t* count = nullptr,
                const SqlColumnSet* parameters = nullptr) {
        // The count starts at -1, so a statement that leaves it alone can be told from one that
        // changed no records and set 0.
        SqlTextServiceRecord record{&statement, -1, 0, parameters};
        int16_t answer = SqlModuleCallback(SqlCallbackTextService, reinterpret_cast<SqlWord>(&record));
        if (builder != nullptr)
            *builder = record.builder;
        if (count != nullptr)
            *count = record.count;
        // The pending message is taken only when the request failed, because a message from an
        // earlier request may still be standing after a success.
        return answer == 0 ? 0 : SqlCallbacks().pendingMessage;
    }

    // The rows of our SELECT, read through requests 9, 4 and 5, the
    // builder freed by request 6; an error as "error N".
    Rows Ours(const SqlSelectNode* select, const SqlColumnSet* parameters = nullptr) {
        SqlStatementRecord statement{};
        statement.kind = SqlStatementSelect;
        statement.select = select;
        SqlWord handle = 0;
        // A refused statement gives no builder, so there is nothing to free on this way out. The
        // error becomes a row of its own, which lets a test compare a refusal like any other
        // result.
        if (int16_t error = Run(statement, &handle, nullptr, parameters))
            return {"error " + std::to_string(error)};
        // The number of columns comes from the builder and not from the select list, since a star
        // stands for several columns: SELECT * FROM OWNERS gives 2.
        SqlColumnCountRecord countRecord{handle, 0};
        EXPECT_EQ(SqlModuleCallback(SqlCallbackColumnCount, reinterpret_cast<SqlWord>(&countRecord)), 0);
        int n = countRecord.count;
        CellAddressColumns result(n);
        Rows rows;
        SqlStepRecord step{handle, 0, &result.set};
        // The first round sends the request for the first row and the later ones that for the
        // next. Both use the same step record, and the loop has no other end than a failing
        // answer.
        for (int16_t request = SqlCallbackFirstStep;; request = SqlCallbackNextStep) {
            int16_t answer = SqlModuleCallback(request, reinterpret_cast<SqlWord>(&step));
            if (answer != 0) {
                // The loop may end only because the rows ran out. A failure halfway would
                // otherwise look like a shorter result, so both the flag and the message are
                // checked.
                EXPECT_EQ(step.atEnd, 1);
                EXPECT_EQ(SqlCallbacks().pendingMessage, DataNotFound);
                break;
            }
            std::string row;
            for (int k = 0; k < n; ++k) {
                // The builder hands over the address of its own cell for each column instead of
                // copying the value. The text is therefore made right here, before the next step.
                EXPECT_EQ(result.columns[k].moduleType, SqlTypeCellAddress);
                row += (k > 0 ? "|" : "") + CellText(result.cells[k]);
            }
            rows.push_back(row);
        }
        // The builder has to be given back even after its last row, as reaching the end does not
        // free it.
        EXPECT_EQ(SqlModuleCallback(SqlCallbackFreeBuilder, handle), 0);
        return rows;
    }

    // Our text, read and run, gives the rows SQLite gives for its own text,
    // in any order, and SQLite gives some.
    void ExpectSameRowsAsSqlite(const char* ours, const char* theirs) {
        NativeSqlReader reader;
        std::string error;
        ASSERT_TRUE(reader.Read(ours, error)) << ours << ": " << error;
        Rows ourRows = Ours(reader.Statement().select);
        Rows theirRows = Theirs(theirs);
        // Neither side promises an order without ORDER BY, so both lists are sorted before they
        // are compared.
        std::sort(ourRows.begin(), ourRows.end());
        std::sort(theirRows.begin(), theirRows.end());
        // Two empty results would agree while testing nothing, so the question must have at least
        // one row for an answer.
        EXPECT_FALSE(theirRows.empty()) << theirs;
        EXPECT_EQ(ourRows, theirRows) << ours;
    }

    Rows Theirs(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        // If the text does not prepare, the statement stays null. Stepping a null statement
        // returns an error and finalizing it does nothing, so the function then returns no rows
        // after the reported failure.
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        Rows rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int k = 0; k < sqlite3_column_count(statement); ++k) {
                row += k > 0 ? "|" : "";
                // SQLite gives each value a type of its own, so the type is asked for row by row.
                // Integers and reals share one branch because CellText prints both kinds alike.
                switch (sqlite3_column_type(statement, k)) {
                case SQLITE_NULL:
                    row += "NULL";
                    break;
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    row += NumberText(sqlite3_column_double(statement, k));
                    break;
                default:
                    row += reinterpret_cast<const char*>(sqlite3_column_text(statement, k));
                }
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // The kind decides how the untyped node is read: an update node for SqlStatementUpdate and a
    // delete node for anything else. Passing a node of the other type would go unnoticed by the
    // compiler.
    int16_t Change(uint8_t kind, const void* node, int32_t& count, const SqlColumnSet* parameters = nullptr) {
        SqlStatementRecord statement{};
        statement.kind = kind;
        if (kind == SqlStatementUpdate)
            statement.updateRows = static_cast<const SqlUpdateNode*>(node);
        else
            statement.deleteRows = static_cast<const SqlDeleteNode*>(node);
        return Run(statement, nullptr, &count, parameters);
    }

    // Rows added in batches of 1,000 to an update: Commit ends the last.
    void Commit() {
        // Switches back to a commit after each record, so that single rows added later are not
        // left in an open update.
        m_batched = false;
        ASSERT_EQ(EndCurrentUpdate(true, false), 0);
    }

    int32_t m_written = 0;
    bool m_batched = false;
    Library* m_library = nullptr;
    OpenDataFile* m_link = nullptr;
    VariableReference m_items;
    VariableReference m_owners;
    sqlite3* m_db = nullptr;
    // Lives as long as the fixture, so the nodes outlast each builder that is made from them
    // within a test.
    Tree t;
};

TEST_F(NativeStatementsTest, EveryStatementAnswersAsSqliteDoes) {
    AddRows();
    const Tree::Table items{"ITEMS", nullptr};
    struct Case {
        const char* sql;
        // The tree is written by hand beside the SQL text and nothing checks that they match. Our
        // side runs the tree and SQLite the text, so a change to one needs the same change to the
        // other.
        const SqlSelectNode* select;
        bool ordered;
    };
    // Makes a new node at each call, for the many cases that name ID more than once.
    auto id = [&] { return t.Col("ID"); };
    const Case cases[] = {
        {"SELECT ID FROM ITEMS WHERE ID < 40", t.Select({id()}, {items}, t.Cmp(1, id(), t.Num(40))), false},
        {"SELECT ID FROM ITEMS WHERE ID > 9990", t.Select({id()}, {items}, t.Cmp(2, id(), t.Num(9990))),
         false},
        {"SELECT ID, NAME FROM ITEMS WHERE N = 4 AND ID < 300",
         t.Select({id(), t.Col("NAME")}, {items},
                  t.And({t.Cmp(3, t.Col("N"), t.Num(4)), t.Cmp(1, id(), t.Num(300))})),
         false},
        {"SELECT ID FROM ITEMS WHERE ID < 60 AND N <> 3",
         t.Select({id()}, {items}, t.And({t.Cmp(1, id(), t.Num(60)), t.Cmp(4, t.Col("N"), t.Num(3))})),
         false},
        {"SELECT ID FROM ITEMS WHERE ID >= 9980", t.Select({id()}, {items}, t.Cmp(5, id(), t.Num(9980))),
         false},
        {"SELECT ID FROM ITEMS WHERE ID <= 25", t.Select({id()}, {items}, t.Cmp(6, id(), t.Num(25))), false},
        // A value on the left, the column on the right.
        {"SELECT ID FROM ITEMS WHERE 30 > ID", t.Select({id()}, {items}, t.Cmp(2, t.Num(30), id())), false},
        {"SELECT ID, AMOUNT FROM ITEMS WHERE ID BETWEEN 100 AND 140",
         t.Select({id(), t.Col("AMOUNT")}, {items}, t.Between(id(), t.Num(100), t.Num(140))), false},
        {"SELECT ID FROM ITEMS WHERE ID < 200 AND ID NOT BETWEEN 20 AND 180",
         t.Select({id()}, {items},
                  t.And({t.Cmp(1, id(), t.Num(200)), t.Between(id(), t.Num(20), t.Num(180), true)})),
         false},
        {"SELECT ID FROM ITEMS WHERE ID IN (3, 77, 5000, 20000)",
         t.Select({id()}, {items}, t.In(id(), {t.Num(3), t.Num(77), t.Num(5000), t.Num(20000)})), false},
        {"SELECT ID FROM ITEMS WHERE NAME LIKE 'item 9%' AND ID < 500",
         t.Select({id()}, {items}, t.And({t.Like("NAME", t.Str("'item 9%'")), t.Cmp(1, id(), t.Num(500))})),
         false},
        {"SELECT ID FROM ITEMS WHERE NAME IS NULL AND ID < 100",
         t.Select({id()}, {items}, t.And({t.IsNull("NAME"), t.Cmp(1, id(), t.Num(100))})), false},
        {"SELECT ID FROM ITEMS WHERE AMOUNT IS NOT NULL AND ID < 40",
         t.Select({id()}, {items}, t.And({t.IsNull("AMOUNT", true), t.Cmp(1, id(), t.Num(40))})), false},
        {"SELECT ID FROM ITEMS WHERE ID < 10 OR ID > 9995",
         t.Select({id()}, {items}, t.Or({t.Cmp(1, id(), t.Num(10)), t.Cmp(2, id(), t.Num(9995))})), false},
        {"SELECT ID FROM ITEMS WHERE NOT (ID > 15)",
         t.Select({id()}, {items}, t.Not(t.Cmp(2, id(), t.Num(15)))), false},
        {"SELECT I.ID, O.NAME FROM ITEMS I, OWNERS O WHERE I.OWNER = O.ID AND I.ID < 50",
         t.Select({t.Col("I.ID"), t.Col("O.NAME")}, {{"ITEMS", "I"}, {"OWNERS", "O"}},
                  t.And({t.Cmp(3, t.Col("I.OWNER"), t.Col("O.ID")), t.Cmp(1, t.Col("I.ID"), t.Num(50))})),
         false},
        {"SELECT ID, NAME FROM ITEMS WHERE ID < 100 ORDER BY NAME, ID DESC",
         t.Select({id(), t.Col("NAME")}, {items}, t.Cmp(1, id(), t.Num(100)), {}, nullptr,
                  {{"NAME", false}, {"ID", true}}),
         true},
        {"SELECT ID FROM ITEMS WHERE ID < 50 ORDER BY AMOUNT DESC, ID",
         t.Select({id()}, {items}, t.Cmp(1, id(), t.Num(50)), {}, nullptr, {{"AMOUNT", true}, {"ID", false}}),
         true},
        {"SELECT DISTINCT N FROM ITEMS", t.Select({t.Col("N")}, {items}, nullptr, {}, nullptr, {}, true),
         false},
        {"SELECT DISTINCT NAME, OWNER FROM ITEMS WHERE ID < 400",
         t.Select({t.Col("NAME"), t.Col("OWNER")}, {items}, t.Cmp(1, id(), t.Num(400)), {}, nullptr, {},
                  true),
         false},
        {"SELECT COUNT(*), COUNT(NAME), COUNT(AMOUNT), SUM(AMOUNT), AVG(AMOUNT), MIN(AMOUNT), MAX(AMOUNT), "
         "MIN(NAME), MAX(NAME) FROM ITEMS",
         t.Select({t.Agg(5, nullptr), t.Agg(5, t.Col("NAME")), t.Agg(5, t.Col("AMOUNT")),
                   t.Agg(4, t.Col("AMOUNT")), t.Agg(1, t.Col("AMOUNT")), t.Agg(3, t.Col("AMOUNT")),
                   t.Agg(2, t.Col("AMOUNT")), t.Agg(3, t.Col("NAME")), t.Agg(2, t.Col("NAME"))},
                  {items}),
         false},
        {"SELECT COUNT(DISTINCT NAME), SUM(DISTINCT AMOUNT), AVG(DISTINCT N), COUNT(DISTINCT N) FROM ITEMS",
         t.Select({t.Agg(5, t.Col("NAME"), true), t.Agg(4, t.Col("AMOUNT"), true), t.Agg(1, t.Col("N"), true),
                   t.Agg(5, t.Col("N"), true)},
                  {items}),
         false},
        {"SELECT N, COUNT(*), SUM(AMOUNT), AVG(AMOUNT) FROM ITEMS GROUP BY N",
         t.Select({t.Col("N"), t.Agg(5, nullptr), t.Agg(4, t.Col("AMOUNT")), t.Agg(1, t.Col("AMOUNT"))},
                  {items}, nullptr, {"N"}),
         false},
        {"SELECT N, OWNER, COUNT(*) FROM ITEMS WHERE ID < 2000 GROUP BY N, OWNER ORDER BY OWNER DESC, N",
         t.Select({t.Col("N"), t.Col("OWNER"), t.Agg(5, nullptr)}, {items}, t.Cmp(1, id(), t.Num(2000)),
                  {"N", "OWNER"}, nullptr, {{"OWNER", true}, {"N", false}}),
         true},
        {"SELECT N, COUNT(*) FROM ITEMS GROUP BY N HAVING COUNT(*) > 434 AND N < 20",
         t.Select({t.Col("N"), t.Agg(5, nullptr)}, {items}, nullptr, {"N"},
                  t.And({t.Cmp(2, t.Agg(5, nullptr), t.Num(434)), t.Cmp(1, t.Col("N"), t.Num(20))})),
         false},
        {"SELECT N, MAX(AMOUNT) - MIN(AMOUNT) FROM ITEMS GROUP BY N",
         t.Select({t.Col("N"), t.Sub(t.Agg(2, t.Col("AMOUNT")), t.Agg(3, t.Col("AMOUNT")))}, {items}, nullptr,
                  {"N"}),
         false},
        {"SELECT ID, AMOUNT * 2 + N, -(ID - 3) / 4.0, 'x''y' FROM ITEMS WHERE ID < 30",
         t.Select({id(), t.Add(t.Mul(t.Col("AMOUNT"), t.Num(2)), t.Col("N")),
                   t.Div(t.Neg(t.Sub(id(), t.Num(3))), t.Num(4)), t.Str("'x''y'")},
                  {items}, t.Cmp(1, id(), t.Num(30))),
         false},
        {"SELECT * FROM OWNERS", t.Select({nullptr}, {{"OWNERS", nullptr}}), false},
        // Over no records: aggregates give one line, GROUP BY none.
        {"SELECT COUNT(*), SUM(AMOUNT), MAX(NAME) FROM ITEMS WHERE ID < 0",
         t.Select({t.Agg(5, nullptr), t.Agg(4, t.Col("AMOUNT")), t.Agg(2, t.Col("NAME"))}, {items},
                  t.Cmp(1, id(), t.Num(0))),
         false},
        {"SELECT N, COUNT(*) FROM ITEMS WHERE ID < 0 GROUP BY N",
         t.Select({t.Col("N"), t.Agg(5, nullptr)}, {items}, t.Cmp(1, id(), t.Num(0)), {"N"}), false},
    };
    // One case can be traced by hand: 10,000 is 23 * 434 + 18, so the values 1 to 18 of N have 435
    // records and the rest 434. HAVING COUNT(*) > 434 AND N < 20 therefore leaves 18 groups.
    for (const Case& c : cases) {
        Rows ours = Ours(c.select);
        Rows theirs = Theirs(c.sql);
        // Cases with an ORDER BY are compared as they come, so the order is tested as well,
        // including where nulls stand and how DESC on one column goes with ASC on another.
        if (!c.ordered) {
            std::sort(ours.begin(), ours.end());
            std::sort(theirs.begin(), theirs.end());
        }
        EXPECT_EQ(ours, theirs) << c.sql;
    }
    // Each select made a builder, and Ours has to have freed them all.
    EXPECT_EQ(SqlCallbacks().builders.size(), 0u);
    // Whatever data session the builder worked in, the main one must be current again afterwards,
    // or later record access would go to the wrong session.
    EXPECT_EQ(CurrentDataSession(), MainDataSession());
}

TEST_F(NativeStatementsTest, UpdateAndDeleteChangeEachSelectedRecordOnce) {
    AddRows();
    // The one table list serves the update and the delete, as neither changes it.
    const SqlTableItem* items = t.Tables({{"ITEMS", nullptr}});
    // N is indexed: raised records would be met again by a walk of N.
    SqlUpdateNode update{items, t.Set({{"N", t.Add(t.Col("N"), t.Num(10))}, {"NAME", t.Str("'O''Brien'")}}),
                         t.Cmp(2, t.Col("N"), t.Num(5))};
    int32_t count = 0;
    // N runs from 0 to 22 before the change, so the values 6 to 22 become 16 to 32. All of these
    // still satisfy N > 5, which is why a record met twice would be raised by 20.
    ASSERT_EQ(Change(SqlStatementUpdate, &update, count), 0);
    Exec("UPDATE ITEMS SET N = N + 10, NAME = 'O''Brien' WHERE N > 5");
    // sqlite3_changes gives the rows of the latest change, so it has to be read before the next
    // Exec that changes some.
    EXPECT_EQ(count, sqlite3_changes(m_db));
    const char* check = "SELECT ID, N, NAME FROM ITEMS WHERE ID < 500 OR N > 30";
    // Reads back two sets: the first 499 items, changed and unchanged, and the records with N at
    // 31 or 32, which were 21 and 22. A record raised twice would show up in the second set.
    Rows ours = Ours(t.Select({t.Col("ID"), t.Col("N"), t.Col("NAME")}, {{"ITEMS", nullptr}},
                              t.Or({t.Cmp(1, t.Col("ID"), t.Num(500)), t.Cmp(2, t.Col("N"), t.Num(30))})));
    Rows theirs = Theirs(check);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);

    SqlDeleteNode remove{items, t.Or({t.Cmp(1, t.Col("N"), t.Num(3)), t.IsNull("AMOUNT")})};
    ASSERT_EQ(Change(SqlStatementDelete, &remove, count), 0);
    Exec("DELETE FROM ITEMS WHERE N < 3 OR AMOUNT IS NULL");
    EXPECT_EQ(count, sqlite3_changes(m_db));
    // No sorting is needed, as aggregates without GROUP BY give a single row. Comparing the count
    // and the sum covers the whole table and not just a range of IDs.
    EXPECT_EQ(Ours(t.Select({t.Agg(5, nullptr), t.Agg(4, t.Col("N"))}, {{"ITEMS", nullptr}})),
              Theirs("SELECT COUNT(*), SUM(N) FROM ITEMS"));
    // The update moved records within the index of N and the delete took others out, so the data
    // file is checked once both are done.
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
    EXPECT_EQ(CurrentDataSession(), MainDataSession());
}

TEST_F(NativeStatementsTest, InsertWithAQueryWritesEachRowOrNothing) {
    AddRows();
    // The node has a query in place of a list of values. With null for the columns, the query's
    // items go to the fields of OWNERS in their own order.
    auto insert = [&](const SqlNameItem* columns, const SqlSelectNode* query, int32_t& count) {
        SqlInsertNode node{"OWNERS", columns, nullptr, query};
        SqlStatementRecord statement{};
        statement.kind = SqlStatementInsert;
        statement.insertRows = &node;
        return Run(statement, nullptr, &count);
    };
    int32_t count = 0;
    const Tree::Table items{"ITEMS", nullptr};
    EXPECT_EQ(insert(nullptr,
                     t.Select({t.Add(t.Col("ID"), t.Num(100)), t.Col("NAME")}, {items},
                              t.Cmp(1, t.Col("ID"), t.Num(9))),
                     count),
              0);
    Exec("INSERT INTO OWNERS SELECT ID + 100, NAME FROM ITEMS WHERE ID < 9");
    // The IDs 1 to 8 satisfy ID < 9 and become 101 to 108. Item 7 has no name and is inserted all
    // the same, with a null.
    EXPECT_EQ(count, 8);
    // Columns named in another order, from a query that groups.
    EXPECT_EQ(insert(t.Names({"NAME", "ID"}),
                     t.Select({t.Col("NAME"), t.Agg(5, nullptr)}, {items}, t.Cmp(1, t.Col("ID"), t.Num(30)),
                              {"NAME"}),
                     count),
              0);
    Exec("INSERT INTO OWNERS (NAME, ID) SELECT NAME, COUNT(*) FROM ITEMS WHERE ID < 30 GROUP BY NAME");
    // 26 rows are expected here: of the items 1 to 29, four have no name and form one group, and
    // the other 25 each have a name of their own.
    EXPECT_EQ(count, sqlite3_changes(m_db));
    // A query of another width inserts nothing.
    EXPECT_EQ(insert(nullptr, t.Select({t.Col("ID")}, {items}), count), ErrorSqlValueCountDiffers);
    // The opposite mismatch to the one before: two values for the one column named. Both
    // statements must be refused without a single row written, which the comparison of the whole
    // table below confirms.
    EXPECT_EQ(insert(t.Names({"ID"}), t.Select({t.Col("ID"), t.Col("N")}, {items}), count),
              ErrorSqlValueCountDiffers);
    Rows ours = Ours(t.Select({t.Col("ID"), t.Col("NAME")}, {{"OWNERS", nullptr}}));
    Rows theirs = Theirs("SELECT ID, NAME FROM OWNERS");
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
    EXPECT_EQ(CurrentDataSession(), MainDataSession());
}

TEST_F(NativeStatementsTest, ColumnHeadingsReadAsTheStatementWasWritten) {
    AddRows();
    // A column, a star, a calculation and a text.
    const SqlSelectNode* plain =
        t.Select({t.Col("I.ID"), nullptr, t.Add(t.Mul(t.Col("AMOUNT"), t.Num(2.5)), t.Neg(t.Col("N"))),
                  t.Str("'it''s'")},
                 {{"ITEMS", "I"}, {"OWNERS", "O"}});
    SqlStatementRecord statement{};
    statement.kind = SqlStatementSelect;
    statement.select = plain;
    SqlWord handle = 0;
    ASSERT_EQ(Run(statement, &handle), 0);
    struct Heading {
        std::string text;
        int32_t type;
        int32_t length;
    };
    std::vector<Heading> headings;
    // Asks for column after column until the request fails, so the number of headings is found and
    // not assumed. The loop may end only on the error for a column that does not exist.
    for (int32_t n = 1;; ++n) {
        // The 7 is there so that the 0 expected in value has to come from the request and cannot
        // be left over from the start.
        SqlDescribeColumnRecord record{nullptr, n, 0, 0, 7, handle, plain};
        if (SqlModuleCallback(SqlCallbackDescribeColumn, reinterpret_cast<SqlWord>(&record)) != 0) {
            EXPECT_EQ(SqlCallbacks().pendingMessage, ErrorSqlColumnNotFound);
            break;
        }
        EXPECT_EQ(record.value, 0);
        // columnOrType works both ways: it carries the column's number into the request and brings
        // its type back, so the number must be set anew for each column.
        headings.push_back({record.text, record.columnOrType, record.length});
    }
    // The star gives the fields of ITEMS, then those of OWNERS.
    ASSERT_EQ(headings.size(), 1u + 5u + 2u + 1u + 1u);
    EXPECT_EQ(headings[0].text, "I.ID");
    EXPECT_EQ(headings[0].type, TypeInteger);
    EXPECT_EQ(headings[1].text, "ID");
    EXPECT_EQ(headings[2].text, "NAME");
    EXPECT_EQ(headings[2].type, TypeCharacter);
    EXPECT_EQ(headings[2].length, 40);
    EXPECT_EQ(headings[7].text, "NAME");
    // The heading is put together from the tree, so it shows the parentheses that Mul and Neg
    // placed around their operands.
    EXPECT_EQ(headings[8].text, "(AMOUNT)*(2.5)+-(N)");
    EXPECT_EQ(headings[8].type, TypeNumber);
    EXPECT_EQ(headings[9].text, "'it''s'");
    EXPECT_EQ(headings[9].type, TypeCharacter);
    EXPECT_EQ(SqlModuleCallback(SqlCallbackFreeBuilder, handle), 0);

    // Aggregates: COUNT an integer, AVG a number that keeps its fraction.
    statement.select = t.Select({t.Agg(5, nullptr), t.Agg(1, t.Col("N"), true)}, {{"ITEMS", nullptr}});
    // The rows are never fetched here. A column can be described as soon as the statement has run,
    // before the first step.
    ASSERT_EQ(Run(statement, &handle), 0);
    SqlDescribeColumnRecord count{nullptr, 1, 0, 0, 0, handle, statement.select};
    ASSERT_EQ(SqlModuleCallback(SqlCallbackDescribeColumn, reinterpret_cast<SqlWord>(&count)), 0);
    EXPECT_EQ(std::string(count.text), "COUNT(*)");
    EXPECT_EQ(count.columnOrType, TypeInteger);
    SqlDescribeColumnRecord average{nullptr, 2, 0, 0, 0, handle, statement.select};
    ASSERT_EQ(SqlModuleCallback(SqlCallbackDescribeColumn, reinterpret_cast<SqlWord>(&average)), 0);
    EXPECT_EQ(std::string(average.text), "AVG(DISTINCT N)");
    // N is an integer field, yet its average is announced as a number, so that a module makes room
    // for the fraction.
    EXPECT_EQ(average.columnOrType, TypeNumber);
    EXPECT_EQ(SqlModuleCallback(SqlCallbackFreeBuilder, handle), 0);
}

TEST_F(NativeStatementsTest, TheCurrentRowOfALockingSelectIsChanged) {
    AddRows();
    // The tree hands out constant nodes, so the test takes a copy of the select to set its lock
    // flag. The ORDER BY fixes that the steps meet the items 1, 2 and 3 in turn.
    SqlSelectNode select = *t.Select({t.Col("ID"), t.Col("NAME")}, {{"ITEMS", nullptr}},
                                     t.Cmp(1, t.Col("ID"), t.Num(4)), {}, nullptr, {{"ID", false}});
    select.lock = 1;
    SqlStatementRecord statement{};
    statement.kind = SqlStatementSelect;
    statement.select = &select;
    SqlWord handle = 0;
    ASSERT_EQ(Run(statement, &handle), 0);
    SqlSession session;
    // The updates name the session whose current row they mean. The session has to be the active
    // one with this name before the first of them runs.
    session.name = "Reader";
    SqlSession* saved = SqlSessions().active;
    SqlSessions().active = &session;
    // Sets the given column to ID + 1000 in the row where the select stands. The service record
    // carries the select's builder, which is how the update finds that row.
    auto change = [&](const char* table, const char* sessionName, const char* column, int32_t& count) {
        SqlUpdateCurrentNode node{table, t.Set({{column, t.Add(t.Col("ID"), t.Num(1000))}}), sessionName};
        SqlStatementRecord update{};
        update.kind = SqlStatementUpdateCurrent;
        update.updateCurrent = &node;
        SqlTextServiceRecord record{&update, -1, handle, nullptr};
        int16_t answer = SqlModuleCallback(SqlCallbackTextService, reinterpret_cast<SqlWord>(&record));
        count = record.count;
        return answer == 0 ? 0 : SqlCallbacks().pendingMessage;
    };
    // No column set is given: the steps move the current row without delivering any values.
    SqlStepRecord step{handle, 0, nullptr};
    int32_t count = 0;
    ASSERT_EQ(SqlModuleCallback(SqlCallbackFirstStep, reinterpret_cast<SqlWord>(&step)), 0);
    // The session is called "Reader", so this update also shows that its name is matched without
    // regard to case.
    EXPECT_EQ(change("ITEMS", "READER", "N", count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(SqlModuleCallback(SqlCallbackNextStep, reinterpret_cast<SqlWord>(&step)), 0);
    // Three refusals on the second row, for a table the select does not read, a column that does
    // not exist and a session of another name. None may change the row, so item 2 keeps its N of
    // 2.
    EXPECT_EQ(change("OWNERS", "Reader", "N", count), ErrorSqlCurrentClass);
    EXPECT_EQ(change("ITEMS", "Reader", "NOPE", count), ErrorSqlCurrentColumn);
    EXPECT_EQ(change("ITEMS", "Other", "N", count), ErrorSqlCurrentSession);
    ASSERT_EQ(SqlModuleCallback(SqlCallbackNextStep, reinterpret_cast<SqlWord>(&step)), 0);
    EXPECT_EQ(change("ITEMS", "Reader", "N", count), 0);
    EXPECT_EQ(SqlModuleCallback(SqlCallbackFreeBuilder, handle), 0);
    // The local session ends with the test, so the pointer to it is taken out of the shared record
    // first.
    SqlSessions().active = saved;
    EXPECT_EQ(
        Ours(t.Select({t.Col("ID"), t.Col("N")}, {{"ITEMS", nullptr}}, t.Cmp(1, t.Col("ID"), t.Num(4)))),
        (Rows{"1.000000|1001.000000", "2.000000|2.000000", "3.000000|1003.000000"}));
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
}

TEST_F(NativeStatementsTest, ValuesKeepTheirTextsAndDigits) {
    // The second name, x' + 1, would end a quoted text early if it were pasted into a calculation
    // as it stands. Ten amounts of 0.1 do not add up to exactly 1 in binary, and NumberText rounds
    // that away.
    for (int id = 1; id <= 10; ++id)
        AddRow(m_items, "ITEMS", {Int(id), Text(id == 1 ? "O'Brien" : "x' + 1"), Int(0.1), Int(id), Int(1)});
    // SUM of ten 0.1, and texts with quotes, come back as they were.
    EXPECT_EQ(Ours(t.Select({t.Agg(4, t.Col("AMOUNT"))}, {{"ITEMS", nullptr}})), Rows{NumberText(1.0)});
    // Grouping by the texts sends them through the builder's groups as well, where they must come
    // back unchanged. ID < 3 selects the two records whose names differ.
    Rows names = Ours(t.Select({t.Col("NAME"), t.Col("OWNER")}, {{"ITEMS", nullptr}},
                               t.Cmp(1, t.Col("ID"), t.Num(3)), {"NAME", "OWNER"}));
    EXPECT_EQ(names, (Rows{"O'Brien|1.000000", "x' + 1|1.000000"}));
    EXPECT_EQ(
        Ours(t.Select({t.Col("ID")}, {{"ITEMS", nullptr}}, t.Cmp(3, t.Col("NAME"), t.Str("'O''Brien'")))),
        Rows{NumberText(1)});
}

TEST_F(NativeStatementsTest, MarkerNTakesParameterNWhereverItStands) {
    AddRows();
    // Four character parameters of the module, row 0 each.
    CharacterParameters characters({{"20"}, {"40"}, {"x' + "}, {"7"}});
    // The set is owned by the object above and used here by reference, so that object has to stay
    // alive for as long as statements run with these parameters.
    SqlColumnSet& parameters = *characters.Set();
    SqlSession session;
    SqlSession* saved = SqlSessions().active;
    SqlSessions().active = &session;
    // ID BETWEEN ?1 AND ?2: the lower bound is parameter 1 wherever the
    // module lists it.
    Rows ours = Ours(t.Select({t.Col("ID"), t.Marker(3)}, {{"ITEMS", nullptr}},
                              t.Between(t.Col("ID"), t.Marker(1), t.Marker(2))),
                     &parameters);
    // BETWEEN includes both bounds, so 20 to 40 gives 21 rows. The parameters are characters and
    // have to be taken as numbers for this comparison.
    EXPECT_EQ(ours.size(), 21u);
    EXPECT_EQ(ours.front(), "20.000000|x' + ");
    // SET N = ?2 - ?1 WHERE ID = ?4.
    SqlUpdateNode update{t.Tables({{"ITEMS", nullptr}}), t.Set({{"N", t.Sub(t.Marker(2), t.Marker(1))}}),
                         t.Cmp(3, t.Col("ID"), t.Marker(4))};
    int32_t count = 0;
    // Parameter 4 picks item 7, and N becomes 40 - 20. Were the markers taken in the order the
    // tree lists them, the subtraction or the condition would get the wrong values.
    ASSERT_EQ(Change(SqlStatementUpdate, &update, count, &parameters), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Ours(t.Select({t.Col("N")}, {{"ITEMS", nullptr}}, t.Cmp(3, t.Col("ID"), t.Num(7)))),
              Rows{NumberText(20)});
    // A marker without its parameter fails the statement.
    EXPECT_EQ(
        Ours(t.Select({t.Col("ID")}, {{"ITEMS", nullptr}}, t.Cmp(3, t.Col("ID"), t.Marker(5))), &parameters),
        Rows{"error " + std::to_string(ErrorSqlMissingParameter)});
    SqlSessions().active = saved;
}

TEST_F(NativeStatementsTest, RefusedStatementsNameTheirFaults) {
    AddRows();
    const Tree::Table items{"ITEMS", nullptr};
    const Tree::Table aliased{"ITEMS", "I"};
    // The same unknown column NOPE gives a different error for each place it stands in: the select
    // list, a comparison, BETWEEN, IN, LIKE, the null test and the sorting. Other cases use a
    // table's name although it has an alias, sort by ten columns, or mix grouped and ungrouped
    // ones.
    struct Case {
        const SqlSelectNode* select;
        int16_t error;
    } cases[] = {
        {t.Select({t.Col("ID")}, {{"NOPE", nullptr}}), ErrorSqlTableNotFound},
        {t.Select({t.Col("NOPE")}, {items}), ErrorSqlColumnNotFound},
        {t.Select({t.Col("ITEMS.ID")}, {aliased}), ErrorSqlColumnUsesTableName},
        {t.Select({t.Col("ID")}, {items}, t.Cmp(3, t.Col("NOPE"), t.Num(1))), ErrorSqlComparisonColumn},
        {t.Select({t.Col("ID")}, {items}, t.Between(t.Col("NOPE"), t.Num(1), t.Num(2))),
         ErrorSqlBetweenColumn},
        {t.Select({t.Col("ID")}, {items}, t.In(t.Col("NOPE"), {t.Num(1)})), ErrorSqlInColumn},
        {t.Select({t.Col("ID")}, {items}, t.Like("NOPE", t.Str("'a'"))), ErrorSqlLikeColumn},
        {t.Select({t.Col("ID")}, {items}, t.IsNull("NOPE")), ErrorSqlNullTestColumn},
        {t.Select({t.Col("ID")}, {items}, nullptr, {}, nullptr, {{"NOPE", false}}),
         ErrorSqlSortColumnNotFound},
        {t.Select({t.Col("ID")}, {items}, nullptr, {}, nullptr,
                  {{"ID", false},
                   {"N", false},
                   {"ID", false},
                   {"N", false},
                   {"ID", false},
                   {"N", false},
                   {"ID", false},
                   {"N", false},
                   {"ID", false},
                   {"N", false}}),
         ErrorSqlTooManySortColumns},
        {t.Select({t.Col("ID"), t.Agg(5, nullptr)}, {items}, nullptr, {"N"}), ErrorSqlColumnNotGrouped},
        {t.Select({t.Agg(4, t.Agg(5, nullptr))}, {items}), ErrorSqlAggregateInAggregate},
        {t.Select({t.Col("N")}, {items}, nullptr, {"N"}, nullptr, {{"ID", false}}), ErrorSqlColumnNotGrouped},
        // A calculation the builder tests itself names a column of no table.
        {t.Select({t.Col("ID")}, {items}, t.Cmp(3, t.Col("ID"), t.Add(t.Col("NOPE"), t.Num(1)))),
         ErrorSqlValueNotComparable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ours(c.select), Rows{"error " + std::to_string(c.error)}) << c.error;
    // A refused statement must not leave a half-made builder behind.
    EXPECT_EQ(SqlCallbacks().builders.size(), 0u);
    // A builder the program did not hand out is refused.
    SqlStepRecord step{12345, 0, nullptr};
    // A module passes the handle back as a plain number, so the program has to compare it with the
    // builders it gave out before using it as one.
    EXPECT_EQ(SqlModuleCallback(SqlCallbackFirstStep, reinterpret_cast<SqlWord>(&step)), -1);
    EXPECT_EQ(SqlCallbacks().pendingMessage, ErrorSqlUnknownBuilder);
    EXPECT_EQ(SqlModuleCallback(SqlCallbackFreeBuilder, 12345), -1);
}

TEST_F(NativeStatementsTest, SortsAndGroupsHaveNoRowLimit) {
    Exec("BEGIN");
    m_batched = true;
    // OWNER equals the ID here and so is different in each record. Grouping by it gives as many
    // groups as there are records, the largest result this table allows.
    for (int id = 1; id <= 150000; ++id)
        AddRow(m_items, "ITEMS", {Int(id), Text("n"), Int(id % 1000), Int(id % 3), Int(id)});
    Commit();
    Exec("COMMIT");
    // ORDER BY the unindexed OWNER, and GROUP BY it.
    Rows ordered =
        Ours(t.Select({t.Col("OWNER")}, {{"ITEMS", nullptr}}, nullptr, {}, nullptr, {{"OWNER", true}}));
    // Fatal, because front and back on an empty list would be undefined.
    ASSERT_EQ(ordered.size(), 150000u);
    EXPECT_EQ(ordered.front(), NumberText(150000));
    EXPECT_EQ(ordered.back(), NumberText(1));
    Rows grouped =
        Ours(t.Select({t.Col("OWNER"), t.Agg(5, nullptr)}, {{"ITEMS", nullptr}}, nullptr, {"OWNER"}));
    // No two records share an OWNER, so a smaller number would mean that groups were lost or run
    // together.
    EXPECT_EQ(grouped.size(), 150000u);
}

} // namespace

namespace {

// Rows of our text and of SQLite's text for the same question.
struct TextPair {
    // Two texts are needed because the calculations and SQLite name the same function differently,
    // such as upp and upper, or con and the operator ||.
    const char* ours;
    const char* theirs;
};

// The calculations' functions by name, in conditions, select lists and
// over aggregates, against SQLite's functions of the same meaning.
TEST_F(NativeStatementsTest, FunctionsByNameAreTheCalculationsFunctions) {
    AddRows();
    const TextPair cases[] = {
        {"SELECT ID, upp(NAME), len(NAME) FROM ITEMS WHERE ID < 30",
         "SELECT ID, upper(NAME), length(NAME) FROM ITEMS WHERE ID < 30"},
        {"SELECT ID FROM ITEMS WHERE abs(N - 10) < 2 AND ID < 200",
         "SELECT ID FROM ITEMS WHERE abs(N - 10) < 2 AND ID < 200"},
        // Texts with quotes and what would be code outside them.
        {"SELECT ID, con(NAME, '-', 'it''s'' + 1') FROM ITEMS WHERE ID < 15",
         "SELECT ID, NAME || '-' || 'it''s'' + 1' FROM ITEMS WHERE ID < 15"},
        {"SELECT ID, upp('O''Brien') FROM ITEMS WHERE upp(NAME) = 'ITEM 5' AND ID < 500",
         "SELECT ID, upper('O''Brien') FROM ITEMS WHERE upper(NAME) = 'ITEM 5' AND ID < 500"},
        {"SELECT ID, abs(AMOUNT / 3 - 7) FROM ITEMS WHERE ID < 40",
         "SELECT ID, abs(AMOUNT / 3 - 7) FROM ITEMS WHERE ID < 40"},
        {"SELECT OWNER, abs(SUM(N) - 1000), len(MIN(NAME)) FROM ITEMS WHERE ID < 500 GROUP BY OWNER",
         "SELECT OWNER, abs(SUM(N) - 1000), length(MIN(NAME)) FROM ITEMS WHERE ID < 500 GROUP BY OWNER"},
        {"SELECT N, COUNT(*) FROM ITEMS GROUP BY N HAVING abs(N - 11) < 3",
         "SELECT N, COUNT(*) FROM ITEMS GROUP BY N HAVING abs(N - 11) < 3"},
        // Calls over values only are worked out once, into the search.
        {"SELECT ID FROM ITEMS WHERE NAME LIKE con('item 1', '%') AND ID < abs(-100)",
         "SELECT ID FROM ITEMS WHERE NAME LIKE 'item 1' || '%' AND ID < abs(-100)"},
    };
    // The helper's ASSERT would only leave the helper. The macro around the call passes a fatal
    // failure on and so ends the test at the first pair that cannot be read.
    for (const TextPair& c : cases)
        ASSERT_NO_FATAL_FAILURE(ExpectSameRowsAsSqlite(c.ours, c.theirs));

    // The headings keep the calls; the types come from the lists of the
    // functions' names.
    NativeSqlReader reader;
    std::string error;
    ASSERT_TRUE(
        reader.Read("SELECT upp(NAME), len(NAME), dat('1/2/2003'), pick(1, 'a', 'b') FROM ITEMS", error));
    // Running the statement without stepping it is enough for the headings, so the functions are
    // described here without being worked out for any record.
    SqlStatementRecord statement = reader.Statement();
    SqlWord handle = 0;
    ASSERT_EQ(Run(statement, &handle), 0);
    const struct {
        const char* text;
        int32_t type;
    } headings[] = {{"upp(NAME)", TypeCharacter},
                    {"len(NAME)", TypeNumber},
                    {"dat('1/2/2003')", TypeDateTime},
                    {"pick(1,'a','b')", TypeCharacter}};
    for (int32_t n = 1; n <= 4; ++n) {
        SqlDescribeColumnRecord record{nullptr, n, 0, 0, 0, handle, statement.select};
        ASSERT_EQ(SqlModuleCallback(SqlCallbackDescribeColumn, reinterpret_cast<SqlWord>(&record)), 0);
        // The heading is rebuilt from the tree and not cut from the text: pick(1, 'a', 'b') comes
        // back without the spaces after its commas, while upp keeps the case it was written in.
        EXPECT_STREQ(record.text, headings[n - 1].text);
        EXPECT_EQ(record.columnOrType, headings[n - 1].type) << headings[n - 1].text;
    }
    EXPECT_EQ(SqlModuleCallback(SqlCallbackFreeBuilder, handle), 0);

    // An aggregate has no value in a record's condition; a name that is no
    // function of the calculations is refused.
    for (const char* sql :
         {"SELECT ID FROM ITEMS WHERE SUM(N) > 3", "SELECT ID FROM ITEMS WHERE ID < abs(MAX(N))",
          "SELECT ID FROM ITEMS WHERE NAME LIKE upp(MIN(NAME))"}) {
        // The texts read without an error, since their form is correct. It is the builder that
        // refuses an aggregate in a condition on single records, even inside a function or a LIKE
        // pattern.
        ASSERT_TRUE(reader.Read(sql, error)) << sql;
        EXPECT_EQ(Ours(reader.Statement().select),
                  Rows{"error " + std::to_string(ErrorSqlAggregateInAggregate)})
            << sql;
    }
    // A name the calculations do not know fails the row that calls it.
    ASSERT_TRUE(reader.Read("SELECT nosuchfunction(ID) FROM ITEMS WHERE ID < 3", error));
    statement = reader.Statement();
    // The unknown function does not stop the statement from being accepted. It shows when the
    // first row is worked out, so a caller must expect errors from the steps too.
    ASSERT_EQ(Run(statement, &handle), 0);
    SqlStepRecord step{handle, 0, nullptr};
    EXPECT_NE(SqlModuleCallback(SqlCallbackFirstStep, reinterpret_cast<SqlWord>(&step)), 0);
    // A failing step and the end of the rows both answer with something other than 0. The flag and
    // the message tell them apart: atEnd stays 0 and the message is not DataNotFound.
    EXPECT_EQ(step.atEnd, 0);
    EXPECT_NE(SqlCallbacks().pendingMessage, 0);
    EXPECT_NE(SqlCallbacks().pendingMessage, DataNotFound);
    // The builder outlives its failed step and still has to be freed by the caller.
    EXPECT_EQ(SqlModuleCallback(SqlCallbackFreeBuilder, handle), 0);
}

// Literals of the calculations read back as the values they were made of.
TEST(CalculationLiteralTest, NumbersKeepTheirDigitsAndTextsTheirQuotes) {
    // The values are chosen for their digits: 0.1 + 0.2 needs 17 of them to differ from 0.3, 1e-7
    // tempts a printer into an exponent, and the long integer is beyond what a double holds
    // exactly.
    for (double number : {0.1, 0.1 + 0.2, -2.5, 1e-7, 123456789012345678.0, 1.0 / 3.0, -0.0}) {
        FullValueCell value;
        value.SetNumber(number, SubtypeNotGiven);
        std::string text;
        ASSERT_TRUE(AppendCalculationLiteral(value, '.', text));
        // A large number printed with an exponent, such as 1e+17, would bring in a plus sign.
        EXPECT_EQ(text.find('+'), std::string::npos) << text;
        // The text is read back and compared for equality, not nearness, so a literal with too few
        // digits fails.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), number == 0 ? 0.0 : number) << text;
    }
    const struct {
        const char* given;
        const char* literal;
    } texts[] = {{"O'Brien", "'O''Brien'"},
                 {"x' + 1", "'x'' + 1'"},
                 {"", "''"},
                 {"__GRP_COL__1__", "'__GRP_COL__1__'"}};
    for (const auto& c : texts) {
        FullValueCell value;
        // The length is given apart from the text, so the empty text is a character value of
        // length 0. It becomes '' and is not taken for a null.
        value.SetData(TypeCharacter, c.given, static_cast<int32_t>(std::strlen(c.given)), 0);
        std::string text;
        ASSERT_TRUE(AppendCalculationLiteral(value, '.', text));
        EXPECT_EQ(text, c.literal);
    }
    FullValueCell number;
    number.SetNumber(2.5, SubtypeNotGiven);
    std::string comma;
    // The decimal character is passed in by the caller, so the same value gives 2.5 or 2,5.
    ASSERT_TRUE(AppendCalculationLiteral(number, ',', comma));
    EXPECT_EQ(comma, "2,5");
    FullValueCell null;
    null.SetNullOfType(TypeCharacter, 0);
    std::string none;
    // A null has no literal. The function says so by its result and leaves the text as it was, so
    // a caller must test the result before using the text.
    EXPECT_FALSE(AppendCalculationLiteral(null, '.', none));
    EXPECT_EQ(none, "");
}

// PETS connected to OWNERS: each pet written while its owner's record is
// current, and in SQLite with its owner's ID.
TEST_F(NativeStatementsTest, ConnectionTestsJoinAsTheirRecordsNameEachOther) {
    // The parent records have to exist before the pets, since each pet is tied to its owner at the
    // moment it is written.
    AddRows();
    int32_t item = 0;
    // Unlike the other classes, PETS needs a connection, which AddFileClass is not given here. So
    // the class is made empty and its definition is filled in field by field.
    ASSERT_EQ(test_support::CreateClass(m_library, "PETS", ClassTypeFile, item), 0);
    {
        int16_t error = 0;
        DefinitionReader reader;
        reader.Open(m_library, item, &error);
        ASSERT_EQ(error, 0);
        reader.SelectField(1);
        reader.SetFieldName(String255("NAME"), false);
        DefinitionFieldType type;
        type.valueType = TypeCharacter;
        type.length = 20;
        reader.SetFieldType(type);
        int32_t ownersGroup = 0;
        ASSERT_TRUE(FindFileClassGroup(ItemAddress{m_library}, String255("OWNERS"), ownersGroup, false));
        // The connection names its parent by group, so OWNERS has to be looked up first. It must
        // be set before Save, or the class would be registered without it.
        ASSERT_TRUE(reader.SetConnection(ownersGroup, true));
        ASSERT_EQ(reader.Save(true), 0);
        // The class is registered only after its definition is saved, and the lookup of PETS by
        // name comes after that.
        RegisterFileClass(m_library, item);
    }
    ItemAddress scope;
    scope.m_library = m_library;
    ItemAddress address;
    int32_t group = 0;
    ASSERT_TRUE(FindFileClassByNameOrPath(scope, String255("PETS"), address, group, true));
    ASSERT_TRUE(SetFileClassDataFile(address, group, m_link, 0));
    VariableReference pets;
    pets.Init();
    pets.SetAddress(address);
    pets.m_group = group;
    pets.m_field = 0;
    Exec("CREATE TABLE PETS (NAME TEXT)");
    DataSession* session = MainDataSession();
    for (int pet = 1; pet <= 12; ++pet) {
        // Spreads the twelve pets over the owners 1 to 4, three each: pet 1 goes to owner 2, pet 3
        // to owner 4 and pet 4 to owner 1.
        int owner = pet % 4 + 1;
        VariableReference ownerId;
        ownerId.Init();
        ownerId.Assign(m_owners);
        ownerId.m_field = 1;
        FullValueCell key;
        key.SetNumber(owner, SubtypeNotGiven);
        // The search is made for its effect: the owner it finds becomes the current record, and
        // the pet written next is connected to it. An exact match is required, as a neighbouring
        // owner would give the pet the wrong parent.
        ASSERT_EQ(session->FindByIndex(ownerId, true, &key, false), DataFoundEqual);
        AddRow(pets, "PETS", {Text("pet " + std::to_string(pet))});
    }
    // The column is added after the rows because AddRow writes just the fields of the class, and
    // the connection is not one of them.
    Exec("ALTER TABLE PETS ADD COLUMN OWNER INTEGER");
    // Works the owner out from the name by the rule of the loop above: "pet 7" gives 7 from its
    // fifth character on, and 7 % 4 + 1 is 4.
    Exec("UPDATE PETS SET OWNER = CAST(substr(NAME, 5) AS INTEGER) % 4 + 1");
    const TextPair cases[] = {
        {"SELECT P.NAME, O.NAME FROM PETS P, OWNERS O WHERE P CHILD OF O",
         "SELECT P.NAME, O.NAME FROM PETS P, OWNERS O WHERE P.OWNER = O.ID"},
        {"SELECT O.NAME, P.NAME FROM OWNERS O, PETS P WHERE O PARENT OF P AND O.ID <> 2",
         "SELECT O.NAME, P.NAME FROM OWNERS O, PETS P WHERE P.OWNER = O.ID AND O.ID <> 2"},
        {"SELECT PETS.NAME, OWNERS.ID FROM PETS, OWNERS WHERE PETS NOT CHILD OF OWNERS AND OWNERS.ID < 4",
         "SELECT PETS.NAME, OWNERS.ID FROM PETS, OWNERS WHERE PETS.OWNER <> OWNERS.ID AND OWNERS.ID < 4"},
        {"SELECT OWNERS.ID, PETS.NAME FROM OWNERS, PETS WHERE OWNERS NOT PARENT OF PETS AND OWNERS.ID = 3",
         "SELECT OWNERS.ID, PETS.NAME FROM OWNERS, PETS WHERE PETS.OWNER <> OWNERS.ID AND OWNERS.ID = 3"},
        // Beside a calculation over columns, which the builder tests on
        // each pair of records itself.
        {"SELECT P.NAME, O.ID FROM PETS P, OWNERS O WHERE P CHILD OF O AND O.ID * 2 > 4",
         "SELECT P.NAME, O.ID FROM PETS P, OWNERS O WHERE P.OWNER = O.ID AND O.ID * 2 > 4"},
        {"SELECT P.NAME, O.ID FROM PETS P, OWNERS O WHERE O.ID + 1 = 2 OR NOT (P NOT CHILD OF O) AND O.ID < 3",
         "SELECT P.NAME, O.ID FROM PETS P, OWNERS O WHERE O.ID + 1 = 2 OR P.OWNER = O.ID AND O.ID < 3"},
        {"SELECT O.ID, P.NAME FROM OWNERS O, PETS P WHERE O NOT PARENT OF P AND O.ID - 3 = 0",
         "SELECT O.ID, P.NAME FROM OWNERS O, PETS P WHERE P.OWNER <> O.ID AND O.ID - 3 = 0"},
        {"SELECT COUNT(*) FROM PETS P, OWNERS O WHERE P CHILD OF O OR O.ID * 1 = 4",
         "SELECT COUNT(*) FROM PETS P, OWNERS O WHERE P.OWNER = O.ID OR O.ID * 1 = 4"},
    };
    // The last pair can be counted by hand: 12 pairs are child and owner, 12 have owner 4, and 3
    // are both, so the count is 21.
    for (const TextPair& c : cases)
        ASSERT_NO_FATAL_FAILURE(ExpectSameRowsAsSqlite(c.ours, c.theirs));
    NativeSqlReader reader;
    std::string error;
    ASSERT_TRUE(reader.Read("SELECT NAME FROM PETS WHERE PETS CHILD OF NOWHERE", error));
    EXPECT_EQ(Ours(reader.Statement().select), Rows{"error " + std::to_string(ErrorSqlTableNotFound)});
    // The unknown table is named a second time beside a calculation over columns, since the
    // builder tests such a condition itself and must refuse the name there too.
    ASSERT_TRUE(reader.Read("SELECT NAME FROM PETS WHERE PETS CHILD OF NOWHERE OR NAME + 0 = 1", error));
    EXPECT_EQ(Ours(reader.Statement().select), Rows{"error " + std::to_string(ErrorSqlTableNotFound)});
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);
}

// The statements as text: read by the native module's reader, carried out
// by the query builder, answered as SQLite answers the same text.
TEST_F(NativeStatementsTest, StatementTextsReadIntoTreesAnswerAsSqliteDoes) {
    AddRows();
    // One text serves both sides here, so the cases keep to SQL that the reader and SQLite
    // understand alike.
    struct Case {
        const char* sql;
        bool ordered;
    } cases[] = {
        {"SELECT ID, NAME FROM ITEMS WHERE ID < 40 AND N <> 3", false},
        {"SELECT ID FROM ITEMS WHERE (ID < 10 OR ID > 9990) AND NOT (N = 4)", false},
        {"SELECT ID FROM ITEMS WHERE (ID < 5) OR (((ID > 9998)))", false},
        // Calculations over columns, tested record by record.
        {"SELECT ID FROM ITEMS WHERE ((ID) + 1) * 2 < 30", false},
        {"SELECT ID, N, OWNER FROM ITEMS WHERE N * 2 = OWNER + 10 AND NAME LIKE 'item 1%'", false},
        {"SELECT ID FROM ITEMS WHERE AMOUNT - N > 50 OR NAME IS NULL AND ID < 30", false},
        {"SELECT N, COUNT(*) FROM ITEMS WHERE ID + N < 100 GROUP BY N ORDER BY N", true},
        {"SELECT ID, AMOUNT FROM ITEMS WHERE ID BETWEEN 100 AND 140", false},
        {"SELECT ID FROM ITEMS WHERE ID IN (3, 77, 5000) OR NAME LIKE 'item 9_' AND ID < 300", false},
        {"SELECT ID FROM ITEMS WHERE NAME IS NULL AND ID NOT BETWEEN 50 AND 9950", false},
        {"SELECT I.ID, O.NAME FROM ITEMS I, OWNERS AS O WHERE I.OWNER = O.ID AND I.ID <= 60", false},
        {"SELECT ID, NAME FROM ITEMS WHERE ID < 100 ORDER BY NAME DESC, ID ASC", true},
        {"SELECT DISTINCT OWNER, N FROM ITEMS WHERE ID < 500", false},
        {"SELECT COUNT(*), COUNT(DISTINCT NAME), SUM(AMOUNT), AVG(AMOUNT), MIN(NAME), MAX(AMOUNT) FROM ITEMS",
         false},
        {"SELECT N, COUNT(*), AVG(AMOUNT) FROM ITEMS GROUP BY N HAVING COUNT(*) > 434 OR N = 1", false},
        {"SELECT OWNER, SUM(AMOUNT) * 2 - MIN(N) FROM ITEMS WHERE ID < 3000 GROUP BY OWNER ORDER BY OWNER "
         "DESC",
         true},
        {"SELECT ID, -AMOUNT + 1.5 * N, 'it''s' FROM ITEMS WHERE ID < 20", false},
        {"SELECT * FROM OWNERS WHERE ID >= 8;", false},
    };
    for (const Case& c : cases) {
        NativeSqlReader reader;
        std::string error;
        // Reading is checked apart from running, so a failure tells whether the reader or the
        // builder is at fault.
        ASSERT_TRUE(reader.Read(c.sql, error)) << c.sql << ": " << error;
        ASSERT_EQ(reader.Statement().kind, SqlStatementSelect) << c.sql;
        Rows ours = Ours(reader.Statement().select);
        Rows theirs = Theirs(c.sql);
        // Rows of a case without ORDER BY are sorted on both sides. In the ordered cases the sort
        // columns settle the order fully, or NumberText and the ID do not matter, so the rows are
        // compared as they come.
        if (!c.ordered) {
            std::sort(ours.begin(), ours.end());
            std::sort(theirs.begin(), theirs.end());
        }
        EXPECT_EQ(ours, theirs) << c.sql;
    }
    // The changes, by text on both.
    for (const char* sql :
         {"UPDATE ITEMS SET N = N + 10, NAME = 'O''Brien' WHERE N > 20",
          "DELETE FROM ITEMS WHERE OWNER = 3 OR AMOUNT IS NULL", "INSERT INTO OWNERS VALUES (11, 'eleven')",
          "INSERT INTO OWNERS (NAME, ID) SELECT NAME, ID + 100 FROM ITEMS WHERE ID < 20"}) {
        // The four changes build on one another, so they must run in the same order on both sides.
        // The delete, for example, meets the N and NAME values that the update left.
        NativeSqlReader reader;
        std::string error;
        ASSERT_TRUE(reader.Read(sql, error)) << sql << ": " << error;
        int32_t count = 0;
        EXPECT_EQ(Run(reader.Statement(), nullptr, &count), 0) << sql;
        Exec(sql);
        // Both counts belong to the statement just run, so a change that hits the wrong number of
        // records is named by its text.
        EXPECT_EQ(count, sqlite3_changes(m_db)) << sql;
    }
    for (const char* sql : {"SELECT ID, N, NAME FROM ITEMS", "SELECT ID, NAME FROM OWNERS"}) {
        NativeSqlReader reader;
        std::string error;
        ASSERT_TRUE(reader.Read(sql, error));
        // Reads the two tables in full, so a record changed by mistake is found even when the
        // counts agreed.
        Rows ours = Ours(reader.Statement().select);
        Rows theirs = Theirs(sql);
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs) << sql;
    }
    EXPECT_EQ(CheckDataFile(m_link, nullptr, true, true, true, false), 0);

    // A table made and dropped by text.
    for (const char* sql : {"CREATE TABLE PARTS (CODE VARCHAR(20) NOT NULL, QTY INTEGER, PRICE REAL NULL)",
                            "DROP TABLE PARTS"}) {
        // The same steps serve both texts. The first letter tells CREATE from DROP, so the class
        // must be found after the former and be gone after the latter.
        NativeSqlReader reader;
        std::string error;
        ASSERT_TRUE(reader.Read(sql, error)) << sql << ": " << error;
        EXPECT_EQ(Run(reader.Statement()), 0) << sql;
        int32_t item = 0;
        int32_t type = 0;
        EXPECT_EQ(m_library->FindItem(String255("PARTS"), item, type, true, true), sql[0] == 'C') << sql;
        if (sql[0] == 'C') {
            // Its records go to the data file, which a drop needs open.
            ItemAddress scope;
            scope.m_library = m_library;
            ItemAddress address;
            int32_t group = 0;
            ASSERT_TRUE(FindFileClassByNameOrPath(scope, String255("PARTS"), address, group, true));
            // Without a data file of its own choosing the new class would not have its slot in the
            // open one, so the test ties it to the link before the drop comes round.
            ASSERT_TRUE(SetFileClassDataFile(address, group, m_link, 0));
        }
    }
}

TEST(NativeSqlReaderTest, CreateTableGivesColumnsInStatementOrderLastFirst) {
    NativeSqlReader reader;
    std::string error;
    ASSERT_TRUE(reader.Read("CREATE TABLE T (A CHAR(12) NOT NULL, B INTEGER, C DATETIME NULL)", error))
        << error;
    ASSERT_EQ(reader.Statement().kind, SqlStatementCreateClass);
    // The list starts with the last column, C, so two steps along next lead to A, the first one
    // written.
    const SqlColumnItem* column = reader.Statement().createClass->columns;
    ASSERT_NE(column, nullptr);
    EXPECT_STREQ(column->column->name, "C");
    EXPECT_EQ(column->column->type->code, 17);
    // The null option is 1 where the text says NULL and 2 where it says NOT NULL.
    EXPECT_EQ(column->nullOption, 1);
    column = column->next->next;
    EXPECT_STREQ(column->column->name, "A");
    EXPECT_EQ(column->column->type->code, 0);
    EXPECT_EQ(column->column->type->length, 12);
    EXPECT_EQ(column->nullOption, 2);
    ASSERT_TRUE(reader.Read("CREATE UNIQUE INDEX BYCODE ON T (A, B)", error)) << error;
    ASSERT_EQ(reader.Statement().kind, SqlStatementCreateIndex);
    const SqlCreateIndexNode* index = reader.Statement().createIndex;
    // UNIQUE gives the kind 0 and a plain CREATE INDEX the kind 1, so the number must not be read
    // as a flag for unique.
    EXPECT_EQ(index->indexKind, 0);
    EXPECT_STREQ(index->indexName, "BYCODE");
    EXPECT_STREQ(index->className, "T");
    // The columns last first.
    EXPECT_STREQ(index->columns->name, "B");
    EXPECT_STREQ(index->columns->next->name, "A");
    ASSERT_TRUE(reader.Read("CREATE INDEX BYB ON T (B)", error)) << error;
    EXPECT_EQ(reader.Statement().createIndex->indexKind, 1);
    ASSERT_TRUE(reader.Read("DROP INDEX BYB", error)) << error;
    EXPECT_EQ(reader.Statement().kind, SqlStatementDropIndex);
    EXPECT_STREQ(reader.Statement().dropIndex, "BYB");
    // Four texts that fail for one fault each: an index without a name, an index without columns,
    // an unknown type and a length of zero.
    EXPECT_FALSE(reader.Read("CREATE INDEX ON T (B)", error));
    EXPECT_FALSE(reader.Read("CREATE INDEX I ON T ()", error));
    EXPECT_FALSE(reader.Read("CREATE TABLE T (A WHATEVER)", error));
    EXPECT_FALSE(reader.Read("CREATE TABLE T (A CHAR(0))", error));
}

TEST(NativeSqlReaderTest, MarkersAndMalformedTexts) {
    NativeSqlReader reader;
    std::string error;
    ASSERT_TRUE(reader.Read("SELECT ?3, ? FROM T WHERE A BETWEEN ? AND ?1", error)) << error;
    // The count is the highest parameter number and not the number of markers. The text has four
    // markers, but they name the parameters 3, 2, 3 and 1.
    EXPECT_EQ(reader.ParameterCount(), 3);
    // The select list last item first: "?" alone is the second marker.
    const SqlSelectItem* items = reader.Statement().select->items;
    EXPECT_EQ(items->expression->product->factor->primary->kind, SqlPrimaryMarker);
    EXPECT_EQ(items->expression->product->factor->primary->literal->number, 2);
    EXPECT_EQ(items->next->expression->product->factor->primary->literal->number, 3);
    const SqlComparison* between = reader.Statement().select->where->terms->term->factor->predicate->between;
    ASSERT_NE(between, nullptr);
    // A marker without a number takes its place among all the markers of the text, counted with
    // the numbered ones. The one after BETWEEN is the third, so it shares parameter 3 with the ?3
    // at the start.
    EXPECT_EQ(between->right->product->factor->primary->literal->number, 3);
    EXPECT_EQ(between->upper->product->factor->primary->literal->number, 1);

    for (const char* bad :
         {"", "SELECT", "SELECT A FROM", "SELECT A FROM T WHERE", "SELECT A FROM T WHERE A",
          "SELECT 'open FROM T", "SELECT A FROM T GARBAGE MORE", "UPDATE T SET A", "INSERT INTO T VALUES (1",
          "SELECT F(A FROM T", "SELECT F(A,) FROM T", "SELECT SUM(*) FROM T",
          "SELECT A FROM T WHERE A CHILD OF", "SELECT A @ B", "GRANT ALL"}) {
        // A text that fails must leave an error and no statement. The kind 0 shows that the tree
        // of the text read before is not still on offer.
        EXPECT_FALSE(reader.Read(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_EQ(reader.Statement().kind, 0) << bad;
    }
    // Too long, too deep.
    EXPECT_FALSE(reader.Read("SELECT A FROM T WHERE A = '" + std::string(32000, 'x') + "'", error));
    EXPECT_FALSE(
        reader.Read("SELECT " + std::string(300, '(') + "1" + std::string(300, ')') + " FROM T", error));
    EXPECT_TRUE(reader.Read("SELECT " + std::string(50, '(') + "1" + std::string(50, ')') + " FROM T", error))
        << error;
}

} // namespace

namespace {

// The native module itself, loaded from sqlmodules/ and called as the
// program calls it, its callback the program's.
class NativeModuleTest : public NativeStatementsTest {
protected:
    void SetUp() override {
        NativeStatementsTest::SetUp();
        if (HasFatalFailure())
            return;
        // The folder macro and the file name are joined as string literals, so the macro has to
        // end with its separator. RTLD_NOW makes a missing symbol fail here and not in the middle
        // of a test, and RTLD_LOCAL keeps the module's symbols to itself.
        m_handle = dlopen(ZERVA_SQL_MODULE_FOLDER "native.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        m_main = reinterpret_cast<SqlMainFunction>(dlsym(m_handle, "sqlmain"));
        ASSERT_NE(m_main, nullptr);
        // The module is started before a session is opened. The session's number is written by the
        // module through the pointer that Call passes.
        ASSERT_EQ(Call(SqlRequestStart, 0), 0);
        ASSERT_EQ(Call(SqlRequestOpenSession, 0), 0);
        ASSERT_NE(m_session, 0u);
    }
    // The module is told to release its session and prepare for unloading while its code is still
    // loaded. Only then is the library closed, and the data file and library its callback works on
    // go last.
    void TearDown() override {
        if (m_main != nullptr) {
            Call(SqlRequestReleaseSession, 0);
            Call(SqlRequestPrepareUnload, 0);
        }
        if (m_handle != nullptr)
            dlclose(m_handle);
        NativeStatementsTest::TearDown();
    }
    // One request block is used for all calls, so the argument and the callback are set each time.
    // The session is passed by address, which lets the module fill it in on opening and find it
    // again later.
    int32_t Call(int32_t request, SqlWord argument) {
        m_block.argument = argument;
        m_block.callback = SqlModuleCallback;
        return m_main(static_cast<SqlWord>(request), &m_session, &m_block, 0, 0);
    }
    template <typename Record> int32_t Call(int32_t request, Record* record) {
        return Call(request, reinterpret_cast<SqlWord>(record));
    }
    int32_t Prepare(const std::string& text) {
        // The record lives for the length of the call only, and the text belongs to the caller.
        SqlPrepareRecord record{text.c_str(), static_cast<int32_t>(text.size()), 0, nullptr};
        return Call(SqlRequestPrepare, &record);
    }
    std::string ErrorText() {
        // Asks the module for its own last error text, which is separate from the pending message
        // the callback keeps.
        SqlSessionInfoRecord info{};
        Call(SqlRequestInformation, &info);
        return info.text;
    }
    // The rows of the executed statement, as "a|b".
    Rows Fetch() {
        SqlDescribeRecord describe{nullptr, nullptr, 1};
        EXPECT_EQ(Call(SqlRequestDescribe, &describe), 0);
        Rows rows;
        // A statement that changes records has no result set. The describe request still succeeds
        // and leaves the pointer null, so the function returns no rows.
        if (describe.result == nullptr)
            return rows;
        SqlColumnSet& set = *describe.result;
        SqlFetchRecord fetch{SqlFetchAllRows, 0, nullptr};
        // The column set is described once and filled again by each fetch, so the rows are read
        // out before the next call. Any answer other than 0 ends the loop.
        for (int32_t answer = Call(SqlRequestFetch, &fetch); answer == 0;
             answer = Call(SqlRequestFetch, &fetch)) {
            for (int r = 0; r < set.rowsDelivered; ++r) {
                std::string row;
                for (int c = 0; c < set.columnCount; ++c) {
                    const SqlColumn& column = set.columns[c];
                    row += c > 0 ? "|" : "";
                    if (column.moduleType == SqlTypeCellAddress) {
                        // The program's own cells: one row at a time.
                        EXPECT_EQ(set.rowsDelivered, 1);
                        ValueCell* cell = nullptr;
                        // The column's data holds the address of a cell and not its value. It is
                        // copied out bytewise because the buffer is plain bytes and need not be
                        // aligned for a pointer.
                        std::memcpy(&cell, column.data, sizeof cell);
                        row += CellText(cell);
                    } else if (column.indicators[r] == -1) {
                        row += "NULL";
                    } else {
                        // The module's own columns keep their rows side by side at a fixed width.
                        // Row r starts at r * width, and its true length stands in lengths[r], as
                        // the rest of the width is not part of the value.
                        row.append(reinterpret_cast<const char*>(column.data) + r * column.width,
                                   static_cast<size_t>(column.lengths[r]));
                    }
                }
                rows.push_back(row);
            }
        }
        return rows;
    }

    void* m_handle = nullptr;
    SqlMainFunction m_main = nullptr;
    SqlWord m_session = 0;
    SqlRequestBlock m_block{};
};

TEST_F(NativeModuleTest, EachRequestCarriesTheStatementThroughTheCallback) {
    AddRows();
    SqlLogOnRecord logOn{"", "", "", nullptr};
    ASSERT_EQ(Call(SqlRequestLogOn, &logOn), 0);
    char text[SqlTextBufferSize] = {};
    // The module chooses how a bind marker is written, and the program asks for the text of marker
    // 3. The test fixes only that it begins with a question mark.
    SqlTextRecord placeholder{3, text};
    ASSERT_EQ(Call(SqlRequestText, &placeholder), 0);
    EXPECT_EQ(text[0], '?');

    // A bound parameter: the program's bind set, row 0 of column 1.
    CharacterParameters bound({{"6"}});
    SqlColumnSet& binds = *bound.Set();
    SqlSession session;
    SqlSession* saved = SqlSessions().active;
    SqlSessions().active = &session;
    const char* sql = "SELECT ID, NAME, AMOUNT * 2 FROM ITEMS WHERE ID < ?1 ORDER BY ID DESC";
    // The marker stands for the bound text "6", so SQLite is asked with the number 6 written out.
    // The order is the same on both sides, so no sorting is needed.
    ASSERT_EQ(Prepare(sql), 0);
    ASSERT_EQ(Call(SqlRequestExecute, &binds), 0) << ErrorText();
    EXPECT_EQ(Fetch(), Theirs("SELECT ID, NAME, AMOUNT * 2 FROM ITEMS WHERE ID < 6 ORDER BY ID DESC"));
    // The module still holds the builder although all rows were fetched. It lets go of it when the
    // statement ends, which the next two lines show.
    EXPECT_EQ(SqlCallbacks().builders.size(), 1u);
    ASSERT_EQ(Call(SqlRequestEndStatement, 0), 0);
    EXPECT_EQ(SqlCallbacks().builders.size(), 0u);

    // A change gives no result set; its records are committed.
    ASSERT_EQ(Prepare("DELETE FROM ITEMS WHERE ID < ?1"), 0);
    // Parameter 1 is still "6", so the items 1 to 5 are deleted by the same bind set that selected
    // them.
    ASSERT_EQ(Call(SqlRequestExecute, &binds), 0) << ErrorText();
    EXPECT_TRUE(Fetch().empty());
    Exec("DELETE FROM ITEMS WHERE ID < 6");
    ASSERT_EQ(Prepare("SELECT COUNT(*), MIN(ID) FROM ITEMS"), 0);
    ASSERT_EQ(Call(SqlRequestExecute, 0), 0);
    EXPECT_EQ(Fetch(), Theirs("SELECT COUNT(*), MIN(ID) FROM ITEMS"));
    SqlSessions().active = saved;

    // The listings: classes, fields, indexes.
    auto has = [](const Rows& rows, const std::string& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    // The three listings come back as result sets like those of a select, so Fetch serves for them
    // as well.
    ASSERT_EQ(Call(SqlRequestCommand, 0), 0);
    Rows classes = Fetch();
    EXPECT_TRUE(has(classes, "ITEMS")) << classes.size();
    EXPECT_TRUE(has(classes, "OWNERS"));
    char className[] = "OWNERS";
    ASSERT_EQ(Call(SqlRequestCommandText, reinterpret_cast<SqlWord>(className)), 0);
    Rows fields = Fetch();
    ASSERT_EQ(fields.size(), 2u);
    // Keeps the first two columns of the row. The bar after ID is at position 2, so a search that
    // starts at 3 finds the second bar and the text before it is ID|INTEGER.
    EXPECT_EQ(fields[0].substr(0, fields[0].find('|', 3)), "ID|INTEGER");
    int16_t kind = 2;
    SqlTextKindRecord indexes{"ITEMS", &kind};
    ASSERT_EQ(Call(SqlRequestTextKind, &indexes), 0);
    // ITEMS has two indexed fields, ID and N, and the listing gives one row for each.
    EXPECT_EQ(Fetch().size(), 2u);
    // The module copied the field list it got from the callback and has given it back, so nothing
    // of it is left in the program.
    EXPECT_EQ(SqlCallbacks().fields, nullptr);

    // Refusals leave their texts.
    EXPECT_EQ(Prepare("SELECT FROM"), -1);
    EXPECT_FALSE(ErrorText().empty());
    // The module checks the form of a text when it prepares it and the names when it runs it. An
    // unknown column is therefore accepted here and refused by the execute request.
    ASSERT_EQ(Prepare("SELECT NOPE FROM ITEMS"), 0);
    EXPECT_EQ(Call(SqlRequestExecute, 0), -1);
    EXPECT_FALSE(ErrorText().empty());
    // Each statement commits on its own.
    EXPECT_EQ(Call(SqlRequestCommitMode, 1), 0);
    EXPECT_EQ(Call(SqlRequestCommitMode, 0), -1);
    EXPECT_EQ(Call(SqlRequestRollback, 0), -1);
    EXPECT_EQ(Call(SqlRequestCommit, 0), 0);
    EXPECT_EQ(Call(SqlRequestLogOff, 0), 0);
}

} // namespace
