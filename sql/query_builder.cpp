/*
 * Runs parsed SELECT, DELETE and UPDATE statements on the program's own data by turning their
 * trees into a search, a sort list and a selection in a private session. Tables are resolved
 * first, as every later step looks its columns up in them; grouping comes before the select list,
 * which is checked against it. A condition the search cannot hold is tested record by record
 * instead. Step walks the live selection, or lines made in advance for grouped and DISTINCT
 * queries, and hands out addresses of cells the builder owns. DELETE and UPDATE list their records
 * before they change one.
 */
#include "sql/query_builder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/data_file_format.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "data/search/selection.h"
#include "data/search/sort_fields.h"
#include "data/search/sorted_selection.h"
#include "library/store/class_store.h"
#include "sql/module_callback.h"
#include "sql/statement_services.h"

namespace {

// Turns a list linked from its last item back to its first into the order of the statement by
// putting each item at the front: a list that runs c, b, a comes out as a, b, c. Loops that merely
// test the items, where the order does not matter, follow next directly.
template <typename Item> std::vector<const Item*> InStatementOrder(const Item* head) {
    std::vector<const Item*> items;
    for (const Item* item = head; item != nullptr; item = item->next)
        items.insert(items.begin(), item);
    return items;
}

bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Keeps the table's address and group and sets the field number. A table's own reference has field
// 0, as SetTables leaves it.
VariableReference FieldOf(const VariableReference& table, int16_t n) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(table);
    reference.m_group = table.m_group;
    reference.m_field = n;
    return reference;
}

// The column literal of an expression that is a single column name, else
// null.
const SqlLiteral* SingleColumn(const SqlSum* sum) {
    // An operator at the level of the sum or the product means there are two operands, and any
    // sign counts as a calculation, so price passes while price + 1, -price and +price do not.
    // Brackets are refused below as well, hence (price) is treated as an expression too.
    if (sum == nullptr || sum->op != 0 || sum->isNull != 0 || sum->product == nullptr)
        return nullptr;
    const SqlProduct* product = sum->product;
    if (product->op != 0 || product->factor == nullptr || product->factor->sign != 0)
        return nullptr;
    const SqlPrimary* primary = product->factor->primary;
    if (primary == nullptr || primary->kind == SqlPrimaryFunction ||
        primary->kind == SqlPrimaryParenthesised || primary->kind == SqlPrimaryMarker ||
        primary->literal == nullptr)
        return nullptr;
    return primary->literal->kind == SqlLiteralColumn ? primary->literal : nullptr;
}

void CopyValue(ValueCell& source, ValueCell& target) {
    SqlCopyValue(source, target);
}

// The field's value as a value of its own, not one that points into the
// record buffer.
void ReadField(VariableReference& reference, ValueCell& out) {
    // As stored, a value is never converted: the compact cell takes what
    // the buffer gives (its text where it lies) for the copy.
    ValueCell value;
    GetVariableValue(reference, TypeAsStored, SubtypeNotGiven, value, false);
    CopyValue(value, out);
}

// The same through a way to the field's record buffer, for a field read
// again at every step.
void ReadField(VariableReference& reference, DirectValueSlot& way, ValueCell& out) {
    DataSession* session = CurrentDataSession();
    if (session == nullptr) {
        ReadField(reference, out);
        return;
    }
    ValueCell value;
    session->GetFieldValue(reference, way, value);
    CopyValue(value, out);
}

bool IsNumeric(const ValueCell& cell) {
    int32_t type = cell.Type();
    return type == TypeNumber || type == TypeInteger || type == TypeInteger2 || type == TypeBoolean;
}

double NumberOf(ValueCell& cell, bool& ok) {
    double value = 0;
    int16_t decimals = 0;
    ok = false;
    cell.GetNumber(value, decimals, ok);
    return value;
}

void SetNullNumber(ValueCell& out) {
    out.SetNullOfType(TypeNumber, SubtypeFloating);
}

// A key that is equal for equal values: numbers by their double, other
// values by their type and bytes.
void AppendKey(ValueCell& cell, std::string& key) {
    // Null and empty share one key, so GROUP BY puts them into one group and DISTINCT keeps one of
    // them.
    if (cell.IsNull() || cell.Type() == TypeEmpty) {
        key += "N;";
        return;
    }
    if (IsNumeric(cell)) {
        bool ok = false;
        double value = NumberOf(cell, ok);
        if (value == 0)
            value = 0; // -0 and 0 are one value
        key += 'D';
        // The raw bytes go in by their length, as they may hold zeros. An integer 3 and a floating
        // 3 give the same key, since both have been turned into a double before.
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
        key += ';';
        return;
    }
    FullValueCell copy;
    CopyValue(cell, copy);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    copy.GetText(bytes, length, false);
    // The length in front keeps neighbouring values apart when several keys are joined: the pair
    // ab, c gives T2:ab;T1:c; and the pair a, bc gives T1:a;T2:bc;, which differ although the
    // letters are the same.
    key += 'T' + std::to_string(length) + ':';
    if (bytes != nullptr && length > 0)
        key.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    key += ';';
}

