// Character tables: translation between the stored character set and the
// Windows one.
//
// Stored texts (libraries, data files, stored method lines) use the
// program's own character set, Macintosh Roman; Windows shows and types
// Windows-1252. A CharacterTable maps each byte to another: codes below its
// first code stay as they are, code c becomes map[c]. Two process-wide tables,
// one for each direction, are built at start-up from the program's
// "CHARCONV" resource 1 and its inverse; others are loaded from character
// table files or set directly. While a table is inactive it translates
// nothing; Suspend and Resume bracket code that must see untranslated bytes.
//
// "CHARCONV" resource n + 1 (table request n):
//   OFFSET SIZE        DESCRIPTION
//   0      1           first code f
//   1      1           unused (0)
//   2      256 - f     the map for codes f to 255
//
// Character table file:
//   OFFSET SIZE        DESCRIPTION
//   0      1           length n of a leading part that is skipped
//   1      n           skipped
//   1 + n  1           first code f
//   2 + n  256 - f     the map for codes f to 255
#pragma once

#include <cstdint>

#include "core/core_errors.h"
#include "core/memory/allocation.h"

class CountedString;
class ValueCell;

// Resource text of the folder of character table files, inside the
// externals folder.
constexpr int32_t TextCharacterTableFolder = 335;
// Resource text of the externals folder's name, inside the program folder.
constexpr int32_t TextExternalsFolder = 330;

class CharacterTable {
public:
    ZERVA_ALLOCATED_CLASS

    CharacterTable() { Reset(); }

    // Identity map, first code 0, table number 0, inactive.
    void Reset();
    // Number, first code and map of the other; both flags its active flag.
    void CopyFrom(const CharacterTable& other);
    // Request 1 is request 0 inverted; any other request n reads "CHARCONV"
    // resource n + 1 of the program. False leaves an inactive identity.
    bool Load(int16_t request);
    // Reads a character table file from the character table folder; 0, 1201
    // for a missing file, 1001 for one that cannot be read, 1207 for one that
    // ends early.
    int16_t LoadFromFile(const CountedString& name);
    // The whole 256-byte map; first code 0; active.
    void SetTable(uint8_t tableNumber, const uint8_t* map);
    // Replaces the map by its inverse; nothing while inactive.
    void Invert();
    void Suspend();
    void Resume();

    // Translates count bytes in place while active.
    void TranslateBytes(void* bytes, int32_t count) const;
    // Translates a character value's text in place while active, first
    // giving a value that refers to another's text a copy of its own.
    void TranslateValue(ValueCell& value) const;
    // Translates only the literal texts of count bytes of a stored method
    // parameter of the kind, while active: the parameter scanner marks the
    // segments (ParameterSegments(), core/text/parameter_segments.h) and TranslateMarkedRuns does the rest.
    void TranslateTextRuns(void* bytes, int32_t count, int16_t parameterKind) const;
    // Translates only the runs that begin at a byte marked 1 or 3 and go on
    // over bytes marked 0 (one marker byte for each byte, as the parameter
    // scanner makes them).
    void TranslateMarkedRuns(void* bytes, const uint8_t* markers, int32_t count) const;

    uint8_t Translate(uint8_t code) const { return m_active != 0 ? m_map[code] : code; }
    bool IsActive() const { return m_active != 0; }
    uint8_t TableNumber() const { return m_tableNumber; }
    uint8_t FirstCode() const { return m_firstCode; }
    const uint8_t* Map() const { return m_map; }

private:
    uint8_t m_tableNumber;
    uint8_t m_firstCode;
    uint8_t m_map[256];
    uint8_t m_savedActive;
    uint8_t m_active;
};

// The process-wide tables: stored to Windows, and Windows to stored.
CharacterTable& StoredToWindowsTable();
CharacterTable& WindowsToStoredTable();

// Builds both process-wide tables from "CHARCONV" resource 1; 0, or 1126
// when the resource cannot be loaded (start-up stops then).
int16_t BuildCharacterTables();

// OEM (DOS) and Windows character sets, in place.
void OemToAnsiText(char* text);
void AnsiToOemText(char* text);
void OemToAnsiBytes(void* bytes, int32_t count);
void AnsiToOemBytes(void* bytes, int32_t count);
// A block's text from OEM to Windows: MemoryBlock::OemToAnsi.
