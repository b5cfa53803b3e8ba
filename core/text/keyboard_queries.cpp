/*
 * Answers keyboard queries from a fixed US layout in which no key is ever down. Scan codes and
 * characters are brought to the unshifted character of their key, which one shared switch turns
 * into a Windows virtual key. InstallKeyboardDefaults puts these answers into
 * SystemSources().keyboard, where the key code conversions ask for them.
 */
#include "core/text/keyboard_queries.h"

#include "core/host/system_sources.h"

namespace {

// Scan codes of the US layout: index is the scan code, value the character
// of the key without Shift (0 for none).
constexpr char UsScanCharacters[] = "\0\0331234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";

// Letters and digits need no table, since their virtual keys equal the upper-case ASCII codes.
uint16_t VirtualKeyOfUnshifted(char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<uint16_t>(c - 'a' + 'A');
    if ((c >= '0' && c <= '9') || c == ' ')
        return static_cast<uint16_t>(c);
    switch (c) {
    case '\b':
        return VirtualKey::Back;
    case '\t':
        return VirtualKey::Tab;
    case '\r':
        return VirtualKey::Return;
    case '\033':
        return VirtualKey::Escape;
    case ';':
        return 0xBA;
    case '=':
        return 0xBB;
    case ',':
        return 0xBC;
    case '-':
        return 0xBD;
    case '.':
        return 0xBE;
    case '/':
        return 0xBF;
    case '`':
        return 0xC0;
    case '[':
        return 0xDB;
    case '\\':
        return 0xDC;
    case ']':
        return 0xDD;
    case '\'':
        return 0xDE;
    // Reached only from scan code 0x37: as a character, '*' is found among the shifted ones first
    // and becomes Shift with 8.
    case '*':
        return 0x6A;
    default:
        return 0;
    }
}

uint16_t UsScanCodeToVirtualKey(uint8_t scanCode) {
    if (scanCode == 0x1D)
        return VirtualKey::Control;
    if (scanCode == 0x2A || scanCode == 0x36)
        return VirtualKey::Shift;
    if (scanCode == 0x38)
        return VirtualKey::Menu;
    // The size without the closing zero is 58, so scan codes from 0x3A up give 0.
    if (scanCode >= sizeof UsScanCharacters - 1)
        return 0;
    char c = UsScanCharacters[scanCode];
    return c == 0 ? 0 : VirtualKeyOfUnshifted(c);
}

// The shifted characters of the US layout and the keys that type them.
constexpr char ShiftedCharacters[] = "!@#$%^&*()_+{}|:\"~<>?";
// Pairs with ShiftedCharacters index by index, so both strings must change together.
constexpr char UnshiftedCharacters[] = "1234567890-=[]\\;'`,./";

// The low byte is the virtual key and 0x100 asks for Shift: 'a' gives 0x41, 'A' 0x141, and '?'
// 0x1BF by way of '/'. A character that no key types gives -1.
int16_t UsCharacterToVirtualKey(uint8_t character) {
    char c = static_cast<char>(character);
    if (c >= 'A' && c <= 'Z')
        return static_cast<int16_t>(0x100 | c);
    for (int i = 0; ShiftedCharacters[i] != 0; ++i)
        if (ShiftedCharacters[i] == c)
            return static_cast<int16_t>(0x100 | VirtualKeyOfUnshifted(UnshiftedCharacters[i]));
    uint16_t key = VirtualKeyOfUnshifted(c);
    return key == 0 ? -1 : static_cast<int16_t>(key);
}

// Shift is lost here: 'a' and 'A' both give 0x1E.
uint8_t UsCharacterToScanCode(uint8_t character) {
    char c = static_cast<char>(character >= 'A' && character <= 'Z' ? character + 32 : character);
    for (int i = 0; ShiftedCharacters[i] != 0; ++i)
        if (ShiftedCharacters[i] == c)
            c = UnshiftedCharacters[i];
    // Zero entries are gaps in the table; the test of c keeps character 0 from matching one.
    for (uint8_t scan = 1; scan < sizeof UsScanCharacters - 1; ++scan)
        if (UsScanCharacters[scan] == c && c != 0)
            return scan;
    return 0;
}

} // namespace

bool KeyboardDefaults::NoKeyDown(uint16_t) {
    return false;
}

uint16_t KeyboardDefaults::ScanCodeToVirtualKey(uint8_t scanCode) {
    return UsScanCodeToVirtualKey(scanCode);
}

int16_t KeyboardDefaults::CharacterToVirtualKey(uint8_t character) {
    return UsCharacterToVirtualKey(character);
}

uint8_t KeyboardDefaults::CharacterToScanCode(uint8_t character) {
    return UsCharacterToScanCode(character);
}

// Replaces whatever answers are installed, so a call after the window manager has connected would
// undo its key states.
void InstallKeyboardDefaults() {
    KeyboardSourceServices& keyboard = SystemSources().keyboard;
    keyboard.isKeyDown = KeyboardDefaults::NoKeyDown;
    keyboard.isKeyDownNow = KeyboardDefaults::NoKeyDown;
    keyboard.scanCodeToVirtualKey = KeyboardDefaults::ScanCodeToVirtualKey;
    keyboard.characterToVirtualKey = KeyboardDefaults::CharacterToVirtualKey;
    keyboard.characterToScanCode = KeyboardDefaults::CharacterToScanCode;
}
