#include "shell/app/command_line.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "platform/base/paths.h"

std::string BuildCommandLine(int count, const char* const* arguments) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += ' ';
        const char* argument = arguments[i];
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
    for (size_t i = name.size(); i > 0; --i) {
        char c = name[i - 1];
        if (c == '.')
            return true;
        if (c == '\\' || c == '/')
            return false;
    }
    return false;
}

bool FileExists(const std::string& name) {
    std::error_code error;
    return std::filesystem::is_regular_file(platform::ResolvePath(name.c_str()), error);
}

} // namespace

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
        std::string separator(start, p);
        if (*p == '\0')
            break;
        const char* tokenStart = p;
        while (*p != '\0' && !IsSplitCharacter(*p))
            ++p;
        std::string token(tokenStart, p);
        if (token[0] == '/') {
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
    if (collected.size() > 2 && collected.front() == '"' && collected.back() == '"')
        collected = collected.substr(1, collected.size() - 2);
    if (!HasExtension(collected) && !FileExists(collected)) {
        CountedText<16> extension;
        LoadResourceText(TextLibraryExtension, extension);
        collected.append(reinterpret_cast<const char*>(extension.Text()), extension.Length());
    }
    name.SetBytes(collected.data(), static_cast<int32_t>(collected.size()));
    return true;
}

std::string StartFolderOption(const char* commandLine) {
    for (const char* p = commandLine; p != nullptr && *p != '\0'; ++p) {
        if (p[0] != '/' || (p[1] != 'W' && p[1] != 'w'))
            continue;
        const char* folder = p + 2;
        if (*folder == '"') {
            const char* end = std::strchr(folder + 1, '"');
            return end != nullptr ? std::string(folder + 1, end) : std::string(folder + 1);
        }
        const char* end = folder;
        while (*end != '\0' && *end != ' ')
            ++end;
        return std::string(folder, end);
    }
    return {};
}

EmbedOptions ParseEmbedOptions(const char* commandLine) {
    EmbedOptions options;
    if (commandLine == nullptr)
        return options;
    const char* p = commandLine;
    for (; *p != '\0'; ++p)
        if (p[0] == '/' && (p[1] == 'X' || p[1] == 'x'))
            break;
    if (*p == '\0')
        return options;
    uintptr_t handle = 0;
    for (p += 2; std::isxdigit(static_cast<unsigned char>(*p)); ++p)
        handle = handle * 16 +
                 static_cast<uintptr_t>(std::isdigit(static_cast<unsigned char>(*p))
                                            ? *p - '0'
                                            : std::toupper(static_cast<unsigned char>(*p)) - 'A' + 10);
    if (handle == 0)
        return options;
    options.hostWindow = handle;
    options.borderless = std::strstr(commandLine, "/B") != nullptr;
    options.withEdge = std::strstr(commandLine, "/N") != nullptr;
    return options;
}
