// Select statements from searches: a query of the query tool (columns, file
// classes, a search condition and sort fields, all in the program's own
// terms) written as the text of one SQL SELECT statement.
//
// The text has two forms: the compact form, one line with single blanks,
// that goes to the access module, and the layout form, with line breaks and
// indentation of 4 blanks a level (at most 40), that is shown to the user.
//
// Names come from a SelectStatementNames: the column text of a reference,
// the names of file classes, the calculated columns of the query and the
// values of calculations. Every constant and every evaluated value reaches
// the text through one writer of SQL literals (AppendSqlValueLiteral):
// numbers with "." and no grouping, anything else in single quotes with
// each inner quote doubled, so no value can change what the statement
// does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/context/variable_reference.h"
#include "data/search/sort_fields.h"

class MemoryBlock;
class ValueCell;

// No memory for the value cells or the value list of a condition.
constexpr int16_t ErrorSqlConditionMemory = 1249;

// The column reference group of the query's calculated columns.
constexpr int32_t QueryCalculatedColumnGroup = 126;
// The column a node that names nothing stands for.
constexpr int32_t QueryStandInColumnGroup = 127;
constexpr int16_t QueryStandInColumnField = 240;

// The condition codes a query adds to those of search blocks.
constexpr int32_t SearchEndsWith = 25;
constexpr int32_t SearchBetween = 26;
constexpr int32_t SearchNotBetween = 27;
constexpr int32_t SearchIn = 28;
constexpr int32_t SearchNotIn = 29;

// The most sort entries of a query.
constexpr int16_t QuerySortLimit = 10;

// Kinds of method text the values of a condition are read as.
constexpr int16_t QueryBetweenTextKind = 11;
constexpr int16_t QueryInTextKind = 4;
// The kind a value of a list is compiled and worked out as.
constexpr int16_t QueryCalculationKind = 1;

// What the statement is made of (read from a query class).
struct SelectQuery {
    std::vector<VariableReference*> columns;     // in output order
    std::vector<VariableReference*> fileClasses; // the FROM part
    uint8_t distinct = 0;
    uint8_t joinConnected = 1;
    int32_t maximumRows = 100000;
    MemoryBlock* condition = nullptr; // a search block, or none
    struct SortEntry {
        VariableReference* reference = nullptr;
        bool descending = false;
    };
    std::vector<SortEntry> sort; // at most QuerySortLimit
};

// The names and values a statement is written with.
class SelectStatementNames {
public:
    virtual ~SelectStatementNames() = default;
    // The column text of a reference (group 126: the calculated column's
    // text), output-converted.
    virtual std::string ColumnText(const VariableReference& reference) = 0;
    // Whether the reference names a column (else the stand-in column is used).
    virtual bool NamesColumn(const VariableReference& reference) = 0;
    virtual std::string FileClassNameOfReference(const VariableReference& reference) = 0;
    virtual std::string FileClassName(int32_t group) = 0;
    // Stored calculation tokens as method text of the kind.
    virtual std::string CalculationText(int16_t kind, const uint8_t* tokens, int32_t length) = 0;
    // The text of the calculated column the text names; false when it names
    // none.
    virtual bool CalculatedColumnText(const std::string& name, std::string& out) = 0;
    // The value of stored calculation tokens; 0 or an error.
    virtual int16_t EvaluateCalculation(int16_t kind, const uint8_t* tokens, int32_t length,
                                        ValueCell& out) = 0;
    // The value of a method text (an item of a between or in list); 0 or an
    // error.
    virtual int16_t EvaluateText(const std::string& text, ValueCell& out) = 0;
    // Translates text for the access module (the output character table).
    virtual void OutputConvert(std::string& text) { (void)text; }
    // Adds to the condition the joins of the connected classes among those
    // given (a condition is begun when there is none); 0 or an error.
    virtual int16_t AddJoinConditions(MemoryBlock& condition, bool& hasCondition,
                                      const std::vector<VariableReference>& classes) = 0;
};

// The value as an SQL literal appended to out: null as "null", a number
// with "." and no grouping, any other value as its text in single quotes
// with each quote in it doubled.
void AppendSqlValueLiteral(ValueCell& value, std::string& out);

// The text appenders; the indent (4 blanks a level, at most 40) goes first
// when the level is not 0 and the layout form is written.
void AppendSqlText(std::string& out, const std::string& text, bool layout, int32_t indent);
// Only in the layout form: the indent, then the text.
void AppendLayoutText(bool layout, std::string& out, const char* text, int32_t indent);

// The items of a text split at the commas outside single and double
// quotes, blanks kept, each at most 255 characters; without keepEnds the
// text's first and last character (its brackets) are left out.
std::vector<std::string> SplitByCommas(const std::string& text, bool keepEnds);

// Appends the SQL text of a condition node and its subtree.
int16_t TranslateSearchExpression(SelectStatementNames& names, MemoryBlock& condition, int32_t node,
                                  std::string& out, bool layout, int32_t indent);

// The statement of a query, in the compact or the layout form. The sort
// target receives the query's sort list and maximumRows the row limit
// (always written). On an error the text built so far stays in out.
int16_t BuildSelectStatement(SelectStatementNames& names, const SelectQuery& query, std::string& out,
                             SortFieldList* sortTarget, int32_t& maximumRows, bool layout);

// The names of the program's own libraries: columns by their full names
// with the file-class prefix, file classes by name, calculations through
// the method language in the scope given. The calculated columns of a
// query document are its own; this class knows none.
class DataStatementNames : public SelectStatementNames {
public:
    explicit DataStatementNames(const ItemAddress& scope) : m_scope(scope) {}
    std::string ColumnText(const VariableReference& reference) override;
    bool NamesColumn(const VariableReference& reference) override;
    std::string FileClassNameOfReference(const VariableReference& reference) override;
    std::string FileClassName(int32_t group) override;
    std::string CalculationText(int16_t kind, const uint8_t* tokens, int32_t length) override;
    bool CalculatedColumnText(const std::string& name, std::string& out) override;
    int16_t EvaluateCalculation(int16_t kind, const uint8_t* tokens, int32_t length, ValueCell& out) override;
    int16_t EvaluateText(const std::string& text, ValueCell& out) override;
    void OutputConvert(std::string& text) override;
    int16_t AddJoinConditions(MemoryBlock& condition, bool& hasCondition,
                              const std::vector<VariableReference>& classes) override;

private:
    ItemAddress m_scope;
};
