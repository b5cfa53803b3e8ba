// The stored form of token values: stored calculations and references in
// token form, kept as a type-34 value whose first byte says what kind of
// token text follows.
//
//   FORM             PAYLOAD
//   empty            no bytes
//   short reference  group (0 to 127) and field (0 to 255), kept in the cell
//   token bytes      a kind byte, then that kind's bytes; kind 2 is a
//                    reference token, the others parameter kinds of methods
//
// The operations are ValueCell's (token_value.cpp). A reference's own form
// lives with the data layer; the cell reaches it through the row services'
// reference operations.
#pragma once

#include <cstdint>

// The kind of a reference token.
constexpr uint8_t ReferenceTokenKind = 2;
// The kind a cell (or a token column) without token bytes answers.
constexpr uint8_t NoTokenKind = 16;
