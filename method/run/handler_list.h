// Handler lists: which methods registered themselves to handle something.
//
// A method installs itself as an error handler with the error-handler
// commands; each open library keeps its own list of those, and a global list
// serves when no library applies. The method queue keeps a second kind of
// list, of the handlers now running, whose records carry the error number
// and text each was started for.
//
// A list is a chain of records pushed at the front, every record made with
// Allocate and owned by the list. A record names its method by the class
// (library and class item) and the method's number in that class (the key),
// and covers the error numbers from lowest to highest (both 0: every error).
// A record that applies to all libraries is found for errors of any
// library; any other only for errors of its own.
//
// The count is the signed 16-bit count of the stored record; a list never
// holds more than HandlerListLimit records: an add or a restore that would
// go past it answers false and adds nothing.
//
// A snapshot copies the records of a list in order so that a method's
// changes to it can be undone when the method ends: Restore re-adds the
// copies in front of whatever the list then holds, in the snapshot's order.
// The snapshot knows its list by its live-object number, so restoring into
// a list that has gone is told, never done through a stale address.
#pragma once

#include <cstdint>

#include "core/memory/allocation.h"
#include "core/memory/counted_string.h"
#include "core/memory/live_objects.h"

class Library;

// A method by its address.
struct MethodAddress {
    Library* library = nullptr;
    int32_t classItem = 0;
    int32_t methodNumber = 0;
    bool operator==(const MethodAddress&) const = default;
};

// The class of a registered method: the library that was current and the
// class item. Both 0: none.
struct HandlerReference {
    Library* library = nullptr;
    int32_t classItem = 0;
    bool operator==(const HandlerReference&) const = default;
    bool IsNull() const { return library == nullptr && classItem == 0; }
};

// The most records a list holds: the largest signed 16-bit count.
constexpr int16_t HandlerListLimit = 32767;

// "Unregistered wrong number of handlers": a list whose count does not match
// its records.
constexpr int32_t ErrorWrongHandlerCount = 8224;
constexpr const char* WrongHandlerCountText = "Unregistered wrong number of handlers";

// What a record says about its method; a snapshot keeps copies of these.
struct HandlerFields {
    // Whether the record covers the error number.
    bool Covers(int32_t error) const {
        return (lowest == 0 && highest == 0) || (lowest <= error && error <= highest);
    }
    // Whether the record is found for an error of the library.
    bool AppliesTo(const Library* current) const { return allLibraries != 0 || reference.library == current; }

    HandlerReference reference;
    int16_t key = 0;          // the method's number within the class
    uint8_t allLibraries = 0; // found for errors of every library
    int32_t lowest = 0;       // first error handled
    int32_t highest = 0;      // last error handled
};

struct HandlerRecord : HandlerFields {
    ZERVA_ALLOCATED_CLASS

    HandlerRecord() = default;
    virtual ~HandlerRecord() = default;
    HandlerRecord(const HandlerRecord&) = delete;
    HandlerRecord& operator=(const HandlerRecord&) = delete;

    HandlerRecord* next = nullptr;
};

// The text variant: a value and a text beside the record; its bounds are 0.
struct HandlerTextRecord : HandlerRecord {
    ZERVA_ALLOCATED_CLASS

    int32_t value = 0;
    String255 text;
};

class HandlerSnapshot;

class HandlerList {
public:
    HandlerList() : m_entry(this, LiveObjectKind::Other) {}
    // Frees every linked record.
    ~HandlerList() { FreeAll(); }
    HandlerList(const HandlerList&) = delete;
    HandlerList& operator=(const HandlerList&) = delete;

    // The list with this live-object number while it exists, else null.
    static HandlerList* FromId(LiveObjectId id);
    LiveObjectId Id() const { return m_entry.Id(); }

    // Registers a method for errors lowest to highest (highest 0: lowest
    // alone; both 0: every error). An equal record already listed leaves the
    // list as it is. False when no record could be made or the list is full.
    bool Add(const HandlerReference& reference, int16_t key, int32_t lowest, int32_t highest,
             bool allLibraries);
    // A handler of one error number (0: every error) for every library.
    bool Add(int32_t errorNumber, const MethodAddress& method);
    // Registers a method with a value and a text (the text variant).
    bool AddWithText(const HandlerReference& reference, int16_t key, int32_t value,
                     const CountedString& text);

