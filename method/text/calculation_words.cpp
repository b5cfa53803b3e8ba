/*
 * Translates between built-in function names and their stored codes, and holds the separators used
 * by the text forms. Both come from resource texts, loaded on first use through MethodWords::Get,
 * which then checks at each call that the resource library is still the one they were read from. A
 * code is not stored beside its name but follows from the name's place in a "+"-separated list.
 * The free functions at the end use no shared state.
 */
#include "method/text/calculation_words.h"

#include <cctype>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"

namespace {

constexpr int32_t TextFunctionsFrom15 = 705;
constexpr int32_t TextFunctionsFrom33 = 706;
constexpr int32_t TextFunctionsFrom58 = 715;
constexpr int32_t TextFunctionsFrom58More = 790;
constexpr int32_t TextFunctionsFrom102 = 791;
constexpr size_t NameQuoteLimit = 5;

} // namespace

MethodWords& MethodWords::Get() {
    static MethodWords words;
    words.EnsureLoaded();
    return words;
}

MethodWords::MethodWords() = default;

void MethodWords::EnsureLoaded() const {
    // Read again when the resource library has changed since.
    if (!m_loaded || m_source != ResourceLibrary())
        const_cast<MethodWords*>(this)->Reload();
}

void MethodWords::Reload() {
    m_loaded = true;
    m_source = ResourceLibrary();
    std::string punctuation = ResourceTextString(TextNationalCharacters);
    // A text that is too short falls back, character by character, to the same marks as the member
    // defaults.
    m_decimal = punctuation.size() > 0 ? static_cast<uint8_t>(punctuation[0]) : '.';
    m_thousands = punctuation.size() > 1 ? static_cast<uint8_t>(punctuation[1]) : ',';
    m_separator = punctuation.size() > 2 ? static_cast<uint8_t>(punctuation[2]) : ';';
    m_library = punctuation.size() > 3 ? static_cast<uint8_t>(punctuation[3]) : '.';
    m_nameQuote = punctuation.size() > 4 ? punctuation.substr(4, NameQuoteLimit) : std::string();
    m_lists[0] = {15, ResourceTextString(TextFunctionsFrom15)};
    m_lists[1] = {33, ResourceTextString(TextFunctionsFrom33)};
    // The two texts are joined as they stand, so the codes after the join depend on a "+" already
    // at the end of the first or the start of the second.
    m_lists[2] = {58, ResourceTextString(TextFunctionsFrom58) + ResourceTextString(TextFunctionsFrom58More)};
    m_lists[3] = {102, ResourceTextString(TextFunctionsFrom102)};
}

void MethodWords::SetSeparators(uint8_t decimal, uint8_t thousands, uint8_t separator, uint8_t library) {
    // Loading comes first, since a first load after these assignments would overwrite them. A
    // later Reload does replace them.
    EnsureLoaded();
    m_decimal = decimal;
    m_thousands = thousands;
    m_separator = separator;
    m_library = library;
}

int16_t MethodWords::FunctionCode(const std::string& name) const {
    if (name.empty())
        return 0;
    std::string wanted = UpperAscii(name);
    for (const List& list : m_lists) {
        int16_t code = list.first;
        size_t at = 0;
        while (at <= list.names.size()) {
            size_t end = list.names.find('+', at);
            if (end == std::string::npos)
                end = list.names.size();
            // Empty entries still move the code on: "A++C" in the list from 33 gives A 33 and C
            // 35.
            if (end - at == wanted.size() && UpperAscii(list.names.substr(at, end - at)) == wanted)
                return code == 91 ? StoredCodeOf91 : code;
            at = end + 1;
            ++code;
        }
    }
    return 0;
}

std::string MethodWords::FunctionName(int16_t code) const {
    if (code == StoredCodeOf91)
        code = 91;
    const List* holder = nullptr;
    // The last list starting at or below the code wins, so m_lists must stay in ascending order.
    // Code 35 passes 15 and 33, takes the list from 33 and then skips two "+".
    for (const List& list : m_lists)
        if (code >= list.first)
            holder = &list;
    if (holder == nullptr)
        return {};
    int32_t n = code - holder->first;
    size_t at = 0;
    for (int32_t i = 0; i < n; ++i) {
        at = holder->names.find('+', at);
        if (at == std::string::npos)
            return {};
        ++at;
    }
    size_t end = holder->names.find('+', at);
    return holder->names.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Separators are one fewer than arguments: "pow(1;2)", code 30, needs 1. The answer 0 means one
// argument or none, and is also given for codes not listed here.
int16_t FunctionSeparatorCount(int16_t code) {
    switch (code) {
    case 18:
    case 20:
    case 30:
    case 32:
    case 34:
    case 35:
    case 37:
    case 41:
    case 44:
    case 67:
    case 68:
    case 79:
    case 85:
    case 86:
        return 1;
    case 22:
    case 24:
    case 40:
    case 80:
        return 2;
    case 77:
    case 78:
        return 5;
    case 21:
    case 33:
    case 38:
    case 43:
    case 69:
    case 70:
    case 71:
    case 84:
    case 101:
    case 102:
    case 103:
        return AnySeparators;
    default:
        return 0;
    }
}

bool IsListFunction(int16_t code) {
    return (code >= 87 && code <= 90) || code == StoredCodeOf91;
}

bool IsNameCharacter(uint8_t c) {
    return std::isalnum(c) || c == '_' || c >= 128;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
