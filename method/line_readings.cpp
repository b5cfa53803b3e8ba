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

LineReading* LineReadings::ReadingOf(const uint8_t* data, int32_t length) {
    if (data == nullptr || length < 1 || length > KeptReadingBytes)
        return nullptr;
    uintptr_t key = reinterpret_cast<uintptr_t>(data);
    key ^= key >> 7;
    LineReading& reading = m_slots[(key ^ (key >> 13)) % SlotCount];
    if (reading.data == data && reading.length == length &&
        std::memcmp(reading.bytes, data, static_cast<size_t>(length)) == 0)
        return &reading;
    if (reading.running > 0)
        return nullptr;
    reading.serial = ++m_lastSerial;
    reading.data = data;
    reading.length = length;
    reading.optionsRead = false;
    reading.options = 0;
    for (ColumnReading& column : reading.columns)
        column = ColumnReading{};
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
