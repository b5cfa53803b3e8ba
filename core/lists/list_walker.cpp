/*
 * Steps through a list's lines one call at a time, filtering and ordering them on the way. The
 * constructor takes the condition and may have the list write a sorted table of line numbers; each
 * step then moves a position, turns it into a line number and tests that line until one passes.
 * The test runs inside a scope that makes the line current and restores the previous current line
 * afterwards. The list is not stored, so callers pass the same one to each step.
 */
#include "core/lists/list_walker.h"

#include <cstring>

#include "core/host/user_dialogs.h"
#include "core/memory/fatal_error.h"
#include "core/rows/key_descriptor.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"

namespace {

constexpr int16_t NothingToSort = 1;
constexpr int16_t FirstConditionError = 100;
// The working message of a sort: "Sorting".
constexpr int32_t TextSorting = 9101;

} // namespace

void ListLineScope::Init() {
    m_list = nullptr;
    m_line = 0;
    m_entry = nullptr;
    m_flag = 0;
    m_savedLine = 0;
}

void ListLineScope::Begin(ListObject* list, int32_t line, uint8_t flag) {
    Init();
    Set(list, line, flag);
}

void ListLineScope::Set(ListObject* list, int32_t line, uint8_t flag) {
    if (list == m_list && line == m_line)
        return;
    const DataFileOperations& files = RowServices().dataFiles;
    if (m_entry != nullptr)
        files.popListLine(m_entry);
    m_entry = nullptr;
    if (m_list != nullptr)
        m_list->m_lineState.current = m_savedLine;
    m_list = list;
    m_line = line;
    m_flag = flag;
    if (list == nullptr)
        return;
    m_savedLine = list->m_lineState.current;
    list->m_lineState.current = line;
    m_entry = files.pushListLine(list, line, flag);
}

void ListLineScope::End() {
    if (m_list != nullptr)
        Set(nullptr, 0, 0);
}

void ListLineScope::SetLine(int32_t line) {
    const DataFileOperations& files = RowServices().dataFiles;
    if (m_entry != nullptr)
        files.setListLine(m_entry, line);
}

ListLineWalker::ListLineWalker(ListObject& list, MemoryBlock* condition, const SortFieldList* sortFields,
                               bool pollArgument, int16_t& error) {
    error = 0;
    if (condition != nullptr) {
        m_condition = std::move(*condition);
        m_hasCondition = 1;
    }
    if (sortFields != nullptr) {
        m_sorted = 1;
        int16_t result = BuildSortOrder(list, *sortFields, pollArgument);
        // Having nothing to sort is no failure: error stays 0 and the walk runs in line order.
        if (result == NothingToSort)
            m_sorted = 0;
        else
            error = result;
    }
}

int16_t ListLineWalker::BuildSortOrder(ListObject& list, const SortFieldList& sortFields, bool pollArgument) {
    m_count = list.LineCount();
    if (list.StorageKind() == 2)
        return NothingToSort;
    KeyDescriptor descriptor;
    descriptor.BuildFromSortFields(list, sortFields);
    if (descriptor.SegmentCount() == 0)
        return NothingToSort;
    // The table is indexed from 1, so it has one slot more than there are lines: 3 lines take 16
    // bytes, and entry 3 starts at byte 12. The 64-bit product cannot overflow before the limit is
    // checked.
    int64_t size = int64_t{m_count} * 4 + 4;
    if (size > 0x7FFFFFF0 || !m_order.Resize(static_cast<int32_t>(size)))
        return ErrorOutOfMemory;
    m_order.SetLength(static_cast<int32_t>(size));
    // A working message that is already showing belongs to someone else, so only one opened here
    // is closed.
    bool ownMessage = !UserDialogs().isWorkingMessageShown();
    if (ownMessage)
        UserDialogs().showWorkingMessage(true, true, pollArgument, true, TextSorting, nullptr);
    int16_t result = list.SortLineOrder(descriptor, reinterpret_cast<int32_t*>(m_order.Data()), pollArgument);
    if (ownMessage)
        UserDialogs().closeWorkingMessage();
    descriptor.Free();
    return result;
}

int32_t ListLineWalker::LineAt(int32_t position) const {
    int32_t line = 0;
    std::memcpy(&line, m_order.Data() + position * 4, 4);
    return line;
}

int16_t ListLineWalker::TestLine(ListObject& list, int32_t line) {
    const SearchOperations& search = RowServices().search;
    if (!m_hasCondition)
        return 0;
    // The scope lasts until the condition's result has been obtained, then its destructor restores
    // the list's current line.
    ListLineScope scope;
    scope.Begin(&list, line, 0);
    return search.testCondition(CurrentRowSession(), m_condition);
}

int16_t ListLineWalker::Next(ListObject& list, int32_t direction, int32_t& line) {
    // A sorted walk keeps the count its table was built with, since positions index that table.
    if (!m_sorted)
        m_count = list.LineCount();
    if (m_count == 0)
        return ErrorEndOfWalk;
    for (;;) {
        switch (direction) {
        case WalkFirst:
            m_position = 1;
            break;
        case WalkLast:
            m_position = m_count;
            break;
        case WalkNext:
            if (m_position >= m_count) {
                // From position 0 another WalkNext starts again at position 1, while WalkPrevious
                // reports the end again.
                m_position = 0;
                return ErrorEndOfWalk;
            }
            ++m_position;
            break;
        case WalkPrevious:
            if (m_position <= 1) {
                m_position = 0;
                return ErrorEndOfWalk;
            }
            --m_position;
            break;
        default:
            return ErrorEndOfWalk;
        }
        int32_t candidate = m_sorted ? LineAt(m_position) : m_position;
        if (candidate >= 1 && candidate <= list.LineCount()) {
            int16_t result = TestLine(list, candidate);
            if (result >= FirstConditionError)
                return result;
            if (result != 0) {
                // Passed over: the walk goes on in the same sense.
                direction = direction == WalkFirst || direction == WalkNext ? WalkNext : WalkPrevious;
                continue;
            }
        }
        // The count is read again because the range check above lets an out-of-range line fall
        // through to here untested.
        if (candidate < 1 || candidate > list.LineCount())
            return ErrorEndOfWalk;
        line = candidate;
        return 0;
    }
}

void ListLineWalker::Free() {
    m_condition.Resize(0);
    m_order.Resize(0);
    // Clearing both flags keeps later steps from using the released blocks.
    m_hasCondition = 0;
    m_sorted = 0;
}

void ListLineWalker::Delete(ListLineWalker* walker) {
    delete walker;
}
