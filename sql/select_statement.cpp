// Select statements from searches (see select_statement.h).

#include "sql/select_statement.h"

#include <algorithm>

#include "core/core_errors.h"
#include "core/memory/counted_string.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/search/search_block.h"
#include "data/search/sorted_selection.h"
#include "sql/query_builder.h"

namespace {

// Writes the text of an SQL select statement from a query's columns, file classes, condition and
// sort fields. BuildSelectStatement puts the parts in order; for the where part it has a
// StatementWriter walk the condition's tree of nodes, which append to one shared string as they
// are met. Names, calculations and joins are asked of SelectStatementNames, which
// DataStatementNames answers from the program's own data. The layout flag adds line breaks and
// indents. Errors come back as codes other than 0, and the output then keeps what was written so
// far.
constexpr int32_t IndentLimit = 40;
constexpr size_t SplitItemLimit = 255;
const char* const LineBreak = "\r\n";
const char* const LineBreakIndent = "\r\n    ";

bool IsIntegerOrNumber(int32_t type) {
    return type == TypeInteger2 || type == TypeNumber || type == TypeInteger;
}

// The field forms a search constant is kept in: those of scalar values.
bool IsScalarFieldType(int32_t type) {
    // Comparison asks this before it unpacks a constant, because the type comes from the stored
    // node; a type outside these ranges gives MalformedSearch.
    return (type >= FieldTypeCharacter && type <= FieldTypeBoolean) || type == FieldTypeShort ||
           type == FieldTypeDate1900 || type == FieldTypeDate1980 || (type >= FieldTypeNumber10 && type < 80);
}

bool IsPattern(int32_t code) {
    return code == SearchNotLike || code == SearchLike || code == SearchContains ||
           code == SearchBeginsWith || code == SearchEndsWith;
}

// The default serves like, contains, begins with and ends with, whose wild cards Comparison adds.
// It would take an unknown code too, so callers pass comparison codes only. The words bring their
// own blanks, the signs have none.
const char* ComparisonText(int32_t code) {
    switch (code) {
    case SearchGreater:
        return ">";
    case SearchGreaterOrEqual:
        return ">=";
    case SearchLess:
        return "<";
    case SearchLessOrEqual:
        return "<=";
    case SearchNotEqual:
        return "<>";
    case SearchEqual:
        return "=";
    case SearchNotLike:
        return " not like ";
    default:
        return " like ";
    }
}

// The writer of one statement: the names, the condition and the form.
class StatementWriter {
public:
    // Keeps references, so the names, the block and the output must outlive the writer.
    StatementWriter(SelectStatementNames& names, SearchBlock& block, std::string& out, bool layout)
        : m_names(names), m_block(block), m_out(out), m_layout(layout) {}

    int16_t Node(int32_t offset, int32_t indent);

private:
    void Text(const std::string& text, int32_t indent) { AppendSqlText(m_out, text, m_layout, indent); }
    void Layout(const char* text) { AppendLayoutText(m_layout, m_out, text, 0); }
    void Column(const SearchNode& node, int32_t indent);
    int16_t Comparison(const SearchNode& node, int32_t indent);
    int16_t ValueList(const SearchNode& node, const char* joiner, bool keepEnds, int16_t kind);
    int16_t Logical(const SearchNode& node, int32_t indent);

    // A node must start behind the header, be aligned and lie wholly inside the block, value bytes
    // included. The position is tested before valueLength is read from it. The limits are worked
    // out by subtraction, so a huge stored length cannot overflow a sum, and a block shorter than
    // one node gives a negative limit that no offset passes.
    bool ValidNode(int32_t offset) const {
        int32_t length = m_block.Block()->Length();
        if (offset < SearchHeaderSize || offset % SearchNodeAlignment != 0 ||
            offset > length - static_cast<int32_t>(sizeof(SearchNode)))
            return false;
        int32_t value = m_block.Node(offset)->valueLength;
        return value >= 0 && value <= length - offset - static_cast<int32_t>(sizeof(SearchNode));
    }
    // One level deeper for the life of a node's translation.
    class DepthStep {
    public:
        // The destructor takes the level back, so the early error returns of Node leave the depth
        // right as well.
        explicit DepthStep(int32_t& depth) : m_depth(depth) { ++m_depth; }
        ~DepthStep() { --m_depth; }
        DepthStep(const DepthStep&) = delete;
        DepthStep& operator=(const DepthStep&) = delete;

