// The calculations the evaluator has decoded, kept by their bytes.
//
// A calculation evaluated again and again (a line's parameter, a search's
// condition, a calculated field) is decoded on its first evaluation into
// the steps of a DecodedCalculation and evaluated from those from then on,
// without reading its bytes again. A calculation the decoded form does not
// take is remembered as such, so it goes to the evaluator at once. Entries
// are found by the calculation's bytes, its form (stored or prepared) and,
// for the stored form, the number separators its literals were read with;
// an entry of the prepared form also holds only while no prepared literal
// has been released since it was made (the literals it points at could be
// gone). A fixed number of entries is kept; a new calculation takes the
// place of the one its bytes share a slot with.
#pragma once

#include <cstdint>
#include <memory>

class DataSession;
class ValueCell;
struct ItemAddress;

class CalculationCache {
public:
    CalculationCache();
    ~CalculationCache();
    CalculationCache(const CalculationCache&) = delete;
    CalculationCache& operator=(const CalculationCache&) = delete;

    // Evaluates the calculation of length bytes as EvaluateCalculation from
    // position 0 does, when its decoded form takes it: result the result's
    // cell of the stack, end where the evaluator's scan would stop. False,
    // nothing done, when the evaluator is to take it.
    bool Evaluate(DataSession* session, const ItemAddress& address, const uint8_t* bytes, int32_t length,
                  bool prepared, ValueCell*& result, int32_t& end);

    // A prepared literal was released: the entries of the prepared form
    // made before no longer hold.
    void LiteralReleased() { ++m_literalGeneration; }

private:
    struct Entry;
    static constexpr int SlotCount = 256;
    std::unique_ptr<Entry> m_slots[SlotCount];
    uint64_t m_literalGeneration = 0;
};
