/*
 * Compares names byte by byte, optionally through a case folding table, and lowers single
 * characters held in the stored character set.
 */
#include "data/context/data_facade.h"

#include <cstring>

#include "core/memory/counted_string.h"
#include "core/text/character_table.h"
#include "data/records/key_descriptor.h"

bool NamesEqual(const CountedString& first, const CountedString& second, bool ignoreCase) {
    // Equal lengths let the comparisons below use the first name's length for both.
    if (first.Length() != second.Length())
        return false;
    if (!ignoreCase)
        return std::memcmp(first.Text(), second.Text(), first.Length()) == 0;
    const uint8_t* fold = CaseFoldTable();
    for (int i = 0; i < first.Length(); ++i) {
        uint8_t a = first.Text()[i];
        uint8_t b = second.Text()[i];
        if (a != b && fold[a] != fold[b])
            return false;
    }
    return true;
}

uint8_t FoldChar(uint8_t character) {
    return CaseFoldTable()[character];
}

uint8_t LowerCaseStoredChar(uint8_t character) {
    CharacterTable& output = StoredToWindowsTable();
    bool active = output.IsActive();
    // Lowering runs on the translated byte, and the same flag decides whether the result is
    // translated back.
    if (active)
        output.TranslateBytes(&character, 1);
    character = LowerCaseChar(character);
    if (active)
        WindowsToStoredTable().TranslateBytes(&character, 1);
    return character;
}
