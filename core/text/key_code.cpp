/*
 * Builds key codes from key numbers, character messages, menu lines and shortcut texts. A KeyCode
 * holds a character or key number in its low byte, with bits above it for which of the two it is
 * and for Shift, Alt and Control. ShortcutSpec is the form with separate key and flags that Format
 * writes as text and Parse reads back. InitShortcutTable must run before key numbers 37 to 52 are
 * converted or Control shortcuts are recognised. The keyboard state comes from
 * SystemSources().keyboard.
 */
#include "core/text/key_code.h"

#include "core/host/system_sources.h"
#include "core/memory/counted_string.h"
#include "core/text/keyboard_queries.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"

namespace {

// One entry of the Control shortcut table.
struct ShortcutEntry {
    int32_t keyNumber = 0;
    int16_t virtualKey = 0;
    uint8_t character = 0; // 0: not in use
};

// The characters of shortcut keys 38 to 52.
constexpr char ShortcutCharacters[] = ";'012+-3456789/";
// The position in ShortcutCharacters fixes the key number: ';' is 38, '0' is 40 and '/' is 52.
// Reordering the characters would renumber the keys.
constexpr int ShortcutEntries = LastShortcutKey - FirstShortcutKey; // 15

ShortcutEntry g_shortcuts[ShortcutEntries];
// Kept outside the table because its character comes from a resource text; the table search in
// VirtualKeyToKeyNumber therefore does not cover it. It is 0 until InitShortcutTable runs.
uint8_t g_shortcut37Character = 0;

// Virtual keys of key numbers 17 to 35 (0: none).
uint16_t SpecialVirtualKey(uint8_t keyNumber) {
    switch (keyNumber) {
    case KeyUp:
        return VirtualKey::Up;
    case KeyDown:
        return VirtualKey::Down;
    case KeyLeft:
        return VirtualKey::Left;
    case KeyRight:
        return VirtualKey::Right;
    case KeyPageUp:
        return VirtualKey::Prior;
    case KeyPageDown:
        return VirtualKey::Next;
    case KeyHome:
        return VirtualKey::Home;
    case KeyEnd:
        return VirtualKey::End;
    case KeyDelete:
        return VirtualKey::Delete;
    case KeyInsert:
        return VirtualKey::Insert;
    default:
        return 0;
    }
}

uint32_t ModifierBits(bool shift, bool alt, bool control) {
    return (shift ? KeyShiftBit : 0) | (alt ? KeyAltBit : 0) | (control ? KeyControlBit : 0);
}

bool SameTextNoCase(const CountedString& a, const CountedString& b) {
    // The lengths are compared first, so the byte comparison stays within both texts.
    return a.Length() == b.Length() && CompareBytesNoCase(a.Text(), b.Text(), a.Length()) == 0;
}

void AppendText(CountedString& out, int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    out.Append(text);
}

} // namespace

uint32_t KeyCode::CharacterPart() const {
    // For anything but a character only the low byte is cleared; the flag bits stay in the result.
    return IsCharacter() ? code : (code & ~0xFFu);
}

uint8_t KeyCode::KeyNumber() const {
    return IsSpecial() ? static_cast<uint8_t>(code) : 0;
}

void KeyCode::UpperCaseCharacter() {
    if (!IsCharacter())
        return;
    code = (code & ~0xFFu) | UpperCaseChar(static_cast<uint8_t>(code));
    // Without Control, Shift is already expressed by the capital, so 'a' and Shift with 'A' end as
    // the same code. With Control it is kept, so that Control+Shift+A stays distinct from
    // Control+A.
    if (!HasControl())
        code &= ~KeyShiftBit;
}

void KeyCode::AddCurrentModifiers() {
    // Bits are only added, so modifiers already in the code remain even if their keys are up.
    code |= ModifierBits(IsShiftDown(), IsAltDown(), IsControlDown());
}

void KeyCode::SetControlCharacter(uint8_t character) {
    code = character | KeyCharacterBit | KeyControlBit;
}

void KeyCode::FromKeyNumber(uint8_t keyNumber) {
    if (keyNumber == FirstShortcutKey) {
        SetControlCharacter(g_shortcut37Character);
    } else if (keyNumber > FirstShortcutKey && keyNumber <= LastShortcutKey) {
        // Key number 40 gives index 40 - 37 - 1 = 2, the character '0'. Shortcut numbers always
        // mean Control alone, whatever modifiers are down.
        SetControlCharacter(g_shortcuts[keyNumber - FirstShortcutKey - 1].character);
    } else {
        code = keyNumber | KeySpecialBit;
        AddCurrentModifiers();
    }
}

