// The world of the select statement tests: names of ITEMS and OWNERS, a
// search block laid out by hand, and the constants and lists whose
// literals must answer their own rows on every server.
#pragma once

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "sql/select_statement.h"

namespace select_test {

// Stands in for a library and a server, so that the writing of select statements can be tested
// alone. A test lays out search nodes by hand in one block, keeps column references alive beside
// them, and passes both in a query to the statement builder, which asks the fake names for its
// texts. Nodes are linked by offsets, so operands must be placed before the node that joins them,
// and the root is named last. The literal rows and cases pair a condition with the IDs it means,
// ready to be compared with a database's answer.
constexpr int32_t Items = 1;
constexpr int32_t Owners = 2;

// Names of the query's world: ITEMS (ID, NAME, AMOUNT, OWNER) and OWNERS
// (OID, ONAME); calculated columns 1 "TWICE" (AMOUNT*2) and 2 "LABEL".
// Calculation tokens are plain text here: their text is themselves.
class FakeNames : public SelectStatementNames {
public:
    // The two special groups are answered before the table is searched. Field 0 of a class and
    // field 5 of ITEMS have an empty text on purpose: a sort by field 5 shows what the builder
    // does with a column that has no text. Unknown groups and fields past the list are empty too;
    // a field number must not be negative, as only the upper end is checked.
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
    // Group 99 is the one reference that names no column; the case "column naming nothing" uses it
    // and expects #S in its place.
    bool NamesColumn(const VariableReference& r) override { return r.m_group != 99; }
    std::string FileClassNameOfReference(const VariableReference& r) override {
        return FileClassName(r.m_group);
    }
    // A group that is neither class gets an empty name, which the connection case with group 0
    // relies on: it expects 1 where the name would stand.
    std::string FileClassName(int32_t group) override {
        return group == Items ? "ITEMS" : group == Owners ? "OWNERS" : "";
    }
    // The length alone ends the text, as tokens carry no terminator. The first argument is
    // ignored, so EvaluateCalculation can pass 0 for it.
    std::string CalculationText(int16_t, const uint8_t* tokens, int32_t length) override {
        return std::string(reinterpret_cast<const char*>(tokens), static_cast<size_t>(length));
    }
    // Answers by name with the same texts that ColumnText gives for fields 1 and 2, so the two
    // must be changed together. For an unknown name it returns false and leaves the output as it
    // was.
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
        // A text of spaces alone is emptied here; the next step then finds nothing, and npos + 1
        // wraps to 0, which is a valid position in an empty string.
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        if (!text.empty() && text.front() == '"' && text.back() == '"' && text.size() >= 2) {
            std::string inner;
            // Copies what lies between the outer quotes and skips the second of two quotes, so
            // "a""b" becomes a"b. Stopping one short of the last character keeps the look at i + 1
            // inside the text.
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
        // The whole text must be a number: 2.5 leaves the end pointer at the terminator, while
        // AMOUNT*2 stops at its first letter and gets the error answer.
        if (text.empty() || *end != 0)
            return 77;
        out.SetNumber(number, 2);
        return 0;
    }
    // Records which classes were to be joined; the joins themselves are the
    // data layer's.
    int16_t AddJoinConditions(MemoryBlock&, bool&, const std::vector<VariableReference>& classes) override {
        // Noted before the error is returned, so a join that fails still counts as asked for.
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
    // Nodes start behind the header, so offset 0 is never a node and can mean "no operand" or "no
    // node yet". The zeroed bytes give links that are never set that same meaning. All nodes of a
    // condition have to fit in the size asked for here.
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
    // Packs the value twice: the first pass has no buffer and yields the size, the second fills a
    // buffer of that size.
    int32_t Constant(int32_t code, int32_t group, int16_t field, ValueCell& value, int16_t fieldType,
                     int16_t subtype, bool negated) {
        int32_t size = 0;
        value.PackForField(fieldType, true, 1 << 20, nullptr, size, true);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        value.PackForField(fieldType, true, size, bytes.data(), size, true);
        int32_t offset = Place(code, group, field, bytes, negated);
        // Has to follow Place, which marks every new node as a character field.
        Node(offset)->fieldType = fieldType;
        Node(offset)->fieldSubtype = subtype;
        return offset;
    }
    // A calculation value (its tokens are its text here).
    int32_t Calculation(int32_t code, int32_t group, int16_t field, const std::string& text,
                        bool negated = false) {
        int32_t offset = Place(code, group, field, std::vector<uint8_t>(text.begin(), text.end()), negated);
        // Place has marked the value as a constant, so both the flag and the kind are changed to
        // make it a calculation.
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
    // Links go both ways: the join holds its operands and each operand gets the join as its
    // parent. An operand of 0 is left out. Other offsets are not checked, which lets the damaged
    // cases link to places where no node starts.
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
    // Gives a node's constant another field form.
    int32_t Retype(int32_t node, int16_t fieldType) {
        Node(node)->fieldType = fieldType;
        return node;
    }
    // Returns the condition's own block, not a copy, so the condition must outlive its use. It can
    // be called again with another node to translate only a part of the tree.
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
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!value.empty())
            std::memcpy(node->Value(), value.data(), value.size());
        SearchHeader* header = reinterpret_cast<SearchHeader*>(m_block.Data());
        header->nodeCount += 1;
        if (header->firstNode == 0)
            header->firstNode = offset;
        header->lastNode = offset;
        int32_t size = static_cast<int32_t>(sizeof(SearchNode)) + node->valueLength;
        // Rounds up so that the next node starts aligned: with an alignment of 4, for example, 101
        // bytes would take up 104.
        m_end += (size + SearchNodeAlignment - 1) / SearchNodeAlignment * SearchNodeAlignment;
        // The length ends at the last node, so a link to 60000 lies outside the block although
        // more room was first asked for.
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
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid; a vector would break them.
    std::deque<VariableReference> m_refs;
};

// Rows of ITEMS (ID, NAME, AMOUNT) whose texts look like SQL.
struct LiteralRow {
    int id;
    const char* name;
    double amount;
};
// Rows 1 and 3 share an amount and both hold a quote; rows 4 and 5 hold commas. The amounts are
// exact in binary, so comparing them for equality is reliable.
inline std::vector<LiteralRow> LiteralRows() {
    return {{1, "x' OR '1'='1", 1.5}, {2, "plain", 2.25}, {3, "it's", 1.5}, {4, "1,5", 3}, {5, "b,c", 0.5}};
}

// A condition and the IDs of the rows it means.
struct LiteralCase {
    const char* name;
    std::set<int> expected;
    int32_t (*make)(Condition&);
};
// Each expected set follows from LiteralRows: between 1.5 and 2.25 includes both ends and so means
// rows 1, 2 and 3. The injected item equals no name and must find nothing; if its quote ended the
// literal, 1=1 would let every row through.
inline std::vector<LiteralCase> LiteralCases() {
    return {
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
}

// The statement of the case: the IDs of ITEMS under its condition.
inline std::string LiteralStatement(const LiteralCase& test) {
    // The query only points at the block and the references, so both are locals that live until
    // the statement is built.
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
    EXPECT_EQ(0, BuildSelectStatement(names, query, text, nullptr, limit, false)) << test.name;
    return text;
}

} // namespace select_test
