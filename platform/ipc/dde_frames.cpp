/*
 * Turns a DdeFrame into bytes and back for a stream that may deliver frames in pieces or several
 * at once. A frame is a fixed header, little-endian on every host, followed by the two names and
 * the data, whose lengths the header carries. Encoding appends to a buffer; decoding takes at most
 * one frame off the front, so a reader repeats it until it answers Incomplete.
 */
#include "platform/ipc/dde_frames.h"

#include <cstring>

#include "platform/ipc/dde_limits.h"

namespace platform {
namespace {

// Low byte first: 0x4050 is stored as 50 40. Bits above the sixteenth are dropped.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get16(const uint8_t* at) {
    return at[0] | (static_cast<uint32_t>(at[1]) << 8);
}
uint32_t Get32(const uint8_t* at) {
    return at[0] | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

} // namespace

void EncodeDdeFrame(const DdeFrame& f, std::vector<uint8_t>& out) {
    size_t start = out.size();
    out.resize(start + DdeFrameHeaderSize + f.a.size() + f.b.size() + f.data.size());
    // Taken only after the resize, which may move the buffer.
    uint8_t* h = out.data() + start;
    h[0] = static_cast<uint8_t>(f.kind);
    h[1] = 0;
    Put16(h + 2, f.type);
    Put16(h + 4, f.format);
    Put16(h + 6, static_cast<uint32_t>(f.a.size()));
    Put32(h + 8, f.serial);
    Put32(h + 12, f.value);
    Put16(h + 16, static_cast<uint32_t>(f.b.size()));
    Put16(h + 18, 0);
    Put32(h + 20, static_cast<uint32_t>(f.data.size()));
    uint8_t* at = h + DdeFrameHeaderSize;
    std::memcpy(at, f.a.data(), f.a.size());
    at += f.a.size();
    std::memcpy(at, f.b.data(), f.b.size());
    at += f.b.size();
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!f.data.empty())
        std::memcpy(at, f.data.data(), f.data.size());
}

DdeDecoded DecodeDdeFrame(std::vector<uint8_t>& bytes, DdeFrame& f) {
    if (bytes.size() < DdeFrameHeaderSize)
        return DdeDecoded::Incomplete;
    const uint8_t* h = bytes.data();
    static const char kinds[] = "CARXYDEQ";
    // Zero is tested first because strchr would match it against the string's terminator.
    if (h[0] == 0 || std::strchr(kinds, h[0]) == nullptr || h[1] != 0 || Get16(h + 18) != 0)
        return DdeDecoded::Malformed;
    size_t a = Get16(h + 6);
    size_t b = Get16(h + 16);
    uint32_t n = Get32(h + 20);
    // Checked before waiting for the body, so an oversized length is refused at once instead of
    // being buffered for.
    if (a > DdeLongestName || b > DdeLongestName || n > DdeLongestData)
        return DdeDecoded::Malformed;
    size_t total = DdeFrameHeaderSize + a + b + n;
    if (bytes.size() < total)
        return DdeDecoded::Incomplete;
    f.kind = static_cast<char>(h[0]);
    f.type = static_cast<uint16_t>(Get16(h + 2));
    f.format = static_cast<uint16_t>(Get16(h + 4));
    f.serial = Get32(h + 8);
    f.value = Get32(h + 12);
    f.a.assign(reinterpret_cast<const char*>(h + DdeFrameHeaderSize), a);
    f.b.assign(reinterpret_cast<const char*>(h + DdeFrameHeaderSize + a), b);
    f.data.assign(h + DdeFrameHeaderSize + a + b, h + total);
    // Must follow the copies, since h points into bytes. What remains is the start of the next
    // frame.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(total));
    if (f.a.find('\0') != std::string::npos || f.b.find('\0') != std::string::npos)
        return DdeDecoded::Malformed;
    return DdeDecoded::Frame;
}

} // namespace platform
