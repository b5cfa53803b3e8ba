// Sorted array: an ordered multimap of fixed-size byte keys to 32-bit
// numbers, kept in one MemoryBlock so that its bytes can be stored unchanged.
//
// Each element is the payload followed by the number as a big-endian 32-bit
// key, so comparing whole elements byte by byte orders them by payload
// first and by number second. Lookups are binary searches; insertion and
// removal move the tail of the array. Searches, insertions and removals take
// their element from a work element that the caller provides (payload size
// + 4 bytes).
//
// Stored form (the block's length is always 8 + count * element size):
//
//   OFFSET SIZE                DESCRIPTION
//   0      4                   element count, big-endian
//   4      2                   form number, big-endian (1 for the program's arrays)
//   6      2                   0
//   8      count * (p + 4)     the elements in ascending byte order: p payload
//                              bytes, then the key, big-endian
//
// Example (payload 2): "AB" with key 3 and "AB" with key 7 is
//   00 00 00 02 00 01 00 00 41 42 00 00 00 03 41 42 00 00 00 07
#pragma once

#include <cstdint>
#include <functional>

#include "core/memory/allocation.h"
#include "core/memory/memory_block.h"

class CountedString;

class SortedArray {
public:
    ZERVA_ALLOCATED_CLASS

    // The form number of the program's arrays.
    static constexpr int16_t ProgramForm = 1;
    // Room added ahead whenever the array grows.
    static constexpr int32_t GrowthRoom = 100;

    // An array with a block of its own, empty, of form 1.
    SortedArray(int16_t payloadSize, uint8_t* workElement);
    // A view over the caller's block, which the array updates in place; a
    // block without memory or shorter than 8 bytes becomes an empty array.
    SortedArray(MemoryBlock& block, int16_t payloadSize, uint8_t* workElement);
    SortedArray(const SortedArray&) = delete;
    SortedArray& operator=(const SortedArray&) = delete;

    // Becomes a view over the caller's block (as the second constructor).
    void Attach(MemoryBlock& block, int16_t payloadSize, uint8_t* workElement);
    // Empties the block to the 8 header bytes with the form number.
    void InitBlock(int16_t form);
    // Whether a stored block holds a whole array of that payload size and,
    // unless form is 0, that form.
    static bool IsValidStore(const MemoryBlock& block, int16_t payloadSize, int16_t form);

    int32_t Count() const { return m_count; }
    int16_t PayloadSize() const { return m_payloadSize; }
    int16_t ElementSize() const { return m_elementSize; }
    MemoryBlock& Block() { return *m_block; }
    uint8_t* DataPointer() const;
    uint8_t* ElementAt(int32_t index) const { return DataPointer() + index * m_elementSize; }

    // The work element: payload from the bytes (cut or zero-padded to the
    // payload size, the given bytes folded to one case) and the key.
    void SetWork(const void* bytes, int32_t length, int32_t key);
    void SetKey(int32_t key);
    int32_t KeyOfWork() const;
    int32_t KeyOf(const uint8_t* element) const;

    // A negative index starts a search: true and the first element equal to
    // the work element (whole elements when exact, payloads otherwise), or
    // false with index at the insertion point. A non-negative index goes on
    // after it. The element pointer is set with the index.
    bool Find(const uint8_t* elements, bool exact, int32_t& index, uint8_t*& element) const;
    // Steps forward or backward (a negative index starts after the end);
    // false past either end. The key of the element when asked.
    bool Next(int32_t& index, int32_t* key) const;
    bool Previous(int32_t& index, int32_t* key) const;

    // Inserts the work element at its place; true without inserting when an
    // equal element is present.
    bool Insert();
    void RemoveAt(int32_t index);
    // Removes every element equal to the work element.
    void RemoveMatching();
    // Adds delta to every key from low to high; the order is not restored.
    void AdjustKeys(int32_t low, int32_t high, int32_t delta);

    bool InsertName(const void* text, int32_t length, int32_t key);
    void RemoveName(const void* text, int32_t length, int32_t key);

    // The number of the field whose full name equals the name: the payload
    // (a folded prefix of the name) selects candidates, and each
    // candidate's full name, given by fieldName, is compared (case-blind
    // with the flag). False with number 0 when none is equal.
    using FieldNameLookup = std::function<void(int32_t number, CountedString& name)>;
    bool FindName(const CountedString& name, const FieldNameLookup& fieldName, int32_t& number,
                  bool caseBlind);
    // The same with a record definition's field names.
    template <typename Definition>
    requires requires(const Definition& definition, int32_t n, CountedString& out) {
        definition.FieldName(n, out);
    }
    bool FindName(const CountedString& name, const Definition& definition, int32_t& number, bool caseBlind) {
        return FindName(
            name, [&](int32_t n, CountedString& out) { definition.FieldName(n, out); }, number, caseBlind);
    }

private:
    void StoreCount();
    int Compare(const uint8_t* element, int32_t size) const;

    MemoryBlock m_ownBlock;
    MemoryBlock* m_block;
    uint8_t m_ownsBlock;
    int32_t m_count;
    int16_t m_payloadSize;
    int16_t m_elementSize;
    uint8_t* m_work;
};
