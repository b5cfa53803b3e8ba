/*
 * Keeps a small ring of loaded methods and finds them again by method and stamp or by serial. Next
 * hands out the slot to fill, Find and FindKept look a method up, and Kept goes from a serial back
 * to its entry. A serial also carries the number of the object that made it, so OwnerOfSerial can
 * find that object first.
 */
#include "method/store/kept_method_loads.h"

#include <cstring>

KeptMethodLoads::KeptMethodLoads() : m_owner(this, LiveObjectKind::Other, LiveObjectLookup::ByNumber) {}

KeptMethodLoads::~KeptMethodLoads() = default;

uint64_t KeptMethodLoads::NextSerial() {
    // When the count runs out, the loads take a new number of their own.
    if (++m_lastSerial >= (uint32_t{1} << SerialCountBits)) {
        m_owner.Renew();
        m_lastSerial = 1;
    }
    // With owner number 5 and count 3 this is 2^63 + 5 * 2^24 + 3; shifting right by 24 bits drops
    // the count again.
    return (uint64_t{1} << 63) | (uint64_t{m_owner.Id()} << SerialCountBits) | m_lastSerial;
}

KeptMethodLoads* KeptMethodLoads::OwnerOfSerial(uint64_t serial) {
    if ((serial >> 63) == 0)
        return nullptr;
    auto owner = static_cast<LiveObjectId>(serial >> SerialCountBits);
    return static_cast<KeptMethodLoads*>(FindLiveObject(owner, LiveObjectKind::Other));
}

KeptMethodLoads::Entry* KeptMethodLoads::Find(Library* library, int32_t item, const ListObject* methods,
                                              int16_t method, uint64_t stamp) {
    for (Entry& entry : m_entries)
        if (entry.method == method && entry.item == item && entry.library == library &&
            entry.methods == methods && entry.stamp == stamp)
            return &entry;
    return nullptr;
}

KeptMethodLoads::Entry* KeptMethodLoads::FindKept(Library* library, int32_t item, int16_t method,
                                                  uint64_t stamp) {
    for (Entry& entry : m_entries)
        if (entry.kept && entry.method == method && entry.item == item && entry.library == library &&
            entry.stamp == stamp)
            return &entry;
    return nullptr;
}

bool KeptMethodLoads::Holds(const Entry& entry, const RecordDefinition* storedLocals, const uint8_t* code,
                            int32_t length) {
    // Sizes are compared first, so memcmp never reads past the kept code.
    return entry.storedLocals == storedLocals && entry.code.size() == static_cast<size_t>(length) &&
           (length == 0 || std::memcmp(entry.code.data(), code, static_cast<size_t>(length)) == 0);
}

KeptMethodLoads::Entry& KeptMethodLoads::Next() {
    // The entry still holds its old contents; the caller has to overwrite them.
    Entry& entry = m_entries[m_next];
    m_next = (m_next + 1) % m_entries.size();
    return entry;
}

KeptMethodLoads::Entry* KeptMethodLoads::Kept(uint64_t serial) {
    for (Entry& entry : m_entries)
        if (entry.kept && entry.serial == serial)
            return &entry;
    return nullptr;
}

void KeptMethodLoads::Clear() {
    for (Entry& entry : m_entries)
        entry = Entry{};
    // m_lastSerial is left alone, so serials given earlier do not come back.
    m_next = 0;
}