    private:
        int32_t& m_depth;
    };

    SelectStatementNames& m_names;
    SearchBlock& m_block;
    std::string& m_out;
    bool m_layout;
    int32_t m_depth = 0;
};

void StatementWriter::Column(const SearchNode& node, int32_t indent) {
    // A reference without a group, or one the names cannot name, is written as the column of the
    // two fixed constants at the node's own address, so the comparison still has a left side.
    if (node.reference.m_group != 0 && m_names.NamesColumn(node.reference)) {
        Text(m_names.ColumnText(node.reference), indent);
        return;
    }
    VariableReference standIn;
    standIn.Init();
    standIn.SetAddress(node.reference);
    standIn.m_group = QueryStandInColumnGroup;
    standIn.m_field = QueryStandInColumnField;
    Text(m_names.ColumnText(standIn), indent);
}

int16_t StatementWriter::Comparison(const SearchNode& node, int32_t indent) {
    Layout(LineBreak);
    Column(node, indent);
    m_out += ComparisonText(node.code);
    const uint8_t* bytes = node.Value();
    int32_t length = node.valueLength;
    bool pattern = IsPattern(node.code);
    // The calculation goes into the statement as text instead of being worked out here. It is
    // bracketed unless the node is negated, where Node has already opened a bracket: Price>(a+b),
    // but not (Price>a+b).
    if (node.calculation != 0 && !pattern) {
        std::string text = m_names.CalculationText(node.valueKind, bytes, length);
        std::string column;
        if (m_names.CalculatedColumnText(text, column))
            text = column;
        if (node.negated == 0)
            text = "(" + text + ")";
        m_out += text;
        return 0;
    }
    // A pattern needs the calculation's value, since wild cards have to be joined to it. Only a
    // calculated column can stand as it is; otherwise the value is worked out below.
    if (node.calculation != 0) {
        std::string column;
        if (m_names.CalculatedColumnText(m_names.CalculationText(node.valueKind, bytes, length), column)) {
            m_out += column;
            return 0;
        }
    }
    FullValueCell value;
    if (node.calculation != 0) {
        if (int16_t error = m_names.EvaluateCalculation(node.valueKind, bytes, length, value))
            return error;
    } else {
        if (!IsScalarFieldType(node.fieldType))
            return MalformedSearch;
        value.UnpackFromField(static_cast<int16_t>(node.fieldType), static_cast<uint8_t>(node.fieldSubtype),
                              true, bytes, length);
    }
    std::string literal;
    if (pattern && node.code != SearchLike && node.code != SearchNotLike) {
        // The pattern is text whatever the value's type: its display form
        // with the wild cards, quoted.
        FullValueCell text;
        text.Assign(value);
        if (text.Type() != TypeCharacter && !text.IsNull())
            text.ConvertToCharacter(0, false);
        const uint8_t* chars = nullptr;
        int32_t count = 0;
        // A null leaves the count at 0, so the pattern is wild cards alone: %% for contains, % for
        // begins with and ends with.
        if (!text.IsNull())
            text.GetBytes(chars, count);
        std::string inner(reinterpret_cast<const char*>(chars), static_cast<size_t>(count));
        // For the value ab, contains gives %ab%, begins with gives ab% and ends with gives %ab.
        if (node.code == SearchContains)
            inner = "%" + inner + "%";
        else if (node.code == SearchBeginsWith)
            inner += "%";
        else
            inner = "%" + inner;
        FullValueCell patternValue;
        patternValue.SetData(TypeCharacter, inner.data(), static_cast<int32_t>(inner.size()), 0);
        AppendSqlValueLiteral(patternValue, literal);
    } else {
        AppendSqlValueLiteral(value, literal);
    }
    // Converted before it is appended, so the column and operator already in the output are not
    // touched.
    m_names.OutputConvert(literal);
    m_out += literal;
    return 0;
}

// The values of a between or in node, each a calculated column's text or
// its own value written as a literal.
int16_t StatementWriter::ValueList(const SearchNode& node, const char* joiner, bool keepEnds, int16_t kind) {
    // The list is stored as tokens and is turned back into text to be split. For between, the text
    // 5,10 gives two items joined by " and ". For in, keepEnds is false, so (1,2,3) loses its
    // brackets first and the caller writes new ones. An error part way leaves the earlier items in
    // the output.
    std::string text = m_names.CalculationText(kind, node.Value(), node.valueLength);
    std::vector<std::string> items = SplitByCommas(text, keepEnds);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            m_out += joiner;
        std::string written;
        if (!m_names.CalculatedColumnText(items[i], written)) {
            FullValueCell value;
            if (int16_t error = m_names.EvaluateText(items[i], value))
                return error;
            AppendSqlValueLiteral(value, written);
            m_names.OutputConvert(written);
        }
        m_out += written;
    }
    return 0;
}

