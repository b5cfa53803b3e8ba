/*
 * Keeps singly linked lists of records that tie a handler, named by a reference and a key, to a
 * range of error numbers, and looks handlers up in them. New records enter through Push at the
 * front, so a lookup meets the newest first. Single records leave through Unlink, which keeps the
 * count, the walk's cursor and the current record in step with the links, while FreeAll empties a
 * whole list. Snapshot copies the records together with the list's id, and Restore finds the list
 * again by that id. The functions at the end choose between a library's own list and the one in
 * the run state.
 */
#include "method/run/handler_list.h"

#include <new>

#include "core/memory/fatal_error.h"
#include "library/manage/open_libraries.h"
#include "library/store/library.h"
#include "method/run/run_state.h"

namespace {

// allLibraries is not compared: a record differing only in that flag counts as a duplicate, and
// the one already listed stays.
bool SameFields(const HandlerFields& a, const HandlerFields& b) {
    return a.reference == b.reference && a.key == b.key && a.lowest == b.lowest && a.highest == b.highest;
}

} // namespace

// The cast is unchecked, so the id must be that of a handler list and not of another object of
// kind Other.
HandlerList* HandlerList::FromId(LiveObjectId id) {
    return static_cast<HandlerList*>(FindLiveObject(id, LiveObjectKind::Other));
}

// Takes ownership of the record in every case: it is linked, or deleted as a duplicate or for lack
// of room, so the caller must not touch it afterwards. A duplicate answers true, since the handler
// is listed either way.
bool HandlerList::Push(HandlerRecord* record, bool withText) {
    int32_t searched = 0;
    for (HandlerRecord* r = m_first; r != nullptr; r = r->next) {
        // At most HandlerListLimit records are compared.
        if (++searched > HandlerListLimit)
            break;
        // With text, value and text are left out of the comparison: the older record keeps its
        // own.
        bool equal = withText ? (r->reference == record->reference && r->key == record->key &&
                                 r->lowest == 0 && r->highest == 0)
                              : SameFields(*r, *record);
        if (equal) {
            delete record;
            return true;
        }
    }
    if (m_count >= HandlerListLimit) {
        // The count cannot grow past its 16 bits: nothing is added.
        delete record;
        return false;
    }
    record->next = m_first;
    m_first = record;
    ++m_count;
    return true;
}

bool HandlerList::Add(const HandlerReference& reference, int16_t key, int32_t lowest, int32_t highest,
                      bool allLibraries) {
    auto* record = new HandlerRecord;
    if (record == nullptr)
        return false;
    record->reference = reference;
    record->key = key;
    record->allLibraries = allLibraries ? 1 : 0;
    record->lowest = lowest;
    // A highest of 0 stands for a single number: lowest 54 with highest 0 is stored as 54 to 54,
    // while 54 with 60 stays a range.
    record->highest = highest != 0 ? highest : lowest;
    return Push(record, false);
}

bool HandlerList::Add(int32_t errorNumber, const MethodAddress& method) {
    return Add({method.library, method.classItem}, static_cast<int16_t>(method.methodNumber), errorNumber, 0,
               true);
}

bool HandlerList::AddWithText(const HandlerReference& reference, int16_t key, int32_t value,
                              const CountedString& text) {
    auto* record = new HandlerTextRecord;
    if (record == nullptr)
        return false;
    record->reference = reference;
    record->key = key;
    record->value = value;
    record->text.Copy(text);
    return Push(record, true);
}

// The caller passes the record's true predecessor, or null for the first one. The record is
// deleted here, so anything still needed from it, its next link included, must be read before the
// call.
void HandlerList::Unlink(HandlerRecord* record, HandlerRecord* previous) {
    if (previous == nullptr)
        m_first = record->next;
    else
        previous->next = record->next;
    // Neither m_current nor m_cursor may go on pointing at the record about to be deleted.
    if (m_current == record)
        m_current = nullptr;
    if (m_cursor == record)
        m_cursor = previous;
    --m_count;
    if (m_count <= 0)
        m_first = m_count == 0 ? nullptr : m_first;
    delete record;
}

bool HandlerList::RemoveMatching(const HandlerReference& reference, int16_t key) {
    bool removed = false;
    HandlerRecord* previous = nullptr;
    for (HandlerRecord* r = m_first; r != nullptr;) {
        HandlerRecord* next = r->next;
        if (r->reference == reference && r->key == key) {
            Unlink(r, previous);
            removed = true;
        } else {
            // previous moves on only past a record that stays; after a removal it is still the
            // predecessor of next.
            previous = r;
        }
        r = next;
    }
    return removed;
}

// Takes the first record that matches, of either kind; a plain one yields 0 and an empty text. The
// value and text are copied out before Unlink deletes their record.
bool HandlerList::TakeWithText(const HandlerReference& reference, int16_t key, int32_t& value,
                               CountedString& text) {
    HandlerRecord* previous = nullptr;
    for (HandlerRecord* r = m_first; r != nullptr; previous = r, r = r->next) {
        if (!(r->reference == reference && r->key == key))
            continue;
        if (auto* withText = dynamic_cast<HandlerTextRecord*>(r)) {
            value = withText->value;
            text.Copy(withText->text);
        } else {
            value = 0;
            text.SetLength(0);
        }
        Unlink(r, previous);
        return true;
    }
    return false;
}

// A null library removes every record. The library pointer is only compared, not followed. The
// answer is the new first record, null when none is left.
HandlerRecord* HandlerList::Remove(const Library* library) {
    HandlerRecord* previous = nullptr;
    for (HandlerRecord* r = m_first; r != nullptr;) {
        HandlerRecord* next = r->next;
        if (library == nullptr || r->reference.library == library)
            Unlink(r, previous);
        else
            previous = r;
        r = next;
    }
    return m_first;
}

