// Key codes and keyboard shortcuts.
//
// Keyboard input travels as a KeyCode: one 32-bit word holding either a
// character or the number of a special key, and the modifier keys:
//
//   bits  meaning
//   0-7   the character (bit 19 set) or the key number (bit 20 set)
//   16    Shift held
//   17    Alt held
//   18    Control held
//   19    character key
//   20    special key
//   21    queued by a method (cleared by the menu code)
//
// Key numbers: 1 to 16 the function keys, 17 Up, 18 Down, 19 Left, 20 Right,
// 21 Page Up, 22 Page Down, 25 Home, 26 End, 27 Tab, 28 Return, 29 Enter (of
// the numeric keypad), 30 Backspace, 32 Escape, 34 Delete, 35 Insert, 36 a
// named key without a Windows key, 37 to 52 the Control shortcuts of the
// shortcut table. Key number 0 with bit 20 stands for the modifiers alone.
//
// A ShortcutSpec is the 2-byte form kept in stored method parameters: byte 0
// the character or key number, byte 1 flags 1 Shift, 2 Alt, 4 Control and
// 8 special key.
#pragma once

#include <cstdint>

class CountedString;

constexpr uint32_t KeyShiftBit = 1u << 16;
constexpr uint32_t KeyAltBit = 1u << 17;
constexpr uint32_t KeyControlBit = 1u << 18;
constexpr uint32_t KeyCharacterBit = 1u << 19;
constexpr uint32_t KeySpecialBit = 1u << 20;
constexpr uint32_t KeyQueuedBit = 1u << 21;

// Key numbers of the special keys.
constexpr uint8_t KeyUp = 17, KeyDown = 18, KeyLeft = 19, KeyRight = 20, KeyPageUp = 21, KeyPageDown = 22;
constexpr uint8_t KeyHome = 25, KeyEnd = 26, KeyTab = 27, KeyReturn = 28, KeyEnter = 29, KeyBackspace = 30;
constexpr uint8_t KeyEscape = 32, KeyDelete = 34, KeyInsert = 35, KeyClear = 36;
constexpr uint8_t FirstShortcutKey = 37, LastShortcutKey = 52;

// Resource texts of shortcuts.
constexpr int32_t TextMenuAlt = 30;         // Alt prefix shown in menus
constexpr int32_t TextMenuControl = 31;     // Control prefix shown in menus
constexpr int32_t TextMenuShift = 32;       // Shift prefix shown in menus
constexpr int32_t TextMenuKeyNames = 33;    // 33 to 39: names of keys 36, 34, 35, 25, 26, 21, 22
constexpr int32_t TextShortcutHotkey = 117; // the character of shortcut 37 after its backslash
constexpr int32_t TextShiftPrefix = 10501;  // modifier prefixes, each ending in '-'
constexpr int32_t TextAltPrefix = 10502;
constexpr int32_t TextControlPrefix = 10503;
constexpr int32_t TextMinusKey = 10509;
constexpr int32_t TextSpaceKey = 10510;
constexpr int32_t TextKeyNameBase = 10494; // text 10494 + n names key number n (17 on)

struct KeyCode {
    uint32_t code = 0;

    bool HasShift() const { return (code & KeyShiftBit) != 0; }
    bool HasAlt() const { return (code & KeyAltBit) != 0; }
    bool HasControl() const { return (code & KeyControlBit) != 0; }
    bool HasFlag21() const { return (code & KeyQueuedBit) != 0; }
    void SetFlag21() { code |= KeyQueuedBit; }
    void ClearFlag21() { code &= ~KeyQueuedBit; }
    bool IsCharacter() const { return (code & KeyCharacterBit) != 0; }
    bool IsSpecial() const { return (code & KeySpecialBit) != 0; }

    // The whole code for a character key, else the code with character 0.
    uint32_t CharacterPart() const;
    // The key number of a special key, else 0.
    uint8_t KeyNumber() const;
    // Upper-cases a character key's character, dropping Shift unless
    // Control is held.
    void UpperCaseCharacter();
    // Adds the modifiers that are down now.
    void AddCurrentModifiers();
    // The character as a Control shortcut.
    void SetControlCharacter(uint8_t character);
    // 37 to 52: the Control shortcut of the table; others: the special key
    // with the current modifiers.
    void FromKeyNumber(uint8_t keyNumber);
    // A character message with its message parameter (scan code in bits
    // 16-23, the extended-key bit 24).
    void FromCharacterMessage(uint8_t character, uint32_t messageParameter);
    // The shortcut after the last backslash of a menu line; the line is
    // rewritten to show it (a tab, then the modifier texts and the key).
    void FromMenuShortcut(CountedString& menuLine);
};

void MakeCharacterKeyCode(KeyCode& out, uint8_t character, bool shift, bool alt, bool control);
void MakeSpecialKeyCode(KeyCode& out, uint8_t keyNumber, bool shift, bool alt, bool control);
void CurrentModifiersKeyCode(KeyCode& out);
void CurrentModifiersWithAltKeyCode(KeyCode& out);

// Fills the shortcut table (keys 38 to 52) and the character of key 37 from
// resource text 117; start-up calls it once the resource library is loaded.
void InitShortcutTable();

// Windows virtual keys to key numbers and back; a virtual key that names no
// special key gives the shortcut table's key number while only Control is
// down, else 0.
uint8_t VirtualKeyToKeyNumber(uint16_t virtualKey);
uint16_t KeyNumberToVirtualKey(uint8_t keyNumber);
bool IsKeyNumberDown(uint8_t keyNumber);
// 16, 17, 18: Shift, Alt, Control down now.
bool IsModifierDown(int modifier);
bool IsShiftDown();
bool IsAltDown();
bool IsControlDown();

struct ShortcutSpec {
    uint8_t key = 0;
    uint8_t flags = 0;

    static constexpr uint8_t Shift = 1, Alt = 2, Control = 4, Special = 8;

    void ToKeyCode(KeyCode& out) const;
    void FromKeyCode(const KeyCode& code);
    // Modifier texts, then the key's name or the character.
    void Format(CountedString& out) const;
    // The reverse of Format; false for text that names no shortcut.
    bool Parse(const CountedString& text);
};

void FormatKeyCode(ShortcutSpec& work, const KeyCode& code, CountedString& out);

// The key code that two bytes of text hold in the ShortcutSpec form (the
// character or key number, then the flags), as a method's text of keys
// writes one key.
void KeyCodeFromText(const uint8_t* text, KeyCode& out);
