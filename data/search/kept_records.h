// Records kept as their bytes by a selection while it runs.
//
// A selection reads the same records more than once: a sort reads each
// record as it collects the keys and again as each step gives it, a join
// reads its rows' records again from the stored rows, and the records the
// selected ones connect to are loaded at every step. KeptRecords holds the
// bytes of the records read, each under a key its user chooses (a packed
// address, a record number) with the record's address, so that a later
// load takes them without reading the file again. The copies are the file's
// only while its content stamp (DataFileSlot::KeptRecordStamp) stands: a
// lookup under another stamp finds nothing and forgets every copy. Room is
// bounded; records past it are not kept and are read as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/files/data_file_format.h"

class ListObject;

// The room of the copies one selection keeps of the records it walks, and
// of the records of one class it connects to.
constexpr size_t KeptWalkedRoom = size_t{64} << 20;
constexpr size_t KeptConnectedRoom = size_t{4} << 20;

class KeptRecords {
public:
    struct Record {
        RecordAddress address;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
    };

    // The bytes all copies together may take.
    explicit KeptRecords(size_t room) : m_room(room) {}

    // The record kept under the key while the file's stamp was stamp;
    // false when none is. A stamp other than the copies' forgets them all.
    bool Find(uint64_t stamp, uint32_t key, Record& out);
    // Makes room for about that many records at once, for a walk that knows
    // how many it may keep (the table then grows no more while they come);
    // the first record kept reserves room for the bytes of as many as it.
    // Nothing when copies are kept already.
    void Expect(size_t records);
    // Keeps the record the buffer holds, as it was read (present, current
    // and unchanged), under the key; nothing when it is not so or the room
    // is taken.
    void Keep(uint64_t stamp, uint32_t key, const ListObject& buffer);
    void Clear();
    size_t Count() const { return m_entries.size(); }
    // The bytes of all copies together.
    size_t Bytes() const { return m_bytes.size(); }
    // The key of a record by its packed address.
    static uint32_t KeyOfPacked(const uint8_t packed[4]);
    // The stamp the copies were kept under.
    uint64_t Stamp() const { return m_stamp; }

private:
    // A record kept, in the order kept.
    struct Entry {
        uint32_t offset = 0;
        int32_t length = 0;
        RecordAddress address;
    };
    // A slot of the table: open addressing by key, entry 0 for a free one
    // (the entry's number plus 1 otherwise); small, so that a look-up
    // touches little memory.
    struct Slot {
        uint32_t key = 0;
        uint32_t entry = 0;
    };
    void Restamp(uint64_t stamp);
    size_t SlotOf(uint32_t key) const;
    void Grow();

    size_t m_room;
    // The records Expect was told of, until the first is kept.
    size_t m_expected = 0;
    uint64_t m_stamp = 0;
    // A power of two of slots, at most half of them taken.
    std::vector<Slot> m_slots;
    std::vector<Entry> m_entries;
    std::vector<uint8_t> m_bytes;
};

// Kept records laid out in the order of a list of their keys, for a walk of
// the list to take them one after another rather than by a look-up each.
class KeptSequence {
public:
    // Takes the records kept under the keys of the list's entries 0 to
    // count - 1 (keyOf(n)), in that order; an entry without a record stays
    // empty. The copies stay the file's while the kept ones' stamp stands.
    template <typename KeyOf> void Arrange(KeptRecords& kept, size_t count, KeyOf keyOf) {
        Clear();
        m_stamp = kept.Stamp();
        m_spans.resize(count);
        // Room for the copies once over, taken at once: all that a list naming
        // each record once needs (a join's list may name one more often).
        m_bytes.reserve(kept.Bytes());
        for (size_t n = 0; n < count; ++n) {
            KeptRecords::Record record;
            if (kept.Find(m_stamp, keyOf(n), record))
                Append(n, record);
        }
    }
    // The record of entry n, when one was kept and the stamp is still that.
    bool At(uint64_t stamp, size_t n, KeptRecords::Record& out) const;
    void Clear();

private:
    struct Span {
        RecordAddress address;
        uint32_t offset = 0;
        int32_t length = 0;
    };
    void Append(size_t n, const KeptRecords::Record& record);

    uint64_t m_stamp = 0;
    std::vector<Span> m_spans;
    std::vector<uint8_t> m_bytes;
};
