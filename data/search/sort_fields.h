// Sort fields: the fields that lists and record selections are
// sorted by.
//
// A sort-field list is a count followed by entries numbered from 1. Each
// entry names the field to sort by, carries four option bytes (descending;
// fold the case of text; two that sorting does not read) and may hold a
// calculation whose value the entry sorts by instead of the field's.
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"

class StoredCalculation;

// A sort never has more levels than a key has segments.
constexpr int16_t SortFieldLimit = 9;

struct SortField {
    VariableReference reference;
    uint8_t descending = 0;
    uint8_t foldCase = 0;
    uint8_t options[2] = {0, 0};
    // Shared with whoever made it; a copy of the entry shares it too.
    StoredCalculation* calculation = nullptr;

    void Assign(const SortField& other) {
        reference.Assign(other.reference);
        descending = other.descending;
        foldCase = other.foldCase;
        options[0] = other.options[0];
        options[1] = other.options[1];
        calculation = other.calculation;
    }
};

struct SortFieldList {
    int16_t count = 0;
    SortField fields[SortFieldLimit + 1]; // entries 1 to count; entry 0 is not used

    // Copies the count (kept within the limit) and entries 1 to count.
    void Assign(const SortFieldList& other) {
        count = other.count < 0 ? 0 : other.count > SortFieldLimit ? SortFieldLimit : other.count;
        for (int16_t n = 1; n <= count; ++n)
            fields[n].Assign(other.fields[n]);
    }
};
