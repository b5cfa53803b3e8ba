/*
 * Stores equal-sized elements in a linked chain of chunks that stay in place until the pool is
 * destroyed, so an element's address holds as long as the pool. Add takes a freed number first and
 * otherwise the next new one, growing the chain; Locate turns a number into an address for Add,
 * Free and At. m_free has one flag for each number below m_nextNumber, and m_freeList holds the
 * numbers whose flag is set.
 */
#include "library/store/element_pool.h"

#include <cstring>

#include "library/store/fixed_array_buffer.h"

ElementPool::ElementPool(int16_t elementSize, int16_t chunkHint) : m_elementSize(elementSize) {
    // An element size of 100 needs at least 1048 / 100 + 1 = 11 per chunk, so a hint of 4 becomes
    // 11 and a hint of 50 stays.
    const int32_t least = elementSize > 0 ? 1048 / elementSize + 1 : 1;
    int32_t perChunk = chunkHint;
    if (perChunk < least)
        perChunk = least;
    if (perChunk > INT16_MAX)
        perChunk = INT16_MAX;
    m_perChunk = static_cast<int16_t>(perChunk);
    // The flag of number 0, which keeps m_free indexed by number.
    m_free.assign(1, false);
    if (m_elementSize > 0)
        AppendChunk();
}

ElementPool::~ElementPool() {
    FixedArrayBuffer* chunk = m_first;
    while (chunk != nullptr) {
        FixedArrayBuffer* next = chunk->m_next;
        delete chunk;
        chunk = next;
    }
}

bool ElementPool::AppendChunk() {
    if (m_chunkCount == INT16_MAX)
        return false;
    auto* chunk = new FixedArrayBuffer(m_perChunk, m_elementSize);
    if (chunk == nullptr)
        return false;
    if (chunk->m_data == nullptr) {
        delete chunk;
        return false;
    }
    chunk->m_previous = m_current;
    if (m_current != nullptr)
        m_current->m_next = chunk;
    else
        m_first = chunk;
    m_current = chunk;
    ++m_chunkCount;
    return true;
}

uint8_t* ElementPool::Locate(int32_t number) const {
    if (m_chunkCount == 0 || number <= 0 || number >= m_nextNumber)
        return nullptr;
    const int32_t index = number / m_perChunk;
    if (index >= m_chunkCount)
        return nullptr;
    FixedArrayBuffer* chunk = m_first;
    for (int32_t i = 0; i < index && chunk != nullptr; ++i)
        chunk = chunk->m_next;
    if (chunk == nullptr || chunk->m_data == nullptr)
        return nullptr;
    return chunk->m_data + static_cast<size_t>(number % m_perChunk) * m_elementSize;
}

bool ElementPool::IsFree(int32_t number) const {
    return number > 0 && static_cast<size_t>(number) < m_free.size() && m_free[number];
}

int32_t ElementPool::Add(const void* source) {
    if (m_chunkCount == 0)
        return -1;
    int32_t number = 0;
    if (!m_freeList.empty()) {
        number = m_freeList.back();
        uint8_t* element = Locate(number);
        if (element == nullptr)
            return -1;
        // The number leaves the list only after its storage was found, so a failure changes
        // nothing.
        m_freeList.pop_back();
        m_free[number] = false;
        std::memcpy(element, source, m_elementSize);
        return number;
    }
    if (m_nextNumber == INT32_MAX)
        return -1;
    number = m_nextNumber;
    // A chunk that could not be made when its first number came near is
    // tried again when that number is handed out.
    if (number / m_perChunk >= m_chunkCount && !AppendChunk())
        return -1;
    ++m_nextNumber;
    m_free.push_back(false);
    // The next chunk is made ahead: with 11 per chunk, handing out 10 makes the chunk for number
    // 11. A failure here does not fail this Add.
    if (m_nextNumber % m_perChunk == 0)
        AppendChunk();
    uint8_t* element = Locate(number);
    if (element == nullptr)
        return -1;
    std::memcpy(element, source, m_elementSize);
    return number;
}

void ElementPool::Free(int32_t number) {
    // A second push of the same number would give it to two later Adds.
    if (IsFree(number))
        return;
    uint8_t* element = Locate(number);
    if (element == nullptr)
        return;
    std::memset(element, 0, m_elementSize);
    m_free[number] = true;
    m_freeList.push_back(number);
}

uint8_t* ElementPool::At(int32_t number) {
    return Locate(number);
}
