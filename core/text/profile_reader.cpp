/*
 * Looks up one value in a profile by scanning the file anew on each call. A header line switches
 * the wanted section on or off, an entry counts only while it is on, and the first match ends the
 * scan. Found values and the fallback leave through the same copy routine, so both are cut to the
 * buffer alike.
 */
#include "core/text/profile_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Drops blanks (and a line end) at both ends of a zero-terminated text.
char* TrimBlanks(char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t' || text[length - 1] == '\r' ||
                          text[length - 1] == '\n'))
        text[--length] = 0;
    return text;
}

// Cuts a value that is too long: "abcdef" with capacity 4 gives "abc" and the answer 3. With
// capacity 0 nothing is written, not even the terminator.
size_t CopyOut(const char* value, char* out, size_t capacity) {
    if (capacity == 0)
        return 0;
    size_t length = std::strlen(value);
    if (length > capacity - 1)
        length = capacity - 1;
    std::memcpy(out, value, length);
    out[length] = 0;
    return length;
}

} // namespace

size_t ReadProfileValue(const char* path, const char* section, const char* key, const char* fallback,
                        char* out, size_t capacity) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return CopyOut(fallback, out, capacity);
    char line[1024];
    bool inSection = false;
    size_t result = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
        char* text = TrimBlanks(line);
        if (*text == ';' || *text == 0)
            continue;
        if (*text == '[') {
            char* close = std::strchr(text, ']');
            if (close != nullptr) {
                *close = 0;
                // Decided anew at each header, so a section that occurs twice in the file is
                // searched in both places.
                inSection = strcasecmp(TrimBlanks(text + 1), section) == 0;
            }
            continue;
        }
        // The first '=' splits the entry, so a value may itself contain '='.
        char* equals = std::strchr(text, '=');
        if (!inSection || equals == nullptr)
            continue;
        *equals = 0;
        if (strcasecmp(TrimBlanks(text), key) == 0) {
            result = CopyOut(TrimBlanks(equals + 1), out, capacity);
            found = true;
        }
    }
    std::fclose(file);
    // The flag is kept apart from the length because an entry with an empty value answers 0 and
    // must not bring in the fallback.
    return found ? result : CopyOut(fallback, out, capacity);
}

void WinIniPath(char* out, size_t capacity) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as not set.
    if (config != nullptr && *config != 0) {
        std::snprintf(out, capacity, "%s/zerva/win.ini", config);
        return;
    }
    const char* home = std::getenv("HOME");
    std::snprintf(out, capacity, "%s/.config/zerva/win.ini", home != nullptr ? home : ".");
}
