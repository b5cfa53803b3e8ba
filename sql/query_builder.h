// The query builder: a statement an SQL access module parsed, carried out
// over the program's own file classes.
//
// One builder serves one statement. It resolves the statement's tables as
// file classes (through the active connection's file list while one is
// open, else in the name scope of the module call), turns the WHERE
// condition into a search condition of the data context and makes a sorted
// selection over the tables, sorted by the ORDER BY list (or, when the
// query groups, by the GROUP BY list with the ORDER BY columns first). The
// builder keeps a data session of its own, current only while one of its
// operations runs, so a module request arriving between two steps finds
// the program's session as it was.
//
// Expressions are worked out by the builder itself over value cells: a
// value taken from a record, a literal or a parameter marker is never
// written into calculation text, so texts with quotes and numbers with all
// their digits come back as they were. Marker n takes column n of the
// statement's parameter set; a marker without its parameter fails the
// statement.
//
// A query without grouping, aggregates or DISTINCT is stepped straight
// through its selection; the others are worked out in one pass into result
// lines (one per group, or one for aggregates without GROUP BY, also over
// no records; none for GROUP BY over no records), which the steps walk.
// There is no row limit: a list that cannot grow fails.
//
// UPDATE and DELETE list the records their condition selects before they
// change the first, so a change that moves a record within the index the
// selection walks never meets the record again; each record is locked,
// changed and committed on its own.
//
// A WHERE condition that compares calculations over columns cannot be a
// search of the data context: the builder then tests every record of the
// tables itself, a connection test among its parts by the data context's
// own test of the current records. An aggregate never stands in a WHERE
// condition.
//
// A function called by its name is one of the program's calculations: its
// arguments are worked out by the builder and handed to it as literals of
// the method language (calculation text never holds a value unquoted), and
// a null argument makes the call null, as in SQL. "A CHILD OF B" holds when
// A's record names B's current record through their connection, "A PARENT
// OF B" when B's names A's; both are searches of the data context.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "data/files/data_file_format.h"
#include "sql/modules/protocol/sql_module_protocol.h"

class RecordDefinition;
class Selection;
struct SortFieldList;

// The errors of the query builder.
constexpr int16_t ErrorSqlColumnNotFound = 8801;      // a select-list column does not resolve
constexpr int16_t ErrorSqlUnknownPrimary = 8806;      // an unknown primary or literal kind
constexpr int16_t ErrorSqlEmptyPredicate = 8807;      // a predicate without any part
constexpr int16_t ErrorSqlTooManySortColumns = 8808;  // more than 9 ORDER BY or GROUP BY columns
constexpr int16_t ErrorSqlSortColumnNotFound = 8809;  // an ORDER BY or GROUP BY name does not resolve
constexpr int16_t ErrorSqlNullTestColumn = 8811;      // the column of IS NULL does not resolve
constexpr int16_t ErrorSqlLikeColumn = 8812;          // the column of LIKE does not resolve
constexpr int16_t ErrorSqlInColumn = 8813;            // the column of IN does not resolve
constexpr int16_t ErrorSqlBetweenColumn = 8814;       // the column of BETWEEN does not resolve
constexpr int16_t ErrorSqlComparisonColumn = 8815;    // the column of a comparison does not resolve
constexpr int16_t ErrorSqlColumnUsesTableName = 8816; // a column written with the table's name, not its alias
constexpr int16_t ErrorSqlAggregateArguments = 8844;  // an aggregate with more than one argument
constexpr int16_t ErrorSqlAggregateInAggregate = 8845; // an aggregate inside an aggregate or in WHERE
constexpr int16_t ErrorSqlColumnNotGrouped = 8846;     // a column outside GROUP BY in a grouped query
constexpr int16_t ErrorSqlMissingRecordRight = 8848;   // the right side of "equal or missing" is not a column
constexpr int16_t ErrorSqlMissingParameter = 8853;     // a parameter marker without its parameter
constexpr int16_t ErrorSqlValueNotComparable = 8854; // a condition value that is neither a value nor a column
constexpr int16_t ErrorSqlUnknownBuilder = 8855;
constexpr int16_t ErrorSqlCurrentColumn = 8840;  // a column of a current-row update is not of the tables
constexpr int16_t ErrorSqlCurrentClass = 8841;   // the class of a current-row update is not the first table
constexpr int16_t ErrorSqlCurrentSession = 8842; // the session of a current-row update is not the active one
                                                 // // a query builder the program did not hand out

// The functions of the program's calculations whose values are dates (23),
// numbers (25) and texts (21), the names separated by "+": the types
// request 10 gives a column that calls a function by name. A name in none
// of them gives a text.
constexpr int32_t TextSqlDateFunctions = 8790;
constexpr int32_t TextSqlNumberFunctions = 8791;
constexpr int32_t TextSqlTextFunctions = 8792;

