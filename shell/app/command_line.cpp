/*
 * Carries the program's arguments through one text: they are joined with blanks between them, and
 * the functions below then read that text independently of each other, each from its start. One
 * scanner of option words serves the start folder and the embedding options, while the file name
 * is collected by a loop of its own. Both rest on the same test of what an option is, so a change
 * to that test moves the border between options and paths for all of them. Nothing is stored
 * between calls.
 */
#include "shell/app/command_line.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "platform/base/paths.h"

// Blanks are put only between arguments, so the two arguments my file.zv7 and /B become "my
// file.zv7" /B, with the quotes around the first.
std::string BuildCommandLine(int count, const char* const* arguments) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += ' ';
        const char* argument = arguments[i];
        // An argument that already begins with a quote is not quoted a second time.
        bool quote = std::strpbrk(argument, " \t") != nullptr && argument[0] != '"';
        if (quote)
            line += '"';
        line += argument;
        if (quote)
            line += '"';
    }
    return line;
}

namespace {

bool IsSplitCharacter(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Whether the name ends in an extension: going back from its end, a dot
// comes before a folder separator or the start.
bool HasExtension(const std::string& name) {
    // Counts one above the index that is read, so the unsigned counter ends at 0 without wrapping.
    // In "a.b/c" the separator is met before the dot and the answer is false.
    for (size_t i = name.size(); i > 0; --i) {
        char c = name[i - 1];
        if (c == '.')
            return true;
        if (c == '\\' || c == '/')
            return false;
    }
    return false;
}

// Whether a word of the command line that begins with "/" is an option and
// not an absolute path (folders are separated by "/" here): "/X" with only
// hexadecimal digits after it, "/W" alone or followed by its folder (a
// character that is no letter or digit: "/W/tmp", "/W\"my folder\""), or
// "/" and any other single letter. "/tmp/a.zv7", "/work/a.zv7" and
// "/a/b.zv7" are paths; a path whose first folder is "W" reads as "/W".
bool IsOptionWord(const char* word, size_t length) {
    // The length is tested first, so that word[1] is read only when it belongs to the word.
    if (length < 2 || word[0] != '/' || !std::isalpha(static_cast<unsigned char>(word[1])))
        return false;
    const char* rest = word + 2;
    size_t restLength = length - 2;
    switch (word[1]) {
    case 'X':
    case 'x':
        // An empty rest passes too, so "/X" alone is an option. "/x1F" is one as well, while
        // "/xyz" is a path because y is no hexadecimal digit.
        return std::all_of(rest, rest + restLength,
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    case 'W':
    case 'w':
        // "/W/tmp" is an option because a separator follows the letter; "/Work" goes on with a
        // letter and is a path.
        return restLength == 0 || !std::isalnum(static_cast<unsigned char>(rest[0]));
    default:
        return restLength == 0;
    }
}

// Calls visit(word, length) for each option word of the command line.
template <typename Visit> void ForEachOptionWord(const char* commandLine, Visit visit) {
    const char* p = commandLine != nullptr ? commandLine : "";
    while (*p != '\0') {
        // Blanks at the end of the text leave a word of length 0, which IsOptionWord refuses.
        while (IsSplitCharacter(*p))
            ++p;
        const char* word = p;
        while (*p != '\0' && !IsSplitCharacter(*p))
            ++p;
        if (IsOptionWord(word, static_cast<size_t>(p - word)))
            visit(word, static_cast<size_t>(p - word));
    }
}

// The error code form makes a failed lookup count as no file instead of throwing.
bool FileExists(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(platform::ResolvePath(name.c_str()), error);
}

} // namespace

// For "/B my file.zv7 /N" the first option is skipped, two tokens are joined to "my file.zv7", and
// "/N" ends the loop. Without a name the caller's text is emptied.
bool CommandLineParser::Next(const char* commandLine, CountedString& name, void** second) {
    if (second != nullptr)
        *second = nullptr;
    std::string collected;
    std::string pendingBlanks;
    bool any = false;
    const char* p = commandLine != nullptr ? commandLine : "";
    while (*p != '\0') {
        const char* start = p;
        while (IsSplitCharacter(*p))
            ++p;
        // The exact run of separators is kept, so two blanks inside a name stay two blanks.
        std::string separator(start, p);
        if (*p == '\0')
            break;
        const char* tokenStart = p;
        while (*p != '\0' && !IsSplitCharacter(*p))
            ++p;
        std::string token(tokenStart, p);
        if (IsOptionWord(token.data(), token.size())) {
            if (any)
                break;
            continue;
        }
        if (any)
            collected += separator;
        collected += token;
        any = true;
    }
    if (!any) {
        name.SetLength(0);
        return false;
    }
    // Quotes can go only after the joining, because a quoted name with a blank arrives as two
    // tokens, one holding each quote.
    if (collected.size() > 2 && collected.front() == '"' && collected.back() == '"')
        collected = collected.substr(1, collected.size() - 2);
    // Must follow the quote removal, as the file is looked up by the bare name.
    if (!HasExtension(collected) && !FileExists(collected)) {
        CountedText<16> extension;
        LoadResourceText(TextLibraryExtension, extension);
        collected.append(reinterpret_cast<const char*>(extension.Text()), extension.Length());
    }
    name.SetBytes(collected.data(), static_cast<int32_t>(collected.size()));
    return true;
}

// The word's length is ignored here: a quoted folder may hold blanks and so run past the end of
// the word. In /W"my folder" the word ends after my, yet the answer is the whole folder.
std::string StartFolderOption(const char* commandLine) {
    std::string folder;
    bool found = false;
    ForEachOptionWord(commandLine, [&](const char* word, size_t) {
        if (found || (word[1] != 'W' && word[1] != 'w'))
            return;
        // The first option decides, even when its folder is empty.
        found = true;
        const char* start = word + 2;
        if (*start == '"') {
            const char* end = std::strchr(start + 1, '"');
            // Without a closing quote the rest of the command line is the folder.
            folder = end != nullptr ? std::string(start + 1, end) : std::string(start + 1);
            return;
        }
        const char* end = start;
        while (*end != '\0' && *end != ' ')
            ++end;
        folder.assign(start, end);
    });
    return folder;
}

// Options are gathered first and judged at the end, so "/B" may stand before or after "/X".
EmbedOptions ParseEmbedOptions(const char* commandLine) {
    EmbedOptions options;
    uintptr_t handle = 0;
    bool hostNamed = false, borderless = false, withEdge = false;
    ForEachOptionWord(commandLine, [&](const char* word, size_t length) {
        switch (word[1]) {
        case 'X':
        case 'x':
            if (hostNamed)
                return;
            hostNamed = true;
            // Each digit shifts the earlier ones up by sixteen: "/X1F" gives 1, then 1 * 16 + 15 =
            // 31.
            for (size_t i = 2; i < length; ++i)
                handle =
                    handle * 16 + static_cast<uintptr_t>(
                                      std::isdigit(static_cast<unsigned char>(word[i]))
                                          ? word[i] - '0'
                                          : std::toupper(static_cast<unsigned char>(word[i])) - 'A' + 10);
            break;
        case 'B':
            borderless = true;
            break;
        case 'N':
            withEdge = true;
            break;
        default:
            break;
        }
    });
    // No "/X", one without digits and "/X0" all end here, and "/B" and "/N" are then dropped.
    if (handle == 0)
        return options;
    options.hostWindow = handle;
    options.borderless = borderless;
    options.withEdge = withEdge;
    return options;
}
