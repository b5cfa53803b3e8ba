/*
 * Converts the debugger's settings between their stored block and DebugSettings. Reading goes from
 * the library's table through the header check to the data bytes, and whatever is unusable on the
 * way ends in default settings instead of an error. Writing makes the present form in this
 * machine's byte order.
 */
#include "method/debug/debug_settings.h"

#include <cstring>

#include "library/manage/system_tables.h"

namespace {

// The common header's length, where the data begins.
constexpr int16_t DataOffset = 24;
// The older form keeps its number after two unused bytes.
constexpr int32_t OlderNumberOffset = 8;
constexpr int32_t NumberOffset = 6;

} // namespace

DebugSettings DecodeDebugSettings(const uint8_t* data, int32_t length, bool otherOrder) {
    DebugSettings settings;
    // Lengths 1 to 10 and 12 pass. Length 11 fits neither form, so it gives the defaults, as a
    // longer one does.
    if (data == nullptr || length <= 0 || length == DebugSettingsLength + 1 ||
        length > OlderDebugSettingsLength)
        return settings;
    int32_t numberAt = length == OlderDebugSettingsLength ? OlderNumberOffset : NumberOffset;
    for (int n = 0; n < DebugOptionCount && n < length; ++n)
        settings.options[n] = data[n];
    // Data of 8 bytes fills the six options but lacks the 10 bytes the number needs, so the number
    // stays 200.
    if (length >= numberAt + 4) {
        uint8_t number[4];
        // Copied bytewise, since the number may lie at an address not aligned for 32 bits.
        std::memcpy(number, data + numberAt, 4);
        if (otherOrder)
            SwapWord32(number);
        std::memcpy(&settings.traceLinesKept, number, 4);
    }
    return settings;
}

DebugSettings DecodeDebugSettingsBlock(const std::vector<uint8_t>& block) {
    SystemTableHeader header;
    if (!ReadSystemTableHeader(block.data(), static_cast<int32_t>(block.size()), header))
        return DebugSettings();
    // Added in 64 bits, so that a huge stored size cannot wrap round and pass the test against the
    // block's size.
    int64_t end = static_cast<int64_t>(header.headerLength) + header.elementArraySize;
    if (header.headerLength < DataOffset || header.elementArraySize < 0 ||
        end > static_cast<int64_t>(block.size()))
        return DebugSettings();
    return DecodeDebugSettings(block.data() + header.headerLength, header.elementArraySize,
                               header.otherOrder);
}

std::vector<uint8_t> EncodeDebugSettingsBlock(const DebugSettings& settings) {
    // The six options and the four bytes at offset 6 fill all ten bytes, so none is stored unset.
    uint8_t data[DebugSettingsLength];
    std::memcpy(data, settings.options, DebugOptionCount);
    std::memcpy(data + NumberOffset, &settings.traceLinesKept, 4);
    return MakeSystemTableBlock(0, DataOffset, nullptr, data, DebugSettingsLength);
}

DebugSettings ReadDebugSettings(Library* library) {
    std::vector<uint8_t> block;
    if (!ReadSystemTable(library, SystemTableDebugSettings, block))
        return DebugSettings();
    return DecodeDebugSettingsBlock(block);
}

int16_t WriteDebugSettings(Library* library, const DebugSettings& settings) {
    return WriteSystemTable(library, SystemTableDebugSettings, EncodeDebugSettingsBlock(settings));
}
