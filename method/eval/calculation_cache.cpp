/*
 * Evaluates calculations from decoded steps kept in a table of slots. Evaluate hashes the bytes,
 * picks a slot, refills it when its entry does not hold for this call, and then runs the steps.
 * Whenever it returns false, the caller has to use the evaluator.
 */
#include "method/eval/calculation_cache.h"

#include <cstring>
#include <vector>

#include "core/text/number_text.h"
#include "method/eval/evaluator.h"

namespace {

// A hash of the bytes, taken eight at a time, started apart for the two
// forms.
uint64_t HashOf(const uint8_t* bytes, int32_t length, bool prepared) {
    constexpr uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash =
        (prepared ? 0x2545F4914F6CDD1Dull : 0x5851F42D4C957F2Dull) ^ static_cast<uint64_t>(length);
    int32_t k = 0;
    for (; k + 8 <= length; k += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + k, 8);
        hash = (hash ^ word) * Multiplier;
        hash ^= hash >> 29;
    }
    // The last one to seven bytes are padded with zeros. The length in the starting value keeps 01
    // and 01 00 apart, though both give the same word.
    if (k < length) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + k, static_cast<size_t>(length - k));
        hash = (hash ^ word) * Multiplier;
        hash ^= hash >> 29;
    }
    return hash;
}

} // namespace

struct CalculationCache::Entry {
    // A copy of its own, which the decoding reads, so the caller's buffer is not needed at later
    // evaluations.
    std::vector<uint8_t> bytes;
    uint64_t hash = 0;
    bool prepared = false;
    // The separators the literals of the stored form were read with.
    uint8_t decimalSeparator = 0;
    uint8_t thousandsSeparator = 0;
    uint64_t literalGeneration = 0;
    // False: the evaluator takes the calculation.
    bool decoded = false;
    // Evaluations of the entry under way; an entry in use is never
    // replaced (a value read may evaluate other calculations).
    int running = 0;
    DecodedCalculation calculation;

    // Equal hashes do not prove equal bytes, so the bytes decide; their sizes are compared first,
    // which keeps memcmp within both buffers.
    bool Holds(const uint8_t* other, int32_t length, uint64_t otherHash, bool otherPrepared,
               uint64_t generation) const {
        if (hash != otherHash || prepared != otherPrepared || bytes.size() != static_cast<size_t>(length) ||
            std::memcmp(bytes.data(), other, static_cast<size_t>(length)) != 0)
            return false;
        if (prepared)
            return literalGeneration == generation;
        return decimalSeparator == DecimalSeparator() && thousandsSeparator == ThousandsSeparator();
    }
};

// Defaulted here because destroying the slots needs the complete Entry.
CalculationCache::CalculationCache() = default;
CalculationCache::~CalculationCache() = default;

bool CalculationCache::Evaluate(DataSession* session, const ItemAddress& address, const uint8_t* bytes,
                                int32_t length, bool prepared, ValueCell*& result, int32_t& end) {
    if (bytes == nullptr || length < 1)
        return false;
    uint64_t hash = HashOf(bytes, length, prepared);
    // The remainder by 256 is the hash's low byte: a hash ending in 0x34 goes to slot 52.
    std::unique_ptr<Entry>& slot = m_slots[hash % SlotCount];
    if (slot == nullptr || !slot->Holds(bytes, length, hash, prepared, m_literalGeneration)) {
        // Refilling now would replace the steps that an outer evaluation is still running.
        if (slot != nullptr && slot->running > 0)
            return false;
        if (slot == nullptr)
            slot = std::make_unique<Entry>();
        Entry& entry = *slot;
        entry.bytes.assign(bytes, bytes + length);
        entry.hash = hash;
        entry.prepared = prepared;
        entry.decimalSeparator = DecimalSeparator();
        entry.thousandsSeparator = ThousandsSeparator();
        entry.literalGeneration = m_literalGeneration;
        // A failed decoding is kept too, so the same bytes are not decoded again while the entry
        // holds.
        entry.decoded = prepared ? entry.calculation.Decode(entry.bytes.data(), length)
                                 : entry.calculation.DecodeStored(entry.bytes.data(), length);
    }
    Entry& entry = *slot;
    if (!entry.decoded)
        return false;
    // Counts down on both returns below. It is a count because a calculation may be entered again
    // while it runs.
    struct Running {
        Entry& entry;
        explicit Running(Entry& e) : entry(e) { ++entry.running; }
        ~Running() { --entry.running; }
    } running(entry);
    if (!entry.calculation.EvaluateOnStack(session, address, result))
        return false;
    // Set only on success; a failed evaluation leaves end as the caller had it.
    end = entry.calculation.ScanEnd();
    return true;
}
