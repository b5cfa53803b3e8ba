// Bit sets: sets of small numbers held in a run of 32-bit words.
//
// Member n lives in word n / 32, bit n mod 32. A character set has 8 words
// (members 0 to 255), the larger sets 16 (0 to 511). The word count is fixed
// when the set is made; set operations work over the words both sets have.
// Lists of members end with ListEnd, and a negative entry -m stands for the
// range from one above the previous entry up to m (from 0 at the start).
#pragma once

#include <cstdint>

class CountedString;

class BitSet {
public:
    static constexpr int16_t CharacterSetWords = 8;
    static constexpr int16_t LargeSetWords = 16;
    static constexpr int16_t ListEnd = -999;

    BitSet() { Init(LargeSetWords); }

    // Sets the word count (at most 16) and clears every word.
    void Init(int16_t wordCount);
    void Clear(int16_t wordCount) { Init(wordCount); }
    void Init512() { Init(LargeSetWords); }
    void InitCharacterSet() { Init(CharacterSetWords); }
    void InitSizedFromCText(int16_t wordCount, const char* text);
    void InitSizedFromCountedString(int16_t wordCount, const CountedString& text);
    void InitFromCountedString(const CountedString& text);
    // 8 words with the members of a list ending with ListEnd.
    void InitFromList(const int16_t* numbers);

    // Members beyond the set's storage are never members and cannot be added.
    bool Test(int32_t member) const {
        if (member < 0 || member >= 32 * LargeSetWords)
            return false;
        return (m_words[member / 32] & (1u << (member % 32))) != 0;
    }
    void Add(int32_t member);
    void Remove(int32_t member);

    void Union(const BitSet& other);
    void Subtract(const BitSet& other);
    void Intersect(const BitSet& other);
    bool Equals(const BitSet& other) const;

    int16_t WordCount() const { return m_wordCount; }
    uint32_t Word(int index) const { return m_words[index]; }

private:
    int16_t m_wordCount;
    uint32_t m_words[LargeSetWords];
};

// The list rules on a single word, members taken modulo 32.
void SetBitsInWord(uint32_t& word, const int16_t* numbers);
