/*
 * Keeps elements of payload and key in ascending byte order inside a memory block, behind an
 * 8-byte header with count and form. Searches and changes take their element from the caller's
 * work element: Find locates the place, Insert or RemoveAt moves the tail, and StoreCount then
 * brings the header and the block length into line. The count is also cached in the object, so two
 * arrays over one block do not see each other's changes. Arrays that share a work element
 * overwrite each other's content, so SetWork belongs right before the call that uses it.
 */
#include "core/rows/sorted_array.h"

#include <cstring>

#include "core/memory/byte_order.h"
#include "core/memory/byte_primitives.h"
#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"

namespace {

constexpr int32_t HeaderSize = 8;

// Folds bytes to one case the way the data layer compares names.
void FoldCase(uint8_t* bytes, int32_t length) {
    UpperCaseBytes(bytes, length);
}

// Equal names: the same length, and the same bytes (after folding when
// case-blind).
bool NamesEqual(const CountedString& first, const CountedString& second, bool caseBlind) {
    // The lengths come first because both comparisons below read first.Length() bytes from each
    // text.
    if (first.Length() != second.Length())
        return false;
    if (caseBlind)
        return CompareBytesNoCase(first.Text(), second.Text(), first.Length()) == 0;
    return std::memcmp(first.Text(), second.Text(), first.Length()) == 0;
}

// Makes the block an empty array header; fatal when memory runs out.
void MakeEmptyHeader(MemoryBlock& block) {
    if (!block.Resize(HeaderSize))
        FatalOutOfMemory();
    FillBytes(block.Data(), HeaderSize, 0);
    block.SetLength(HeaderSize);
}

} // namespace

// Only the pointer to the work element is kept, so the caller's buffer of payloadSize + 4 bytes
// must outlive the array.
SortedArray::SortedArray(int16_t payloadSize, uint8_t* workElement)
    : m_block(&m_ownBlock), m_ownsBlock(1), m_count(0), m_payloadSize(payloadSize),
      m_elementSize(static_cast<int16_t>(payloadSize + 4)), m_work(workElement) {
    InitBlock(ProgramForm);
}

SortedArray::SortedArray(MemoryBlock& block, int16_t payloadSize, uint8_t* workElement)
    : m_block(&block), m_ownsBlock(0), m_count(0), m_payloadSize(payloadSize),
      m_elementSize(static_cast<int16_t>(payloadSize + 4)), m_work(workElement) {
    Attach(block, payloadSize, workElement);
}

void SortedArray::Attach(MemoryBlock& block, int16_t payloadSize, uint8_t* workElement) {
    m_block = &block;
    m_ownsBlock = 0;
    m_payloadSize = payloadSize;
    m_elementSize = static_cast<int16_t>(payloadSize + 4);
    m_work = workElement;
    // A header made here carries form 0; InitBlock is what writes a form number.
    if (!block.HasMemory() || block.Capacity() < HeaderSize)
        MakeEmptyHeader(block);
    m_count = static_cast<int32_t>(ReadBigEndian32(block.Data()));
}

void SortedArray::InitBlock(int16_t form) {
    MakeEmptyHeader(*m_block);
    WriteBigEndian16(form, m_block->Data() + 4);
    m_count = 0;
}

bool SortedArray::IsValidStore(const MemoryBlock& block, int16_t payloadSize, int16_t form) {
    if (block.Data() == nullptr || block.Length() < HeaderSize)
        return false;
    // Counted in 64 bits so that the size below cannot overflow. With payload size 2 and count 2
    // the block needs 8 + 2 * 6 = 20 bytes; a longer block passes too. The order of the elements
    // is not checked.
    int64_t count = ReadBigEndian32(block.Data());
    if (count < 0 || count > INT32_MAX)
        return false;
    if (block.Length() < HeaderSize + count * (payloadSize + 4))
        return false;
    return form == 0 || static_cast<int16_t>(ReadBigEndian16(block.Data() + 4)) == form;
}

uint8_t* SortedArray::DataPointer() const {
    return m_block->Data() + HeaderSize;
}

void SortedArray::SetWork(const void* bytes, int32_t length, int32_t key) {
    // With payload size 4, "Town hall" is cut to 4 bytes and becomes "TOWN", while "ab" becomes
    // "AB" and two zero bytes. Long names can therefore share a payload, which is why FindName
    // compares full names.
    int32_t count = length < 0 ? 0 : (length > m_payloadSize ? m_payloadSize : length);
    FillBytes(m_work, m_payloadSize, 0);
    if (bytes != nullptr)
        std::memcpy(m_work, bytes, count);
    FoldCase(m_work, count);
    SetKey(key);
}

void SortedArray::SetKey(int32_t key) {
    WriteBigEndian32(key, m_work + m_payloadSize);
}

int32_t SortedArray::KeyOfWork() const {
    return KeyOf(m_work);
}

int32_t SortedArray::KeyOf(const uint8_t* element) const {
    return static_cast<int32_t>(ReadBigEndian32(element + m_payloadSize));
}

int SortedArray::Compare(const uint8_t* element, int32_t size) const {
    return std::memcmp(m_work, element, size);
}