void KeyCode::FromCharacterMessage(uint8_t character, uint32_t messageParameter) {
    const KeyboardSourceServices& keyboard = SystemSources().keyboard;
    // Windows passes the scan code in bits 16 to 23 of a character message's parameter.
    uint8_t scanCode = static_cast<uint8_t>(messageParameter >> 16);
    // Control characters are ambiguous: 8 is both Backspace and Control+H. The virtual key of the
    // scan code tells them apart, and bit 24, the extended-key flag, separates the keypad's Enter
    // from Return. Without a named key, 64 is added, so 1 becomes 65, 'A'.
    if (character < 32) {
        uint16_t key = keyboard.scanCodeToVirtualKey(scanCode);
        uint8_t number = 0;
        if (key == VirtualKey::Back)
            number = KeyBackspace;
        else if (key == VirtualKey::Tab)
            number = KeyTab;
        else if (key == VirtualKey::Return)
            number = (messageParameter & (1u << 24)) != 0 ? KeyEnter : KeyReturn;
        else if (key == VirtualKey::Escape)
            number = KeyEscape;
        // Control with a letter arrives as the letter.
        code = number != 0 ? (number | KeySpecialBit) : ((character + 64) | KeyCharacterBit);
    } else if (character == 127 && scanCode == keyboard.characterToScanCode(8)) {
        code = KeyBackspace | KeySpecialBit; // Control with Backspace
    } else {
        code = character | KeyCharacterBit;
    }
    // Comes last because each branch above assigns the whole code.
    AddCurrentModifiers();
}

void KeyCode::FromMenuShortcut(CountedString& menuLine) {
    code = 0;
    int length = menuLine.Length();
    int backslash = 0;
    // Searching from the end makes the last backslash the separator, so earlier ones stay part of
    // the menu text.
    for (int i = length; i >= 1; --i)
        if (menuLine.At(i) == '\\') {
            backslash = i;
            break;
        }
    // With no backslash, or one at either end of the line, the line is left alone and the code
    // stays 0.
    if (backslash <= 1 || backslash == length)
        return;

    // One character after the backslash means Control with that key: "Save\S" gives Control+S, and
    // the line becomes "Save", a tab, the Control text and "S".
    if (backslash == length - 1) {
        SetControlCharacter(UpperCaseChar(menuLine.At(length)));
        menuLine.Text()[backslash - 1] = 9;
        String255 prefix;
        LoadResourceText(TextMenuControl, prefix);
        menuLine.Insert(prefix, length);
        return;
    }

    // The new line is built aside because the loop still reads the old one.
    CountedText<80> shown;
    shown.AssignBytes(80, backslash - 1, menuLine.Text());
    shown.AppendChar(9);
    int i = backslash + 1;
    while (i <= length) {
        uint8_t c = menuLine.At(i);
        // Each modifier letter counts only while its bit is unset; a repeat falls through to the
        // key. In "Copy\CC" the first C is Control and the second is the key.
        if (c == '@' && !(HasControl() && HasShift())) {
            code |= KeyControlBit | KeyShiftBit;
            AppendText(shown, TextMenuControl);
            AppendText(shown, TextMenuShift);
            ++i;
        } else if ((c == 'A' || c == 'a') && !HasAlt()) {
            code |= KeyAltBit;
            AppendText(shown, TextMenuAlt);
            ++i;
        } else if ((c == 'C' || c == 'c') && !HasControl()) {
            code |= KeyControlBit;
            AppendText(shown, TextMenuControl);
            ++i;
        } else if ((c == 'S' || c == 's') && !HasShift()) {
            code |= KeyShiftBit;
            AppendText(shown, TextMenuShift);
            ++i;
        } else if (c == 'F' || c == 'f') {
            String255 digits;
            shown.AppendChar(c);
            ++i;
            // In this longer form F starts a function key: "\CF5" becomes Control with key number
            // 5. The letter F itself is reached through the one-character form above.
            while (i <= length && menuLine.At(i) >= '0' && menuLine.At(i) <= '9') {
                digits.AppendChar(menuLine.At(i));
                shown.AppendChar(menuLine.At(i));
                ++i;
            }
            int32_t number = 0;
            TextToInteger(digits, number);
            // The low byte and the character bit are cleared first, while modifiers read so far
            // are kept.
            code = (code & ~0xFFu & ~KeyCharacterBit) | static_cast<uint8_t>(number) | KeySpecialBit;
        } else {
            // The key: the word that starts here, up to a character below '!'.
            int end = i;
            while (end <= length && menuLine.At(end) >= '!')
                ++end;
            String255 word;
            word.AssignSubstring(menuLine, i, end - i);
            // A word of one or two characters stands for its first character; longer words are
            // looked up among the named keys.
            if (word.Length() <= 2) {
                code |= UpperCaseChar(c) | KeyCharacterBit;
            } else {
                static const uint8_t namedKeys[] = {KeyClear, KeyDelete, KeyInsert,  KeyHome,
                                                    KeyEnd,   KeyPageUp, KeyPageDown};
                // The resource texts from TextMenuKeyNames must follow the order of namedKeys, as
                // one index serves both. A word that matches none adds no key to the code.
                for (int k = 0; k < 7; ++k) {
                    String255 name;
                    LoadResourceText(TextMenuKeyNames + k, name);
                    if (!name.IsEmpty() && SameTextNoCase(name, word)) {
                        code |= namedKeys[k] | KeySpecialBit;
                        break;
                    }
                }
            }
            // The text from the key to the end of the line is shown as written, including anything
            // behind the word.
            String255 rest;
            rest.AssignSubstring(menuLine, i, length - i + 1);
            shown.Append(rest);
            i = length + 1;
            break;
        }
    }
    menuLine.SetBytes(shown.Text(), shown.Length());
}