    // Removes every record of the method; true when any was.
    bool RemoveMatching(const HandlerReference& reference, int16_t key);
    // Removes the first record of the method and gives back its value and
    // text; false when none is listed.
    bool TakeWithText(const HandlerReference& reference, int16_t key, int32_t& value, CountedString& text);
    // Removes every record of a library (null: every record); answers the
    // new first record.
    HandlerRecord* Remove(const Library* library);
    // An overload for callers that clear by error number: 0 removes every
    // record.
    void Remove(int32_t everyRecord) {
        if (everyRecord == 0)
            Remove(static_cast<const Library*>(nullptr));
    }
    // Frees every record and sets the count to 0.
    void Clear();
    // Frees every linked record, then requires the count to be 0
    // (FatalError 8224 otherwise).
    void ClearChecked();

    // Walks the records: position 0 starts and is advanced; at the end it is
    // reset to 0 and the answer is false.
    bool Next(HandlerReference& reference, int16_t& key, int32_t& position);
    bool Contains(const HandlerReference& reference, int16_t key) const;
    bool Contains(const MethodAddress& method) const {
        return Contains({method.library, method.classItem}, static_cast<int16_t>(method.methodNumber));
    }
    // The first record that covers the error and belongs to the current
    // library or to all; false with a null reference and key 0 when none.
    bool FindForError(int32_t error, const Library* current, HandlerReference& reference, int16_t& key) const;
    // The next such record after the one of the given method (the handler
    // running now); false with a null reference and key 0 when none.
    bool FindNextForError(int32_t error, const Library* current, HandlerReference& reference,
                          int16_t& key) const;

    // A copy of the records in order, or null when it cannot be made.
    HandlerSnapshot* Snapshot() const;
    // Re-adds the snapshot's records in front of the list's own, in the
    // snapshot's order. False when a record could not be made (every record
    // of the list is then freed) or the list is full.
    static bool Restore(const HandlerSnapshot& snapshot);

    int16_t Count() const { return m_count; }
    bool IsEmpty() const { return m_first == nullptr; }
    HandlerRecord* First() const { return m_first; }
    HandlerRecord* Current() const { return m_current; }

    // For tests of the count check: the count without its records.
    void SetCountForCheck(int16_t count) { m_count = count; }

private:
    // Pushes a new record unless an equal one is listed; false when full.
    bool Push(HandlerRecord* record, bool withText);
    void Unlink(HandlerRecord* record, HandlerRecord* previous);
    void FreeAll();
    // The first record from r on that covers the error for the library.
    static bool FindFrom(HandlerRecord* r, int32_t error, const Library* current, HandlerReference& reference,
                         int16_t& key);

    HandlerRecord* m_current = nullptr;
    int16_t m_count = 0;
    HandlerRecord* m_first = nullptr;
    HandlerRecord* m_cursor = nullptr;
    LiveObjectEntry m_entry;
};

// The copies of a list's records, with the list they belong to.
class HandlerSnapshot {
public:
    ZERVA_ALLOCATED_CLASS

    ~HandlerSnapshot() { Release(m_records); }
    HandlerSnapshot(const HandlerSnapshot&) = delete;
    HandlerSnapshot& operator=(const HandlerSnapshot&) = delete;

    LiveObjectId ListId() const { return m_list; }
    int16_t RecordCount() const { return m_count; }
    // Copy n, 0-based, in list order.
    const HandlerFields& Record(int16_t n) const { return m_records[n]; }

private:
    friend class HandlerList;
    HandlerSnapshot() = default;

    LiveObjectId m_list = 0;
    int16_t m_count = 0;
    HandlerFields* m_records = nullptr; // m_count copies in list order
};

// The global error-handler list (the run state's) and the flag error
// handlers registered.
HandlerList& GlobalErrorHandlerList();
bool ErrorHandlersRegistered();
void SetErrorHandlersRegistered(bool on);
// The error-handler list of a library when it has one, else the global one.
HandlerList* ErrorHandlerListFor(const Library* library);