int16_t StatementWriter::Logical(const SearchNode& node, int32_t indent) {
    int32_t left = node.firstOperand;
    int32_t right = node.secondOperand;
    // With one operand missing the node vanishes and the other takes its place at the same indent;
    // with none, nothing is written and the result is 0.
    if (left == 0 || right == 0) {
        int32_t only = left != 0 ? left : right;
        return only == 0 ? 0 : Node(only, indent);
    }
    // Brackets are needed only where the joining word changes: an or below an and gives (a and (b
    // or c)), while an and below an and goes without its own. A negated node already stands in the
    // brackets of "not (". The parent link comes from the block, so it is checked before it is
    // followed.
    bool sameAsParent =
        node.parent != 0 && ValidNode(node.parent) && m_block.Node(node.parent)->code == node.code;
    bool bracketed = node.negated == 0 && !sameAsParent;
    int32_t inner = indent;
    if (bracketed) {
        Text("(", indent);
        ++inner;
    }
    // Every code but SearchAnd joins with or, so a SearchPlaceholder with two operands does too.
    const char* joiner = node.code == SearchAnd ? " and " : " or ";
    if (int16_t error = Node(left, inner))
        return error;
    Layout(LineBreak);
    Text(joiner, inner);
    if (int16_t error = Node(right, inner))
        return error;
    if (bracketed)
        m_out += ")";
    return 0;
}

// Writes a node and what hangs below it, calling itself through Logical. Negation is dealt with
// here for all kinds of node, as a bracket opened before the switch and closed after it. The node
// is a reference into the block, so the block must not be resized during the walk.
int16_t StatementWriter::Node(int32_t offset, int32_t indent) {
    // A condition read from a query file is checked as it is walked: every
    // link lies inside the block, and a tree never goes deeper than a block
    // holds nodes (a link back up would never end).
    if (!ValidNode(offset) || m_depth >= SearchNodeLimit)
        return MalformedSearch;
    DepthStep step(m_depth);
    const SearchNode& node = *m_block.Node(offset);
    bool negated = node.negated != 0;
    if (negated) {
        Text("not (", indent);
        ++indent;
    }
    int16_t error = 0;
    switch (node.code) {
    case SearchConnected:
    case SearchConnectedFrom:
    case SearchNotConnected:
    case SearchNotConnectedFrom: {
        // Indexed by the distance from SearchConnected, so the four codes must stay consecutive
        // and in the order of these words.
        static const char* const words[] = {" child of ", " parent of ", " not child of ", " not parent of "};
        Layout(LineBreak);
        if (node.reference.m_group == 0 || node.otherFileClass == 0)
            Text("1", indent);
        else
            Text(m_names.FileClassNameOfReference(node.reference), indent);
        m_out += words[node.code - SearchConnected];
        if (node.otherFileClass != 0)
            m_out += m_names.FileClassName(node.otherFileClass);
        break;
    }
    case SearchGreater:
    case SearchGreaterOrEqual:
    case SearchLess:
    case SearchLessOrEqual:
    case SearchNotEqual:
    case SearchNotLike:
    case SearchEqual:
    case SearchLike:
    case SearchContains:
    case SearchBeginsWith:
    case SearchEndsWith:
        error = Comparison(node, indent);
        break;
    case SearchNotNull:
    case SearchNull:
        Layout(LineBreak);
        Column(node, indent);
        m_out += node.code == SearchNotNull ? " is not null " : " is null ";
        break;
    case SearchBetween:
    case SearchNotBetween:
        Layout(LineBreak);
        // The brackets keep the and inside a between apart from one that joins conditions. The
        // column gets indent 0 because the bracket has already taken the indent.
        Text("(", indent);
        Column(node, 0);
        m_out += node.code == SearchBetween ? " between " : " not between ";
        error = ValueList(node, " and ", true, QueryBetweenTextKind);
        m_out += ")";
        break;
    case SearchIn:
    case SearchNotIn:
        Layout(LineBreak);
        Column(node, indent);
        m_out += node.code == SearchIn ? " in (" : " not in (";
        error = ValueList(node, ",", false, QueryInTextKind);
        m_out += ")";
        break;
    case SearchAlsoAlways:
        Layout(LineBreak);
        // BuildSelectStatement looks for exactly "(1)" to drop a where part that says nothing, so
        // the two texts must change together.
        m_out += negated ? "1" : "(1)";
        break;
    case SearchCalculationTrue:
    case SearchCalculationFalse: {
        Layout(LineBreak);
        if (node.code == SearchCalculationFalse)
            Text("not", indent);
        std::string text;
        m_names.CalculatedColumnText(m_names.CalculationText(node.valueKind, node.Value(), node.valueLength),
                                     text);
        if (!negated || node.code == SearchCalculationFalse)
            text = "(" + text + ")";
        m_out += text;
        break;
    }
    case SearchAnd:
    case SearchOr:
    case SearchPlaceholder:
        error = Logical(node, indent);
        break;
    default:
        break;
    }
    if (negated)
        m_out += ")";
    return error;
}

