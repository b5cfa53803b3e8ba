// The notation token: the stored form of a chain inside method code.
//
//   OFFSET  SIZE  CONTENT
//   0       1     126
//   1       1     0
//   2       1     element count (at most 255)
//   3       ...   the elements, from the root element to the head element
//
// An element:
//   header byte  bits 0-2 element kind; bits 3-5 length form; 0x40 the item
//                is hidden; 0x80 its path text comes from property 25
//   length       forms 0 to 4: none, the data length is the form itself;
//                form 5: one byte; form 6: two bytes big-endian; form 7 is
//                invalid
//   data         length bytes
// Data of 0 to 4 bytes use forms 0 to 4, 5 to 255 form 5, 256 to 65534
// form 6.
//
// Element kinds: 0 a property or member code (1, 2 or 4 bytes big-endian);
// 1 an item's text; 3 the number of an object under its parent (sizes as
// kind 0); 4 a pending name; 5 a built name with its compiled calculations;
// 6 a compiled argument list; 7 a number item's number. Kind 2 is not used.
//
// Example: a hidden root (code 60) and a plain item of code 640 are
//   7E 00 02  48 3C  10 02 80
#pragma once

#include <cstdint>

class NotationItem;
struct ItemAddress;
struct TokenOutput;

// Appends one element; with a null buffer only the position advances.
bool WriteNotationElement(int32_t room, uint8_t* buffer, int32_t& position, uint8_t kind, const uint8_t* data,
                          int32_t length, bool hidden, bool textByProperty25);
// A number element in 1, 2 or 4 big-endian bytes.
bool WriteNotationCodeElement(int32_t room, uint8_t* buffer, int32_t& position, uint8_t kind, uint32_t number,
                              bool hidden, bool textByProperty25);
// Reads the element at position within end; false when it is malformed.
bool ReadNotationElement(const uint8_t* bytes, int32_t& position, int32_t end, uint8_t& kind, bool& hidden,
                         bool& textByProperty25, int32_t& dataPosition, int32_t& dataLength);

// Builds the chain of the notation token at position (the end position is
// the end of the bytes on entry, the position after the last element read
// on return). False and a null chain when there is none or it is malformed.
bool BuildNotationChainFromTokens(NotationItem*& chain, const ItemAddress& caller, const uint8_t* bytes,
                                  int32_t position, int32_t& end);

// A token inside stored calculation text: in text mode its path text is
// appended, in map mode its bytes are marked (header and elements as
// reference structure, built names' text and markers as their own runs).
// Answers the position after the token.
int32_t NotationTokenToText(bool map, const ItemAddress& caller, const uint8_t* bytes, int32_t position,
                            int32_t end, TokenOutput& out);