// The value as a literal of the method language's calculations, appended
// to out: a number with the digits that read back to the same double (the
// decimal separator given), any other value as its text in single quotes,
// each quote in it doubled. A null or a number without a value appends
// nothing and answers false.
bool AppendCalculationLiteral(ValueCell& value, uint8_t decimalSeparator, std::string& out);

// An owned copy of the value: a cell's own Assign hands its storage over,
// and a value read from a record may point into the record's buffer.
void SqlCopyValue(ValueCell& source, ValueCell& target);

// The most ORDER BY or GROUP BY columns.
constexpr int32_t SqlSortColumnLimit = 9;

class SqlQueryBuilder {
public:
    // The statement's parameter set (the module's binds), or null.
    explicit SqlQueryBuilder(const SqlColumnSet* parameters);
    ~SqlQueryBuilder();
    SqlQueryBuilder(const SqlQueryBuilder&) = delete;
    SqlQueryBuilder& operator=(const SqlQueryBuilder&) = delete;

    // A SELECT made ready to step: 0 or the first error.
    int16_t Select(const SqlSelectNode& node);
    // Step 0 first, 1 last, 2 next, 3 previous: 0 with a row, 22 at the
    // end (end set), or an error. The result set's columns, when given,
    // receive in row 0 the address of each output column's cell.
    int16_t Step(int16_t step, SqlColumnSet* result, bool& end);
    // DELETE and UPDATE: the count of records changed.
    int16_t Delete(const SqlDeleteNode& node, int32_t& count);
    int16_t Update(const SqlUpdateNode& node, int32_t& count);
    // The change of the current record of a stepped SELECT: the class must
    // be its first table (8841), each SET column a field of its tables
    // (8840); the record is written and committed, count 1.
    int16_t UpdateCurrent(const SqlUpdateCurrentNode& node, int32_t& count);
    // A record locked by a step and not yet written is committed.
    void FlushPendingWrite();

    // Request 10: the SQL text (at most 255 characters, kept by the
    // builder), value type, length and decimals of result column n (the
    // record's 1-based column number); 8801 for a column it has not, or a
    // parameter marker in the column's expression.
    int16_t DescribeColumn(SqlDescribeColumnRecord& record);

    // The parameter set the next statement on the builder takes.
    void SetParameters(const SqlColumnSet* parameters) { m_parameters = parameters; }

    int32_t OutputCount() const { return static_cast<int32_t>(m_outputs.size()); }
    // The current value of output column n (0-based) after a step.
    ValueCell* OutputCell(int32_t n);
    bool LocksRecords() const { return m_lock; }

private:
    struct Table {
        std::string name;
        std::string alias; // empty when the same as the name
        VariableReference reference;
        RecordDefinition* definition = nullptr;
    };
    // An output column: a field of a table, or an expression the builder
    // works out.
    struct Output {
        VariableReference reference;
        const SqlSum* expression = nullptr;
        FullValueCell value;
        // The way to the record buffer the field is read from.
        DirectValueSlot way;
    };
    // A column a SET list changes: where its value goes and the expression
    // it comes from.
    struct SetChange {
        VariableReference target;
        const SqlSum* expression = nullptr;
        FullValueCell value;
    };
    struct Aggregate {
        const SqlFunction* function = nullptr;
        const SqlSum* argument = nullptr; // null for COUNT(*)
        double sum = 0;
        double compensation = 0;
        int64_t count = 0;
        FullValueCell best;
        bool hasBest = false;
        bool numeric = true;
        std::set<std::string> seen;
        FullValueCell result;
    };

    int16_t SetTables(const SqlTableItem* tables);
    // The field a column name names: 0, or ErrorSqlColumnUsesTableName, or
    // 1 when it names no field of the tables.
    int16_t ResolveColumn(const char* name, VariableReference& out);
    int16_t SetSelectList(const SqlSelectItem* items);
    int16_t AddTableFields(const Table& table);
    int16_t CollectAggregates(const SqlSum* sum, bool inside);
    int16_t CollectHavingAggregates(const SqlCondition* condition);
    int16_t CheckHaving(const SqlCondition* condition);
    bool HasColumn(const SqlSum* sum) const;
    int16_t CheckGrouped(const SqlSum* sum, bool insideAggregate);
    int16_t SetSortList(const SqlOrderItem* order, const SqlNameItem* group);

