// A map from positive 32-bit keys to 32-bit values, with two words for its
// users: a mode and a group code. It carries the renumbering of references
// when variables or file classes are removed, merged or renumbered: a walker
// over stored parameters either collects the numbers in use into the map or
// rewrites each number through it.
//
// Pairs live in a chain of pages of 256 slots. A key's slot is its low byte;
// a key is looked for in at most 4 consecutive slots from there (wrapping
// from 255 to 0) in every page. Key 0 marks an empty slot and cannot be
// stored.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// What the walkers do with the map.
constexpr int32_t IntegerMapRenumberGroups = 0;
constexpr int32_t IntegerMapRenumberFields = 1;
constexpr int32_t IntegerMapCollectGroups = 2;
constexpr int32_t IntegerMapCollectFields = 3;
constexpr int32_t IntegerMapNotationChains = 4;

class IntegerMap {
public:
    IntegerMap(int32_t mode, int32_t group);
    // Frees every page.
    ~IntegerMap() = default;
    IntegerMap(const IntegerMap&) = delete;
    IntegerMap& operator=(const IntegerMap&) = delete;

    // The value stored for the key; 0 when absent.
    int32_t Find(int32_t key) const;
    // Stores or replaces; key 0 is not stored.
    void Set(int32_t key, int32_t value);
    // The value of every stored key from low to high becomes 0 (the keys stay).
    void ClearRange(int32_t low, int32_t high);

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetGroup() const { return m_group; }
    void SetGroup(int32_t group) { m_group = group; }
    size_t PageCount() const { return m_pages.size(); }

    // The names the record definitions' usage walk uses.
    void ClearValuesInRange(int32_t low, int32_t high) { ClearRange(low, high); }

private:
    static constexpr int32_t SlotsPerPage = 256;
    static constexpr int32_t ProbeLength = 4;
    struct Page {
        int32_t keys[SlotsPerPage] = {};
        int32_t values[SlotsPerPage] = {};
    };
    static int32_t SlotOf(int32_t key, int32_t probe) { return (key + probe) & (SlotsPerPage - 1); }
    Page& AddPage();

    int32_t m_mode;
    int32_t m_group;
    std::vector<std::unique_ptr<Page>> m_pages;
};