void MakeCharacterKeyCode(KeyCode& out, uint8_t character, bool shift, bool alt, bool control) {
    out.code = character | KeyCharacterBit | ModifierBits(shift, alt, control);
}

void MakeSpecialKeyCode(KeyCode& out, uint8_t keyNumber, bool shift, bool alt, bool control) {
    out.code = keyNumber | KeySpecialBit | ModifierBits(shift, alt, control);
}

void CurrentModifiersKeyCode(KeyCode& out) {
    // The key number is 0, so the result carries modifiers without a key.
    out.code = KeySpecialBit;
    out.AddCurrentModifiers();
}

void CurrentModifiersWithAltKeyCode(KeyCode& out) {
    CurrentModifiersKeyCode(out);
    out.code |= KeyAltBit;
}

void InitShortcutTable() {
    const KeyboardSourceServices& keyboard = SystemSources().keyboard;
    for (int i = 0; i < ShortcutEntries; ++i) {
        uint8_t character = static_cast<uint8_t>(ShortcutCharacters[i]);
        g_shortcuts[i].keyNumber = FirstShortcutKey + 1 + i;
        g_shortcuts[i].character = character;
        // Only the low byte is kept, so that the entry compares equal to a plain virtual key.
        g_shortcuts[i].virtualKey = static_cast<int16_t>(keyboard.characterToVirtualKey(character) & 0xFF);
    }
    g_shortcut37Character = ResourceHotkeyChar(TextShortcutHotkey);
}

uint8_t VirtualKeyToKeyNumber(uint16_t virtualKey) {
    // SpecialVirtualKey answers 0 for numbers without a key, so 0 would otherwise match the first
    // such number.
    if (virtualKey == 0)
        return 0;
    for (uint8_t n = KeyUp; n <= KeyInsert; ++n)
        if (SpecialVirtualKey(n) == virtualKey)
            return n;
    if (virtualKey >= VirtualKey::F1 && virtualKey < VirtualKey::F1 + 16)
        return static_cast<uint8_t>(virtualKey - VirtualKey::F1 + 1);
    // The shortcut characters count only while Control is down alone; with Shift or Alt added, the
    // key has no number here.
    if (IsControlDown() && !IsShiftDown() && !IsAltDown())
        for (const ShortcutEntry& entry : g_shortcuts)
            if (entry.character != 0 && entry.virtualKey == static_cast<int16_t>(virtualKey))
                return static_cast<uint8_t>(entry.keyNumber);
    return 0;
}

uint16_t KeyNumberToVirtualKey(uint8_t keyNumber) {
    if (keyNumber >= 1 && keyNumber <= 16)
        return static_cast<uint16_t>(VirtualKey::F1 + keyNumber - 1);
    // Numbers without a virtual key give 0, which IsKeyNumberDown reports as not down.
    return SpecialVirtualKey(keyNumber);
}

bool IsKeyNumberDown(uint8_t keyNumber) {
    uint16_t key = KeyNumberToVirtualKey(keyNumber);
    return key != 0 && SystemSources().keyboard.isKeyDownNow(key);
}

bool IsModifierDown(int modifier) {
    // These numbers are not Windows virtual keys: 17 is Alt and 18 is Control here, the reverse of
    // the Windows values.
    switch (modifier) {
    case 16:
        return SystemSources().keyboard.isKeyDown(VirtualKey::Shift);
    case 17:
        return SystemSources().keyboard.isKeyDown(VirtualKey::Menu);
    case 18:
        return SystemSources().keyboard.isKeyDown(VirtualKey::Control);
    default:
        return false;
    }
}

bool IsShiftDown() {
    return IsModifierDown(16);
}
bool IsAltDown() {
    return IsModifierDown(17);
}
bool IsControlDown() {
    return IsModifierDown(18);
}

void ShortcutSpec::ToKeyCode(KeyCode& out) const {
    bool shift = (flags & Shift) != 0, alt = (flags & Alt) != 0, control = (flags & Control) != 0;
    if ((flags & Special) != 0)
        MakeSpecialKeyCode(out, key, shift, alt, control);
    else
        MakeCharacterKeyCode(out, key, shift, alt, control);
}

