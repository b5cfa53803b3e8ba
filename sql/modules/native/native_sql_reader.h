// The statement text reader of the native SQL access module: SQL text read
// into the parse tree the program's query builder carries out.
//
// The reader knows SELECT (DISTINCT, FROM with aliases, WHERE, GROUP BY,
// HAVING, ORDER BY with ASC and DESC, FOR UPDATE), INSERT with a value list
// or a query, UPDATE, DELETE, CREATE TABLE (columns of the program's type
// names, with a length in parentheses and NULL or NOT NULL), CREATE
// [UNIQUE] INDEX name ON table (columns), DROP TABLE and DROP INDEX. Conditions are OR lists of AND lists of
// NOT terms over comparisons, BETWEEN, IN, LIKE, IS NULL and the tests of a file class's connection ("A CHILD
// OF B", "A PARENT OF B", either with NOT); expressions are sums of products of signed primaries: numbers,
// texts in single quotes (kept with their quotes), NULL, column names, parameter markers, aggregates, the
// functions of the program's calculations by name and parenthesised sums. A marker "?n" takes parameter n; a
// "?" alone takes the number of its place among the markers.
//
// Lists and condition chains are linked the way the program reads them:
// the last item first. Every node belongs to the reader and lives until the
// next text is read or the reader ends. A text longer than 32000 bytes, or
// nested deeper than 200 levels, is a syntax error like any other.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sql/modules/protocol/sql_module_protocol.h"

// The longest statement text and the deepest nesting the reader takes.
constexpr size_t NativeSqlTextLimit = 32000;
constexpr int NativeSqlNestingLimit = 200;

class NativeSqlReader {
public:
    // The statement of the text; false with the error's text.
    bool Read(const std::string& text, std::string& error);
    const SqlStatementRecord& Statement() const { return m_statement; }
    // The highest parameter number the markers take.
    int32_t ParameterCount() const { return m_parameterCount; }

private:
    struct Token {
        enum Kind { End, Name, Number, String, Symbol, Marker } kind = End;
        std::string text;
        double number = 0;
        size_t at = 0;
    };

    bool Tokenise(const std::string& text);
    const Token& Peek(size_t ahead = 0) const;
    bool IsWord(const char* word, size_t ahead = 0) const;
    bool IsSymbol(const char* symbol, size_t ahead = 0) const;
    bool TakeWord(const char* word);
    bool TakeSymbol(const char* symbol);
    bool Fail(const std::string& message);
    bool ExpectWord(const char* word);
    bool ExpectSymbol(const char* symbol);
    bool TakeName(const char*& out);

    bool ReadSelect(const SqlSelectNode*& out);
    bool ReadInsert();
    bool ReadUpdate();
    bool ReadDelete();
    bool ReadCreate();
    bool ReadTables(const SqlTableItem*& out);
    bool ReadTargetTable(const SqlTableItem*& out);
    bool ReadNameList(const SqlNameItem*& out);
    bool ReadCondition(const SqlCondition*& out);
    bool ReadAndList(const SqlAndList*& out);
    bool ReadNotTerm(const SqlNotTerm*& out);
    bool ReadPredicate(const SqlPredicate*& out);
    bool ReadSum(const SqlSum*& out);
    bool ReadProduct(const SqlProduct*& out);
    bool ReadFactor(const SqlSignedFactor*& out);
    bool ReadPrimary(const SqlPrimary*& out);
    bool ReadSetList(const SqlSetItem*& out);
    const char* Keep(const std::string& text);
    static const char* ColumnOf(const SqlSum* sum);

    std::vector<Token> m_tokens;
    size_t m_at = 0;
    int m_depth = 0;
    int32_t m_markerPlace = 0;
    int32_t m_parameterCount = 0;
    std::string m_error;
    SqlStatementRecord m_statement{};

    std::deque<std::string> m_texts;
    std::deque<SqlLiteral> m_literals;
    std::deque<SqlPrimary> m_primaries;
    std::deque<SqlSignedFactor> m_factors;
    std::deque<SqlProduct> m_products;
    std::deque<SqlSum> m_sums;
    std::deque<SqlFunction> m_functions;
    std::deque<SqlComparison> m_comparisons;
    std::deque<SqlLike> m_likes;
    std::deque<SqlNullTest> m_nullTests;
    std::deque<SqlClassTest> m_classTests;
    std::deque<SqlPredicate> m_predicates;
    std::deque<SqlFactor> m_conditionFactors;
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
    std::deque<SqlInsertNode> m_inserts;
    std::deque<SqlUpdateNode> m_updates;
    std::deque<SqlDeleteNode> m_deletes;
    std::deque<SqlTypeRecord> m_types;
    std::deque<SqlColumnRecord> m_columnRecords;
    std::deque<SqlColumnItem> m_columnItems;
    std::deque<SqlCreateClassNode> m_creates;
    std::deque<SqlCreateIndexNode> m_indexes;
};
