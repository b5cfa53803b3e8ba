// The frames of a DDE conversation's connection: one codec, used by the
// DDE layer and by whatever tests or probes speak to it.
//
// Every frame on a conversation's connection is a 24-byte header followed
// by its two names and its data. Integers are little-endian.
//
//   OFFSET SIZE  DESCRIPTION
//   0      1     kind (below)
//   1      1     0
//   2      2     transaction type (XTYP_ value with its XTYPF_ flags), or 0
//   4      2     clipboard format, or 0
//   6      2     length a of the first name, at most 255
//   8      4     serial number: a reply carries its request's
//   12     4     value: the result of a reply, the client's instance in a
//                connect request, the flags of advise data
//   16     2     length b of the second name, at most 255
//   18     2     0
//   20     4     length n of the data, at most DdeLongestData
//   24     a     first name (no zero byte in it)
//   24+a   b     second name
//   24+a+b n     data
//
// Kinds, and who sends them:
//   'C' client: connect to service a, topic b (either empty: any)
//   'A' server: connect accepted, for service a and topic b
//   'R' server: connect refused
//   'X' client: transaction of the type and format on item a, with data
//   'Y' server: the reply to 'X': value 0 failed, else the result (the
//       acknowledgement flags for pokes and executes), with the requested
//       data
//   'D' server: advise data of item a in the format (value bit 0: no data)
//   'E' client: the acknowledgement of 'D', the callback's result in value
//   'Q' either: the conversation ends
// A frame of an unknown kind, a kind the receiver does not take in the
// conversation's state, reserved bytes that are not 0, lengths beyond their
// bounds or a zero byte in a name end the conversation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr size_t DdeFrameHeaderSize = 24;

struct DdeFrame {
    char kind = 0;
    uint16_t type = 0;
    uint16_t format = 0;
    uint32_t serial = 0;
    uint32_t value = 0;
    std::string a;
    std::string b;
    std::vector<uint8_t> data;
};

enum class DdeDecoded { Frame, Incomplete, Malformed };

// Appends the frame's bytes.
void EncodeDdeFrame(const DdeFrame& frame, std::vector<uint8_t>& out);
// Takes the first frame off the front of the bytes: Incomplete leaves them
// as they are; Malformed means the conversation must end.
DdeDecoded DecodeDdeFrame(std::vector<uint8_t>& bytes, DdeFrame& frame);

} // namespace platform
