/*
 * Checks how key codes are built from character messages, virtual keys, key numbers, menu lines
 * and two-byte texts, and how shortcuts are written out and parsed back. A key code holds a key or
 * character in its low part and bits for its kind and modifiers above. The fixture loads the
 * resource library for the key names and puts a fake in place of the keyboard's key state. Tests
 * choose the held keys through KeysDown(), and what they set stays in force until they change it,
 * so later checks in a test depend on earlier assignments.
 */
#include "core/host/system_sources.h"
#include "core/text/key_code.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/keyboard_queries.h"
#include "core/text/resource_text.h"
#include "platform/modules/modules.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// The fake is installed as a plain function and carries no pointer to the test, so the held keys
// live in one static set that both can reach.
std::set<uint16_t>& KeysDown() {
    static std::set<uint16_t> keys;
    return keys;
}

bool FakeKeyDown(uint16_t key) {
    return KeysDown().count(key) != 0;
}

// The built resource library for the key names, and a keyboard whose held
// keys the test chooses (the layout stays the US one).
class KeyCodes : public test_support::ResourceLibraryFixture {
protected:
    void SetUp() override {
        ResourceLibraryFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The whole set of services is saved, but just the two key-state queries are replaced;
        // both give the same answer from the set.
        m_previousKeyboard = SystemSources().keyboard;
        SystemSources().keyboard.isKeyDown = FakeKeyDown;
        SystemSources().keyboard.isKeyDownNow = FakeKeyDown;
        KeysDown().clear();
        InitShortcutTable();
    }
    void TearDown() override {
        KeysDown().clear();
        SystemSources().keyboard = m_previousKeyboard;
        ResourceLibraryFixture::TearDown();
    }

    static std::string Shown(const CountedString& text) {
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }

    // The keyboard's answers before the test, put back after it.
    KeyboardSourceServices m_previousKeyboard;
};

TEST_F(KeyCodes, CharacterMessages) {
    KeyCode key;
    // Return and keypad Enter both arrive as character 13. Bit 24 of the message data, the
    // extended-key flag, tells them apart.
    key.FromCharacterMessage(13, 0x1C0001u | (1u << 24)); // keypad Enter
    EXPECT_EQ(key.code, KeyEnter | KeySpecialBit);
    key.FromCharacterMessage(13, 0x1C0001u);
    EXPECT_EQ(key.code, KeyReturn | KeySpecialBit);
    key.FromCharacterMessage(8, 0x0E0001u);
    EXPECT_EQ(key.KeyNumber(), KeyBackspace);
    key.FromCharacterMessage(27, 0x010001u);
    EXPECT_EQ(key.KeyNumber(), KeyEscape);

    KeysDown() = {VirtualKey::Control};
    // Control with a letter arrives as a control character: 1 becomes 1 + 64 = 65, which is 'A',
    // with the Control bit set.
    key.FromCharacterMessage(1, 0x1E0001u); // Control with A
    EXPECT_EQ(key.code, 'A' | KeyCharacterBit | KeyControlBit);
    // Control turns Backspace from character 8 into 127, yet the key must still come out as
    // KeyBackspace.
    key.FromCharacterMessage(127, 0x0E0001u); // Control with Backspace
    EXPECT_EQ(key.code, KeyBackspace | KeySpecialBit | KeyControlBit);
    KeysDown().clear();
    key.FromCharacterMessage('x', 0x2D0001u);
    EXPECT_EQ(key.code, 'x' | KeyCharacterBit);
}

