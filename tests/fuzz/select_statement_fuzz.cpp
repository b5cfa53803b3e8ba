// Mutated search conditions written as select statements in both forms, and
// random column format texts parsed: the writer must refuse what it cannot
// follow (1230) or write a text, never read outside the block, loop or draw
// a sanitizer report.
//
//   fuzz_select_statements [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/host/fatal_error_services.h"
#include "core/memory/memory_block.h"
#include "core/rows/field_types.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/data_errors.h"
#include "data/search/search_block.h"
#include "data/search/search_calculations.h"
#include "sql/query_report_layout.h"
#include "sql/select_statement.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

// Plain names; calculations are their own text, and every text is worth 1.
class Names : public SelectStatementNames {
public:
    // The name is built from the field alone, so field 3 is C3 in every group.
    std::string ColumnText(const VariableReference& r) override { return "C" + std::to_string(r.m_field); }
    // MakeCondition draws groups 0 to 2, so before bytes are changed about a third of the
    // references name no column.
    bool NamesColumn(const VariableReference& r) override { return r.m_group > 0; }
    std::string FileClassNameOfReference(const VariableReference& r) override {
        return FileClassName(r.m_group);
    }
    std::string FileClassName(int32_t group) override { return "F" + std::to_string(group); }
    // The bytes are returned as they stand, without looking for a terminator. The length must not
    // be negative: -1 cast to size_t exceeds what a string can hold, and the constructor throws.
    std::string CalculationText(int16_t, const uint8_t* tokens, int32_t length) override {
        return std::string(reinterpret_cast<const char*>(tokens), static_cast<size_t>(length));
    }
    // K is also one of the calculation texts in MakeCondition, so both outcomes occur. For any
    // other name, out is left as it was.
    bool CalculatedColumnText(const std::string& name, std::string& out) override {
        if (name != "K")
            return false;
        out = "K*2";
        return true;
    }
    int16_t EvaluateCalculation(int16_t, const uint8_t*, int32_t, ValueCell& out) override {
        out.SetInteger(1);
        return 0;
    }
    int16_t EvaluateText(const std::string&, ValueCell& out) override {
        out.SetInteger(1);
        return 0;
    }
    // Reports success and leaves the condition and the flag alone, so the writer works on just the
    // tree that MakeCondition built.
    int16_t AddJoinConditions(MemoryBlock&, bool&, const std::vector<VariableReference>&) override {
        return 0;
    }
};

constexpr int32_t Codes[] = {1,  2,  3,  4,  10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23,
                             24, 25, 26, 27, 28, 29, 30, 31, 32, 40, 41, 42, 17, 99, -1};