    int16_t SetCondition(const SqlCondition* where);
    // Whether every column of a condition the builder tests itself
    // resolves: 0 or the first error.
    int16_t CheckFilter(const SqlCondition* condition);
    // A step of the selection, passing over the records the builder's own
    // test refuses.
    int16_t StepFiltered(int16_t step);
    int16_t AddOrList(const SqlCondition* condition);
    int16_t AddAndList(const SqlAndList* list);
    int16_t AddNotTerm(const SqlNotTerm* term);
    int16_t AddPredicate(const SqlPredicate* predicate);
    int16_t AddLeaf(int32_t code, const SqlSum* left, const SqlSum* right, int16_t error);
    int16_t AddColumnLeaf(int32_t code, const char* column, const SqlSum* value, int16_t error);
    int16_t Token(int32_t code);
    // The value side of a leaf: a constant or the calculation that reads a
    // column; the value kind it goes with.
    int16_t LeafValue(const SqlSum* sum, FullValueCell& out, int16_t& kind);

    int16_t MakeSelection();
    void FreeSelection();
    int16_t Materialise();
    // Whether the builder's own work in Materialise's pass between two
    // steps runs no code and locks nothing: no calculation called, no
    // condition of its own tested.
    bool PassRunsNoCode() const;
    bool Grouped() const { return m_grouping || !m_aggregates.empty(); }
    void ResetAggregates();
    int16_t AccumulateRecord();
    void FinishAggregates();
    int16_t MakeLine();
    int16_t WorkOutOutputs();
    int16_t ListRecords(const SqlTableItem* tables, const SqlCondition* where,
                        std::vector<RecordAddress>& out);

    // Expressions.
    int16_t Evaluate(const SqlSum* sum, FullValueCell& out);
    // Works out every changed value from the loaded record as it was, then
    // stores them and writes the record of the table; an error given goes
    // through untouched. 0 or the error.
    int16_t WriteChanges(std::deque<SetChange>& changes, VariableReference& table, int16_t error);
    int16_t EvaluateProduct(const SqlProduct* product, FullValueCell& out);
    int16_t EvaluateFactor(const SqlSignedFactor* factor, FullValueCell& out);
    int16_t EvaluatePrimary(const SqlPrimary* primary, FullValueCell& out);
    int16_t EvaluateFunction(const SqlFunction& function, FullValueCell& out);
    // The connection leaf of the test appended to the search.
    int16_t AddClassTest(const SqlClassTest& test, MemoryBlock& search);
    // Whether the current records pass the test, for a condition the
    // builder tests itself: the test's own search, made and prepared on
    // first use, tried on them.
    int16_t ClassTestHolds(const SqlClassTest& test, bool& out);
    // The table of a name or alias of the statement, else the file class of
    // the name: false when there is neither.
    bool ResolveClassName(const char* name, VariableReference& out);
    int16_t EvaluateHaving(const SqlCondition* condition, bool& out);
    int16_t HavingPredicate(const SqlPredicate* predicate, bool& out);

    // The heading of a result column: its text and the type found while
    // writing it (the first that gives one wins).
    struct ColumnText {
        std::string text;
        int32_t valueType = 0;
        int32_t length = 0;
        int32_t decimals = 0;
        bool typed = false;
    };
    int16_t BuildColumnTexts();
    int16_t WriteSumText(const SqlSum* sum, ColumnText& out);
    int16_t WriteProductText(const SqlProduct* product, ColumnText& out);
    int16_t WritePrimaryText(const SqlPrimary* primary, ColumnText& out);
    void FieldTypeOf(const VariableReference& reference, ColumnText& out);

    class SessionTurn;

    const SqlColumnSet* m_parameters;
    SessionHolder m_session;
    std::vector<Table> m_tables;
    std::deque<Output> m_outputs;
    std::vector<VariableReference> m_groupColumns;
    std::vector<std::unique_ptr<FullValueCell>> m_groupValues;
    std::deque<Aggregate> m_aggregates;
    std::unique_ptr<SortFieldList> m_sort;
    MemoryBlock m_search;
    bool m_hasSearch = false;
    Selection* m_selection = nullptr;
    bool m_distinct = false;
    bool m_grouping = false;
    bool m_lock = false;
    bool m_listed = false;
    bool m_pendingWrite = false;
    const SqlCondition* m_having = nullptr;
    // A WHERE condition the search cannot hold (calculations over
    // columns), tested on each record by the builder.
    const SqlCondition* m_filter = nullptr;
    // The searches of the connection tests in that condition, one a test.
    std::map<const SqlClassTest*, std::unique_ptr<MemoryBlock>> m_classTests;
    // The field each column literal of the statement names.
    std::map<const SqlLiteral*, VariableReference> m_columns;
    // While a finished group's outputs are worked out: aggregates give
    // their results, group columns their values in the group.
    bool m_finished = false;
    bool m_materialised = false;
    const SqlSelectItem* m_selectItems = nullptr;
    std::vector<ColumnText> m_columnTexts;
    bool m_columnTextsBuilt = false;
    std::vector<std::vector<std::unique_ptr<FullValueCell>>> m_lines;
    int32_t m_line = 0;
};