void Separator(std::string& out, bool layout) {
    out += ",";
    AppendLayoutText(layout, out, LineBreakIndent, 0);
}

// The names of a list separated by commas (and line breaks), then the blank
// that ends the part.
template <typename NameOf>
void AppendNameList(std::string& out, bool layout, const std::vector<VariableReference*>& list,
                    NameOf nameOf) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            Separator(out, layout);
        out += nameOf(*list[i]);
    }
    out += " ";
    AppendLayoutText(layout, out, LineBreak, 0);
}

} // namespace

void AppendSqlValueLiteral(ValueCell& value, std::string& out) {
    if (value.IsNull() || value.Type() == TypeEmpty) {
        out += "null";
        return;
    }
    if (IsIntegerOrNumber(value.Type())) {
        // Something is written even when no literal can be made, null for a number and an empty
        // quoted text below, so an operator is not left without its right side.
        if (!AppendCalculationLiteral(value, '.', out))
            out += "null";
        return;
    }
    // Every other value is written as its display text, quoted.
    FullValueCell text;
    if (value.Type() == TypeCharacter) {
        // Character values go round the 255-character buffer used for the other types, so it does
        // not cut long text.
        SqlCopyValue(value, text);
    } else {
        CountedText<255> shown;
        value.FormatText(shown, false);
        text.SetData(TypeCharacter, shown.Text(), shown.Length(), 0);
    }
    if (!AppendCalculationLiteral(text, '.', out))
        out += "''";
}

void AppendSqlText(std::string& out, const std::string& text, bool layout, int32_t indent) {
    // Four blanks a level up to IndentLimit: indent 3 gives 12 blanks, indent 10 and deeper give
    // 40. Without layout the indent is ignored.
    if (layout && indent > 0)
        out.append(static_cast<size_t>(std::min(indent * 4, IndentLimit)), ' ');
    out += text;
}

void AppendLayoutText(bool layout, std::string& out, const char* text, int32_t indent) {
    if (layout)
        AppendSqlText(out, text, true, indent);
}

std::vector<std::string> SplitByCommas(const std::string& text, bool keepEnds) {
    std::vector<std::string> items;
    size_t begin = 0;
    size_t end = text.size();
    // Leaves out the first and last character, the brackets of an in list. Text too short to have
    // both gives no items, and so does a bare pair of brackets.
    if (!keepEnds) {
        if (end < 2)
            return items;
        begin = 1;
        end -= 1;
    }
    std::string item;
    // Holds the open quote sign, so a comma inside quotes does not split: 'a,b',c gives 'a,b' and
    // c, with the quotes kept. A doubled quote closes and opens again at once, so it stays within
    // its item.
    char quote = 0;
    auto push = [&] {
        if (item.size() > SplitItemLimit)
            item.resize(SplitItemLimit);
        items.push_back(item);
        item.clear();
    };
    for (size_t i = begin; i < end; ++i) {
        char c = text[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ',') {
            push();
            continue;
        }
        item += c;
    }
    // The last item has no comma behind it to push it. A text ending in a comma therefore gives an
    // empty last item: "1," gives "1" and "".
    if (begin < end)
        push();
    return items;
}

