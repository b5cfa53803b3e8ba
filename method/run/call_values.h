// The values of a method-call line of a cached method, kept between the
// line's runs. A call's parameter list names the callee first and gives the
// values after it; each value is a calculation that the ordinary way
// evaluates from its stored tokens on every call. Kept, a value that is one
// short reference token is read through a remembered way to the caller's
// variable, and any other is prepared once and, where the decoded form
// takes it, evaluated decoded. Values of any other form are left to the
// ordinary way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/context/data_session.h"

class DecodedCalculation;

class KeptCallValues : public CallValueSource {
public:
    // The values of the list (its first item is the designator).
    KeptCallValues(const uint8_t* list, int32_t length);
    ~KeptCallValues() override;
    KeptCallValues(const KeptCallValues&) = delete;
    KeptCallValues& operator=(const KeptCallValues&) = delete;

    // Whether these are the values of that list. A list the line keeps in
    // place (inPlace) for as long as it keeps these values is theirs when it
    // lies where theirs was read.
    bool IsOf(const uint8_t* list, int32_t length, bool inPlace) const;
    bool EvaluateItem(DataSession* session, const ItemAddress& caller, int32_t item, ValueCell& out) override;
    bool LocateItem(int32_t item, bool& found, int32_t& start, int32_t& end, uint8_t& kind) const override;

private:
    struct Value;
    std::vector<uint8_t> m_list;
    // Where the list was read from.
    const uint8_t* m_source = nullptr;
    // By item number less 2: the first value is item 2.
    std::vector<std::unique_ptr<Value>> m_values;
};
