#include "method/line_readings.h"

#include <cstring>

LineReading* LineReadings::ReadingOf(const uint8_t* data, int32_t length) {
    if (data == nullptr || length < 1 || length > KeptReadingBytes)
        return nullptr;
    uintptr_t key = reinterpret_cast<uintptr_t>(data);
    key ^= key >> 7;
    LineReading& reading = m_slots[(key ^ (key >> 13)) % SlotCount];
    if (reading.data == data && reading.length == length &&
        std::memcmp(reading.bytes, data, static_cast<size_t>(length)) == 0)
        return &reading;
    reading.serial = ++m_lastSerial;
    reading.data = data;
    reading.length = length;
    reading.optionsRead = false;
    reading.options = 0;
    for (ColumnReading& column : reading.columns)
        column = ColumnReading{};
    reading.targetWay = DirectValueSlot{};
    std::memcpy(reading.bytes, data, static_cast<size_t>(length));
    return &reading;
}

void LineReadings::Clear() {
    for (LineReading& reading : m_slots) {
        reading.serial = 0;
        reading.data = nullptr;
        reading.length = -1;
        reading.targetWay = DirectValueSlot{};
    }
}
