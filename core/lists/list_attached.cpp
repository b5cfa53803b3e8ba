// Attached lists: the chain of a list's attached lists, and the line
// operations that keep them in step.
#include "core/lists/list_attached.h"

#include <algorithm>
#include <cstring>

#include "core/memory/fatal_error.h"

// The owner's pointer is set only after InitList has succeeded, so a failed creation leaves the
// owner as it was. The new list hangs in no chain until AttachList links it.
AttachedList* AttachedList::Create(AttachedListOwner* owner, int16_t& error) {
    auto* attached = new AttachedList();
    if (attached == nullptr) {
        error = ErrorOutOfMemory;
        return nullptr;
    }
    attached->InitList(1, error);
    if (error != 0) {
        delete attached;
        return nullptr;
    }
    attached->m_owner = owner;
    if (owner != nullptr)
        owner->attachedList = attached;
    return attached;
}

// Leaving the chain first keeps the neighbours from pointing at a deleted list. The owner's
// pointer is not touched here; DestroyAttached clears it before deleting.
AttachedList::~AttachedList() {
    if (m_attachedTo != nullptr)
        m_attachedTo->DetachList(*this);
}

AttachedList* ListObject::FirstAttached() const {
    return static_cast<AttachedList*>(m_attached.first);
}

// Puts the list at the head of the chain: attaching B where A already hangs gives B, then A. The
// links are set before the line count, so a nonzero result of SetLineCount comes back with the
// list still in the chain.
int16_t ListObject::AttachList(AttachedList& attached) {
    attached.m_previousAttached = nullptr;
    attached.m_nextAttached = FirstAttached();
    if (attached.m_nextAttached != nullptr)
        attached.m_nextAttached->m_previousAttached = &attached;
    m_attached.first = &attached;
    attached.m_attachedTo = this;
    attached.SetMaximumLineCount(m_lines.maximumCount);
    if (attached.LineCount() != m_lines.count)
        return attached.SetLineCount(m_lines.count);
    return 0;
}

// Takes the list out without deleting it: detaching B from the chain C, B, A links C and A to each
// other. Without a previous list the head moves only if it is this list, so one that hangs in no
// chain changes nothing.
void ListObject::DetachList(AttachedList& attached) {
    if (attached.m_nextAttached != nullptr)
        attached.m_nextAttached->m_previousAttached = attached.m_previousAttached;
    if (attached.m_previousAttached != nullptr)
        attached.m_previousAttached->m_nextAttached = attached.m_nextAttached;
    else if (m_attached.first == &attached)
        m_attached.first = attached.m_nextAttached;
    attached.m_nextAttached = nullptr;
    attached.m_previousAttached = nullptr;
    attached.m_attachedTo = nullptr;
}

void ListObject::DestroyAttached(AttachedList* attached) {
    if (attached == nullptr)
        return;
    // The owner's pointer is cleared only while it names this list; one that already points to
    // another list keeps it.
    if (attached->m_owner != nullptr && attached->m_owner->attachedList == attached)
        attached->m_owner->attachedList = nullptr;
    delete attached;
}

void ListObject::Destroy(ListObject* list) {
    if (list == nullptr)
        return;
    // An attached list takes the other path so that its owner's pointer is cleared as well.
    if (list->m_attached.isAttachedList)
        DestroyAttached(static_cast<AttachedList*>(list));
    else
        delete list;
}

void ListObject::UnloadWithAttached() {
    LoadLine(-1, false);
    for (AttachedList* attached = FirstAttached(); attached != nullptr; attached = attached->m_nextAttached)
        attached->LoadLine(-1, false);
}

void ListObject::DestroyAttachedLists() {
    // Each pass takes the head, and detaching it moves the head on, which ends the loop. The
    // destructor then finds no list to detach from.
    while (AttachedList* attached = FirstAttached()) {
        DetachList(*attached);
        DestroyAttached(attached);
    }
}

// ---------------------------------------------------------------------------
// Exchanging and moving lines, in the list and in every attached list

