// The line walker: visits the lines of a list in line order or in a sorted
// order, optionally only the lines that meet a search condition.
//
// A walker holds its position: 0 before the first step and after either
// end. Unsorted, its positions are the line numbers, read afresh from the
// list at every step; sorted, it holds the order of the lines as they were
// when it was made, and a line that has gone since ends the walk.
#pragma once

#include <cstdint>

#include "core/core_errors.h"
#include "core/memory/allocation.h"
#include "core/memory/memory_block.h"

class ListObject;
struct SortFieldList;

// Directions of a step.
constexpr int32_t WalkFirst = 0;
constexpr int32_t WalkLast = 1;
constexpr int32_t WalkNext = 2;
constexpr int32_t WalkPrevious = 3;

// Holds a list line "in use" while something is evaluated on it: an entry
// for the line in the current data session (through which references to
// the list's columns read that line), and the line as the list's current
// line, which is put back when the scope lets go of it.
class ListLineScope {
public:
    ListLineScope() { Init(); }
    ~ListLineScope() { End(); }
    ListLineScope(const ListLineScope&) = delete;
    ListLineScope& operator=(const ListLineScope&) = delete;

    // No list, line 0, no entry (what it held is forgotten, not let go).
    void Init();
    void Begin(ListObject* list, int32_t line, uint8_t flag);
    // Nothing when list and line are those held; otherwise lets go of what
    // it holds and takes the new line (none for a null list).
    void Set(ListObject* list, int32_t line, uint8_t flag);
    void End();
    // Moves the held entry to another line in place (the scope's own copy
    // of the line stays); nothing without an entry.
    void SetLine(int32_t line);

    ListObject* List() const { return m_list; }
    int32_t Line() const { return m_line; }

private:
    ListObject* m_list;
    int32_t m_line;
    void* m_entry;
    uint8_t m_flag;
    int32_t m_savedLine;
};

class ListLineWalker {
public:
    ZERVA_ALLOCATED_CLASS

    // Takes over the condition block when one is given (the caller's block
    // is left empty); with sort fields the sorted order is built, and
    // fields that name no column leave the walker unsorted. The
    // error is that of BuildSortOrder otherwise.
    ListLineWalker(ListObject& list, MemoryBlock* condition, const SortFieldList* sortFields,
                   bool pollArgument, int16_t& error);
    ~ListLineWalker() { Free(); }
    ListLineWalker(const ListLineWalker&) = delete;
    ListLineWalker& operator=(const ListLineWalker&) = delete;

    // 0, 1 (nothing to sort), 3 (stopped by the user) or 1109.
    int16_t BuildSortOrder(ListObject& list, const SortFieldList& sortFields, bool pollArgument);
    // The next line in the direction: 0 with the line, 22 at either end, or
    // an error of 100 or more from the condition.
    int16_t Next(ListObject& list, int32_t direction, int32_t& line);
    // Frees the condition and the order.
    void Free();
    static void Delete(ListLineWalker* walker);

    bool HasCondition() const { return m_hasCondition != 0; }
    bool IsSorted() const { return m_sorted != 0; }
    int32_t Count() const { return m_count; }
    int32_t Position() const { return m_position; }

private:
    // The line at a position of the order.
    int32_t LineAt(int32_t position) const;
    // 0 when the line meets the condition (or there is none), 1 to 99 when
    // not, 100 or more an error.
    int16_t TestLine(ListObject& list, int32_t line);

    uint8_t m_hasCondition = 0;
    uint8_t m_sorted = 0;
    MemoryBlock m_condition;
    MemoryBlock m_order; // int32 line numbers; entry n the line visited n-th
    int32_t m_count = 0;
    int32_t m_position = 0;
};
