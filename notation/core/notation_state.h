// The process-wide state of the notation: the separator and quote text of
// path names, the name-conversion byte of requests, the item a call is being
// made on, and the path-text flag. One object holds it; words set around a
// call are set by a scoped guard, so that the fatal unwind puts them back.
#pragma once

#include <cstdint>

#include "core/memory/counted_string.h"

class NotationItem;
struct ItemAddress;

struct NotationState {
    // The separator of path elements (the fourth character of text 712).
    uint8_t pathSeparator = '`';
    // The quote text of names (text 712 from its fifth character on).
    CountedText<15> nameQuoteText;
    // While set, class names pass through neither character table.
    uint8_t skipNameConversion = 0;
    // Set while a path text is asked of property 25.
    uint8_t pathTextFlag = 0;
    // Set by a property-name answer that came from the generic name of a
    // property number rather than from the item itself.
    uint8_t genericNameFlag = 0;
    // While set, items that stand for members by number write their value
    // as text into tokens under a library named by name, so that the tokens
    // still name them in another library. The library's walk over the
    // methods of all its classes sets it for its duration.
    uint8_t namesAsTextFlag = 0;
    // The item whose call arguments are being evaluated.
    NotationItem* currentCallItem = nullptr;
    // Set while a class or method is found from a path text: bare names are
    // then looked for in the class groups too.
    uint8_t classResolutionActive = 0;
    // Set by the walks that write every method of a library with class names
    // as text: file classes are then written by name in tokens too.
    uint8_t classNamesAsText = 0;
    // The item address the interpreter runs for: the interpreter's own
    // field, which the method language points this at when it installs its
    // operations (InterpreterItemAddress below).
    ItemAddress* interpreterItemAddress = nullptr;
};

NotationState& Notation();

// Takes the separator and quote text from the national characters of
// start-up (text 712); a missing quote text becomes '"'.
void LoadNotationSeparators();

// What start-up does for the notation once the national characters are
// read: the path characters, and the operations by which value cells hold
// chains. The item kinds and the search line an object value names are
// registered before, by InstallNotation (notation/core/notation_installer.h),
// which the application's host installer calls first thing.
void StartNotation();

// Sets a byte of the state for its own lifetime.
class ScopedNotationByte {
public:
    ScopedNotationByte(uint8_t& byte, uint8_t value) : m_byte(byte), m_previous(byte) { byte = value; }
    ~ScopedNotationByte() { m_byte = m_previous; }
    ScopedNotationByte(const ScopedNotationByte&) = delete;
    ScopedNotationByte& operator=(const ScopedNotationByte&) = delete;

private:
    uint8_t& m_byte;
    uint8_t m_previous;
};

// Makes an item the current call item for its own lifetime.
class ScopedCallItem {
public:
    explicit ScopedCallItem(NotationItem* item) : m_previous(Notation().currentCallItem) {
        Notation().currentCallItem = item;
    }
    ~ScopedCallItem() { Notation().currentCallItem = m_previous; }
    ScopedCallItem(const ScopedCallItem&) = delete;
    ScopedCallItem& operator=(const ScopedCallItem&) = delete;

private:
    NotationItem* m_previous;
};

// The item address the interpreter runs for: the interpreter's own field,
// which the method language points the notation's state at when it installs
// its operations (InstallMethodAccess, beside notation/core/method_language.h).
// Every notation call sets it to its caller (and the token form of a notation
// object reads it), so it is a slot of the state the call holds already
// rather than a service called; reading it before the method language
// installed it is the same fatal error as calling a service nobody
// installed.
class InterpreterItemAddress {
public:
    static ItemAddress& Of(NotationState& state) {
        if (state.interpreterItemAddress == nullptr) [[unlikely]]
            return NotInstalled();
        return *state.interpreterItemAddress;
    }
    static ItemAddress& Get() { return Of(Notation()); }
    static void Install(ItemAddress* address) { Notation().interpreterItemAddress = address; }

private:
    static ItemAddress& NotInstalled();
};
