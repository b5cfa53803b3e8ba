#include "method/line_readings.h"

#include <cstring>

namespace {

constexpr int SlotCount = 64;
uint64_t g_lastSerial = 0;

LineReading& Slot(const uint8_t* data) {
    static LineReading slots[SlotCount];
    uintptr_t key = reinterpret_cast<uintptr_t>(data);
    key ^= key >> 7;
    return slots[(key ^ (key >> 13)) % SlotCount];
}

} // namespace

LineReading* ReadingOfLine(const uint8_t* data, int32_t length) {
    if (data == nullptr || length < 1 || length > KeptReadingBytes)
        return nullptr;
    LineReading& reading = Slot(data);
    if (reading.data == data && reading.length == length &&
        std::memcmp(reading.bytes, data, static_cast<size_t>(length)) == 0)
        return &reading;
    reading.serial = ++g_lastSerial;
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
