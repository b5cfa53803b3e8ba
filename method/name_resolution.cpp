#include "method/name_resolution.h"

#include <cctype>

#include "data/context/builtin_variables.h"
#include "data/context/variable_reference.h"

namespace {

// The highest number of decimal places a "#" variable name can ask for.
constexpr int32_t NamedDecimalsLimit = 15;

// A name of the numeric "#" variables: "#" and one or two digits n (1 to
// 60), then nothing (group 100), "F" (floating, 124) or "D" and one or two
// digits m (m decimal places, 101 + m).
bool NumberedHashName(const uint8_t* text, int32_t length, int32_t& group, int16_t& field) {
    int32_t at = 1;
    int32_t number = 0;
    while (at < length && at < 3 && std::isdigit(text[at]))
        number = number * 10 + (text[at++] - '0');
    if (at == 1 || number < 1 || number > HashNumericLast)
        return false;
    if (at == length) {
        group = GroupHashVariables;
    } else if (at + 1 == length && std::toupper(text[at]) == 'F') {
        group = GroupHashFloating;
    } else if (std::toupper(text[at]) == 'D' && at + 1 < length && length - at - 1 <= 2) {
        int32_t decimals = 0;
        for (int32_t i = at + 1; i < length; ++i) {
            if (!std::isdigit(text[i]))
                return false;
            decimals = decimals * 10 + (text[i] - '0');
        }
        if (decimals > NamedDecimalsLimit)
            return false;
        group = GroupHashFirstDecimals + decimals;
    } else {
        return false;
    }
    field = static_cast<int16_t>(number);
    return true;
}

} // namespace

bool ResolveNameInContext(const ItemAddress& scope, const uint8_t* text, int32_t length, VariableReference& out,
                          int32_t) {
    // Blanks around the name do not count.
    while (length > 0 && text[0] == ' ') {
        ++text;
        --length;
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    if (length == 0)
        return false;
    int32_t group = 0;
    int16_t field = 0;
    bool found = length >= 2 && text[0] == '#' && std::isdigit(text[1]) && NumberedHashName(text, length, group, field);
    if (!found && !FindBuiltinVariableName(text, length, group, field))
        return false;
    out.Clear();
    out.SetAddress(scope);
    out.m_group = group;
    out.m_field = field;
    return true;
}
