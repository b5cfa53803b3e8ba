// The registry of live objects.
//
// Some records hold a reference to an object that may have gone since it was
// taken: a list handle, the owner of a variable reference, the execution
// context named in a file-class entry. Such a reference keeps the object's
// serial number, never only its address, and asks this registry whether the
// object is still there. An object registers itself when it is made and
// unregisters when it goes; a serial number is never handed out twice in one
// run, so a stale number stays stale even when the memory is reused.
//
// Serial numbers are 32-bit and never 0, so they fit the 32-bit words of the
// program's records that held an address on the original.
#pragma once

#include <cstdint>

using LiveObjectId = uint32_t;

// What a registered object is, so that a serial number of one kind never
// answers for an object of another.
enum class LiveObjectKind : uint16_t {
    Any = 0, // only as a query: matches every kind
    List = 1,
    ExecutionContext = 2,
    VisualObject = 3,
    OwnerObject = 4,
    Other = 100,
};

// How a registered object can be found: by its serial number and by its
// address (LiveObjectIdOf), or by its number alone. Objects that are made
// and deleted by the thousand and only ever checked by number (the items of
// notation chains) keep out of the table by address.
enum class LiveObjectLookup : uint8_t { ByNumberAndAddress, ByNumber };

// Registers an object and answers its new serial number (never 0). A null
// object is not registered and answers 0.
LiveObjectId RegisterLiveObject(const void* object, LiveObjectKind kind,
                                LiveObjectLookup lookup = LiveObjectLookup::ByNumberAndAddress);

// Removes the entry of a serial number; 0 and unknown numbers are ignored.
void UnregisterLiveObject(LiveObjectId id);

// Gives the object of a registered serial number a new number, as if it
// were unregistered and registered again: the old number names nothing from
// now on. 0 for a number not registered.
LiveObjectId RenewLiveObject(LiveObjectId id);

// The object of a serial number while it is registered with that kind
// (Any matches every kind), else null.
void* FindLiveObject(LiveObjectId id, LiveObjectKind kind);

// Whether the serial number still names a registered object of the kind.
bool IsLiveObject(LiveObjectId id, LiveObjectKind kind);

// The serial number under which an object at this address is registered with
// the kind, or 0 (also for an object registered by its number alone). A registered address answers only while
// it is registered, so an address whose object went, even if a new object of the same kind now stands there,
// answers that new object's number, never the old one's.
LiveObjectId LiveObjectIdOf(const void* object, LiveObjectKind kind);

// How many objects are registered (for tests and leak checks).
int32_t LiveObjectCount();
// The number of registered objects of one kind.
int32_t LiveObjectCountOfKind(LiveObjectKind kind);

// Registers an object for its lifetime: a member of the object, constructed
// with it and destroyed with it.
class LiveObjectEntry {
public:
    LiveObjectEntry(const void* object, LiveObjectKind kind,
                    LiveObjectLookup lookup = LiveObjectLookup::ByNumberAndAddress)
        : m_id(RegisterLiveObject(object, kind, lookup)) {}
    ~LiveObjectEntry() { UnregisterLiveObject(m_id); }
    LiveObjectEntry(const LiveObjectEntry&) = delete;
    LiveObjectEntry& operator=(const LiveObjectEntry&) = delete;

    LiveObjectId Id() const { return m_id; }
    // A new number for the same object; the old one names nothing.
    void Renew() { m_id = RenewLiveObject(m_id); }

private:
    LiveObjectId m_id;
};