TEST_F(KeyCodes, VirtualKeysAndTheShortcutTable) {
    EXPECT_EQ(VirtualKeyToKeyNumber(VirtualKey::Prior), KeyPageUp);
    // Function keys are numbered from 1, so F1 + 15, which is F16, gives 16.
    EXPECT_EQ(VirtualKeyToKeyNumber(VirtualKey::F1 + 15), 16);
    EXPECT_EQ(VirtualKeyToKeyNumber('7'), 0);
    EXPECT_EQ(VirtualKeyToKeyNumber(0), 0);
    KeysDown() = {VirtualKey::Control};
    // A character key has a number only when the held modifiers match its table entry: '7' is 49
    // with Control, but 0 with nothing held or with Shift added.
    EXPECT_EQ(VirtualKeyToKeyNumber('7'), 49);
    EXPECT_EQ(VirtualKeyToKeyNumber(0xBA), 38); // ';'
    KeysDown() = {VirtualKey::Control, VirtualKey::Shift};
    EXPECT_EQ(VirtualKeyToKeyNumber('7'), 0);
    for (uint8_t n : {1, 16, 17, 22, 25, 26, 34, 35})
        EXPECT_EQ(VirtualKeyToKeyNumber(KeyNumberToVirtualKey(n)), n) << int(n);
    // Not each key number has a way back to a virtual key: Tab gives 0.
    EXPECT_EQ(KeyNumberToVirtualKey(KeyTab), 0);

    KeyCode key;
    // Control and Shift are still held from above, but the result has Control alone: the held
    // Shift does not get into a character shortcut.
    key.FromKeyNumber(49);
    EXPECT_EQ(key.code, '7' | KeyCharacterBit | KeyControlBit);
    key.FromKeyNumber(37);
    EXPECT_EQ(key.code, '.' | KeyCharacterBit | KeyControlBit);
    KeysDown() = {VirtualKey::Shift};
    // A special key, in contrast, takes on the modifiers held now.
    key.FromKeyNumber(KeyHome);
    EXPECT_EQ(key.code, KeyHome | KeySpecialBit | KeyShiftBit);
    EXPECT_TRUE(IsShiftDown());
    EXPECT_FALSE(IsModifierDown(19));
    EXPECT_FALSE(IsKeyNumberDown(KeyHome));
}

TEST_F(KeyCodes, PartsAndUpperCase) {
    KeyCode key;
    // The three flags are Shift, Alt and Control. Shift alone is absorbed by the capital, so its
    // bit is gone afterwards; with Control added, below, both bits stay.
    MakeCharacterKeyCode(key, 'a', true, false, false);
    key.UpperCaseCharacter();
    EXPECT_EQ(key.code, 'A' | KeyCharacterBit);
    MakeCharacterKeyCode(key, 'a', true, false, true);
    key.UpperCaseCharacter();
    EXPECT_EQ(key.code, 'A' | KeyCharacterBit | KeyShiftBit | KeyControlBit);
    MakeSpecialKeyCode(key, KeyEnd, false, true, false);
    // Despite its name, this part is what remains without the key number: the special-key and
    // modifier bits.
    EXPECT_EQ(key.CharacterPart(), KeySpecialBit | KeyAltBit);
    EXPECT_EQ(key.KeyNumber(), KeyEnd);
    key.SetFlag21();
    EXPECT_TRUE(key.HasFlag21());
    key.ClearFlag21();
    EXPECT_FALSE(key.HasFlag21());
    // No key is held, so the Alt bit comes from the call itself, and the earlier KeyEnd is
    // overwritten.
    CurrentModifiersWithAltKeyCode(key);
    EXPECT_EQ(key.code, KeySpecialBit | KeyAltBit);
}

// The text after a backslash is the shortcut. A plain character means Control, "@" means Control
// and Shift, and "C" and "S" before a key name the modifiers, so in "CC" the second C is the key.
// A backslash at the start or end of a line is no shortcut: the code is 0 and the line stays as it
// was.
TEST_F(KeyCodes, MenuShortcuts) {
    struct Case {
        const char* line;
        uint32_t code;
        std::string shown;
    } cases[] = {
        {"Open\\o", 'O' | KeyCharacterBit | KeyControlBit, "Open\tCtrl+o"},
        {"Save\\CSX", 'X' | KeyCharacterBit | KeyControlBit | KeyShiftBit, "Save\tCtrl+Shift+X"},
        {"Find\\@F3", 3 | KeySpecialBit | KeyControlBit | KeyShiftBit, "Find\tCtrl+Shift+F3"},
        {"Remove\\CDel", KeyDelete | KeySpecialBit | KeyControlBit, "Remove\tCtrl+Del"},
        {"Copy\\CC", 'C' | KeyCharacterBit | KeyControlBit, "Copy\tCtrl+C"},
        {"Plain", 0, "Plain"},
        {"\\x", 0, "\\x"},
        {"Ends\\", 0, "Ends\\"},
    };
    for (const Case& c : cases) {
        // FromMenuShortcut rewrites the line it is given, so each case works on its own copy.
        String255 line(c.line);
        KeyCode key;
        key.FromMenuShortcut(line);
        EXPECT_EQ(key.code, c.code) << c.line;
        EXPECT_EQ(Shown(line), c.shown) << c.line;
    }
}

