// ObjectDescriptor: the one record through which the design surface edits
// a class object: its kind, its geometry as stored, its variable and two
// sets of numbered options, those that apply to an object of its kind and
// those that are on. ClassObjectIterator::GetObjectDescriptor fills it from
// the current object's columns and StoreObjectDescriptor writes it back,
// turning options into bits of the flag word (column 12) and the option
// word (column 13). The same number means one thing in window classes and
// another in report classes; object_descriptor.cpp holds both tables.
#pragma once

#include <cstdint>

#include "core/text/bit_set.h"
#include "data/context/variable_reference.h"

// The option that applies to every window-class field and has no bit.
constexpr int16_t ObjectOptionAlways = 2;
// Window classes: the object's text is a calculation (flag bit 2).
constexpr int16_t WindowOptionCalculated = 26;
// Window entry fields: the field is entered, not calculated (flag bit 1).
constexpr int16_t WindowOptionEntered = 18;
// Report classes: the object's text is a calculation (flag bit 2).
constexpr int16_t ReportOptionCalculated = 14;
// Report classes: the object has its own vertical offset (flag bit 26).
constexpr int16_t ReportOptionOffset = 22;

struct ObjectDescriptor {
    ObjectDescriptor() { variable.Init(); }
    ~ObjectDescriptor() { variable.Clear(); }
    ObjectDescriptor(const ObjectDescriptor&) = delete;
    ObjectDescriptor& operator=(const ObjectDescriptor&) = delete;
    // Copies every field; the variable by the copy that duplicates an owned
    // reference.
    void CopyFrom(const ObjectDescriptor& other);

    int16_t type = 0;
    int16_t top = 0;
    int16_t lineOffset = 0;
    int16_t left = 0;
    int16_t height = 0;
    int16_t width = 0;
    int32_t subKind = 0;
    VariableReference variable;
    int16_t buttonValue = 0;
    uint8_t listFlag = 0;
    BitSet applicable;
    BitSet on;
    int16_t section[5] = {0, 0, 0, 0, 0};
    int16_t value33 = 0;
    int32_t value10 = 0;
};

// The options of an object of the type whose column 12 and 13 hold flags
// and options: those on, and (when asked) those that apply. section is
// columns 22 to 26 of a report section marker.
void ReadObjectOptions(int16_t type, bool report, int32_t flags, int32_t options, const int16_t section[5],
                       BitSet* applicable, BitSet& on);
// The bits of the options into flags and options, for the options the
// tables store plainly; the options with side effects are the caller's.
void WriteObjectOptions(int16_t type, bool report, const BitSet& on, int32_t& flags, int32_t& options);
