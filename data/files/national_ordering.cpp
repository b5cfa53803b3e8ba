/*
 * Builds the order in which characters sort, and the table that gives each character its place in
 * it. BuildNationalOrdering starts from plain code order and applies groups of characters one
 * after another, taken from the user's registry settings or, when there are none, from the
 * program's resource texts, which it also stores as settings. BuildOrderingTable then turns a
 * finished order around.
 */
#include "data/files/national_ordering.h"

#include <cstring>
#include <string>

#include "core/memory/counted_string.h"
#include "core/text/character_table.h"
#include "core/text/resource_text.h"
#include "platform/settings/registry.h"

namespace {

constexpr int OrderingValueLimit = 254;

std::string OrderingKey() {
    String255 name;
    LoadResourceText(TextProgramName, name);
    std::string program = name.CText();
    return "Software\\Zerva\\" + program + " V7\\" + program + " National Ordering";
}

} // namespace

bool ReadOrderingValue(const char* name, char* out, uint32_t size) {
    out[0] = 0;
    platform::HKEY key = 0;
    if (platform::RegOpenKey(platform::HKEY_CURRENT_USER, OrderingKey().c_str(), &key) != 0)
        return false;
    uint32_t type = 0;
    // Keeps one byte back for the ending zero set below, because WriteOrderingValue stores the
    // text without one; size must therefore be at least 1.
    uint32_t length = size - 1;
    int32_t error =
        platform::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(out), &length);
    platform::RegCloseKey(key);
    if (error != 0) {
        out[0] = 0;
        return false;
    }
    out[length] = 0;
    return true;
}

bool WriteOrderingValue(const char* name, const char* value) {
    platform::HKEY key = 0;
    if (platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, OrderingKey().c_str(), 0, nullptr,
                                 platform::REG_OPTION_NON_VOLATILE, platform::KEY_SET_VALUE, nullptr, &key,
                                 nullptr) != 0)
        return false;
    int32_t error =
        platform::RegSetValueEx(key, name, 0, platform::REG_SZ, reinterpret_cast<const uint8_t*>(value),
                                static_cast<uint32_t>(std::strlen(value)));
    platform::RegCloseKey(key);
    return error == 0;
}

// Moves the group's characters together, in the group's order, to where its first one stands. With
// codes in plain order, the group 5, 3, 9 gives 1, 2, 4, 5, 3, 9, 6, 7, 8, 10. Places 1 to 255
// must hold distinct characters, the group's among them, and the group must not repeat one, or the
// result would not fill exactly 255 places; order[0] is not touched.
void ApplyOrderingGroup(uint8_t order[256], const uint8_t* group, int length) {
    if (length <= 0)
        return;
    int place = -1;
    for (int i = 1; i < 256 && place < 0; ++i)
        if (order[i] == group[0])
            place = i;
    // Take every character of the group out, noting how many stood before
    // the place, then put the group in at the place.
    uint8_t rest[256];
    int restCount = 0;
    int before = 0;
    for (int i = 1; i < 256; ++i) {
        bool inGroup = std::memchr(group, order[i], length) != nullptr;
        if (!inGroup)
            rest[restCount++] = order[i];
        else if (i < place)
            ++before;
    }
    // Turns the place into an index of rest, which starts at 0 and lacks the group: in the example
    // 5 - 1 - 1 = 3, as only the 3 stood before the 5.
    int insertAt = place < 0 ? restCount : place - 1 - before;
    uint8_t result[256];
    int count = 0;
    for (int i = 0; i < restCount; ++i) {
        if (i == insertAt)
            for (int g = 0; g < length && count < 255; ++g)
                result[count++] = group[g];
        result[count++] = rest[i];
    }
    // The loop above does not reach an index at the end of rest, as when the group starts with the
    // last character.
    if (insertAt >= restCount)
        for (int g = 0; g < length && count < 255; ++g)
            result[count++] = group[g];
    std::memcpy(order + 1, result, 255);
}

void BuildNationalOrdering(uint8_t order[256]) {
    order[0] = 255;
    for (int i = 1; i < 256; ++i)
        order[i] = static_cast<uint8_t>(i);
    char value[OrderingValueLimit + 1];
    // The first value alone decides the source for all groups. If it is there but empty, no group
    // is applied and the plain order stays.
    bool fromSettings = ReadOrderingValue("NATORD1", value, sizeof value);
    if (!fromSettings) {
        for (int n = 1;; ++n) {
            String255 text;
            LoadResourceText(TextFirstOrderingGroup + n - 1, text);
            if (text.IsEmpty())
                break;
            WriteOrderingValue(("NATORD" + std::to_string(n)).c_str(), text.CText());
        }
    }
    // Later groups work on the order the earlier ones left, so a character in two groups ends up
    // with the later one. The first missing or empty group ends the list.
    for (int n = 1;; ++n) {
        int length = 0;
        if (fromSettings) {
            if (n > 1 && !ReadOrderingValue(("NATORD" + std::to_string(n)).c_str(), value, sizeof value))
                break;
            length = static_cast<int>(std::strlen(value));
        } else {
            String255 text;
            LoadResourceText(TextFirstOrderingGroup + n - 1, text);
            length = text.Length();
            std::memcpy(value, text.Text(), length);
        }
        if (length == 0)
            break;
        // A group holds distinct characters; repeated ones count once.
        uint8_t group[256];
        int groupLength = 0;
        for (int i = 0; i < length; ++i) {
            uint8_t c = static_cast<uint8_t>(value[i]);
            if (c != 0 && std::memchr(group, c, groupLength) == nullptr)
                group[groupLength++] = c;
        }
        ApplyOrderingGroup(order, group, groupLength);
    }
    order[0] = 0;
    // Translated only now, since the groups are matched against the order in the character codes
    // they were read in.
    WindowsToStoredTable().TranslateBytes(order, 256);
}

void BuildOrderingTable(const uint8_t order[256], uint8_t table[256]) {
    // Each character's first place among the first 255 of the order; 255
    // for one that is not there. Walked from the end, so the first place is
    // the one left.
    std::memset(table, 255, 256);
    // An order beginning 0, 2, 1 gives table[2] = 1 and table[1] = 2, so comparing table values
    // compares characters by their places.
    for (int i = 254; i >= 0; --i)
        table[order[i]] = static_cast<uint8_t>(i);
}