void KeyCodeFromText(const uint8_t* text, KeyCode& out) {
    ShortcutSpec spec;
    // The text must hold two bytes, the key and then the flags; no length is checked.
    spec.key = text[0];
    spec.flags = text[1];
    spec.ToKeyCode(out);
}

void ShortcutSpec::FromKeyCode(const KeyCode& code) {
    key = static_cast<uint8_t>(code.code);
    // The character bit has no flag of its own: a spec without Special is a character, and
    // ToKeyCode sets the bit again.
    flags = code.IsSpecial() ? Special : 0;
    if (code.HasControl())
        flags |= Control;
    if (code.HasShift())
        flags |= Shift;
    if (code.HasAlt())
        flags |= Alt;
}

void ShortcutSpec::Format(CountedString& out) const {
    out.SetLength(0);
    if ((flags & Shift) != 0)
        AppendText(out, TextShiftPrefix);
    if ((flags & Alt) != 0)
        AppendText(out, TextAltPrefix);
    if ((flags & Control) != 0)
        AppendText(out, TextControlPrefix);
    if ((flags & Special) != 0) {
        // Numbers 1 to 16 are the function keys and need no resource text. Special numbers between
        // 16 and KeyUp, and 0, add nothing after the prefixes.
        if (key >= 1 && key <= 16) {
            String255 number;
            IntegerToText(key, number);
            out.AppendChar('F');
            out.Append(number);
        } else if (key >= KeyUp) {
            AppendText(out, TextKeyNameBase + key);
        }
    } else if (key == ' ') {
        AppendText(out, TextSpaceKey);
    } else if (key == '-') {
        // Written as a word because Parse cuts at every '-' and would take a literal one for the
        // end of a prefix.
        AppendText(out, TextMinusKey);
    } else {
        out.AppendChar(key);
    }
}

bool ShortcutSpec::Parse(const CountedString& text) {
    // A failed parse can leave flags from the prefixes already read, so the fields count only when
    // the result is true.
    key = 0;
    flags = 0;
    String255 rest;
    rest.Copy(text);
    static const struct {
        int32_t text;
        uint8_t flag;
    } prefixes[] = {{TextShiftPrefix, Shift}, {TextAltPrefix, Alt}, {TextControlPrefix, Control}};
    // Each round takes the text up to and including the dash, so the prefix texts must end in '-'
    // to match. An unknown prefix fails the whole text.
    for (int32_t dash = FindChar('-', rest); dash > 0; dash = FindChar('-', rest)) {
        String255 part;
        part.AssignSubstring(rest, 1, dash);
        rest.Delete(1, dash);
        bool matched = false;
        for (const auto& prefix : prefixes) {
            String255 name;
            LoadResourceText(prefix.text, name);
            if (!name.IsEmpty() && SameTextNoCase(name, part)) {
                flags |= prefix.flag;
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    if (rest.IsEmpty())
        return false;
    // Tested before the names, so a lone "F" is the letter. Its case is kept.
    if (rest.Length() == 1) {
        key = rest.At(1);
        return true;
    }
    String255 name;
    LoadResourceText(TextSpaceKey, name);
    if (!name.IsEmpty() && SameTextNoCase(name, rest)) {
        key = ' ';
        return true;
    }
    LoadResourceText(TextMinusKey, name);
    if (!name.IsEmpty() && SameTextNoCase(name, rest)) {
        key = '-';
        return true;
    }
    // "F12" gives key number 12 and "F17" is refused. If the rest is not a number, the text may
    // still be a key name beginning with F and goes on to the search below.
    if (rest.At(1) == 'F' || rest.At(1) == 'f') {
        String255 digits;
        digits.AssignSubstring(rest, 2, rest.Length() - 1);
        int32_t number = 0;
        if (TextToInteger(digits, number)) {
            if (number > 16 || number < 0)
                return false;
            key = static_cast<uint8_t>(number);
            flags |= Special;
            return true;
        }
    }
    // The names are searched from KeyUp with the numbering Format uses. The first empty text ends
    // the list, so a gap in the resource texts would hide the names behind it.
    for (int k = 0;; ++k) {
        LoadResourceText(TextKeyNameBase + KeyUp + k, name);
        if (name.IsEmpty())
            return false;
        if (SameTextNoCase(name, rest)) {
            key = static_cast<uint8_t>(KeyUp + k);
            flags |= Special;
            return true;
        }
    }
}

void FormatKeyCode(ShortcutSpec& work, const KeyCode& code, CountedString& out) {
    // The caller's work spec is overwritten and still holds the converted key afterwards.
    work.FromKeyCode(code);
    work.Format(out);
}