int16_t TranslateSearchExpression(SelectStatementNames& names, MemoryBlock& condition, int32_t node,
                                  std::string& out, bool layout, int32_t indent) {
    SearchBlock block;
    // Opened even when node is 0, so a block that cannot be opened is reported before the empty
    // expression returns 0.
    if (int16_t error = SearchBlock::Open(condition, block))
        return error;
    if (node == 0)
        return 0;
    StatementWriter writer(names, block, out, layout);
    return writer.Node(node, indent);
}

int16_t BuildSelectStatement(SelectStatementNames& names, const SelectQuery& query, std::string& out,
                             SortFieldList* sortTarget, int32_t& maximumRows, bool layout) {
    // Handed back and not written into the statement, so the caller has to stop at this number of
    // rows itself.
    maximumRows = query.maximumRows;
    // Filled before any text is written, so the target is set even if the condition fails later.
    // It takes up to SortFieldLimit entries, while the order by part stops at QuerySortLimit.
    if (sortTarget != nullptr) {
        SortFieldList sort;
        sort.count = 0;
        for (const SelectQuery::SortEntry& entry : query.sort) {
            if (sort.count >= SortFieldLimit)
                break;
            SortField& field = sort.fields[++sort.count];
            field.reference.Assign(*entry.reference);
            field.descending = entry.descending ? 1 : 0;
        }
        sortTarget->Assign(sort);
    }
    out.clear();
    // Columns A and B of file class F sorted by A descending, without condition or layout, give
    // "Select all A,B from F order by A desc ".
    out += "Select ";
    out += query.distinct != 0 ? "distinct " : "all ";
    AppendLayoutText(layout, out, LineBreakIndent, 0);
    AppendNameList(out, layout, query.columns,
                   [&](const VariableReference& r) { return names.ColumnText(r); });
    out += "from ";
    AppendLayoutText(layout, out, LineBreakIndent, 0);
    AppendNameList(out, layout, query.fileClasses,
                   [&](const VariableReference& r) { return names.FileClassNameOfReference(r); });

    MemoryBlock ownCondition;
    // This is the query's own block when it has one, and AddJoinConditions can change it. A caller
    // that needs its condition unchanged, or builds twice from one query, should pass a copy.
    MemoryBlock& condition = query.condition != nullptr ? *query.condition : ownCondition;
    bool hasCondition = condition.Length() > 0;
    if (!query.fileClasses.empty() && query.joinConnected != 0) {
        std::vector<VariableReference> classes(query.fileClasses.size());
        for (size_t k = 0; k < classes.size(); ++k)
            classes[k].Assign(*query.fileClasses[k]);
        // Can turn hasCondition true, so a query without a condition of its own may still get a
        // where part from its joins.
        int16_t error = names.AddJoinConditions(condition, hasCondition, classes);
        // The references are cleared before the error is tested, so both ways out have done it.
        for (VariableReference& reference : classes)
            reference.Clear();
        if (error != 0)
            return error;
    }
    if (hasCondition) {
        SearchBlock block;
        if (int16_t error = SearchBlock::Open(condition, block))
            return error;
        if (block.Root() != 0) {
            size_t mark = out.size();
            out += "where ";
            AppendLayoutText(layout, out, LineBreak, 0);
            if (int16_t error = TranslateSearchExpression(names, condition, block.Root(), out, layout, 0))
                return error;
            out += " ";
            // The where part is written first and cut off again if it opens with the condition
            // that is always true. With layout there are two line breaks, one from the line after
            // "where " and one from the node itself. A joined condition starts with a further
            // bracket and so does not match.
            const char* alwaysTrue = layout ? "where \r\n\r\n(1)" : "where (1)";
            if (out.compare(mark, std::char_traits<char>::length(alwaysTrue), alwaysTrue) == 0)
                out.resize(mark);
        }
    }

    if (!query.sort.empty()) {
        AppendLayoutText(layout, out, LineBreak, 0);
        out += "order by ";
        AppendLayoutText(layout, out, LineBreakIndent, 0);
        bool first = true;
        for (size_t i = 0; i < query.sort.size() && i < static_cast<size_t>(QuerySortLimit); ++i) {
            std::string text = names.ColumnText(*query.sort[i].reference);
            // A column without a name is left out. The comma depends on first and not on i, so the
            // names "", B, C give "order by B,C " without a leading comma.
            if (text.empty())
                continue;
            if (!first)
                Separator(out, layout);
            first = false;
            out += text;
            if (query.sort[i].descending)
                out += " desc";
        }
        out += " ";
    }
    return 0;
}