namespace {

// Exchanges or moves the lines of one list: position table entries for the
// packed kinds, slot bytes for the fixed-width kinds (through a temporary of
// one line width when one is given, else in place).
void ExchangeIn(ListObject& list, int32_t first, int32_t second, uint8_t* temporary) {
    // For these kinds only the table entries change places; the line data stays where it is, and
    // outOfOrder is set to record that.
    if (list.m_lines.storageKind == 1 || list.m_lines.storageKind == 2) {
        int32_t* entries = reinterpret_cast<int32_t*>(list.m_lines.positionTable.Data());
        std::swap(entries[first], entries[second]);
        list.m_lines.outOfOrder = 1;
        return;
    }
    size_t width = static_cast<size_t>(list.m_lines.width);
    uint8_t* a = list.m_lines.buffer.Data() + first * width;
    uint8_t* b = list.m_lines.buffer.Data() + second * width;
    if (temporary == nullptr) {
        std::swap_ranges(a, a + width, b);
        return;
    }
    std::memcpy(temporary, a, width);
    std::memcpy(a, b, width);
    std::memcpy(b, temporary, width);
}

// The line at from takes the place of to; the lines between close up.
void MoveIn(ListObject& list, int32_t from, int32_t to, uint8_t* temporary) {
    // Returning here also leaves outOfOrder as it was, since nothing moves.
    if (from == to)
        return;
    if (list.m_lines.storageKind == 1 || list.m_lines.storageKind == 2) {
        int32_t* entries = reinterpret_cast<int32_t*>(list.m_lines.positionTable.Data());
        // The entry is saved first because the shift below overwrites its place.
        int32_t moved = entries[from];
        // With entries 10, 11, 12, 13, moving 3 to 1 shifts 11 and 12 up and gives 10, 13, 11, 12;
        // moving 1 to 3 shifts 12 and 13 down and gives 10, 12, 13, 11. The ranges overlap, hence
        // memmove.
        if (from > to)
            std::memmove(entries + to + 1, entries + to, static_cast<size_t>(from - to) * sizeof(int32_t));
        else
            std::memmove(entries + from, entries + from + 1,
                         static_cast<size_t>(to - from) * sizeof(int32_t));
        entries[to] = moved;
        list.m_lines.outOfOrder = 1;
        return;
    }
    size_t width = static_cast<size_t>(list.m_lines.width);
    uint8_t* buffer = list.m_lines.buffer.Data();
    if (temporary == nullptr) {
        uint8_t* low = buffer + std::min(from, to) * width;
        uint8_t* high = buffer + (std::max(from, to) + 1) * width;
        // Only the slots from the lower to the higher line turn. Moving 3 to 1 brings slot 3 in
        // front of 1 and 2; moving 1 to 3 starts the range with slot 2 and ends it with the old
        // slot 1.
        std::rotate(low, from > to ? high - width : low + width, high);
        return;
    }
    std::memcpy(temporary, buffer + from * width, width);
    if (from > to)
        std::memmove(buffer + (to + 1) * width, buffer + to * width, static_cast<size_t>(from - to) * width);
    else
        std::memmove(buffer + from * width, buffer + (from + 1) * width,
                     static_cast<size_t>(to - from) * width);
    std::memcpy(buffer + to * width, temporary, width);
}

} // namespace

void ListObject::ExchangeLineEntries(int32_t first, int32_t second, uint8_t* temporary) {
    ExchangeIn(*this, first, second, temporary);
    // Attached lists get no temporary, as its size fits a line of this list, not of theirs. One
    // whose count is below either line number is skipped.
    for (AttachedList* attached = FirstAttached(); attached != nullptr; attached = attached->m_nextAttached)
        if (first <= attached->m_lines.count && second <= attached->m_lines.count)
            ExchangeIn(*attached, first, second, nullptr);
}

void ListObject::MoveLineEntry(int32_t from, int32_t to, uint8_t* temporary) {
    MoveIn(*this, from, to, temporary);
    // The same move in each attached list keeps its values beside the lines they belong to.
    for (AttachedList* attached = FirstAttached(); attached != nullptr; attached = attached->m_nextAttached)
        if (from <= attached->m_lines.count && to <= attached->m_lines.count)
            MoveIn(*attached, from, to, nullptr);
}