void HandlerList::Clear() {
    // Records beyond what the count says would be lost: every linked record
    // goes.
    FreeAll();
    m_count = 0;
}

void HandlerList::FreeAll() {
    while (m_first != nullptr) {
        HandlerRecord* next = m_first->next;
        delete m_first;
        m_first = next;
        --m_count;
    }
    m_cursor = nullptr;
    m_current = nullptr;
}

void HandlerList::ClearChecked() {
    // FreeAll lowers the count once for each record freed, so anything but 0 afterwards means that
    // count and links had disagreed.
    FreeAll();
    if (m_count != 0) {
        // The list is empty now whatever the count said.
        m_count = 0;
        String255 text(WrongHandlerCountText);
        FatalError(ErrorWrongHandlerCount, &text);
    }
}

// Start with position 0 and pass it back unchanged. Beyond that test it only counts: the place
// itself is in m_cursor, so a list supports one walk at a time. With two records the position goes
// 1, 2, and the third call answers false and resets it to 0.
bool HandlerList::Next(HandlerReference& reference, int16_t& key, int32_t& position) {
    HandlerRecord* record = position == 0 ? m_first : (m_cursor != nullptr ? m_cursor->next : nullptr);
    if (record == nullptr) {
        position = 0;
        m_cursor = nullptr;
        return false;
    }
    m_cursor = record;
    m_current = record;
    reference = record->reference;
    key = record->key;
    ++position;
    return true;
}

bool HandlerList::Contains(const HandlerReference& reference, int16_t key) const {
    for (HandlerRecord* r = m_first; r != nullptr; r = r->next)
        if (r->reference == reference && r->key == key)
            return true;
    return false;
}

bool HandlerList::FindForError(int32_t error, const Library* current, HandlerReference& reference,
                               int16_t& key) const {
    return FindFrom(m_first, error, current, reference, key);
}

// The reference and key go in as the handler found last and come out as the next one further down
// the list. If that handler is no longer listed, the search fails and both are cleared.
bool HandlerList::FindNextForError(int32_t error, const Library* current, HandlerReference& reference,
                                   int16_t& key) const {
    HandlerRecord* r = m_first;
    while (r != nullptr && !(r->reference == reference && r->key == key))
        r = r->next;
    return FindFrom(r != nullptr ? r->next : nullptr, error, current, reference, key);
}

bool HandlerList::FindFrom(HandlerRecord* r, int32_t error, const Library* current,
                           HandlerReference& reference, int16_t& key) {
    for (; r != nullptr; r = r->next) {
        if (r->Covers(error) && r->AppliesTo(current)) {
            reference = r->reference;
            key = r->key;
            return true;
        }
    }
    reference = HandlerReference();
    key = 0;
    return false;
}

HandlerSnapshot* HandlerList::Snapshot() const {
    auto* snapshot = new HandlerSnapshot;
    if (snapshot == nullptr)
        return nullptr;
    int16_t count = 0;
    // The links are counted rather than m_count trusted, because the block must hold exactly what
    // the second loop copies.
    for (HandlerRecord* r = m_first; r != nullptr; r = r->next)
        ++count;
    if (count > 0) {
        void* block = Allocate(static_cast<int32_t>(sizeof(HandlerFields)) * count);
        if (block == nullptr) {
            delete snapshot;
            return nullptr;
        }
        snapshot->m_records = static_cast<HandlerFields*>(block);
        int16_t n = 0;
        // The block is raw memory, so each element is constructed in place. Only the HandlerFields
        // part of a record is copied.
        for (HandlerRecord* r = m_first; r != nullptr; r = r->next)
            new (&snapshot->m_records[n++]) HandlerFields(*r);
    }
    snapshot->m_count = count;
    snapshot->m_list = Id();
    return snapshot;
}

bool HandlerList::Restore(const HandlerSnapshot& snapshot) {
    HandlerList* list = FromId(snapshot.ListId());
    if (list == nullptr)
        return false;
    // Records go in at the front, so the snapshot is read backwards: saved as 0, 1, 2, they are
    // added as 2, 1, 0 and stand in the old order again.
    for (int16_t n = snapshot.RecordCount(); n-- > 0;) {
        auto* record = list->m_count < HandlerListLimit ? new HandlerRecord : nullptr;
        if (record == nullptr) {
            // Nothing half-restored is left: the list is emptied.
            list->FreeAll();
            list->m_count = 0;
            return false;
        }
        static_cast<HandlerFields&>(*record) = snapshot.Record(n);
        record->next = list->m_first;
        list->m_first = record;
        ++list->m_count;
    }
    return true;
}

HandlerList& GlobalErrorHandlerList() {
    return RunState().installedHandlers;
}

bool ErrorHandlersRegistered() {
    return RunState().errorHandlersEnabled != 0;
}

// Only the flag changes; the records in the list stay as they are.
void SetErrorHandlersRegistered(bool on) {
    RunState().errorHandlersEnabled = on ? 1 : 0;
}

// A null library, one no longer open, or one without a list of its own gets the global list, so
// the answer is never null.
HandlerList* ErrorHandlerListFor(const Library* library) {
    // Only an open library is asked: a reference may name one that went.
    if (library != nullptr && OpenLibraries::IsOpenLibrary(library) && library->ErrorHandlers() != nullptr)
        return library->ErrorHandlers();
    return &GlobalErrorHandlerList();
}
