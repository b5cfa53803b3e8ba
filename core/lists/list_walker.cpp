#include "core/lists/list_walker.h"

#include <cstring>

#include "core/memory/fatal_error.h"
#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "data/records/key_descriptor.h"
#include "shell/app/working_message.h"

namespace {

constexpr int16_t NothingToSort = 1;
constexpr int16_t FirstConditionError = 100;
// The working message of a sort: "Sorting".
constexpr int32_t TextSorting = 9101;

} // namespace

ListLineScope::ListLineScope(ListObject& list, int32_t line) : m_list(list), m_savedLine(list.m_currentLine) {
    m_list.m_currentLine = line;
}

ListLineScope::~ListLineScope() {
    m_list.m_currentLine = m_savedLine;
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
    int64_t size = int64_t{m_count} * 4 + 4;
    if (size > 0x7FFFFFF0 || !m_order.Resize(static_cast<int32_t>(size)))
        return ErrorOutOfMemory;
    m_order.SetLength(static_cast<int32_t>(size));
    bool ownMessage = !IsWorkingMessageShown();
    if (ownMessage)
        ShowWorkingMessage(nullptr, true, true, pollArgument, true, TextSorting, nullptr);
    int16_t result = list.SortLineOrder(descriptor, reinterpret_cast<int32_t*>(m_order.Data()), pollArgument);
    if (ownMessage)
        CloseWorkingMessage();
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
    if (!m_hasCondition || search.testCondition == nullptr)
        return 0;
    ListLineScope scope(list, line);
    return search.testCondition(CurrentRowSession(), m_condition);
}

int16_t ListLineWalker::Next(ListObject& list, int32_t direction, int32_t& line) {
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
        if (candidate < 1 || candidate > list.LineCount())
            return ErrorEndOfWalk;
        line = candidate;
        return 0;
    }
}

void ListLineWalker::Free() {
    m_condition.Resize(0);
    m_order.Resize(0);
    m_hasCondition = 0;
    m_sorted = 0;
}

void ListLineWalker::Delete(ListLineWalker* walker) {
    delete walker;
}
