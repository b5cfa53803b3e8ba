// The turns of a cached number loop whose body is only text appends.
//
// A body whose lines are prepared appends of a text literal to their own
// targets (LiteralAppend), with lines passed over between them, runs
// nothing but those appends and the loop variable's step: nothing can see
// the texts, the cells or the context between its turns. Its turns are run
// here, each only the bytes copied into the room the target's block holds
// with the field's length respected, and the loop variable stepped on its
// figure by the column's rule (PlainFigureRule, kept outside its cell as
// the figures of a body of calculations are). What stays the same through
// the run is found once: each target's block, the literal's bytes, the
// field's length, the loop variable's column. An append that does not fit
// the room or the field's length is made the ordinary way
// (RunLiteralAppend) in the middle of the turns; one that cannot be made in
// place, a step the column's rule does not take, a break test found due
// and the loop's end hand back, with the loop variable and the change
// marks as the ordinary turns leave them (the marks, the same at every
// append, are made once then); the caller places the context.
#pragma once

#include <cstdint>

#include "core/rows/plain_figure.h"
#include "core/text/tick_count.h"
#include "method/run/turns_stop.h"

class DataSession;
class ListObject;
class MethodRunState;
class ValueCell;
class VariableReference;
struct ItemAddress;
struct LiteralAppend;
struct MemoryBlockHeader;


class AppendTurns {
public:
    // The body's lines in their order: a prepared append to target, or
    // null for a line passed over.
    void AddLine(LiteralAppend* append, VariableReference& target);
    // The run's loop variable, whose column PlainFigureColumn has found to
    // be one of (loopType, loopSubtype) held in loopCell, and which no
    // line appends to. False when the body cannot run here: no append, or
    // too many lines.
    bool Plan(DataSession& session, const ItemAddress& address, ListObject& loopBuffer,
              VariableReference& loopReference, ValueCell& loopCell, int32_t loopType, uint8_t loopSubtype);
    // Whether the turns can start now (at the start of a turn): the loop
    // variable's column as planned and its cell holding a figure, no
    // change notices asked for, and the turns run here lately not all
    // handed back at once.
    bool Load();
    // Turns from the first body line on, until one of them hands back;
    // what they changed is stored as the ordinary turns store it.
    TurnsStop Run(MethodRunState& runState, double end, double step);

    static constexpr int32_t MostLines = 16;

private:
    struct Line {
        int32_t body = 0;
        LiteralAppend* append = nullptr;
        VariableReference* target = nullptr;
        ListObject* buffer = nullptr;
        int16_t field = 0;
        const uint8_t* text = nullptr;
        int32_t count = 0;
        // The field's length, or the greatest length for a field without one.
        int64_t limit = 0;
        // The target's block where an append may copy into its room, null
        // where an append is made the ordinary way.
        MemoryBlockHeader* header = nullptr;
        // Whether the ordinary append grows the target in place now
        // (ListObject::InPlaceTextColumn); the line is left to the ordinary
        // turn when it does not.
        bool inPlace = false;
    };

    void FindBlock(Line& line);
    [[gnu::noinline]] bool AppendOrdinarily(Line& line);
    void StoreBack(const TurnsStop& stop, CellFigure loop);

    Line m_lines[MostLines];
    int32_t m_lineCount = 0;
    int32_t m_bodyCount = 0;
    bool m_tooMany = false;
    DataSession* m_session = nullptr;
    const ItemAddress* m_address = nullptr;
    ListObject* m_loopBuffer = nullptr;
    VariableReference* m_loopReference = nullptr;
    ValueCell* m_loopCell = nullptr;
    int32_t m_loopType = 0;
    uint8_t m_loopSubtype = 0;
    PlainFigureRule m_loopRule;
    CellFigure m_loop = {};
    // Runs in a row that made no whole turn and found no break test due.
    int32_t m_fruitless = 0;
};
