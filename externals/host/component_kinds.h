// The kinds of component libraries and of their entries.
//
// A component library says what it holds with the four-character kind tag
// of its information resource; the scan gives each entry a kind by that
// tag. Tags are kept as 32-bit numbers of their four characters in file
// order (the first character in the low byte), so that a tag read from the
// resource compares as it stands; the routine entries of the routine
// libraries carry the plain number 7 as their tag.
#pragma once

#include <cstdint>
#include <string>

// A kind tag of four characters as a 32-bit number.
constexpr uint32_t MakeKindTag(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

constexpr uint32_t KindTagJ2ER = MakeKindTag("J2ER");
constexpr uint32_t KindTagK7ER = MakeKindTag("K7ER"); // routines: every string an export
constexpr uint32_t KindTagJ4MP = MakeKindTag("J4MP"); // an SQL access module
constexpr uint32_t KindTag7FNC = MakeKindTag("7FNC"); // functions
constexpr uint32_t KindTag7CMD = MakeKindTag("7CMD"); // commands
constexpr uint32_t KindTag7EXT = MakeKindTag("7EXT"); // extensions
constexpr uint32_t KindTag7EVH = MakeKindTag("7EVH"); // event handlers
constexpr uint32_t KindTag7FLD = MakeKindTag("7FLD"); // fields
constexpr uint32_t KindTag7OBJ = MakeKindTag("7OBJ"); // an object with its functions
constexpr uint32_t KindTag7SQL = MakeKindTag("7SQL");
// The tag of routine entries.
constexpr uint32_t KindTagRoutine = 7;

// The index of a tag in the order above: 0 "J2ER" to 9 "7SQL", 10 any
// other.
constexpr int16_t KindIndexJ2ER = 0, KindIndexK7ER = 1, KindIndexJ4MP = 2, KindIndex7FNC = 3,
                  KindIndex7CMD = 4, KindIndex7EXT = 5, KindIndex7EVH = 6, KindIndex7FLD = 7,
                  KindIndex7OBJ = 8, KindIndex7SQL = 9, KindIndexUnknown = 10;
int16_t ComponentKindIndex(uint32_t tag);
// The tag itself for a known tag, "????" for any other.
std::string ComponentKindText(uint32_t tag);

// The kinds of entries.
constexpr int16_t EntryKindFunction = 0; // a function or a command
constexpr int16_t EntryKindEventHandler = 1;
constexpr int16_t EntryKindExtension = 2;
constexpr int16_t EntryKindField = 3;
constexpr int16_t EntryKindObject = 4;
constexpr int16_t EntryKindBroadcast = 5; // taken by the event broadcast too
constexpr int16_t EntryKindRoutine = 7;

// The key spaces entries are numbered in.
constexpr int16_t KeySpaceNone = 0;
constexpr int16_t KeySpaceCommands = 1;
constexpr int16_t KeySpaceFunctions = 2;
constexpr int16_t KeySpaceCatalogue = 4;

// The first key of each numbering.
constexpr int16_t FirstExternalFunctionKey = 256;
constexpr int16_t FirstExternalCommandKey = 2001;