// A well-formed tree of random nodes, then random bytes of it changed.
void MakeCondition(std::mt19937& random, MemoryBlock& block) {
    // Starting from zeros matters, because an operand that is not drawn below is never assigned
    // and must read as 0.
    block.ResizeZeroed(8192);
    int32_t end = SearchHeaderSize;
    std::vector<int32_t> nodes;
    int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
        std::string value;
        int16_t fieldType = FieldTypeCharacter;
        bool calculation = random() % 3 == 0;
        if (calculation) {
            // The texts mix lists with and without parentheses, a comma inside quotes and a quote
            // that is never closed, to try the places where a list could be split wrongly.
            static const char* const texts[] = {"K", "(1,2)", "1,2", "\"a,b\"", "", "'", "(\"x\")"};
            value = texts[random() % 7];
        } else if (random() % 2 == 0) {
            // The value is packed twice: the first call has no destination and yields the size,
            // the second fills a buffer of exactly that size. The apostrophe in the text gives the
            // writer a quote to deal with inside a literal.
            FullValueCell cell;
            cell.SetData(TypeCharacter, "it's", 4, 0);
            int32_t size = 0;
            cell.PackForField(fieldType, true, 1 << 16, nullptr, size, true);
            value.resize(static_cast<size_t>(size));
            cell.PackForField(fieldType, true, size, reinterpret_cast<uint8_t*>(value.data()), size, true);
        }
        int32_t size = static_cast<int32_t>(sizeof(SearchNode)) + static_cast<int32_t>(value.size());
        // Rounding up adds less than one alignment unit, so with this much room left the rounded
        // end still lies inside the block. If the node does not fit, the tree stays as it is.
        if (end + size + SearchNodeAlignment > block.Capacity())
            break;
        auto* node = reinterpret_cast<SearchNode*>(block.Data() + end);
        node->code = Codes[random() % (sizeof Codes / sizeof Codes[0])];
        node->reference.Init();
        node->reference.m_group = static_cast<int32_t>(random() % 3);
        node->reference.m_field = static_cast<int16_t>(random() % 5);
        node->negated = random() % 4 == 0 ? 1 : 0;
        node->calculation = calculation ? 1 : 0;
        node->valueKind = calculation ? SearchValueCalculation : SearchValueConstant;
        // Calculation nodes carry the character type too, as do nodes with no value bytes.
        node->fieldType = fieldType;
        node->otherFileClass = static_cast<int32_t>(random() % 3);
        node->valueLength = static_cast<int32_t>(value.size());
        std::memcpy(node->Value(), value.data(), value.size());
        // Operands are picked from nodes already finished, and this node joins the list only
        // afterwards. An undamaged condition therefore has no loops, though two parents may share
        // an operand; a loop can come only from the byte changes below.
        if (!nodes.empty() && random() % 2 == 0)
            node->firstOperand = nodes[random() % nodes.size()];
        if (!nodes.empty() && random() % 2 == 0)
            node->secondOperand = nodes[random() % nodes.size()];
        nodes.push_back(end);
        // Rounds the node size up so that the next node starts aligned: with an alignment of 8, a
        // size of 61 would move the end by 68 / 8 * 8 = 64.
        end += (size + SearchNodeAlignment - 1) / SearchNodeAlignment * SearchNodeAlignment;
    }
    block.SetLength(end);
    auto* header = reinterpret_cast<SearchHeader*>(block.Data());
    // The last node made is the root, as it is the one that can reach the most earlier nodes.
    // Nodes that were not drawn as an operand stay in the block unreached.
    header->root = nodes.empty() ? 0 : nodes.back();
    header->nodeCount = static_cast<int16_t>(nodes.size());
    header->firstNode = SearchHeaderSize;
    // Up to five bytes change, all between the end of the header and the end of the last node, so
    // the header fields stay as written. The test in the loop keeps the remainder from dividing by
    // zero.
    int changes = static_cast<int>(random() % 6);
    for (int i = 0; i < changes && end > SearchHeaderSize; ++i)
        block.Data()[SearchHeaderSize + random() % static_cast<uint32_t>(end - SearchHeaderSize)] =
            static_cast<uint8_t>(random());
    // The root then lies from -100 to 9899, which covers negative offsets, the middle of a node
    // and places beyond the 8192 bytes.
    if (random() % 8 == 0)
        header->root = static_cast<int32_t>(random() % 10000) - 100;
}

} // namespace

int main(int argc, char** argv) {
    InstallHeadlessFatalErrorServices();
    double seconds = fuzz_run::RunSeconds(argc, argv, 5);
    std::mt19937 random(fuzz_run::RunSeed(argc, argv, 98));
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long runs = 0;
    long refused = 0;
    while (std::chrono::steady_clock::now() < until) {
        MemoryBlock block;
        MakeCondition(random, block);
        VariableReference column;
        column.Init();
        column.m_group = 1;
        column.m_field = 1;
        SelectQuery query;
        // The query holds the addresses of the column and the block, so both must live as long as
        // it does. One reference serves as the selected column and as the file class.
        query.columns = {&column};
        query.fileClasses = {&column};
        query.condition = &block;
        Names names;
        // Both forms are written from the same condition, so one damaged block can add 2 to the
        // refusals. Other results are not counted, since a crash, a hang or a sanitizer report is
        // what would matter there.
        for (bool layout : {false, true}) {
            std::string text;
            int32_t rows = 0;
            if (BuildSelectStatement(names, query, text, nullptr, rows, layout) == MalformedSearch)
                ++refused;
        }
        std::string format;
        // Formats of 0 to 11 characters, drawn evenly from the 19 in the literal. Digits make up
        // more than half of them, so long numbers that test the width limit are common.
        int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            format += "RCNEPXF-0123456789 "[random() % 19];
        int32_t width = -1;
        int32_t alignment = 15;
        ParseColumnFormat(format, "RCNEBDTPXLUZAKSHGWI$FO", width, alignment);
        // A width still at -1 means that the text set none. Any other result must lie from 1 to
        // 30000: 0 or 30001 would print the format that caused it and end the program with 1.
        if (width != -1 && (width < 1 || width > 30000)) {
            std::printf("select statements: width %d from \"%s\"\n", width, format.c_str());
            return 1;
        }
        ++runs;
    }
    std::printf("select statements: %ld conditions written, %ld refused as damaged\n", runs, refused);
    return 0;
}