TEST_F(KeyCodes, ShortcutTextsRoundTrip) {
    // The Special flag decides how the key is read: 5 with it is F5. The '-' case matters because
    // the same character separates the modifiers in the text.
    ShortcutSpec specs[] = {{5, ShortcutSpec::Shift | ShortcutSpec::Control | ShortcutSpec::Special},
                            {'Q', ShortcutSpec::Alt},
                            {' ', ShortcutSpec::Control},
                            {'-', 0},
                            {KeyPageDown, ShortcutSpec::Special},
                            {KeyClear, ShortcutSpec::Alt | ShortcutSpec::Special}};
    for (const ShortcutSpec& spec : specs) {
        String255 text;
        spec.Format(text);
        ShortcutSpec parsed;
        ASSERT_TRUE(parsed.Parse(text)) << text.CText();
        EXPECT_EQ(parsed.key, spec.key) << text.CText();
        EXPECT_EQ(parsed.flags, spec.flags) << text.CText();
    }
    String255 text;
    specs[0].Format(text);
    EXPECT_EQ(Shown(text), "Shift-Ctrl-F5");
    ShortcutSpec parsed;
    // Parsing ignores case and accepts Control before Shift, though Format writes Shift first.
    EXPECT_TRUE(parsed.Parse(String255("ctrl-shift-pgup")));
    EXPECT_EQ(parsed.key, KeyPageUp);
    // Refused in turn: an unknown modifier, a function key above 16, a modifier with no key after
    // it, and an unknown key name.
    EXPECT_FALSE(parsed.Parse(String255("Meta-X")));
    EXPECT_FALSE(parsed.Parse(String255("F17")));
    EXPECT_FALSE(parsed.Parse(String255("Ctrl-")));
    EXPECT_FALSE(parsed.Parse(String255("Nowhere")));

    KeyCode key;
    MakeSpecialKeyCode(key, KeyHome, false, true, true);
    ShortcutSpec work;
    // The call fills the work shortcut as well as the text, which is why the key code can be
    // rebuilt from it below.
    FormatKeyCode(work, key, text);
    EXPECT_EQ(Shown(text), "Alt-Ctrl-Home");
    KeyCode back;
    work.ToKeyCode(back);
    EXPECT_EQ(back.code, key.code);
}

} // namespace

// Two bytes of a method's key text: the character or key number, then the
// Shift, Alt, Control and special-key flags; the modifiers held now play no
// part.
TEST_F(KeyCodes, KeyCodeFromTwoBytesOfText) {
    // The second byte adds up 1 for Shift, 2 for Alt, 4 for Control and 8 for a special key: 6 is
    // Alt with Control, and 9 is a special key with Shift. Without the 8, the first byte is a
    // character and keeps its case, even with Shift.
    struct Case {
        uint8_t bytes[2];
        uint32_t code;
    } cases[] = {
        {{'1', 0}, '1' | KeyCharacterBit},
        {{'a', 1}, 'a' | KeyCharacterBit | KeyShiftBit},
        {{'x', 6}, 'x' | KeyCharacterBit | KeyAltBit | KeyControlBit},
        {{KeyTab, 8}, KeyTab | KeySpecialBit},
        {{KeyReturn, 9}, KeyReturn | KeySpecialBit | KeyShiftBit},
        {{5, 15}, 5 | KeySpecialBit | KeyShiftBit | KeyAltBit | KeyControlBit},
    };
    // Shift (0x10) and Control (0x11) are held on purpose: if the conversion looked at the
    // keyboard, the first case would gain their bits.
    KeysDown() = {0x10, 0x11};
    for (const Case& c : cases) {
        KeyCode key;
        KeyCodeFromText(c.bytes, key);
        EXPECT_EQ(key.code, c.code) << int(c.bytes[0]) << "/" << int(c.bytes[1]);
    }
    KeysDown().clear();
}