namespace {

std::string TextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

} // namespace

std::string DataStatementNames::ColumnText(const VariableReference& reference) {
    CountedText<255> name;
    GetVariableName(reference, true, name, true);
    return TextOf(name);
}

// Any reference that is set counts as having a name, so Column turns to its fixed column only for
// one that is unset or has no group.
bool DataStatementNames::NamesColumn(const VariableReference& reference) {
    return !reference.IsUnset();
}

std::string DataStatementNames::FileClassNameOfReference(const VariableReference& reference) {
    VariableReference copy;
    // The name is asked for through a copy, cleared afterwards, so the caller's reference stays as
    // it is.
    copy.Init();
    copy.Assign(reference);
    CountedText<255> name;
    GetFileClassNameOfReference(copy, name, true);
    copy.Clear();
    return TextOf(name);
}

std::string DataStatementNames::FileClassName(int32_t group) {
    CountedText<255> name;
    ::GetFileClassName(m_scope, group, name, true);
    return TextOf(name);
}

std::string DataStatementNames::CalculationText(int16_t kind, const uint8_t* tokens, int32_t length) {
    MemoryBlock text;
    DetokeniseMethodText(m_scope, kind, tokens, length, text, true);
    return std::string(reinterpret_cast<const char*>(text.Data()), static_cast<size_t>(text.Length()));
}

bool DataStatementNames::CalculatedColumnText(const std::string& name, std::string& out) {
    (void)name;
    (void)out;
    // There are no calculated columns here, and out is left alone. So a plain comparison writes
    // the calculation's text, while patterns and list items are worked out to literals.
    return false;
}

int16_t DataStatementNames::EvaluateCalculation(int16_t kind, const uint8_t* tokens, int32_t length,
                                                ValueCell& out) {
    EvaluateCompiledCalculation(m_scope, kind, tokens, length, TypeAsStored, SubtypeNotGiven, out, true);
    return 0;
}

int16_t DataStatementNames::EvaluateText(const std::string& text, ValueCell& out) {
    // The text has to be compiled before it can be evaluated. One that does not compile returns
    // its error with out untouched; the error's place in the text is not passed on.
    MemoryBlock compiled;
    int32_t errorStart = 0;
    int32_t errorEnd = 0;
    if (int16_t error =
            TokeniseMethodText(m_scope, QueryCalculationKind, reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<int32_t>(text.size()), compiled, errorStart, errorEnd, true))
        return error;
    EvaluateCompiledCalculation(m_scope, QueryCalculationKind, compiled.Data(), compiled.Length(),
                                TypeAsStored, SubtypeNotGiven, out, true);
    return 0;
}

void DataStatementNames::OutputConvert(std::string& text) {
    // Works in pieces of 255 because that is what a CountedText<255> holds: 600 bytes go as 255,
    // 255 and 90, at 0, 255 and 510. The fixed step needs the conversion to keep a piece's length.
    for (size_t at = 0; at < text.size(); at += 255) {
        size_t count = std::min<size_t>(255, text.size() - at);
        CountedText<255> piece;
        piece.AssignBytes(255, static_cast<int32_t>(count), text.data() + at);
        ::OutputConvert(piece, true);
        text.replace(at, count, reinterpret_cast<const char*>(piece.Text()), piece.Length());
    }
}

int16_t DataStatementNames::AddJoinConditions(MemoryBlock& condition, bool& hasCondition,
                                              const std::vector<VariableReference>& classes) {
    // The joins come from the current data session and not from m_scope, so the result depends on
    // which session is current. The leading :: is needed because the bare name would find this
    // member.
    return ::AddJoinConditions(CurrentDataSession(), condition, hasCondition, classes);
}
