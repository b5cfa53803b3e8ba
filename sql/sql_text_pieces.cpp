/*
 * Copies text into a std::string by its stated length, so zero bytes inside it survive, or cuts
 * the outer blanks and tabs off one.
 */
#include "sql/sql_text_pieces.h"

#include "core/memory/counted_string.h"
#include "core/values/value_cell.h"

std::string SqlTextOf(const CountedString& text) {
    return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
}

std::string SqlCellText(ValueCell& cell) {
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    cell.GetText(bytes, length, false);
    return bytes != nullptr && length > 0 ? std::string(reinterpret_cast<const char*>(bytes), length)
                                          : std::string();
}

std::string SqlTrimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    // A text of blanks and tabs alone ends here, so the search for the last character below must
    // find one.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
