#include "data/context/data_facade.h"

#include "core/memory/counted_string.h"
#include "core/text/character_table.h"

// NamesEqual, FoldChar and FoldTextCase work through the case-fold table of
// the key code (core/rows/key_descriptor.cpp).

uint8_t LowerCaseStoredChar(uint8_t character) {
    CharacterTable& output = StoredToWindowsTable();
    bool active = output.IsActive();
    if (active)
        output.TranslateBytes(&character, 1);
    character = LowerCaseChar(character);
    if (active)
        WindowsToStoredTable().TranslateBytes(&character, 1);
    return character;
}