// A fresh search is binary and relies on the byte order; a continued one walks the remaining
// elements one by one and leaves index and element unchanged when it fails.
bool SortedArray::Find(const uint8_t* elements, bool exact, int32_t& index, uint8_t*& element) const {
    const int32_t size = exact ? m_elementSize : m_payloadSize;
    auto at = [&](int32_t i) { return const_cast<uint8_t*>(elements) + i * m_elementSize; };
    if (index >= 0) {
        for (int32_t i = index + 1; i < m_count; ++i) {
            if (Compare(at(i), size) == 0) {
                index = i;
                element = at(i);
                return true;
            }
        }
        return false;
    }
    // The first element not smaller than the work element.
    int32_t low = 0, high = m_count;
    // Whole elements are compared here even for a payload search, so the key in the work element
    // decides where the search lands. With "AB" 3 and "AB" 7 stored and "AB" 5 sought, the middle
    // 1 is not smaller, the middle 0 is, and low ends at 1.
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (Compare(at(middle), m_elementSize) > 0)
            low = middle + 1;
        else
            high = middle;
    }
    index = low;
    // When every element is smaller, low equals the count and this points just past the last
    // element; it must not be read then.
    element = at(low);
    if (low >= m_count || Compare(at(low), size) != 0)
        return false;
    // Steps back over equal payloads with smaller keys: in the example above a payload search goes
    // from index 1 to index 0.
    while (index > 0 && Compare(at(index - 1), size) == 0)
        --index;
    element = at(index);
    return true;
}

// Start with index -1 to get the first element. At the end the index is left at the count or
// beyond, from where Previous gives the last element.
bool SortedArray::Next(int32_t& index, int32_t* key) const {
    ++index;
    if (index >= m_count)
        return false;
    if (key != nullptr)
        *key = KeyOf(ElementAt(index));
    return true;
}

// After the first element the index is left at -1, so another call starts again from the end.
bool SortedArray::Previous(int32_t& index, int32_t* key) const {
    if (index < 0 || index > m_count)
        index = m_count;
    --index;
    if (index < 0)
        return false;
    if (key != nullptr)
        *key = KeyOf(ElementAt(index));
    return true;
}

void SortedArray::StoreCount() {
    WriteBigEndian32(m_count, m_block->Data());
    m_block->SetLength(HeaderSize + m_count * m_elementSize);
}

bool SortedArray::Insert() {
    int32_t index = -1;
    uint8_t* element = nullptr;
    if (Find(DataPointer(), true, index, element))
        return true;
    // With payload size 2 and two elements, 8 + 3 * 6 = 26 bytes are needed; a smaller block is
    // resized to 126, so the next insertions need no resizing.
    int32_t needed = HeaderSize + (m_count + 1) * m_elementSize;
    if (m_block->Capacity() < needed && !m_block->Resize(needed + GrowthRoom))
        FatalOutOfMemory();
    // Computed only after Resize, which may move the memory; the element pointer from Find may be
    // stale by now.
    uint8_t* place = ElementAt(index);
    MoveBytesBackward(place, place + m_elementSize, (m_count - index) * m_elementSize);
    std::memcpy(place, m_work, m_elementSize);
    ++m_count;
    StoreCount();
    return false;
}

void SortedArray::RemoveAt(int32_t index) {
    if (index < 0 || index >= m_count)
        return;
    uint8_t* place = ElementAt(index);
    MoveBytes(place + m_elementSize, place, (m_count - index - 1) * m_elementSize);
    // Clears the slot freed at the end, while m_count still includes it.
    FillBytes(ElementAt(m_count - 1), m_elementSize, 0);
    --m_count;
    StoreCount();
}

void SortedArray::RemoveMatching() {
    for (;;) {
        // Each round searches afresh, because RemoveAt moves the next element into the freed index
        // and a continued search would skip it. Insert refuses duplicates, but AdjustKeys can
        // create them: moving key 3 by 4 meets an existing key 7.
        int32_t index = -1;
        uint8_t* element = nullptr;
        if (!Find(DataPointer(), true, index, element))
            return;
        RemoveAt(index);
    }
}

// Find's binary search needs the order, so a shift must keep equal payloads in key order. Adding
// 10 to keys 3 to 5 turns 3, 7 into 13, 7, and a search can then miss an element.
void SortedArray::AdjustKeys(int32_t low, int32_t high, int32_t delta) {
    for (int32_t i = 0; i < m_count; ++i) {
        uint8_t* element = ElementAt(i);
        int32_t key = KeyOf(element);
        if (key >= low && key <= high)
            WriteBigEndian32(key + delta, element + m_payloadSize);
    }
}

bool SortedArray::InsertName(const void* text, int32_t length, int32_t key) {
    SetWork(text, length, key);
    return Insert();
}

void SortedArray::RemoveName(const void* text, int32_t length, int32_t key) {
    SetWork(text, length, key);
    RemoveMatching();
}

bool SortedArray::FindName(const CountedString& name, const FieldNameLookup& fieldName, int32_t& number,
                           bool caseBlind) {
    // Key 0 is the smallest in byte order, so the search lands on the first element with this
    // payload.
    SetWork(name.Text(), name.Length(), 0);
    int32_t index = -1;
    uint8_t* element = nullptr;
    String255 candidate;
    // Passing the found index back continues after it. With payload size 4, "Town hall" selects
    // "TOWN": a candidate "Township" fails on its length, and the search goes on to the next
    // "TOWN".
    for (bool found = Find(DataPointer(), false, index, element); found;
         found = Find(DataPointer(), false, index, element)) {
        int32_t key = KeyOf(element);
        fieldName(key, candidate);
        if (NamesEqual(candidate, name, caseBlind)) {
            number = key;
            return true;
        }
    }
    number = 0;
    return false;
}
