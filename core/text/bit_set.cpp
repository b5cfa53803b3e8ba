/*
 * Builds sets of small numbers from texts or number lists and combines them word by word. Init
 * sets the word count and clears the storage before the other initialisers add members; the set
 * operations then cover only the words that both sets count.
 */
#include "core/text/bit_set.h"

#include "core/memory/counted_string.h"

namespace {

// Calls add for every member of a list ending with ListEnd.
template <typename Add> void ForEachListed(const int16_t* numbers, Add add) {
    // Starting at -1 makes a leading range begin at 0. The list 3, -6, 10, ListEnd gives 3, then 4
    // to 6, then 10.
    int32_t previous = -1;
    for (const int16_t* p = numbers; p != nullptr && *p != BitSet::ListEnd; ++p) {
        if (*p >= 0) {
            add(*p);
            previous = *p;
        } else {
            int32_t last = -*p;
            for (int32_t member = previous + 1; member <= last; ++member)
                add(member);
            previous = last;
        }
    }
}

int CommonWords(int16_t a, int16_t b) {
    return a < b ? a : b;
}

} // namespace

void BitSet::Init(int16_t wordCount) {
    m_wordCount = wordCount < 0 ? 0 : (wordCount > LargeSetWords ? LargeSetWords : wordCount);
    // Clears all 16 words, not just the counted ones, because Add and Test reach the whole
    // storage.
    for (uint32_t& word : m_words)
        word = 0;
}

void BitSet::InitSizedFromCText(int16_t wordCount, const char* text) {
    Init(wordCount);
    // Without the cast a signed char such as 0xE9 would arrive as -23, and Add would ignore it.
    for (const char* p = text; p != nullptr && *p != 0; ++p)
        Add(static_cast<uint8_t>(*p));
}

void BitSet::InitSizedFromCountedString(int16_t wordCount, const CountedString& text) {
    Init(wordCount);
    for (int i = 1; i <= text.Length(); ++i)
        Add(text.At(i));
}

void BitSet::InitFromCountedString(const CountedString& text) {
    InitSizedFromCountedString(CharacterSetWords, text);
}

void BitSet::InitFromList(const int16_t* numbers) {
    Init(CharacterSetWords);
    ForEachListed(numbers, [this](int32_t member) { Add(member); });
}

void BitSet::Add(int32_t member) {
    // Member 70 is bit 6 of word 2. Numbers outside 0 to 511 are ignored.
    if (member >= 0 && member < 32 * LargeSetWords)
        m_words[member / 32] |= 1u << (member % 32);
}

void BitSet::Remove(int32_t member) {
    if (member >= 0 && member < 32 * LargeSetWords)
        m_words[member / 32] &= ~(1u << (member % 32));
}

void BitSet::Union(const BitSet& other) {
    for (int i = 0; i < CommonWords(m_wordCount, other.m_wordCount); ++i)
        m_words[i] |= other.m_words[i];
}

void BitSet::Subtract(const BitSet& other) {
    for (int i = 0; i < CommonWords(m_wordCount, other.m_wordCount); ++i)
        m_words[i] &= ~other.m_words[i];
}

void BitSet::Intersect(const BitSet& other) {
    for (int i = 0; i < CommonWords(m_wordCount, other.m_wordCount); ++i)
        m_words[i] &= other.m_words[i];
}

// An 8-word and a 16-word set are equal when their first 8 words agree, whatever the larger one
// holds above 255.
bool BitSet::Equals(const BitSet& other) const {
    for (int i = 0; i < CommonWords(m_wordCount, other.m_wordCount); ++i)
        if (m_words[i] != other.m_words[i])
            return false;
    return true;
}

void SetBitsInWord(uint32_t& word, const int16_t* numbers) {
    // Bits already set in the word stay; member 33 sets bit 1.
    ForEachListed(numbers, [&word](int32_t member) { word |= 1u << (member % 32); });
}
