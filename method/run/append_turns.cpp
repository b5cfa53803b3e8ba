#include "method/run/append_turns.h"

#include <cstring>
#include <limits>

#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/variable_reference.h"
#include "method/eval/decoded_line.h"
#include "method/eval/parameter_evaluation.h"
#include "method/interpreter_loop.h"
#include "method/run/flow_control.h"
#include "method/run/loop_figure_step.h"

namespace {

// What an empty literal copies.
const uint8_t NoBytes[1] = {0};

// The bytes copied, the short ones without a call: exactly count bytes are
// read and written.
[[gnu::always_inline]] inline void CopyBytes(uint8_t* to, const uint8_t* from, int32_t count) {
    if (count >= 8 && count <= 16) {
        uint64_t head = 0;
        uint64_t tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4 && count < 8) {
        uint32_t head = 0;
        uint32_t tail = 0;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else if (count > 16) {
        std::memcpy(to, from, static_cast<size_t>(count));
    } else {
        for (int32_t n = 0; n < count; ++n)
            to[n] = from[n];
    }
}

} // namespace

void AppendTurns::AddLine(LiteralAppend* append, VariableReference& target) {
    int32_t body = m_bodyCount++;
    if (append == nullptr)
        return;
    if (m_lineCount >= MostLines || append->buffer == nullptr) {
        m_tooMany = true;
        return;
    }
    Line& line = m_lines[m_lineCount++];
    line.body = body;
    line.append = append;
    line.target = &target;
    line.buffer = append->buffer;
    line.field = target.m_field;
    line.count = append->count;
    line.text = append->count > 0 && append->text != nullptr ? append->text : NoBytes;
    line.limit = append->limit > 0 ? append->limit : std::numeric_limits<int64_t>::max();
}

bool AppendTurns::Plan(DataSession& session, const ItemAddress& address, ListObject& loopBuffer,
                       VariableReference& loopReference, ValueCell& loopCell, int32_t loopType,
                       uint8_t loopSubtype) {
    m_session = &session;
    m_address = &address;
    m_loopBuffer = &loopBuffer;
    m_loopReference = &loopReference;
    m_loopCell = &loopCell;
    m_loopType = loopType;
    m_loopSubtype = loopSubtype;
    m_loopRule = PlainFigureRule(loopType, loopSubtype);
    return !m_tooMany && m_lineCount > 0 && m_bodyCount <= MostLines;
}

bool AppendTurns::Load() {
    if (m_fruitless >= 2 || VariableChangeNotification())
        return false;
    int32_t type = 0;
    uint8_t subtype = 0;
    if (m_loopBuffer->PlainFigureColumn(m_loopReference->m_field, type, subtype) != m_loopCell ||
        type != m_loopType || subtype != m_loopSubtype || !m_loop.Read(*m_loopCell))
        return false;
    for (int32_t n = 0; n < m_lineCount; ++n)
        FindBlock(m_lines[n]);
    return true;
}

// Whether the target's text grows in place without another step, and the
// block an append copies into as AppendColumnText would: a text held in a
// block with memory, the literal's bytes outside it, and no text kept
// beside it to forget.
void AppendTurns::FindBlock(Line& line) {
    line.header = nullptr;
    ValueCell* cell = line.buffer->InPlaceTextColumn(line.field);
    line.inPlace = cell != nullptr;
    if (cell == nullptr || cell->IsFull() || cell->Kind() != KindBlock || cell->Pointer() == nullptr)
        return;
    MemoryBlockHeader* header = static_cast<MemoryBlock*>(cell->Pointer())->Header();
    if (header == nullptr || header->data == nullptr || header->capacity < 0 || header->length < 0 ||
        header->length > header->capacity)
        return;
    auto at = reinterpret_cast<uintptr_t>(line.text);
    auto data = reinterpret_cast<uintptr_t>(header->data);
    if (at >= data && at - data < static_cast<uintptr_t>(header->capacity))
        return;
    line.header = header;
}

TurnsStop AppendTurns::Run(MethodRunState& runState, double end, double step) {
    // What the lines and the End for would each set, set once.
    InterpreterState& state = Interpreter();
    state.currentItemAddress = *m_address;
    state.pendingErrorCode = 0;
    AssignmentRefused = false;
    m_session->MakeCurrentForRows();

    TurnsStop stop;
    // The loop variable's figure, outside its cell until the turns stop.
    CellFigure loop = m_loop;
    int64_t turns = 0;
    Line* const lines = m_lines;
    const int32_t lineCount = m_lineCount;
    SharedBreakTest breakTest(runState);
    const LoopFigureStep loopStep(m_loopType, m_loopSubtype, m_loopRule, step, end);
    for (;; ++turns) {
        int32_t n = 0;
        for (; n < lineCount; ++n) {
            Line& line = lines[n];
            if (MemoryBlockHeader* header = line.header) {
                int32_t current = header->length;
                int64_t total = static_cast<int64_t>(current) + line.count;
                if (total <= header->capacity && total <= line.limit) {
                    CopyBytes(header->data + current, line.text, line.count);
                    header->length = static_cast<int32_t>(total);
                    continue;
                }
            }
            // Another append the ordinary way, or the line left to the
            // ordinary turn when its target does not grow in place now.
            if (!line.inPlace || !AppendOrdinarily(line))
                break;
        }
        if (n < lineCount) {
            stop.line = lines[n].body;
            break;
        }
        // The End for's break test comes before its step.
        auto breakDue = [&] { return breakTest.Due(stop); };
        stop.line = m_bodyCount;
        if (!loopStep.EndTurn(loop, stop, breakDue))
            break;
    }
    stop.turns = turns;
    StoreBack(stop, loop);
    return stop;
}

// The append the ordinary way, for a target that grows in place: it may
// move or cut a block that another line appends to as well, so the blocks
// are found again.
bool AppendTurns::AppendOrdinarily(Line& line) {
    bool appended = RunLiteralAppend(*m_session, *line.target, *line.append);
    for (int32_t k = 0; k < m_lineCount; ++k)
        FindBlock(m_lines[k]);
    return appended;
}

// The marks of the appends made up to the stop (those made the ordinary
// way have made theirs), and the loop variable's figure back in its cell
// with its marks when it has been stepped.
void AppendTurns::StoreBack(const TurnsStop& stop, CellFigure loop) {
    bool whole = stop.turns > 0 || stop.over;
    m_fruitless = whole || stop.dueKnown ? 0 : m_fruitless + 1;
    for (int32_t n = 0; n < m_lineCount; ++n)
        if (whole || m_lines[n].body < stop.line)
            m_lines[n].buffer->MarkPlainColumnChanged(m_lines[n].field);
    if (!whole)
        return;
    m_loopBuffer->MarkPlainColumnChanged(m_loopReference->m_field);
    ValueCell stored;
    loop.Write(stored);
    m_loopCell->Assign(stored);
}
