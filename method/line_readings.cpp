#include "method/line_readings.h"

#include <cstring>

#include "core/text/number_text.h"
#include "method/eval/evaluator.h"

LineReading::LineReading() = default;
LineReading::~LineReading() = default;
LineReadings::LineReadings() = default;
LineReadings::~LineReadings() = default;

DecodedCalculation* ReadingCalculation(LineReading& reading, int32_t offset, int32_t length) {
    // The separators the literals were read with must still be those of now.
    if (reading.calculationState == 1 && (reading.decimalSeparator != DecimalSeparator() ||
                                          reading.thousandsSeparator != ThousandsSeparator())) {
        if (reading.running > 0)
            return nullptr;
        reading.calculationState = 0;
    }
    if (reading.calculationState == 0) {
        if (offset < 0 || length < 1 || offset + length > reading.length || reading.running > 0)
            return nullptr;
        if (reading.calculation == nullptr)
            reading.calculation = std::make_unique<DecodedCalculation>();
        reading.decimalSeparator = DecimalSeparator();
        reading.thousandsSeparator = ThousandsSeparator();
        reading.calculationState =
            reading.calculation->DecodeStored(reading.bytes + offset, length) ? 1 : -1;
    }
    return reading.calculationState == 1 ? reading.calculation.get() : nullptr;
}

namespace {

uint64_t Word(const uint8_t* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Whether the length bytes at first and second are the same, compared a
// word at a time (a line's data is short: a call of memcmp costs more than
// the comparison). Data of 8 bytes or more ends with the word that ends
// it, which may overlap the one before.
bool SameBytes(const uint8_t* first, const uint8_t* second, int32_t length) {
    if (length < 8) {
        for (int32_t n = 0; n < length; ++n)
            if (first[n] != second[n])
                return false;
        return true;
    }
    int32_t last = length - 8;
    for (int32_t n = 0; n < last; n += 8)
        if (Word(first + n) != Word(second + n))
            return false;
    return Word(first + last) == Word(second + last);
}

} // namespace

LineReading* LineReadings::ReadingOf(const uint8_t* data, int32_t length) {
    if (data == nullptr || length < 1 || length > KeptReadingBytes)
        return nullptr;
    uintptr_t key = reinterpret_cast<uintptr_t>(data);
    key ^= key >> 7;
    LineReading& reading = m_slots[(key ^ (key >> 13)) % SlotCount];
    if (reading.data == data && reading.length == length && SameBytes(reading.bytes, data, length))
        return &reading;
    return Fill(reading, data, length);
}

LineReading* LineReadings::Fill(LineReading& reading, const uint8_t* data, int32_t length) {
    if (reading.running > 0)
        return nullptr;
    reading.serial = ++m_lastSerial;
    reading.data = data;
    reading.length = length;
    reading.optionsRead = false;
    reading.options = 0;
    for (ColumnReading& column : reading.columns)
        column = ColumnReading{};
    reading.endColumn = 0;
    reading.targetWay = DirectValueSlot{};
    reading.calculationState = 0;
    reading.callee = KeptCallee{};
    std::memcpy(reading.bytes, data, static_cast<size_t>(length));
    return &reading;
}

void LineReadings::Clear() {
    for (LineReading& reading : m_slots) {
        reading.serial = 0;
        reading.data = nullptr;
        reading.length = -1;
        reading.targetWay = DirectValueSlot{};
        // A reading in use keeps its decoded form until its evaluation
        // ends; nothing finds it again.
        if (reading.running == 0) {
            reading.calculationState = 0;
            reading.callee = KeptCallee{};
        }
    }
}