// "%" any run of characters, "_" any one; letters of ASCII in either case.
bool LikeMatch(const uint8_t* text, int32_t length, const uint8_t* pattern, int32_t patternLength) {
    auto fold = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; };
    int32_t t = 0;
    int32_t p = 0;
    // Holds the place of the last % seen, or -1, while starT holds how far its run reaches in the
    // text. Going back to the last % is enough, since the parts in front of it are already matched
    // as far left as they can be.
    int32_t starP = -1;
    int32_t starT = 0;
    while (t < length) {
        if (p < patternLength && pattern[p] == '%') {
            starP = p++;
            starT = t;
        } else if (p < patternLength && (pattern[p] == '_' || fold(pattern[p]) == fold(text[t]))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // The run of the last % takes one more byte and the pattern starts again behind it.
            // For the text abcb and the pattern %b, the b at 1 matches but the pattern ends with
            // text left over, so the run grows until the b at 3 matches up to the end.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // What is left of the pattern must be able to match nothing, so % signs at the end are skipped
    // and anything else means no match. An empty pattern matches just the empty text.
    while (p < patternLength && pattern[p] == '%')
        ++p;
    return p == patternLength;
}

// The comparison a predicate holds: a plain comparison, BETWEEN or IN; null for
// LIKE and IS NULL.
const SqlComparison* ComparisonOf(const SqlPredicate& p) {
    return p.comparison != nullptr ? p.comparison : p.between != nullptr ? p.between : p.in;
}

// Hands each predicate of a condition to visit, those of nested conditions
// included, in the order they stand, and stops at the first error; an empty
// term or predicate is refused.
template <typename Visit> int16_t ForEachPredicate(const SqlCondition* condition, const Visit& visit) {
    // The flag more, not the pointer, ends a list: next is followed while more is set. A null
    // condition visits nothing and gives 0.
    for (const SqlCondition* c = condition; c != nullptr; c = c->more != 0 ? c->next : nullptr)
        for (const SqlAndList* a = c->terms; a != nullptr; a = a->more != 0 ? a->next : nullptr) {
            const SqlFactor* factor = a->term != nullptr ? a->term->factor : nullptr;
            if (factor == nullptr)
                return ErrorSqlEmptyPredicate;
            if (factor->plain == 0) {
                if (int16_t error = ForEachPredicate(factor->condition, visit))
                    return error;
                continue;
            }
            if (factor->predicate == nullptr)
                return ErrorSqlEmptyPredicate;
            if (int16_t error = visit(*factor->predicate))
                return error;
        }
    return 0;
}

// The kind of method text a function call is tokenised as: a calculation.
constexpr int16_t SqlCalculationKind = 1;

// Whether the expression calls a function the test picks, anywhere in it.
template <typename Test> bool AnyCall(const SqlSum* sum, const Test& test) {
    // A sum is a chain leaning to the left: for a + b - c the node holds c and its left neighbour
    // a + b. Following left on both levels meets every operand, and brackets and arguments are
    // searched by recursion.
    for (; sum != nullptr; sum = sum->left)
        for (const SqlProduct* product = sum->product; product != nullptr; product = product->left) {
            const SqlPrimary* primary = product->factor != nullptr ? product->factor->primary : nullptr;
            if (primary == nullptr)
                continue;
            if (primary->kind == SqlPrimaryParenthesised && AnyCall(primary->inner, test))
                return true;
            if (primary->kind == SqlPrimaryFunction && primary->function != nullptr) {
                if (test(*primary->function))
                    return true;
                for (const SqlSum* argument = primary->function->arguments; argument != nullptr;
                     argument = argument->next)
                    if (AnyCall(argument, test))
                        return true;
            }
        }
    return false;
}

// Whether an aggregate stands anywhere in the expression.
bool HasAggregate(const SqlSum* sum) {
    // An aggregate is a call without a name, whose kind stands in a number instead. HasAggregate
    // and CallsCalculation divide the calls between them by this one sign.
    return AnyCall(sum, [](const SqlFunction& function) { return function.name == nullptr; });
}

// Whether the expression calls one of the program's calculations, which
// runs code.
bool CallsCalculation(const SqlSum* sum) {
    return AnyCall(sum, [](const SqlFunction& function) { return function.name != nullptr; });
}

// The separators of the program's calculations (text 712): the decimal
// separator first, the argument separator third.
struct CalculationSeparators {
    uint8_t decimal = '.';
    uint8_t argument = ';';
};

CalculationSeparators ReadCalculationSeparators() {
    CalculationSeparators separators;
    std::string text = ResourceTextString(712);
    // A text that is too short leaves the default in place, so both separators have a value in any
    // case.
    if (text.size() >= 1)
        separators.decimal = static_cast<uint8_t>(text[0]);
    if (text.size() >= 3)
        separators.argument = static_cast<uint8_t>(text[2]);
    return separators;
}

// Whether the name is one word of letters, digits and "_", as the names of
// the calculations' functions are.
bool IsFunctionName(const char* name) {
    // EvaluateFunction writes the name as it stands into a text that is then tokenised as a
    // calculation, so a name with another character in it, such as a bracket or a blank, could
    // change what is worked out.
    if (name == nullptr || name[0] == 0)
        return false;
    for (const char* c = name; *c != 0; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
    return true;
}

// Whether the name is one of the "+"-separated names of the text.
bool ListedFunction(int32_t textNumber, const char* name) {
    std::string text = ResourceTextString(textNumber);
    size_t start = 0;
    // The last word has no + behind it, so its end is the end of the text and the next start lies
    // past the size, which ends the loop. In A+BC the words are taken at 0 and 2, and start then
    // becomes 5 with a size of 4.
    while (start <= text.size()) {
        size_t end = text.find('+', start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        if (!word.empty() && strcasecmp(word.c_str(), name) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// Writes a value the way the text of a calculation must show it. It gives false, with nothing
// appended, for a value that has no such form: a null, an empty cell or a number that is not
// finite. EvaluateFunction then makes the whole call null.
bool AppendCalculationLiteral(ValueCell& value, uint8_t decimalSeparator, std::string& out) {
    if (value.IsNull() || value.Type() == TypeEmpty)
        return false;
    if (IsNumeric(value)) {
        bool ok = false;
        double number = NumberOf(value, ok);
        if (!std::isfinite(number))
            return false;
        if (number == 0)
            number = 0; // no "-0"
        // The fewest digits that read back to the same double.
        char text[40];
        // Seventeen digits bring back any finite double, but fewer often do: 0.1 is done at 15
        // digits, while the sum of 0.1 and 0.2 needs 17 and is written as 0.30000000000000004.
        for (int precision = 15; precision <= 17; ++precision) {
            std::snprintf(text, sizeof text, "%.*g", precision, number);
            if (std::strtod(text, nullptr) == number)
                break;
        }
        // The separator of the calculations takes the place of the point, and the plus of an
        // exponent is left out, so 1e+20 becomes 1e20. A minus stays, in front of the number and
        // in the exponent.
        for (const char* c = text; *c != 0; ++c) {
            if (*c == '.')
                out += static_cast<char>(decimalSeparator);
            else if (*c != '+')
                out += *c;
        }
        return true;
    }
    FullValueCell copy;
    CopyValue(value, copy);
    // A value of another type, such as a date, becomes text first and is then quoted like one.
    if (copy.Type() != TypeCharacter)
        copy.ConvertToCharacter(0, false);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    copy.GetBytes(bytes, length);
    out += '\'';
    for (int32_t k = 0; k < length; ++k) {
        // A quote inside the text is doubled, or the literal would end there: it's is written as
        // 'it''s'.
        if (bytes[k] == '\'')
            out += '\'';
        out += static_cast<char>(bytes[k]);
    }
    out += '\'';
    return true;
}

void SqlCopyValue(ValueCell& source, ValueCell& target) {
    // A cell of an inline kind can be assigned as it is. For the other kinds the bytes are fetched
    // and set again with their type and subtype, which is how ReadField gets a value that no
    // longer points into the record buffer.
    if (source.Kind() <= KindInline) {
        target.Assign(source);
        return;
    }
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    source.GetBytes(bytes, length);
    target.SetData(source.Type(), bytes, length, source.Subtype());
}

// The builder's session current for one of its operations, the one before
// current again after it.
class SqlQueryBuilder::SessionTurn {
public:
    // An operation puts one of these at its start, so each of its many early returns brings the
    // former session back, on an error as well.
    explicit SessionTurn(SqlQueryBuilder& builder) { m_scope.Enter(builder.m_session.Session()); }
    ~SessionTurn() { m_scope.Leave(); }
    // A copy would leave the scope a second time in its own destructor.
    SessionTurn(const SessionTurn&) = delete;
    SessionTurn& operator=(const SessionTurn&) = delete;

private:
    CurrentSessionScope m_scope;
};

SqlQueryBuilder::SqlQueryBuilder(const SqlColumnSet* parameters)
    : m_parameters(parameters), m_sort(std::make_unique<SortFieldList>()) {
    m_session.Create();
}

SqlQueryBuilder::~SqlQueryBuilder() {
    // The order matters. A write still pending is ended, then the selection and the prepared
    // connection tests are freed, all while the builder's session is current; the session itself
    // is destroyed last because they were made in it. Without a session there is nothing of this
    // to give back.
    if (m_session.Session() != nullptr) {
        SessionTurn turn(*this);
        if (m_pendingWrite)
            EndCurrentUpdate(true, false);
        FreeSelection();
        for (auto& test : m_classTests)
            FreeSearchCondition(m_session.Session(), *test.second);
    }
    m_session.Destroy();
}

// ---------------------------------------------------------------------------
// Tables and columns

int16_t SqlQueryBuilder::SetTables(const SqlTableItem* tables) {
    DataContext* context = CurrentDataContext();
    for (const SqlTableItem* item : InStatementOrder(tables)) {
        Table table;
        table.name = item->name != nullptr ? item->name : "";
        // An alias that repeats the name counts as none, so after FROM Orders Orders a column can
        // still be written as Orders.id. A true alias hides the name in ResolveColumn.
        if (item->alias != nullptr && !SameName(item->alias, table.name))
            table.alias = item->alias;
        ItemAddress address;
        int32_t group = 0;
        // The name is resolved first and the field definition is then loaded for the class it
        // gives. A failure of either ends the statement with the same error, so a table that gets
        // into m_tables has a definition, and the code that reads it does not test for null.
        if (context == nullptr || !SqlCallbackResolveClass(String255(table.name.c_str()), address, group) ||
            !context->ReloadFieldDefinitions(address, group, table.definition, false) ||
            table.definition == nullptr)
            return ErrorSqlTableNotFound;
        table.reference.Init();
        table.reference.SetAddress(address);
        table.reference.m_group = group;
        table.reference.m_field = 0;
        m_tables.push_back(std::move(table));
    }
    return m_tables.empty() ? ErrorSqlTableNotFound : 0;
}

int16_t SqlQueryBuilder::ResolveColumn(const char* name, VariableReference& out) {
    std::string text = name != nullptr ? name : "";
    // Splits at the last dot, so in a name with several dots everything before the last one is the
    // table's name. The answer is 0 when the field is found and 1 when no table has it, which lets
    // callers put an error of their own in place of 1. Without a prefix, the first table of the
    // FROM list that has the field wins.
    size_t dot = text.rfind('.');
    std::string prefix = dot == std::string::npos ? "" : text.substr(0, dot);
    std::string field = dot == std::string::npos ? text : text.substr(dot + 1);
    bool ownNameOfAliased = false;
    for (const Table& table : m_tables) {
        if (!prefix.empty()) {
            bool byAlias = !table.alias.empty() && SameName(prefix, table.alias);
            bool byName = SameName(prefix, table.name);
            // With FROM Orders o the prefix Orders is refused and o is accepted. The search goes
            // on all the same, as another table without an alias may bear that name; the special
            // error is given when none answers.
            if (!table.alias.empty() && byName && !byAlias) {
                ownNameOfAliased = true;
                continue;
            }
            if (!byAlias && !byName)
                continue;
        }
        int16_t n = 0;
        if (table.definition->FindField(String255(field.c_str()), n, true) &&
            !table.definition->IsFieldFree(n)) {
            out = FieldOf(table.reference, n);
            return 0;
        }
    }
    return ownNameOfAliased ? ErrorSqlColumnUsesTableName : 1;
}

int16_t SqlQueryBuilder::AddTableFields(const Table& table) {
    for (int16_t n = 1; n <= table.definition->FieldCount(); ++n) {
        if (table.definition->IsFieldFree(n))
            continue;
        String255 name;
        table.definition->FieldName(n, name);
        // A field with a question mark in its name is left out of a star. BuildColumnTexts skips
        // fields by the same two tests, which keeps the headings in step with the outputs, so a
        // change here has to be made there too.
        if (FindChar('?', name) != 0)
            continue;
        Output& output = m_outputs.emplace_back();
        output.reference = FieldOf(table.reference, n);
    }
    return 0;
}

// Checks the aggregates of an expression and collects them in order.
int16_t SqlQueryBuilder::CollectAggregates(const SqlSum* sum, bool inside) {
    for (; sum != nullptr; sum = sum->left) {
        for (const SqlProduct* product = sum->product; product != nullptr; product = product->left) {
            const SqlPrimary* primary = product->factor != nullptr ? product->factor->primary : nullptr;
            if (primary == nullptr)
                continue;
            if (primary->kind == SqlPrimaryParenthesised) {
                if (int16_t error = CollectAggregates(primary->inner, inside))
                    return error;
            } else if (primary->kind == SqlPrimaryFunction && primary->function != nullptr) {
                const SqlFunction* function = primary->function;
                bool aggregate = function->name == nullptr;
                if (aggregate) {
                    // The flag is set for the arguments of an aggregate and handed down through
                    // brackets and functions by name. SUM(COUNT(x)) is refused, and so is
                    // SUM(round(MAX(x))), while round(SUM(x)) passes.
                    if (inside)
                        return ErrorSqlAggregateInAggregate;
                    if (function->arguments != nullptr && function->arguments->next != nullptr)
                        return ErrorSqlAggregateArguments;
                    // Aggregates are told apart by the address of their node, and EvaluatePrimary
                    // finds the result by that address. SUM(a) written twice in a statement
                    // therefore makes two entries with a total each, while a node visited twice
                    // makes one.
                    bool known = false;
                    for (const Aggregate& existing : m_aggregates)
                        known = known || existing.function == function;
                    if (!known) {
                        Aggregate& added = m_aggregates.emplace_back();
                        added.function = function;
                        // The form with a star has no argument, and a null argument makes
                        // AccumulateRecord count records without looking at a value.
                        added.argument = function->quantifier == 2 ? nullptr : function->arguments;
                    }
                }
                for (const SqlSum* argument = function->arguments; argument != nullptr;
                     argument = argument->next)
                    if (int16_t error = CollectAggregates(argument, inside || aggregate))
                        return error;
            }
        }
    }
    return 0;
}

// Resolves every column of the expression; in a grouped query a column
// outside an aggregate must be a GROUP BY column.
int16_t SqlQueryBuilder::CheckGrouped(const SqlSum* sum, bool insideAggregate) {
    // A null sum passes untouched, so callers may hand in an upper bound that is not there. On the
    // way each column found is entered in m_columns under its literal, and Evaluate uses that
    // entry instead of resolving the name again for each record.
    for (; sum != nullptr; sum = sum->left) {
        for (const SqlProduct* product = sum->product; product != nullptr; product = product->left) {
            const SqlPrimary* primary = product->factor != nullptr ? product->factor->primary : nullptr;
            if (primary == nullptr)
                return ErrorSqlUnknownPrimary;
            switch (primary->kind) {
            case SqlPrimaryParenthesised:
                if (primary->inner == nullptr)
                    return ErrorSqlUnknownPrimary;
                if (int16_t error = CheckGrouped(primary->inner, insideAggregate))
                    return error;
                break;
            case SqlPrimaryFunction:
                if (primary->function == nullptr)
                    return ErrorSqlUnknownPrimary;
                // The arguments of a function by name stand where the call
                // stands; those of an aggregate inside it.
                if (primary->function->name != nullptr && !IsFunctionName(primary->function->name))
                    return ErrorSqlUnknownPrimary;
                for (const SqlSum* argument = primary->function->arguments; argument != nullptr;
                     argument = argument->next)
                    if (int16_t error =
                            CheckGrouped(argument, insideAggregate || primary->function->name == nullptr))
                        return error;
                break;
            case SqlPrimaryMarker:
                break;
            default: {
                const SqlLiteral* literal = primary->literal;
                if (literal == nullptr)
                    return ErrorSqlUnknownPrimary;
                int16_t kind = literal->kind;
                if (kind == SqlLiteralUnset || kind == SqlLiteralNumber || kind == SqlLiteralString ||
                    kind == SqlLiteralNull)
                    break;
                if (kind != SqlLiteralColumn)
                    return ErrorSqlUnknownPrimary;
                VariableReference reference;
                int16_t error = ResolveColumn(literal->text, reference);
                if (error != 0)
                    return error == 1 ? ErrorSqlColumnNotFound : error;
                // With GROUP BY city, a plain column name has no single value in a group and is
                // refused. The column city passes, and so does MAX(name), as insideAggregate is
                // set for the argument of an aggregate.
                if (Grouped() && !insideAggregate) {
                    bool grouped = false;
                    for (const VariableReference& column : m_groupColumns)
                        grouped = grouped || column.Equals(reference, true);
                    if (!grouped)
                        return ErrorSqlColumnNotGrouped;
                }
                m_columns[literal] = reference;
                break;
            }
            }
        }
    }
    return 0;
}

int16_t SqlQueryBuilder::SetSelectList(const SqlSelectItem* items) {
    std::vector<const SqlSelectItem*> list = InStatementOrder(items);
    // Aggregates are collected from the whole list, and from HAVING, before a column is checked.
    // In SELECT name, COUNT(*) the aggregate that stands behind name is thus already known when
    // name is looked at.
    for (const SqlSelectItem* item : list)
        if (item->star == 0)
            if (int16_t error = CollectAggregates(item->expression, false))
                return error;
    if (m_having != nullptr)
        if (int16_t error = CollectHavingAggregates(m_having))
            return error;
    for (const SqlSelectItem* item : list) {
        if (item->star != 0) {
            // A star may bring in fields that are not group columns, so a grouped query refuses it
            // outright, even where GROUP BY names all the fields.
            if (Grouped())
                return ErrorSqlColumnNotGrouped;
            bool found = false;
            for (const Table& table : m_tables) {
                if (item->starTable != nullptr &&
                    !(table.alias.empty() ? SameName(item->starTable, table.name)
                                          : SameName(item->starTable, table.alias)))
                    continue;
                found = true;
                AddTableFields(table);
            }
            if (!found)
                return ErrorSqlTableNotFound;
            continue;
        }
        if (int16_t error = CheckGrouped(item->expression, false))
            return error == 1 ? ErrorSqlColumnNotFound : error;
        Output& output = m_outputs.emplace_back();
        // A lone column is read through its reference and the output's way to the record buffer,
        // without walking the expression for each record. In a grouped query it stays an
        // expression, since Evaluate then has to give the value saved for the group and not that
        // of the current record.
        if (const SqlLiteral* column = SingleColumn(item->expression); column != nullptr && !Grouped())
            output.reference = m_columns[column];
        else
            output.expression = item->expression;
    }
    return 0;
}

int16_t SqlQueryBuilder::CollectHavingAggregates(const SqlCondition* condition) {
    return ForEachPredicate(condition, [this](const SqlPredicate& p) -> int16_t {
        const SqlComparison* comparison = ComparisonOf(p);
        // Predicates without a comparison, such as LIKE and IS NULL, add nothing here; CheckHaving
        // turns them away later.
        if (comparison == nullptr)
            return 0;
        for (const SqlSum* sum : {comparison->left, comparison->upper})
            if (int16_t error = CollectAggregates(sum, false))
                return error;
        // For IN the right side is a list linked by next and each of its values is visited; for a
        // comparison or BETWEEN it is one sum. The upper bound is null except for BETWEEN, which
        // CollectAggregates lets pass.
        if (p.in != nullptr) {
            for (const SqlSum* value = comparison->right; value != nullptr; value = value->next)
                if (int16_t error = CollectAggregates(value, false))
                    return error;
        } else if (int16_t error = CollectAggregates(comparison->right, false)) {
            return error;
        }
        return 0;
    });
}

// The sort: the ORDER BY list, or in a grouped query the GROUP BY list with
// the ORDER BY columns first, in their order and direction.
int16_t SqlQueryBuilder::SetSortList(const SqlOrderItem* order, const SqlNameItem* group) {
    std::vector<const SqlNameItem*> groups = InStatementOrder(group);
    std::vector<const SqlOrderItem*> orders = InStatementOrder(order);
    if (groups.size() > SqlSortColumnLimit || orders.size() > SqlSortColumnLimit)
        return ErrorSqlTooManySortColumns;
    auto resolve = [&](const char* name, VariableReference& out) -> int16_t {
        int16_t error = ResolveColumn(name, out);
        return error == 0 ? 0 : error == 1 ? ErrorSqlSortColumnNotFound : error;
    };
    for (const SqlNameItem* item : groups) {
        VariableReference reference;
        if (int16_t error = resolve(item->name, reference))
            return error;
        m_groupColumns.push_back(reference);
    }
    m_grouping = !groups.empty();
    SortFieldList& sort = *m_sort;
    sort.count = 0;
    std::vector<bool> taken(m_groupColumns.size(), false);
    for (const SqlOrderItem* item : orders) {
        VariableReference reference;
        if (int16_t error = resolve(item->column, reference))
            return error;
        // A column of ORDER BY must be a group column here, as a finished group has no other value
        // to sort by. It marks each equal entry as taken, so a column named twice in GROUP BY is
        // not sorted again.
        if (m_grouping) {
            bool found = false;
            for (size_t k = 0; k < m_groupColumns.size(); ++k)
                if (!taken[k] && m_groupColumns[k].Equals(reference, true)) {
                    taken[k] = true;
                    found = true;
                }
            if (!found)
                return ErrorSqlColumnNotGrouped;
        }
        // Entries count from 1: the count is raised before the entry is used, and place 0 is not
        // filled.
        SortField& field = sort.fields[++sort.count];
        field.reference = reference;
        field.descending = item->direction > 1 ? 1 : 0;
    }
    // The remaining group columns follow in ascending order. For GROUP BY a, b ORDER BY b DESC the
    // sort is b descending, then a. Since every group column is in the sort, the records of one
    // group come out next to each other, and Materialise depends on that.
    for (size_t k = 0; k < m_groupColumns.size(); ++k)
        if (!taken[k]) {
            SortField& field = sort.fields[++sort.count];
            field.reference = m_groupColumns[k];
            field.descending = 0;
        }
    return 0;
}

// ---------------------------------------------------------------------------
// The condition

int16_t SqlQueryBuilder::Token(int32_t code) {
    // Signs such as AND, OR and the brackets carry neither a field nor a value, so the reference
    // and the cell are null.
    return AppendSearchToken(m_search, code, nullptr, nullptr, false, SearchValueConstant, false);
}

int16_t SqlQueryBuilder::SetCondition(const SqlCondition* where) {
    // Leaves the condition in one of two places: in m_search as tokens, or in m_filter as the tree
    // itself for StepFiltered to test. After a success at most one of them is in use, and without
    // a condition neither is.
    if (where == nullptr)
        return 0;
    // An aggregate has no value for one record.
    if (int16_t error = ForEachPredicate(where, [](const SqlPredicate& p) -> int16_t {
            if (p.like != nullptr)
                return HasAggregate(p.like->pattern) ? ErrorSqlAggregateInAggregate : 0;
            const SqlComparison* comparison = ComparisonOf(p);
            if (comparison == nullptr)
                return 0;
            for (const SqlSum* sum : {comparison->left, comparison->upper})
                if (HasAggregate(sum))
                    return ErrorSqlAggregateInAggregate;
            // Here next is followed for IN alone, where right is a list of values.
            for (const SqlSum* value = comparison->right; value != nullptr;
                 value = p.in != nullptr ? value->next : nullptr)
                if (HasAggregate(value))
                    return ErrorSqlAggregateInAggregate;
            return 0;
        }))
        return error;
    m_hasSearch = true;
    if (int16_t error = Token(SearchReset))
        return error;
    int16_t error = AddOrList(where);
    // These four errors mean that the search has no form for a condition that may still be sound.
    // In WHERE a + 1 > b the column b would be compared with a value that itself holds a column,
    // so AddLeaf gives ErrorSqlComparisonColumn and the whole condition goes to the filter. Other
    // errors end the statement.
    if (error == ErrorSqlValueNotComparable || error == ErrorSqlComparisonColumn ||
        error == ErrorSqlBetweenColumn || error == ErrorSqlInColumn) {
        // A calculation over columns the search cannot hold: every record
        // of the tables is tested by the builder itself, when every column
        // of the condition resolves.
        // A connection test naming no table is told as such; any other
        // part that fails, by the search's own error.
        if (int16_t failed = CheckFilter(where))
            return failed == ErrorSqlTableNotFound ? failed : error;
        // The half-built search is thrown away together with its open groups. MakeSelection then
        // selects all records of the tables, and the filter has to test the complete condition.
        m_search = MemoryBlock();
        m_hasSearch = false;
        m_filter = where;
        return 0;
    }
    if (error != 0)
        return error;
    return Token(SearchFinish);
}

int16_t SqlQueryBuilder::CheckFilter(const SqlCondition* condition) {
    return ForEachPredicate(condition, [this](const SqlPredicate& p) -> int16_t {
        VariableReference reference;
        if (p.like != nullptr) {
            // The pattern must be the same for all records, so one with a column in it is refused
            // here just as in AddPredicate.
            if (ResolveColumn(p.like->column, reference) != 0 || HasColumn(p.like->pattern))
                return ErrorSqlLikeColumn;
            return 0;
        }
        if (p.nullTest != nullptr) {
            if (ResolveColumn(p.nullTest->column, reference) != 0)
                return ErrorSqlNullTestColumn;
            return 0;
        }
        if (p.classTest != nullptr) {
            // This reference merely receives the results; what counts is that the names resolve.
            // The search of the test itself is made by ClassTestHolds when the first record needs
            // it.
            VariableReference tested;
            tested.Init();
            return ResolveClassName(p.classTest->className, tested) &&
                           (p.classTest->otherClass == nullptr ||
                            ResolveClassName(p.classTest->otherClass, tested))
                       ? 0
                       : ErrorSqlTableNotFound;
        }
        const SqlComparison* comparison = ComparisonOf(p);
        if (comparison == nullptr)
            return ErrorSqlCallbackNotServed;
        // No aggregate may stand in a record's condition.
        for (const SqlSum* sum : {comparison->left, comparison->upper})
            if (int16_t error = CheckGrouped(sum, true))
                return error;
        for (const SqlSum* value = comparison->right; value != nullptr;
             value = p.in != nullptr ? value->next : nullptr)
            if (int16_t error = CheckGrouped(value, true))
                return error;
        return 0;
    });
}

int16_t SqlQueryBuilder::StepFiltered(int16_t step) {
    // Records that fail the filter are passed over in the direction of the step: a first step goes
    // on with the next record and a last one with the previous, while other steps are repeated as
    // they are. EvaluateHaving reads the current record here, as m_finished is false. At the end
    // of the selection the code that StepSelection gives is passed on.
    int16_t code = StepSelection(m_session.Session(), m_selection, step);
    while (code == 0 && m_filter != nullptr) {
        bool keep = false;
        if (int16_t error = EvaluateHaving(m_filter, keep))
            return error;
        if (keep)
            break;
        if (step == StepFirst)
            step = StepNext;
        else if (step == StepLast)
            step = StepPrevious;
        code = StepSelection(m_session.Session(), m_selection, step);
    }
    return code;
}

// Together with AddAndList and AddNotTerm this writes the tree as a flat row of tokens. For a = 1
// AND (b = 2 OR c = 3) the row is the leaf a = 1, the AND, an opened group, the leaf b = 2, the
// OR, the leaf c = 3 and the close of the group.
int16_t SqlQueryBuilder::AddOrList(const SqlCondition* condition) {
    bool first = true;
    for (const SqlCondition* c = condition; c != nullptr; c = c->more != 0 ? c->next : nullptr) {
        if (!first)
            if (int16_t error = Token(SearchOr))
                return error;
        first = false;
        if (int16_t error = AddAndList(c->terms))
            return error;
    }
    return 0;
}

int16_t SqlQueryBuilder::AddAndList(const SqlAndList* list) {
    bool first = true;
    for (const SqlAndList* a = list; a != nullptr; a = a->more != 0 ? a->next : nullptr) {
        if (!first)
            if (int16_t error = Token(SearchAnd))
                return error;
        first = false;
        if (int16_t error = AddNotTerm(a->term))
            return error;
    }
    return first ? ErrorSqlEmptyPredicate : 0;
}

int16_t SqlQueryBuilder::AddNotTerm(const SqlNotTerm* term) {
    if (term == nullptr || term->factor == nullptr)
        return ErrorSqlEmptyPredicate;
    const SqlFactor* factor = term->factor;
    // A negation is carried by the opening of a group, so a plain predicate behind NOT gets a
    // group as well. After an error the group stays open, which does not matter because
    // SetCondition then either drops the search or fails the statement.
    bool group = term->negated != 0 || factor->plain == 0;
    if (group)
        if (int16_t error = Token(term->negated != 0 ? SearchOpenNegatedGroup : SearchOpenGroup))
            return error;
    int16_t error = factor->plain == 0 ? (factor->condition != nullptr ? AddOrList(factor->condition)
                                                                       : ErrorSqlEmptyPredicate)
                                       : AddPredicate(factor->predicate);
    if (error != 0)
        return error;
    return group ? Token(SearchCloseGroup) : 0;
}

int16_t SqlQueryBuilder::LeafValue(const SqlSum* sum, FullValueCell& out, int16_t& kind) {
    // The value of a leaf can be one of two things: a lone column, written as the encoded token of
    // its reference and marked as a calculation, or a value without columns, worked out once here
    // for the whole statement. A mixture such as b + 1 fits neither and is refused, which sends
    // the condition to the filter.
    if (const SqlLiteral* column = SingleColumn(sum)) {
        VariableReference reference;
        int16_t error = ResolveColumn(column->text, reference);
        if (error != 0)
            return error == 1 ? ErrorSqlValueNotComparable : error;
        uint8_t token[16] = {};
        int32_t length = 0;
        if (!reference.EncodeToken(sizeof token, token, length))
            return ErrorSqlValueNotComparable;
        out.SetData(TypeBinary, token, length, 0);
        kind = SearchValueCalculation;
        return 0;
    }
    if (HasColumn(sum))
        return ErrorSqlValueNotComparable;
    kind = SearchValueConstant;
    return Evaluate(sum, out);
}

bool SqlQueryBuilder::HasColumn(const SqlSum* sum) const {
    // Follows the sum and its products to the left as AnyCall does, and stops at the first column.
    // A null sum has none.
    for (; sum != nullptr; sum = sum->left)
        for (const SqlProduct* product = sum->product; product != nullptr; product = product->left) {
            const SqlPrimary* primary = product->factor != nullptr ? product->factor->primary : nullptr;
            if (primary == nullptr)
                continue;
            if (primary->kind == SqlPrimaryParenthesised && HasColumn(primary->inner))
                return true;
            // An aggregate needs rows; a function by name what its
            // arguments need.
            if (primary->kind == SqlPrimaryFunction) {
                if (primary->function == nullptr || primary->function->name == nullptr)
                    return true;
                for (const SqlSum* argument = primary->function->arguments; argument != nullptr;
                     argument = argument->next)
                    if (HasColumn(argument))
                        return true;
                continue;
            }
            if (primary->kind != SqlPrimaryParenthesised && primary->kind != SqlPrimaryMarker &&
                primary->literal != nullptr && primary->literal->kind == SqlLiteralColumn)
                return true;
        }
    return false;
}

int16_t SqlQueryBuilder::AddLeaf(int32_t code, const SqlSum* left, const SqlSum* right, int16_t error) {
    const SqlLiteral* column = SingleColumn(left);
    if (column == nullptr) {
        // A value compared with a column: the column goes left.
        if (SingleColumn(right) == nullptr || HasColumn(left))
            return error;
        // Changing sides turns the comparison round: 5 < price is written as price > 5. Equal and
        // not equal are not in the table, as they mean the same either way.
        static const int32_t mirrored[][2] = {{SearchGreater, SearchLess},
                                              {SearchLess, SearchGreater},
                                              {SearchGreaterOrEqual, SearchLessOrEqual},
                                              {SearchLessOrEqual, SearchGreaterOrEqual}};
        for (const auto& pair : mirrored)
            if (pair[0] == code) {
                code = pair[1];
                break;
            }
        std::swap(left, right);
        column = SingleColumn(left);
    }
    return AddColumnLeaf(code, column->text, right, error);
}

int16_t SqlQueryBuilder::AddColumnLeaf(int32_t code, const char* column, const SqlSum* value, int16_t error) {
    VariableReference reference;
    int16_t resolved = ResolveColumn(column, reference);
    if (resolved != 0)
        return resolved == 1 ? error : resolved;
    // The tests for null come here without a value, since their code alone says what is tested.
    if (value == nullptr)
        return AppendSearchToken(m_search, code, &reference, nullptr, false, SearchValueConstant, false);
    FullValueCell cell;
    int16_t kind = SearchValueConstant;
    if (int16_t failed = LeafValue(value, cell, kind))
        return failed;
    if (cell.IsNull()) {
        // A comparison with null holds for no record.
        if (int16_t failed = Token(SearchOpenNegatedGroup))
            return failed;
        // The inner token holds for every record and the negated group around it turns that round,
        // so the group as a whole holds for none.
        if (int16_t failed = Token(SearchAlsoAlways))
            return failed;
        return Token(SearchCloseGroup);
    }
    return AppendSearchToken(m_search, code, &reference, &cell, false, kind, ConvertNames());
}

int16_t SqlQueryBuilder::AddPredicate(const SqlPredicate* predicate) {
    if (predicate == nullptr)
        return ErrorSqlEmptyPredicate;
    if (const SqlComparison* c = predicate->comparison) {
        int32_t code = SearchAlsoAlways;
        switch (c->code) {
        case SqlCompareLess:
            code = SearchLess;
            break;
        case SqlCompareGreater:
            code = SearchGreater;
            break;
        case SqlCompareEqual:
        case SqlCompareEqualOrRightMissing:
        case SqlCompareEqualOrLeftMissing:
            code = SearchEqual;
            break;
        case SqlCompareNotEqual:
            code = SearchNotEqual;
            break;
        case SqlCompareGreaterOrEqual:
            code = SearchGreaterOrEqual;
            break;
        case SqlCompareLessOrEqual:
            code = SearchLessOrEqual;
            break;
        default:
            return Token(SearchAlsoAlways);
        }
        if (c->code != SqlCompareEqualOrRightMissing && c->code != SqlCompareEqualOrLeftMissing)
            return AddLeaf(code, c->left, c->right, ErrorSqlComparisonColumn);
        // An outer join marks the side that may have no record. For a.id = b.id with the right
        // side marked, the tokens say (a.id = b.id OR b has no record), so a record of a without a
        // partner stays in the result. The marked side has to be a lone column, because its
        // reference tells which table may be missing.
        const SqlLiteral* missing =
            SingleColumn(c->code == SqlCompareEqualOrRightMissing ? c->right : c->left);
        if (missing == nullptr)
            return c->code == SqlCompareEqualOrRightMissing ? ErrorSqlMissingRecordRight
                                                            : ErrorSqlComparisonColumn;
        VariableReference reference;
        if (int16_t error = ResolveColumn(missing->text, reference))
            return error == 1 ? ErrorSqlComparisonColumn : error;
        if (int16_t error = Token(SearchOpenGroup))
            return error;
        if (int16_t error = AddLeaf(code, c->left, c->right, ErrorSqlComparisonColumn))
            return error;
        if (int16_t error = Token(SearchOr))
            return error;
        if (int16_t error = AppendSearchToken(m_search, SearchNoRecord, &reference, nullptr, false,
                                              SearchValueConstant, false))
            return error;
        return Token(SearchCloseGroup);
    }
    if (const SqlComparison* c = predicate->between) {
        const SqlLiteral* column = SingleColumn(c->left);
        if (column == nullptr)
            return ErrorSqlBetweenColumn;
        // The lower bound stands in right and the upper one in upper: x BETWEEN 2 AND 5 becomes (x
        // >= 2 AND x <= 5), with both ends included. NOT BETWEEN is the same row of tokens in a
        // negated group.
        if (int16_t error = Token(c->code != 0 ? SearchOpenNegatedGroup : SearchOpenGroup))
            return error;
        if (int16_t error =
                AddColumnLeaf(SearchGreaterOrEqual, column->text, c->right, ErrorSqlBetweenColumn))
            return error;
        if (int16_t error = Token(SearchAnd))
            return error;
        if (int16_t error = AddColumnLeaf(SearchLessOrEqual, column->text, c->upper, ErrorSqlBetweenColumn))
            return error;
        return Token(SearchCloseGroup);
    }
    if (const SqlComparison* c = predicate->in) {
        const SqlLiteral* column = SingleColumn(c->left);
        if (column == nullptr || c->right == nullptr)
            return ErrorSqlInColumn;
        // x IN (1, 2) becomes (x = 1 OR x = 2). The group carries the negation of NOT IN and keeps
        // the OR apart from an AND that stands around it.
        if (int16_t error = Token(c->code != 0 ? SearchOpenNegatedGroup : SearchOpenGroup))
            return error;
        bool first = true;
        for (const SqlSum* value : InStatementOrder(c->right)) {
            if (!first)
                if (int16_t error = Token(SearchOr))
                    return error;
            first = false;
            if (int16_t error = AddColumnLeaf(SearchEqual, column->text, value, ErrorSqlInColumn))
                return error;
        }
        return Token(SearchCloseGroup);
    }
    if (const SqlLike* like = predicate->like) {
        if (like->pattern == nullptr || HasColumn(like->pattern))
            return ErrorSqlLikeColumn;
        return AddColumnLeaf(like->negated != 0 ? SearchNotLike : SearchLike, like->column, like->pattern,
                             ErrorSqlLikeColumn);
    }
    if (const SqlNullTest* test = predicate->nullTest)
        return AddColumnLeaf(test->negated != 0 ? SearchNotNull : SearchNull, test->column, nullptr,
                             ErrorSqlNullTestColumn);
    if (predicate->classTest != nullptr)
        return AddClassTest(*predicate->classTest, m_search);
    return ErrorSqlEmptyPredicate;
}

bool SqlQueryBuilder::ResolveClassName(const char* name, VariableReference& out) {
    if (name == nullptr)
        return false;
    // The tables of the statement come first, under their alias where they have one. After them
    // any class that the callback resolves is accepted, so a connection can be tested against a
    // class that FROM does not name.
    for (const Table& table : m_tables)
        if (table.alias.empty() ? SameName(name, table.name) : SameName(name, table.alias)) {
            out.Assign(table.reference);
            return true;
        }
    ItemAddress address;
    int32_t group = 0;
    if (!SqlCallbackResolveClass(String255(name), address, group))
        return false;
    out.Init();
    out.SetAddress(address);
    out.m_group = group;
    out.m_field = 0;
    return true;
}

// The connection leaf: the tested class's reference, the other class's
// whole group code as its value.
int16_t SqlQueryBuilder::AddClassTest(const SqlClassTest& test, MemoryBlock& search) {
    VariableReference tested;
    tested.Init();
    if (!ResolveClassName(test.className, tested))
        return ErrorSqlTableNotFound;
    VariableReference other;
    other.Init();
    if (test.otherClass != nullptr) {
        if (!ResolveClassName(test.otherClass, other))
            return ErrorSqlTableNotFound;
    } else {
        // Without a second name the test is made against the first table whose class differs from
        // the tested one. If there is none, other stays unset and the test is refused.
        for (const Table& table : m_tables)
            if (table.reference.m_group != tested.m_group) {
                other.Assign(table.reference);
                break;
            }
        if (other.IsUnset())
            return ErrorSqlTableNotFound;
    }
    int32_t code = test.first != 0 ? (test.second != 0 ? SearchNotConnected : SearchConnected)
                                   : (test.second != 0 ? SearchNotConnectedFrom : SearchConnectedFrom);
    // The group code goes in as four bytes with the highest first, whatever the byte order of the
    // machine: group 258 is written as 0, 0, 1, 2.
    uint8_t group[4];
    WriteBigEndian32(other.m_group, group);
    FullValueCell value;
    value.SetData(TypeCharacter, group, 4, 0);
    return AppendSearchToken(search, code, &tested, &value, false, SearchValueGroupCode, false);
}

int16_t SqlQueryBuilder::ClassTestHolds(const SqlClassTest& test, bool& out) {
    out = false;
    DataSession* session = m_session.Session();
    // Each test gets a search of its own, made for the first record that needs it and kept under
    // the address of its node, so opening and preparing it is not repeated for every record.
    // Looking it up has already made an empty entry, which is why a failure below erases it again.
    std::unique_ptr<MemoryBlock>& search = m_classTests[&test];
    if (search == nullptr) {
        auto made = std::make_unique<MemoryBlock>();
        int16_t error =
            AppendSearchToken(*made, SearchReset, nullptr, nullptr, false, SearchValueConstant, false);
        if (error == 0)
            error = AddClassTest(test, *made);
        if (error == 0)
            error =
                AppendSearchToken(*made, SearchFinish, nullptr, nullptr, false, SearchValueConstant, false);
        SearchBlock opened;
        if (error == 0)
            error = SearchBlock::OpenInSession(session, *made, opened);
        // The connection each leaf follows, found as a selection finds it.
        if (error == 0)
            error = opened.PrepareForSelection(session, nullptr, nullptr, false);
        if (error != 0) {
            FreeSearchCondition(session, *made);
            m_classTests.erase(&test);
            return error;
        }
        search = std::move(made);
    }
    // An answer of 0 means that the condition holds and 1 that it does not; a higher number is an
    // error and is passed on.
    int16_t tested = TestSearchCondition(session, *search);
    if (tested > 1)
        return tested;
    out = tested == 0;
    return 0;
}

// ---------------------------------------------------------------------------
// The selection

int16_t SqlQueryBuilder::MakeSelection() {
    // The list of classes ends with an unset reference, which is why it has one place more than
    // there are tables.
    std::vector<VariableReference> classes(m_tables.size() + 1);
    for (size_t k = 0; k < m_tables.size(); ++k)
        classes[k].Assign(m_tables[k].reference);
    classes.back().Init();
    MemoryBlock* search = m_hasSearch ? &m_search : nullptr;
    // No row limit: a list that cannot grow fails the statement.
    int16_t error = CreateSortedSelection(m_session.Session(), nullptr, classes.data(), search,
                                          m_sort->count > 0 ? m_sort.get() : nullptr, false, true, false,
                                          std::numeric_limits<int32_t>::max(), m_selection, false, nullptr);
    if (error != 0) {
        FreeSelection();
        return error;
    }
    auto* sorted = dynamic_cast<SortedSelection*>(m_selection);
    m_listed = sorted != nullptr && sorted->IsListed();
    return 0;
}

void SqlQueryBuilder::FreeSelection() {
    // May be called at any time, as a null selection is passed over and the pointer is cleared.
    // Step and UpdateCurrent take the null pointer as a sign that there is no record to work on.
    if (m_selection != nullptr)
        DeleteSelection(m_selection);
    m_selection = nullptr;
}

// ---------------------------------------------------------------------------
// SELECT

int16_t SqlQueryBuilder::Select(const SqlSelectNode& node) {
    SessionTurn turn(*this);
    m_distinct = node.distinct >= 2;
    m_lock = node.lock == 1;
    m_selectItems = node.items;
    if (int16_t error = SetTables(node.tables))
        return error;
    // Noted before the select list is worked through, because SetSelectList collects the
    // aggregates of HAVING together with its own.
    m_having = node.group != nullptr ? node.group->having : nullptr;
    // Has to run before the select list, since CheckGrouped compares the columns with
    // m_groupColumns, which is filled here.
    if (int16_t error = SetSortList(node.order, node.group != nullptr ? node.group->columns : nullptr))
        return error;
    if (int16_t error = SetSelectList(node.items))
        return error;
    if (m_having != nullptr && !Grouped())
        m_grouping = true; // HAVING alone makes the whole selection one group
    if (m_having != nullptr)
        if (int16_t error = CheckHaving(m_having))
            return error;
    if (int16_t error = SetCondition(node.where))
        return error;
    if (int16_t error = MakeSelection())
        return error;
    // Grouped and DISTINCT results are worked out in full now, and Step then moves over the
    // finished lines. Other queries are stepped on the live selection and work out their outputs
    // record by record.
    if (Grouped() || m_distinct)
        return Materialise();
    return 0;
}

// Resolves the columns of the HAVING condition.
int16_t SqlQueryBuilder::CheckHaving(const SqlCondition* condition) {
    return ForEachPredicate(condition, [this](const SqlPredicate& p) -> int16_t {
        const SqlComparison* comparison = ComparisonOf(p);
        // HAVING is limited to comparisons, BETWEEN and IN. HavingPredicate would read the column
        // of a LIKE or IS NULL from the current record, which need not belong to the finished
        // group.
        if (comparison == nullptr)
            return ErrorSqlCallbackNotServed;
        if (int16_t error = CheckGrouped(comparison->left, false))
            return error == 1 ? ErrorSqlComparisonColumn : error;
        if (p.in != nullptr) {
            for (const SqlSum* value = comparison->right; value != nullptr; value = value->next)
                if (int16_t error = CheckGrouped(value, false))
                    return error;
        } else {
            for (const SqlSum* sum : {comparison->right, comparison->upper})
                if (int16_t error = CheckGrouped(sum, false))
                    return error;
        }
        return 0;
    });
}

void SqlQueryBuilder::ResetAggregates() {
    // Called before the first record and again when a group has been turned into a line. The node
    // and the argument stay, as they belong to the statement, while seen is emptied so that
    // COUNT(DISTINCT x) starts afresh in each group.
    for (Aggregate& aggregate : m_aggregates) {
        aggregate.sum = 0;
        aggregate.compensation = 0;
        aggregate.count = 0;
        aggregate.hasBest = false;
        aggregate.best.SetEmpty();
        aggregate.seen.clear();
    }
}

int16_t SqlQueryBuilder::AccumulateRecord() {
    for (Aggregate& aggregate : m_aggregates) {
        // COUNT(*) counts records, whatever they hold. With an argument, null and empty values are
        // left out before the count is raised, so AVG over 1, null and 2 divides by 2 and gives
        // 1.5.
        if (aggregate.argument == nullptr) {
            ++aggregate.count;
            continue;
        }
        FullValueCell value;
        if (int16_t error = Evaluate(aggregate.argument, value))
            return error;
        if (value.IsNull() || value.Type() == TypeEmpty)
            continue;
        // A value whose key is already in seen is dropped before it is counted or added:
        // SUM(DISTINCT x) over 2, 2 and 3 is 5.
        if (aggregate.function->quantifier == 3) {
            std::string key;
            AppendKey(value, key);
            if (!aggregate.seen.insert(key).second)
                continue;
        }
        ++aggregate.count;
        // The codes are those of the names in WritePrimaryText: 1 AVG, 2 MAX, 3 MIN, 4 SUM and 5
        // COUNT. COUNT needs nothing beyond the count raised above, so it falls to the default.
        switch (aggregate.function->aggregate) {
        case 1:
        case 4: {
            bool ok = false;
            double number = NumberOf(value, ok);
            // Neumaier's sum: the digits each addition loses are kept apart.
            double total = aggregate.sum + number;
            // The larger of the two keeps its digits, so what is lost comes from the smaller one.
            // When 1e16, 1 and -1e16 are added in turn, the sum drops the 1 and ends at 0 while
            // the compensation holds 1; FinishAggregates adds the two and gives 1.
            if (std::fabs(aggregate.sum) >= std::fabs(number))
                aggregate.compensation += (aggregate.sum - total) + number;
            else
                aggregate.compensation += (number - total) + aggregate.sum;
            aggregate.sum = total;
            break;
        }
        case 2:
        case 3:
            // The first value is taken without a comparison, as best is still empty. Of equal
            // values the earlier one stays.
            if (!aggregate.hasBest ||
                (aggregate.function->aggregate == 2 ? value.Compare(aggregate.best) > 0
                                                    : value.Compare(aggregate.best) < 0)) {
                CopyValue(value, aggregate.best);
                aggregate.hasBest = true;
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

void SqlQueryBuilder::FinishAggregates() {
    // Over no values AVG, SUM, MAX and MIN give null and COUNT gives 0. The running totals are
    // left as they are; clearing them is up to ResetAggregates.
    for (Aggregate& aggregate : m_aggregates) {
        switch (aggregate.function->aggregate) {
        case 1:
            if (aggregate.count == 0)
                SetNullNumber(aggregate.result);
            else
                aggregate.result.SetNumber((aggregate.sum + aggregate.compensation) /
                                               static_cast<double>(aggregate.count),
                                           SubtypeNotGiven);
            break;
        case 4:
            if (aggregate.count == 0)
                SetNullNumber(aggregate.result);
            else
                aggregate.result.SetNumber(aggregate.sum + aggregate.compensation, SubtypeNotGiven);
            break;
        case 2:
        case 3:
            if (aggregate.hasBest)
                CopyValue(aggregate.best, aggregate.result);
            else
                SetNullNumber(aggregate.result);
            break;
        default:
            aggregate.result.SetNumber(static_cast<double>(aggregate.count), 0);
            break;
        }
    }
}

// The line of the finished group, unless HAVING refuses it.
int16_t SqlQueryBuilder::MakeLine() {
    FinishAggregates();
    // While this is set, EvaluatePrimary gives the aggregates' results and the saved group values
    // instead of reading the record, which may already be the first of the next group. It has to
    // be cleared on every way out, or AccumulateRecord would go on with the values of the old
    // group.
    m_finished = true;
    if (m_having != nullptr) {
        bool keep = false;
        int16_t error = EvaluateHaving(m_having, keep);
        // A group that HAVING refuses leaves with error 0 and without a line, so the pass simply
        // goes on.
        if (error != 0 || !keep) {
            m_finished = false;
            return error;
        }
    }
    if (int16_t error = WorkOutOutputs()) {
        m_finished = false;
        return error;
    }
    m_finished = false;
    auto& line = m_lines.emplace_back();
    // The outputs' own cells are overwritten for the next line, so each line gets copies, in the
    // order of the outputs.
    for (Output& output : m_outputs) {
        auto cell = std::make_unique<FullValueCell>();
        CopyValue(output.value, *cell);
        line.push_back(std::move(cell));
    }
    return 0;
}

bool SqlQueryBuilder::PassRunsNoCode() const {
    // A filter, a HAVING condition, a connection test or a lock answers no outright, without a
    // look at whether it would call anything. The outputs and the arguments of the aggregates are
    // searched for calls; a plain column has a null expression, in which none is found.
    if (m_filter != nullptr || m_having != nullptr || !m_classTests.empty() || m_lock)
        return false;
    for (const Output& output : m_outputs)
        if (CallsCalculation(output.expression))
            return false;
    for (const Aggregate& aggregate : m_aggregates)
        if (CallsCalculation(aggregate.argument))
            return false;
    return true;
}

int16_t SqlQueryBuilder::Materialise() {
    std::set<std::string> distinctLines;
    bool grouped = Grouped();
    bool hasGroup = false;
    std::string groupKey;
    ResetAggregates();
    // The pass reads the values of each record and changes none: where it
    // runs no code either, a record's keys of the indexes the selection
    // does not walk are built only for the last one read.
    int16_t code = 0;
    {
        SortedSelection::PendingReadKeys pending(dynamic_cast<SortedSelection*>(m_selection),
                                                 PassRunsNoCode());
        code = StepFiltered(StepFirst);
        while (code == 0) {
            if (grouped) {
                std::string key;
                std::vector<std::unique_ptr<FullValueCell>> values;
                // The key is built from all group columns, and their values are kept beside it
                // because the selection will have moved on when the line is made.
                for (VariableReference& column : m_groupColumns) {
                    auto value = std::make_unique<FullValueCell>();
                    ReadField(column, *value);
                    AppendKey(*value, key);
                    values.push_back(std::move(value));
                }
                // The end of a group is seen by a change of the key, which works because the sort
                // puts equal keys together. For the cities A, A, B the third record makes the line
                // of A, clears the totals and starts B; the line of B is made after the loop, when
                // no further key comes.
                if (hasGroup && key != groupKey) {
                    if (int16_t error = MakeLine())
                        return error;
                    ResetAggregates();
                }
                if (!hasGroup || key != groupKey) {
                    m_groupValues = std::move(values);
                    groupKey = key;
                    hasGroup = true;
                }
                // The record that ended the group before is counted here, into the new one, so
                // this has to come after the reset.
                if (int16_t error = AccumulateRecord())
                    return error;
            } else {
                if (int16_t error = WorkOutOutputs())
                    return error;
                std::string key;
                for (Output& output : m_outputs)
                    AppendKey(output.value, key);
                // The first line with a given key is kept and later ones are dropped, so the lines
                // stay in the order of the sort.
                if (distinctLines.insert(key).second) {
                    auto& line = m_lines.emplace_back();
                    for (Output& output : m_outputs) {
                        auto cell = std::make_unique<FullValueCell>();
                        CopyValue(output.value, *cell);
                        line.push_back(std::move(cell));
                    }
                }
            }
            code = StepFiltered(StepNext);
        }
    }
    // The loop ends with a code other than 0 in any case: DataNotFound is the ordinary end, and
    // anything else is an error that must not pass for a complete result.
    if (code != DataNotFound)
        return code;
    // Aggregates without GROUP BY give one line, also over no records;
    // GROUP BY over no records gives none.
    if (grouped && (hasGroup || m_groupColumns.empty()))
        if (int16_t error = MakeLine())
            return error;
    // Different groups can give the same line when the group column is not selected, as with
    // SELECT DISTINCT COUNT(*) and GROUP BY city. distinctLines is still empty at this point,
    // since the grouped pass does not use it.
    if (grouped && m_distinct) {
        std::vector<std::vector<std::unique_ptr<FullValueCell>>> kept;
        for (auto& line : m_lines) {
            std::string key;
            for (auto& cell : line)
                AppendKey(*cell, key);
            if (distinctLines.insert(key).second)
                kept.push_back(std::move(line));
        }
        m_lines = std::move(kept);
    }
    // From here on Step works from m_lines alone. With the selection the current record is gone
    // too, which is why UpdateCurrent refuses such a query.
    FreeSelection();
    m_materialised = true;
    return 0;
}

int16_t SqlQueryBuilder::WorkOutOutputs() {
    for (Output& output : m_outputs) {
        // An output has either an expression or, for a plain column and the fields of a star, a
        // reference. The values go into the output's own cell and replace those of the record
        // before.
        if (output.expression != nullptr) {
            if (int16_t error = Evaluate(output.expression, output.value))
                return error;
        } else {
            ReadField(output.reference, output.way, output.value);
        }
    }
    return 0;
}

ValueCell* SqlQueryBuilder::OutputCell(int32_t n) {
    // Counts from 0 and gives null outside the outputs. The cell belongs to the builder; a step
    // replaces its content, so a caller that wants to keep the value has to copy it before the
    // next one.
    if (n < 0 || n >= OutputCount())
        return nullptr;
    return &m_outputs[static_cast<size_t>(n)].value;
}

int16_t SqlQueryBuilder::Step(int16_t step, SqlColumnSet* result, bool& end) {
    SessionTurn turn(*this);
    end = false;
    int16_t code = 0;
    if (m_materialised) {
        code = m_lines.empty()
                   ? DataNotFound
                   : MoveListedPosition(step, static_cast<int32_t>(m_lines.size()), false, m_line);
        // The position counts from 1, hence the 1 taken off for the vector. Copying the line into
        // the outputs' cells lets a finished line be handed over below in the same way as a live
        // record.
        if (code == 0 && m_line >= 1 && m_line <= static_cast<int32_t>(m_lines.size())) {
            auto& line = m_lines[static_cast<size_t>(m_line - 1)];
            for (size_t k = 0; k < m_outputs.size(); ++k)
                CopyValue(*line[k], m_outputs[k].value);
        }
    } else {
        if (m_selection == nullptr)
            return DataNotFound;
        // The write opened for the record before is ended before the selection moves. The flag is
        // cleared first, so a failure here is not followed by a second attempt in the destructor
        // or in FlushPendingWrite.
        if (m_pendingWrite) {
            m_pendingWrite = false;
            if (int16_t error = EndCurrentUpdate(true, false))
                return error;
        }
        code = StepFiltered(step);
        // A locking SELECT locks the record of each table right after the step. If one cannot be
        // locked, the update is ended as a failed one and the step fails. Otherwise it stays
        // pending, so that UpdateCurrent can write the record without locking it again.
        if (code == 0 && m_lock) {
            for (Table& table : m_tables)
                if (int16_t error = m_session.Session()->LockCurrentRecord(table.reference, true)) {
                    EndCurrentUpdate(false, false);
                    return error;
                }
            m_pendingWrite = true;
        }
        if (code == 0)
            code = WorkOutOutputs();
    }
    if (code == DataNotFound)
        end = true;
    if (code != 0)
        return code;
    // The program is given the address of the value cell and not the value: data receives the
    // pointer, lengths the size of a pointer, and indicators -1 for a null. Result columns beyond
    // those of the query are left as they are.
    if (result != nullptr && result->columns != nullptr)
        for (int32_t k = 0; k < result->columnCount && k < OutputCount(); ++k) {
            SqlColumn& column = result->columns[k];
            ValueCell* cell = OutputCell(k);
            column.moduleType = SqlTypeCellAddress;
            if (column.data != nullptr)
                std::memcpy(column.data, &cell, sizeof cell);
            if (column.lengths != nullptr)
                column.lengths[0] = static_cast<int32_t>(sizeof cell);
            if (column.indicators != nullptr)
                column.indicators[0] = cell->IsNull() ? -1 : 0;
        }
    return 0;
}

// ---------------------------------------------------------------------------
// DELETE and UPDATE

int16_t SqlQueryBuilder::ListRecords(const SqlTableItem* tables, const SqlCondition* where,
                                     std::vector<RecordAddress>& out) {
    // All addresses are gathered before a record is changed, so the selection does not run over
    // records that its own statement is moving: an UPDATE that raises an indexed price cannot meet
    // the same record again further on. Just the record of the first table is noted.
    if (int16_t error = SetTables(tables))
        return error;
    if (int16_t error = SetCondition(where))
        return error;
    if (int16_t error = MakeSelection())
        return error;
    DataSession* session = m_session.Session();
    int16_t code = StepFiltered(StepFirst);
    while (code == 0) {
        RecordAddress address{};
        session->GetCurrentRecordAddress(m_tables.front().reference, address);
        out.push_back(address);
        code = StepFiltered(StepNext);
    }
    FreeSelection();
    // Running out of records is the good end here, also when none was found.
    return code == DataNotFound ? 0 : code;
}

int16_t SqlQueryBuilder::Delete(const SqlDeleteNode& node, int32_t& count) {
    SessionTurn turn(*this);
    count = 0;
    std::vector<RecordAddress> records;
    if (int16_t error = ListRecords(node.tables, node.where, records))
        return error;
    DataSession* session = m_session.Session();
    VariableReference& table = m_tables.front().reference;
    for (const RecordAddress& address : records) {
        // Each record is loaded, locked, deleted and finished as an update of its own. When one
        // fails the statement stops there, and count tells how many had been finished before it.
        int16_t error = session->LoadRecordAt(table, address, true);
        if (error == 0)
            error = session->LockCurrentRecord(table, true);
        if (error == 0)
            error = session->DeleteRecord(table, true);
        if (error != 0) {
            EndCurrentUpdate(false, false);
            return error;
        }
        if (int16_t ended = EndCurrentUpdate(true, false))
            return ended;
        ++count;
    }
    return 0;
}

int16_t SqlQueryBuilder::Update(const SqlUpdateNode& node, int32_t& count) {
    SessionTurn turn(*this);
    count = 0;
    std::vector<RecordAddress> records;
    if (int16_t error = ListRecords(node.tables, node.where, records))
        return error;
    std::deque<SetChange> changes;
    // The columns are resolved after ListRecords has run, because that call fills m_tables.
    // Checking the expressions here also reports an unknown column before the first record is
    // written.
    for (const SqlSetItem* item : InStatementOrder(node.set)) {
        SetChange& change = changes.emplace_back();
        change.expression = item->expression;
        int16_t error = ResolveColumn(item->column, change.target);
        if (error != 0)
            return error == 1 ? ErrorSqlInsertColumnUnknown : error;
        if (int16_t checked = CheckGrouped(item->expression, false))
            return checked == 1 ? ErrorSqlColumnNotFound : checked;
    }
    DataSession* session = m_session.Session();
    VariableReference& table = m_tables.front().reference;
    for (const RecordAddress& address : records) {
        int16_t error = session->LoadRecordAt(table, address, true);
        if (error == 0)
            error = session->LockCurrentRecord(table, true);
        // A failure to load or lock is handed in as error, and WriteChanges then does nothing but
        // give it back.
        error = WriteChanges(changes, table, error);
        if (error != 0) {
            EndCurrentUpdate(false, false);
            return error;
        }
        if (int16_t ended = EndCurrentUpdate(true, false))
            return ended;
        ++count;
    }
    return 0;
}

int16_t SqlQueryBuilder::WriteChanges(std::deque<SetChange>& changes, VariableReference& table,
                                      int16_t error) {
    // All expressions are worked out before the first field is set, so they see the record as it
    // was: SET a = b, b = a exchanges the two values. With an error nothing is set and nothing is
    // written.
    for (SetChange& change : changes)
        if (error == 0)
            error = Evaluate(change.expression, change.value);
    if (error == 0)
        for (SetChange& change : changes)
            SetVariableValue(change.target, change.value, ConvertNames());
    if (error == 0)
        error = m_session.Session()->WriteRecords(false, &table, true);
    return error;
}

void SqlQueryBuilder::FlushPendingWrite() {
    // Does for the last record of a locking SELECT what Step otherwise does when it moves on.
    // Without a pending write it returns at once and leaves the current session alone.
    if (!m_pendingWrite)
        return;
    SessionTurn turn(*this);
    m_pendingWrite = false;
    EndCurrentUpdate(true, false);
}

int16_t SqlQueryBuilder::UpdateCurrent(const SqlUpdateCurrentNode& node, int32_t& count) {
    SessionTurn turn(*this);
    count = 0;
    ItemAddress address;
    int32_t group = 0;
    // There must be a live current record, so a materialised result is refused. The named class
    // has to be the first table of the SELECT, which is told by the group and not by the spelling
    // of the name.
    if (m_materialised || m_selection == nullptr || m_tables.empty() || node.className == nullptr ||
        !SqlCallbackResolveClass(String255(node.className), address, group) ||
        group != m_tables.front().reference.m_group)
        return ErrorSqlCurrentClass;
    std::deque<SetChange> changes;
    for (const SqlSetItem* item : InStatementOrder(node.set)) {
        SetChange& change = changes.emplace_back();
        change.expression = item->expression;
        if (ResolveColumn(item->column, change.target) != 0)
            return ErrorSqlCurrentColumn;
    }
    DataSession* session = m_session.Session();
    VariableReference& table = m_tables.front().reference;
    // A locking SELECT has locked the record in Step already; otherwise the lock is taken now.
    int16_t error =
        WriteChanges(changes, table, m_pendingWrite ? 0 : session->LockCurrentRecord(table, true));
    // Both ways on from here end the update, so no write is pending any more, whatever the
    // outcome.
    m_pendingWrite = false;
    if (error != 0) {
        EndCurrentUpdate(false, false);
        return error;
    }
    if (int16_t ended = EndCurrentUpdate(true, false))
        return ended;
    count = 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Expressions

int16_t SqlQueryBuilder::Evaluate(const SqlSum* sum, FullValueCell& out) {
    if (sum == nullptr)
        return ErrorSqlUnknownPrimary;
    // A sum without a product is the word NULL, marked by isNull; without that mark it is
    // malformed.
    if (sum->product == nullptr) {
        if (sum->isNull == 0)
            return ErrorSqlUnknownPrimary;
        out.SetNullOfType(TypeCharacter, 0);
        return 0;
    }
    if (sum->op == 0 || sum->left == nullptr)
        return EvaluateProduct(sum->product, out);
    FullValueCell left;
    // The left part is worked out first by recursion, which keeps the order of the statement: 10 -
    // 3 - 2 is stored as 10 - 3 with 2 behind it and gives 5, not 9.
    if (int16_t error = Evaluate(sum->left, left))
        return error;
    if (int16_t error = EvaluateProduct(sum->product, out))
        return error;
    // A null on either side makes the result null, so price + discount has no value when the
    // discount is missing.
    if (left.IsNull() || out.IsNull()) {
        SetNullNumber(out);
        return 0;
    }
    bool ok = false;
    double a = NumberOf(left, ok);
    double b = NumberOf(out, ok);
    out.SetNumber(sum->op == 1 ? a + b : a - b, SubtypeNotGiven);
    return 0;
}

int16_t SqlQueryBuilder::EvaluateProduct(const SqlProduct* product, FullValueCell& out) {
    if (product == nullptr)
        return ErrorSqlUnknownPrimary;
    if (product->op == 0 || product->left == nullptr)
        return EvaluateFactor(product->factor, out);
    FullValueCell left;
    if (int16_t error = EvaluateProduct(product->left, left))
        return error;
    if (int16_t error = EvaluateFactor(product->factor, out))
        return error;
    bool ok = false;
    // A null is read as 0 just to have something in the variable; the test below returns null
    // before it is used. An op of 1 multiplies and any other divides, and as both sides are
    // doubles, 6 / 4 gives 1.5.
    double a = left.IsNull() ? 0 : NumberOf(left, ok);
    double b = out.IsNull() ? 0 : NumberOf(out, ok);
    // A division by zero has no value.
    if (left.IsNull() || out.IsNull() || (product->op != 1 && b == 0)) {
        SetNullNumber(out);
        return 0;
    }
    out.SetNumber(product->op == 1 ? a * b : a / b, SubtypeNotGiven);
    return 0;
}

int16_t SqlQueryBuilder::EvaluateFactor(const SqlSignedFactor* factor, FullValueCell& out) {
    if (factor == nullptr)
        return ErrorSqlUnknownPrimary;
    if (int16_t error = EvaluatePrimary(factor->primary, out))
        return error;
    // A sign of 1 is a plus and changes nothing; 2 and above is a minus. A null stays null.
    if (factor->sign >= 2 && !out.IsNull()) {
        bool ok = false;
        double value = NumberOf(out, ok);
        out.SetNumber(-value, SubtypeNotGiven);
    }
    return 0;
}

int16_t SqlQueryBuilder::EvaluatePrimary(const SqlPrimary* primary, FullValueCell& out) {
    if (primary == nullptr)
        return ErrorSqlUnknownPrimary;
    switch (primary->kind) {
    case SqlPrimaryParenthesised:
        return Evaluate(primary->inner, out);
    case SqlPrimaryFunction: {
        const SqlFunction* function = primary->function;
        if (function == nullptr)
            return ErrorSqlUnknownPrimary;
        if (function->name != nullptr)
            return EvaluateFunction(*function, out);
        // An aggregate has a value only while MakeLine works on a finished group. Asking for it
        // during the pass over the records is an error.
        for (Aggregate& aggregate : m_aggregates)
            if (aggregate.function == function) {
                if (!m_finished)
                    return ErrorSqlAggregateInAggregate;
                CopyValue(aggregate.result, out);
                return 0;
            }
        return ErrorSqlUnknownPrimary;
    }
    case SqlPrimaryMarker: {
        bool isNull = false;
        // The value comes from the parameter set given to the constructor. The builder keeps just
        // a pointer to that set, so it must live as long as values are worked out.
        if (!SqlParameterValue(primary->literal, m_parameters, out, isNull))
            return ErrorSqlMissingParameter;
        if (isNull)
            out.SetNullOfType(TypeCharacter, 0);
        return 0;
    }
    default:
        break;
    }
    const SqlLiteral* literal = primary->literal;
    if (literal == nullptr)
        return ErrorSqlUnknownPrimary;
    int16_t kind = SqlLiteralKind(*literal);
    switch (kind) {
    case SqlLiteralNumber:
        out.SetNumber(literal->number, SubtypeNotGiven);
        return 0;
    case SqlLiteralString: {
        std::string text = SqlUnquoted(literal->text);
        out.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        return 0;
    }
    case SqlLiteralNull:
        out.SetNullOfType(TypeCharacter, 0);
        return 0;
    case SqlLiteralColumn: {
        // Columns that CheckGrouped has seen are found here at once. For expressions that were not
        // checked, such as those of UpdateCurrent, the name is resolved at the first use and
        // remembered under its literal.
        auto found = m_columns.find(literal);
        VariableReference reference;
        if (found != m_columns.end()) {
            reference.Assign(found->second);
        } else {
            int16_t error = ResolveColumn(literal->text, reference);
            if (error != 0)
                return error == 1 ? ErrorSqlColumnNotFound : error;
            m_columns[literal].Assign(reference);
        }
        // A group column outside an aggregate: its value in the group.
        if (m_finished)
            for (size_t k = 0; k < m_groupColumns.size() && k < m_groupValues.size(); ++k)
                if (m_groupColumns[k].Equals(reference, true)) {
                    CopyValue(*m_groupValues[k], out);
                    return 0;
                }
        ReadField(reference, out);
        return 0;
    }
    default:
        return ErrorSqlUnknownPrimary;
    }
}

int16_t SqlQueryBuilder::EvaluateFunction(const SqlFunction& function, FullValueCell& out) {
    if (!IsFunctionName(function.name))
        return ErrorSqlUnknownPrimary;
    // The call is written out as text with its arguments as literals and then run as a
    // calculation. With a decimal comma and a semicolon between arguments, round(price, 2) for a
    // price of 2.5 becomes round(2,5;2), so both separators have to be the ones the calculations
    // use.
    CalculationSeparators separators = ReadCalculationSeparators();
    std::string text = function.name;
    text += '(';
    bool first = true;
    bool isNull = false;
    for (const SqlSum* argument : InStatementOrder(function.arguments)) {
        FullValueCell value;
        if (int16_t error = Evaluate(argument, value))
            return error;
        if (!first)
            text += static_cast<char>(separators.argument);
        first = false;
        // A null argument makes the whole call null without running it. The loop goes on all the
        // same, so an error in a later argument is still reported.
        if (!AppendCalculationLiteral(value, separators.decimal, text))
            isNull = true;
    }
    text += ')';
    if (isNull) {
        out.SetNullOfType(TypeCharacter, 0);
        return 0;
    }
    ItemAddress scope = SqlCallbackNameScope();
    MemoryBlock compiled;
    int32_t errorStart = 0;
    int32_t errorEnd = 0;
    // The text is tokenised afresh at each call, since the arguments are part of it and change
    // from record to record. A name that is no function of the calculations would have to show up
    // here, as IsFunctionName looks at its characters alone.
    if (int16_t error =
            TokeniseMethodText(scope, SqlCalculationKind, reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<int32_t>(text.size()), compiled, errorStart, errorEnd, false))
        return error;
    EvaluateCompiledCalculation(scope, SqlCalculationKind, compiled.Data(), compiled.Length(), TypeAsStored,
                                SubtypeNotGiven, out, false);
    return 0;
}

// HAVING over a finished group: a comparison, BETWEEN or IN of values the
// group gives; a null on either side holds for no group.
int16_t SqlQueryBuilder::EvaluateHaving(const SqlCondition* condition, bool& out) {
    out = false;
    // The OR terms are tried in turn and the first that holds decides; within one term the first
    // part that fails ends the AND. StepFiltered uses the same walk for WHERE, with the values of
    // the record instead of those of a group.
    for (const SqlCondition* c = condition; c != nullptr; c = c->more != 0 ? c->next : nullptr) {
        bool all = true;
        for (const SqlAndList* a = c->terms; a != nullptr && all; a = a->more != 0 ? a->next : nullptr) {
            const SqlNotTerm* term = a->term;
            if (term == nullptr || term->factor == nullptr)
                return ErrorSqlEmptyPredicate;
            bool value = false;
            int16_t error = term->factor->plain == 0 ? EvaluateHaving(term->factor->condition, value)
                                                     : HavingPredicate(term->factor->predicate, value);
            if (error != 0)
                return error;
            all = term->negated != 0 ? !value : value;
        }
        if (all) {
            out = true;
            return 0;
        }
    }
    return 0;
}

int16_t SqlQueryBuilder::HavingPredicate(const SqlPredicate* predicate, bool& out) {
    out = false;
    if (predicate == nullptr)
        return ErrorSqlEmptyPredicate;
    if (predicate->classTest != nullptr)
        return ClassTestHolds(*predicate->classTest, out);
    if (predicate->nullTest != nullptr || predicate->like != nullptr) {
        const char* name =
            predicate->nullTest != nullptr ? predicate->nullTest->column : predicate->like->column;
        VariableReference reference;
        int16_t error = ResolveColumn(name, reference);
        if (error != 0)
            return error == 1 ? ErrorSqlColumnNotFound : error;
        FullValueCell value;
        ReadField(reference, value);
        // Empty counts as null, as it does in AppendKey and for the aggregates.
        bool isNull = value.IsNull() || value.Type() == TypeEmpty;
        if (predicate->nullTest != nullptr) {
            out = predicate->nullTest->negated != 0 ? !isNull : isNull;
            return 0;
        }
        FullValueCell pattern;
        if (int16_t failed = Evaluate(predicate->like->pattern, pattern))
            return failed;
        // With a null on either side neither LIKE nor NOT LIKE holds, since out is still false.
        if (isNull || pattern.IsNull())
            return 0;
        // Both sides are made text, so a number can be matched by its digits, as in a search for
        // 12%.
        value.ConvertToCharacter(0, false);
        pattern.ConvertToCharacter(0, false);
        const uint8_t* text = nullptr;
        int32_t length = 0;
        value.GetBytes(text, length);
        const uint8_t* mask = nullptr;
        int32_t maskLength = 0;
        pattern.GetBytes(mask, maskLength);
        bool matches = LikeMatch(text, length, mask, maskLength);
        out = predicate->like->negated != 0 ? !matches : matches;
        return 0;
    }
    const SqlComparison* c = ComparisonOf(*predicate);
    if (c == nullptr)
        return ErrorSqlCallbackNotServed;
    FullValueCell left;
    if (int16_t error = Evaluate(c->left, left))
        return error;
    // Compares left with one value and gives -1, 0 or 1 for numbers. order is left untouched when
    // a side is null, so callers have to look at known before they use it.
    auto compare = [&](const SqlSum* sum, int& order, bool& known) -> int16_t {
        FullValueCell right;
        if (int16_t error = Evaluate(sum, right))
            return error;
        known = !left.IsNull() && !right.IsNull();
        if (!known)
            return 0;
        // One number is enough for both sides to be compared as numbers; values of other types are
        // left to the comparison of the cells.
        if (IsNumeric(left) || IsNumeric(right)) {
            bool ok = false;
            double a = NumberOf(left, ok);
            double b = NumberOf(right, ok);
            order = a < b ? -1 : a > b ? 1 : 0;
        } else {
            order = left.Compare(right);
        }
        return 0;
    };
    int order = 0;
    bool known = false;
    if (predicate->comparison != nullptr) {
        if (int16_t error = compare(c->right, order, known))
            return error;
        if (!known)
            return 0;
        switch (c->code) {
        case SqlCompareLess:
            out = order < 0;
            break;
        case SqlCompareGreater:
            out = order > 0;
            break;
        case SqlCompareNotEqual:
            out = order != 0;
            break;
        case SqlCompareGreaterOrEqual:
            out = order >= 0;
            break;
        case SqlCompareLessOrEqual:
            out = order <= 0;
            break;
        case SqlCompareEqual:
            out = order == 0;
            break;
        default:
            out = true;
            break;
        }
        return 0;
    }
    if (predicate->between != nullptr) {
        if (int16_t error = compare(c->right, order, known))
            return error;
        if (!known)
            return 0;
        // The two bounds share order and known, so the answer for the lower one is kept here. For
        // 3 BETWEEN 1 AND 5 the first comparison gives 1 and inside is true; the second gives -1,
        // which leaves it so.
        bool inside = order >= 0;
        if (int16_t error = compare(c->upper, order, known))
            return error;
        if (!known)
            return 0;
        inside = inside && order <= 0;
        out = c->code != 0 ? !inside : inside;
        return 0;
    }
    bool found = false;
    // A hit does not end the loop, so an error in a later value is still reported. The values are
    // taken as they are linked, since their order does not change the answer.
    for (const SqlSum* value = c->right; value != nullptr; value = value->next) {
        if (int16_t error = compare(value, order, known))
            return error;
        found = found || (known && order == 0);
    }
    out = c->code != 0 ? !found : found;
    return 0;
}

// ---------------------------------------------------------------------------
// Column headings

void SqlQueryBuilder::FieldTypeOf(const VariableReference& reference, ColumnText& out) {
    // The first part of an expression that has a type gives the type of the whole column, so price
    // * 2 is described like the field price. The class is found by its group, and a column of no
    // listed table would leave the type open.
    if (out.typed)
        return;
    for (const Table& table : m_tables)
        if (table.reference.m_group == reference.m_group) {
            FieldType type;
            table.definition->FieldType(reference.m_field, type);
            out.valueType = type.valueType;
            out.length = type.length;
            out.decimals = type.subtype;
            out.typed = true;
            return;
        }
}

int16_t SqlQueryBuilder::WriteSumText(const SqlSum* sum, ColumnText& out) {
    if (sum == nullptr)
        return ErrorSqlUnknownPrimary;
    if (sum->product == nullptr) {
        out.text += "NULL";
        return 0;
    }
    // The three writers follow the tree as Evaluate does, with the left part first, and build the
    // heading as they go: sum(price) * 2 gets the heading SUM(price)*2, without blanks.
    if (sum->op != 0 && sum->left != nullptr) {
        if (int16_t error = WriteSumText(sum->left, out))
            return error;
        out.text += sum->op == 1 ? "+" : "-";
    }
    return WriteProductText(sum->product, out);
}

int16_t SqlQueryBuilder::WriteProductText(const SqlProduct* product, ColumnText& out) {
    if (product == nullptr || product->factor == nullptr)
        return ErrorSqlUnknownPrimary;
    if (product->op != 0 && product->left != nullptr) {
        if (int16_t error = WriteProductText(product->left, out))
            return error;
        out.text += product->op == 1 ? "*" : "/";
    }
    if (product->factor->sign == 1)
        out.text += "+";
    else if (product->factor->sign >= 2)
        out.text += "-";
    return WritePrimaryText(product->factor->primary, out);
}

int16_t SqlQueryBuilder::WritePrimaryText(const SqlPrimary* primary, ColumnText& out) {
    if (primary == nullptr)
        return ErrorSqlUnknownPrimary;
    switch (primary->kind) {
    case SqlPrimaryMarker:
        // A marker has no name or type to show, so a select list with one cannot be described.
        return ErrorSqlColumnNotFound;
    case SqlPrimaryParenthesised:
        out.text += "(";
        if (int16_t error = WriteSumText(primary->inner, out))
            return error;
        out.text += ")";
        return 0;
    case SqlPrimaryFunction: {
        const SqlFunction* function = primary->function;
        if (function == nullptr)
            return ErrorSqlUnknownPrimary;
        if (function->name != nullptr) {
            if (!IsFunctionName(function->name))
                return ErrorSqlUnknownPrimary;
            // Typed by the lists of the calculations' functions, before the
            // arguments can give a type.
            if (!out.typed) {
                out.typed = true;
                if (ListedFunction(TextSqlDateFunctions, function->name)) {
                    out.valueType = TypeDateTime;
                    out.length = 20;
                    out.decimals = 1;
                } else if (ListedFunction(TextSqlNumberFunctions, function->name)) {
                    out.valueType = TypeNumber;
                    out.length = 10;
                    out.decimals = SubtypeFloating;
                } else {
                    out.valueType = TypeCharacter;
                    out.length = 32000;
                    out.decimals = 0;
                }
            }
            out.text += function->name;
            out.text += '(';
            bool first = true;
            for (const SqlSum* argument : InStatementOrder(function->arguments)) {
                // The heading has a comma between arguments, whatever separator the calculations
                // use.
                if (!first)
                    out.text += ',';
                first = false;
                if (int16_t error = WriteSumText(argument, out))
                    return error;
            }
            out.text += ')';
            return 0;
        }
        static const char* const names[] = {"", "AVG", "MAX", "MIN", "SUM", "COUNT"};
        uint8_t kind = function->aggregate <= 5 ? function->aggregate : 0;
        // MAX, MIN and SUM set no type here, so they take that of their argument further down. For
        // COUNT and AVG it is settled before the argument is written, which keeps COUNT(name) an
        // integer although name is a text.
        if (kind == 5 || kind == 1) {
            // COUNT gives an integer, AVG a number with its fraction.
            if (!out.typed) {
                out.valueType = kind == 5 ? TypeInteger : TypeNumber;
                out.length = kind == 5 ? 8 : 10;
                out.decimals = kind == 5 ? 0 : SubtypeFloating;
                out.typed = true;
            }
        }
        if (function->quantifier == 2 || function->arguments == nullptr) {
            out.text += std::string(names[kind]) + "(*)";
            return 0;
        }
        out.text += std::string(names[kind]) + "(" + (function->quantifier == 3 ? "DISTINCT " : "");
        if (int16_t error = WriteSumText(function->arguments, out))
            return error;
        out.text += ")";
        return 0;
    }
    default:
        break;
    }
    const SqlLiteral* literal = primary->literal;
    if (literal == nullptr)
        return ErrorSqlUnknownPrimary;
    int16_t kind = SqlLiteralKind(*literal);
    switch (kind) {
    case SqlLiteralNumber: {
        String255 text;
        NumberToText(literal->number, SubtypeFloating, text, 12);
        out.text.append(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
        if (!out.typed) {
            out.valueType = TypeNumber;
            out.length = 10;
            out.decimals = SubtypeFloating;
            out.typed = true;
        }
        return 0;
    }
    case SqlLiteralString:
        // The text goes in as the statement has it; EvaluatePrimary takes the quotes off for the
        // value, the heading keeps them.
        out.text += literal->text != nullptr ? literal->text : "";
        if (!out.typed) {
            out.valueType = TypeCharacter;
            out.length = 32000;
            out.decimals = 0;
            out.typed = true;
        }
        return 0;
    case SqlLiteralNull:
        // NULL leaves the type open, so a column that follows it in the expression can still give
        // one. If none does, DescribeColumn falls back to text.
        out.text += "NULL";
        return 0;
    case SqlLiteralColumn: {
        VariableReference reference;
        int16_t error = ResolveColumn(literal->text, reference);
        if (error != 0)
            return error == 1 ? ErrorSqlColumnNotFound : error;
        out.text += literal->text;
        FieldTypeOf(reference, out);
        return 0;
    }
    default:
        return ErrorSqlUnknownPrimary;
    }
}

int16_t SqlQueryBuilder::BuildColumnTexts() {
    // Emptied first, because a build that failed half way leaves texts behind and is tried again
    // at the next request; the flag is set at the very end.
    m_columnTexts.clear();
    for (const SqlSelectItem* item : InStatementOrder(m_selectItems)) {
        if (item->star != 0) {
            for (const Table& table : m_tables) {
                // Chooses tables as SetSelectList does, so that heading n and output n stay the
                // same column.
                if (item->starTable != nullptr &&
                    !(table.alias.empty() ? SameName(item->starTable, table.name)
                                          : SameName(item->starTable, table.alias)))
                    continue;
                for (int16_t n = 1; n <= table.definition->FieldCount(); ++n) {
                    if (table.definition->IsFieldFree(n))
                        continue;
                    String255 name;
                    table.definition->FieldName(n, name);
                    if (FindChar('?', name) != 0)
                        continue;
                    ColumnText& text = m_columnTexts.emplace_back();
                    text.text.assign(reinterpret_cast<const char*>(name.Text()),
                                     static_cast<size_t>(name.Length()));
                    FieldTypeOf(FieldOf(table.reference, n), text);
                }
            }
            continue;
        }
        ColumnText& text = m_columnTexts.emplace_back();
        if (int16_t error = WriteSumText(item->expression, text))
            return error;
        if (text.text.size() > 255)
            text.text.resize(255);
    }
    m_columnTextsBuilt = true;
    return 0;
}

int16_t SqlQueryBuilder::DescribeColumn(SqlDescribeColumnRecord& record) {
    // The headings are built at the first request and kept. The session is made current for the
    // building alone, since later requests just read the finished texts.
    if (!m_columnTextsBuilt) {
        SessionTurn turn(*this);
        if (int16_t error = BuildColumnTexts())
            return error;
    }
    // The field comes in as the number of the column, counted from 1, and goes out as its type, so
    // it has to be read before it is overwritten.
    int32_t n = record.columnOrType;
    if (n < 1 || n > static_cast<int32_t>(m_columnTexts.size()))
        return ErrorSqlColumnNotFound;
    const ColumnText& text = m_columnTexts[static_cast<size_t>(n - 1)];
    // The pointer leads into m_columnTexts, so the caller may use it as long as the builder lives
    // and must not free it.
    record.text = text.text.c_str();
    record.columnOrType = text.typed ? text.valueType : TypeCharacter;
    record.length = text.typed ? text.length : 32000;
    record.decimals = text.decimals;
    record.value = 0;
    return 0;
}
