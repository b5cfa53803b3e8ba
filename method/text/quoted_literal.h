// Quoted literal parameters (kind 32): a statement text sent on mostly as
// typed, with the pieces the method language understands compiled.
//
//   OFFSET  SIZE  CONTENT (each element)
//   0       1     element kind
//   1       2     data length L, big-endian, at most 32767
//   3       L     data
//
//   KIND  DATA                              TYPED FORM
//   35    plain text                        anything else
//   0     a name parameter                  "[" name "]"
//   1     calculation tokens                a listed call "name(...)"
//   33    a reference token                 "@[" variable "]"
//   34    calculation tokens of the call    "<" tag words ">"
//
// The listed calls are the words of resource text 3352, the tag arguments
// those of text 3340, both separated by "$" and compared in upper case.
#pragma once

#include <cstdint>

#include "method/text/token_output.h"

struct ItemAddress;

constexpr uint8_t LiteralPlain = 35;
constexpr uint8_t LiteralName = 0;
constexpr uint8_t LiteralCall = 1;
constexpr uint8_t LiteralBind = 33;
constexpr uint8_t LiteralTag = 34;
constexpr int32_t LiteralRunLimit = 32767;

int16_t CompileQuotedLiteral(const ItemAddress& scope, const uint8_t* text, int32_t start, int32_t& end,
                             const StopSet* stops, int32_t& errorStart, int32_t& errorEnd, TokenOutput& out);
void QuotedLiteralToText(ConvertMode mode, const ItemAddress& scope, const uint8_t* bytes, int32_t start,
                         int32_t& end, TokenOutput& out);
