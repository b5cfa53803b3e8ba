/*
 * Reads and edits INI files as lists of raw lines. A call turns the file name into a path, loads
 * the whole file, and interprets lines one at a time with Classify while it searches for the
 * section and then the entry. Writers change the list of lines and store the whole file again, so
 * comments and unknown lines pass through as text. Nothing is kept between calls: each lookup
 * reads the file anew. The win.ini functions go through the same path, except that
 * GetProfileString also merges in the entries the printers supply.
 */
#include "platform/settings/profile.h"

#include <strings.h>

#include "platform/print/printer_entries.h"

#include <cstring>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/settings/settings_files.h"

namespace platform {

namespace {

constexpr const char* WinIni = "win.ini";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Text made only of blanks gives an empty string, since end never moves below start.
std::string Trimmed(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// One line of a profile as the readers see it.
struct Line {
    // Other covers blank lines and comments, which the searches pass over.
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name;  // section or key name
    std::string value; // the entry's value, trimmed
};

// Splits at the first equals sign, so "path = a=b" has the name "path" and the value "a=b". A line
// without one is an entry with that name and an empty value. Quotes stay on the value here;
// FindValue removes them.
Line Classify(const std::string& raw) {
    Line line;
    std::string text = Trimmed(raw);
    if (text.empty() || text[0] == ';')
        return line;
    if (text[0] == '[') {
        size_t close = text.find(']');
        line.kind = Line::Section;
        // With close at 3 in "[ab]", the name is the 2 characters after the bracket. Text after
        // the closing bracket is ignored, and a header without one takes the rest of the line.
        line.name = Trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    size_t equals = text.find('=');
    line.kind = Line::Entry;
    line.name = Trimmed(text.substr(0, equals));
    if (equals != std::string::npos)
        line.value = Trimmed(text.substr(equals + 1));
    return line;
}

// The lines of a profile, without their line ends; the file's line end is
// remembered so that rewriting keeps it.
struct Profile {
    std::vector<std::string> lines;
    std::string lineEnd = "\n";
};

// A file that cannot be read gives an empty profile, so lookups in it find nothing and fall back.
Profile Load(const std::string& path) {
    Profile profile;
    std::string contents;
    if (!ReadWholeFile(path, contents))
        return profile;
    size_t start = 0;
    // A final line end adds no empty line: "a\nb\n" and "a\nb" both give two lines, and Store ends
    // both of them.
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        std::string line = contents.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            // One line ending in CR LF is enough to switch the whole file to that line end when it
            // is stored.
            profile.lineEnd = "\r\n";
        }
        profile.lines.push_back(line);
        start = end + 1;
    }
    return profile;
}

bool Store(const std::string& path, const Profile& profile) {
    std::string contents;
    for (const std::string& line : profile.lines)
        contents += line + profile.lineEnd;
    // The folder is created only for paths that begin with the settings folder; for a profile
    // elsewhere its folder has to exist already.
    if (path.compare(0, SettingsFolder().size(), SettingsFolder()) == 0 && !MakeSettingsFolder())
        return false;
    return ReplaceFileContents(path, contents);
}

// The index of the header of the first section named so; -1 when none.
int FindSection(const Profile& profile, const std::string& section) {
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        Line line = Classify(profile.lines[i]);
        if (line.kind == Line::Section && NamesEqualIgnoringCase(line.name, section))
            return static_cast<int>(i);
    }
    return -1;
}

// The index after the last line of the section whose header is at header.
size_t SectionEnd(const Profile& profile, size_t header) {
    // For the last section this is the number of lines, and for a section without lines header +
    // 1, so it can serve as the end of a range in loops and in erase.
    size_t end = header + 1;
    while (end < profile.lines.size() && Classify(profile.lines[end]).kind != Line::Section)
        ++end;
    return end;
}

// The header must be a valid index from FindSection. The search stops at the next header, so a key
// of the same name in a later section is not found.
int FindEntry(const Profile& profile, size_t header, const std::string& key) {
    for (size_t i = header + 1; i < SectionEnd(profile, header); ++i) {
        Line line = Classify(profile.lines[i]);
        if (line.kind == Line::Entry && NamesEqualIgnoringCase(line.name, key))
            return static_cast<int>(i);
    }
    return -1;
}

std::string Unquoted(const std::string& value) {
    // The length check keeps a value that is a single quote character from being taken as its own
    // pair. One pair is removed, and blanks inside it survive.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

uint32_t CopyValue(const std::string& value, char* buffer, uint32_t size) {
    uint32_t length = static_cast<uint32_t>(value.size());
    // Needs a size of at least 1, as size - 1 would wrap at 0; the public functions check that
    // first. With size 4, "abcdef" is stored as "abc" and the answer is 3.
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buffer, value.data(), length);
    buffer[length] = 0;
    return length;
}

// Copies a list of names as GetPrivateProfileString gives it.
uint32_t CopyList(const std::vector<std::string>& names, char* buffer, uint32_t size) {
    // A single byte has room for one terminator only, and size - 2 below would wrap.
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    uint32_t used = 0;
    for (const std::string& name : names) {
        // Compares with size - 1 to keep one byte for the terminator that ends the list. In a
        // buffer of 6, "ab" takes bytes 0 to 2; "cd" would need 6 bytes in all against 5, so only
        // "c" is copied, bytes 4 and 5 become terminators, and the answer is 4.
        if (used + name.size() + 1 > size - 1) {
            // The names before may already fill the room up to the last
            // terminator.
            uint32_t room = used < size - 2 ? size - 2 - used : 0;
            std::memcpy(buffer + used, name.data(), room);
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::memcpy(buffer + used, name.c_str(), name.size() + 1);
        used += static_cast<uint32_t>(name.size()) + 1;
    }
    // The check in the loop keeps used at most size - 1, so this byte is inside the buffer. An
    // empty list is a lone terminator with the answer 0.
    buffer[used] = 0;
    return used;
}

// The value's text, or false when the section or the key is missing.
bool FindValue(const char* section, const char* key, const char* file, std::string& value) {
    // Section and key must not be null here, because both are converted to std::string; callers
    // deal with null first.
    Profile profile = Load(ProfilePath(file));
    int header = FindSection(profile, section);
    if (header < 0)
        return false;
    int entry = FindEntry(profile, static_cast<size_t>(header), key);
    if (entry < 0)
        return false;
    value = Unquoted(Classify(profile.lines[entry]).value);
    return true;
}

} // namespace

std::string ProfilePath(const char* file) {
    // An empty name stands for win.ini just as null does.
    std::string name = file == nullptr || *file == 0 ? WinIni : file;
    bool hasFolder = false;
    // One separator anywhere makes the name a path of its own; otherwise the settings folder is
    // put in front.
    for (char c : name)
        hasFolder = hasFolder || IsFolderSeparator(c);
    if (!hasFolder)
        name = SettingsFolder() + name;
    return ResolvePath(name.c_str());
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                                 uint32_t size, const char* file) {
    if (buffer == nullptr || size == 0)
        return 0;
    // A null section wins over a null key: the section names are listed whatever key holds. A
    // section that is not found gives an empty list.
    if (section == nullptr || key == nullptr) {
        Profile profile = Load(ProfilePath(file));
        std::vector<std::string> names;
        if (section == nullptr) {
            for (const std::string& raw : profile.lines) {
                Line line = Classify(raw);
                if (line.kind == Line::Section)
                    names.push_back(line.name);
            }
        } else if (int header = FindSection(profile, section); header >= 0) {
            for (size_t i = header + 1; i < SectionEnd(profile, header); ++i) {
                Line line = Classify(profile.lines[i]);
                if (line.kind == Line::Entry)
                    names.push_back(line.name);
            }
        }
        return CopyList(names, buffer, size);
    }
    std::string value;
    if (!FindValue(section, key, file, value)) {
        value = fallback == nullptr ? "" : fallback;
        // Only spaces are dropped from the end of the fallback; leading blanks and tabs stay, and
        // quotes are not removed. Values from the file have been through Trimmed and Unquoted
        // instead.
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
    }
    return CopyValue(value, buffer, size);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int32_t fallback, const char* file) {
    std::string value;
    // The fallback is passed on as its 32-bit pattern, so -1 comes back as 4294967295 and reads as
    // -1 again when cast to int32_t.
    if (section == nullptr || key == nullptr || !FindValue(section, key, file, value))
        return static_cast<uint32_t>(fallback);
    const char* p = value.c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Stops at the first character that is not a digit: "12abc" gives 12, "+7" gives 7, "-5" gives
    // 0 and "0x10" gives 0.
    uint32_t number = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        number = number * 10 + static_cast<uint32_t>(*p - '0');
    return negative ? 0 : number;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (section == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string path = ProfilePath(file);
    Profile profile = Load(path);
    int header = FindSection(profile, section);
    if (key == nullptr) {
        // Deleting what is not there counts as success and leaves the file unwritten; the same
        // holds for a missing key below.
        if (header < 0)
            return true;
        // Removes the header and everything up to the next header, comments and blank lines
        // included. A later section of the same name stays and becomes the one that lookups find.
        profile.lines.erase(profile.lines.begin() + header,
                            profile.lines.begin() + SectionEnd(profile, static_cast<size_t>(header)));
        return Store(path, profile);
    }
    int entry = header < 0 ? -1 : FindEntry(profile, static_cast<size_t>(header), key);
    if (value == nullptr) {
        if (entry < 0)
            return true;
        profile.lines.erase(profile.lines.begin() + entry);
        return Store(path, profile);
    }
    // The value is written as given, without quotes. Reading trims blanks and strips one pair of
    // quotes, so a value whose outer blanks matter has to arrive here already quoted.
    std::string line = std::string(key) + "=" + value;
    if (entry >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling and the spacing of
        // the old line is gone.
        profile.lines[entry] = line;
    } else if (header >= 0) {
        // After the section's last non-blank line, before the blank lines
        // that part it from the next section.
        size_t at = SectionEnd(profile, static_cast<size_t>(header));
        // Stops at header + 1 so that the new line cannot land above its own header. With the
        // header at 0, an entry at 1, a blank line at 2 and the next header at 3, at moves from 3
        // to 2.
        while (at > static_cast<size_t>(header) + 1 && Trimmed(profile.lines[at - 1]).empty())
            --at;
        profile.lines.insert(profile.lines.begin() + at, line);
    } else {
        // Puts a blank line before the new section unless the file is empty or already ends with
        // one.
        if (!profile.lines.empty() && !Trimmed(profile.lines.back()).empty())
            profile.lines.push_back("");
        profile.lines.push_back("[" + std::string(section) + "]");
        profile.lines.push_back(line);
    }
    return Store(path, profile);
}

uint32_t GetProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                          uint32_t size) {
    // The printers answer for their own entries where win.ini has none.
    auto printers = PrinterProfileEntries(section);
    if (printers.empty() || buffer == nullptr || size == 0)
        return GetPrivateProfileString(section, key, fallback, buffer, size, WinIni);
    Profile profile = Load(ProfilePath(WinIni));
    std::vector<std::string> names;
    if (int header = FindSection(profile, section); header >= 0)
        for (size_t i = header + 1; i < SectionEnd(profile, header); ++i) {
            Line line = Classify(profile.lines[i]);
            if (line.kind == Line::Entry)
                names.push_back(line.name);
        }
    // Captures names by reference, so names added during the listing below count as well and a
    // repeated printer entry is listed once.
    auto inWinIni = [&names](const std::string& name) {
        for (const std::string& known : names)
            if (strcasecmp(known.c_str(), name.c_str()) == 0)
                return true;
        return false;
    };
    if (key == nullptr) {
        // Names from win.ini come first, followed by the printer entries it does not have.
        for (const auto& entry : printers)
            if (!inWinIni(entry.first))
                names.push_back(entry.first);
        return CopyList(names, buffer, size);
    }
    // The test is on the name alone, so an entry in win.ini with an empty value still hides the
    // printer's entry.
    if (!inWinIni(key))
        for (const auto& entry : printers)
            if (strcasecmp(entry.first.c_str(), key) == 0)
                return CopyValue(entry.second, buffer, size);
    // Reached when win.ini has the key, which gives its value, or when neither side knows it,
    // which gives the fallback.
    return GetPrivateProfileString(section, key, fallback, buffer, size, WinIni);
}

uint32_t GetProfileInt(const char* section, const char* key, int32_t fallback) {
    return GetPrivateProfileInt(section, key, fallback, WinIni);
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
    return WritePrivateProfileString(section, key, value, WinIni);
}

} // namespace platform
