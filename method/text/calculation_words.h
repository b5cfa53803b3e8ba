// The words and punctuation of the method language's text forms.
//
// The separators come from resource text 712: its first character is the
// decimal separator, the second the thousands separator, the third the
// parameter separator (also the argument separator of calculations), the
// fourth the library separator (between a file class and its field, and
// the path separator of notation); from the fifth character on (at most 5
// characters here) is the text that quotes names in notation paths.
//
// Built-in functions are named by four resource texts, the names separated
// by "+": text 705 names codes from 15, text 706 codes from 33, text 715
// with text 790 appended codes from 58, and text 791 codes from 102. A
// name's code is its list's first code plus the number of "+" before it;
// an empty name keeps a code free. Code 91 is stored as 100.
//
// Both are read once and kept for the process, and read again when the
// resource library changes; SetSeparators sets the separators as the
// application's properties do.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
struct ModuleRecord;
}

// The text with its ASCII letters in upper case, as names are compared.
std::string UpperAscii(std::string text);

// The special names a field list may quote, which are also the words of the
// last tag of a quoted literal.
constexpr int32_t TextSpecialNames = 3340;

// Room for the stored bytes of one reference or notation token.
constexpr int32_t TokenRoom = 256;

class MethodWords {
public:
    static MethodWords& Get();
    void Reload();

    uint8_t DecimalSeparator() const { return m_decimal; }
    uint8_t ThousandsSeparator() const { return m_thousands; }
    uint8_t Separator() const { return m_separator; }
    uint8_t LibrarySeparator() const { return m_library; }
    const std::string& NameQuote() const { return m_nameQuote; }
    void SetSeparators(uint8_t decimal, uint8_t thousands, uint8_t separator, uint8_t library);

    // The function code of a name (upper-cased and trimmed by the caller's
    // rules here); 0 when no list holds it. Code 91 answers 100.
    int16_t FunctionCode(const std::string& name) const;
    // The listed name of a code (100 read as 91), as listed; empty when
    // none.
    std::string FunctionName(int16_t code) const;

private:
    MethodWords();
    void EnsureLoaded() const;

    uint8_t m_decimal = '.', m_thousands = ',', m_separator = ';', m_library = '.';
    std::string m_nameQuote;
    struct List {
        int16_t first;
        std::string names;
    };
    List m_lists[4];
    mutable bool m_loaded = false;
    // The resource library the words were read from.
    const platform::ModuleRecord* m_source = nullptr;
};

// Separators each function needs: 99 for any number.
int16_t FunctionSeparatorCount(int16_t code);
// The list functions, whose argument is an item list: 87 to 90 and 100.
bool IsListFunction(int16_t code);
// Code 84: an external function, its entry number in digits after it.
constexpr uint8_t ExternalFunctionCode = 84;
// The key space of the component host in which external functions are
// looked up by name and id.
constexpr int16_t ExternalFunctionKeySpace = 2;
// The stored form of list position 91.
constexpr uint8_t StoredCodeOf91 = 100;
constexpr int16_t AnySeparators = 99;

// Whether a character may stand in a name: letters, digits, "_" and every
// character from 128 up.
bool IsNameCharacter(uint8_t character);
