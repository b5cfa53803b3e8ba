/*
 * Parses help text files into topics and finds topics in them. ReadHelpFile loads the bytes and
 * hands them to ParseHelpFile, which takes them line by line through NextLine, tells the lines
 * apart with StartsWith and gathers them under the latest topic. A line it cannot place makes it
 * refuse the file, so a caller gets a complete result or nothing. The views point into the
 * caller's bytes, but the topics hold copies and outlive them.
 */
#include "platform/help/help_file.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Sets out only on success. A bare "0x" is too short to count as a prefix, so its x is refused as
// a decimal digit.
bool ParseContext(std::string_view text, uint32_t& out) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after each digit, so value is at most UINT32_MAX before the next step and the
        // 64-bit product cannot wrap: 4294967295 passes, 4294967296 is refused at its last digit.
        if (value > UINT32_MAX)
            return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// Splits off the next line (without LF and a CR before it); false at the end.
bool NextLine(std::string_view& rest, std::string_view& line) {
    if (rest.empty())
        return false;
    size_t end = rest.find('\n');
    line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

// Matches a whole word: the line must end there or go on with a space, so "topics 3" is no "topic"
// line. One space is dropped; further ones stay in the argument.
bool StartsWith(std::string_view line, std::string_view word, std::string_view& argument) {
    if (line.size() < word.size() || line.substr(0, word.size()) != word)
        return false;
    if (line.size() == word.size()) {
        argument = {};
        return true;
    }
    if (line[word.size()] != ' ')
        return false;
    argument = line.substr(word.size() + 1);
    return true;
}

} // namespace

const HelpTopic* HelpFile::FindContext(uint32_t context) const {
    for (const HelpTopic& topic : topics)
        if (topic.context == context)
            return &topic;
    return nullptr;
}

const HelpTopic* HelpFile::FindKey(std::string_view key, bool partial) const {
    for (const HelpTopic& topic : topics)
        for (const std::string& candidate : topic.keys) {
            // A partial search cuts the candidate to the key's length: for the key "lib",
            // "library" becomes "lib" and matches, while "li" stays whole and fails on its length.
            std::string_view compared = candidate;
            if (partial && compared.size() > key.size())
                compared = compared.substr(0, key.size());
            if (EqualIgnoringCase(compared, key))
                return &topic;
        }
    return nullptr;
}

std::optional<HelpFile> ParseHelpFile(std::string_view bytes) {
    if (bytes.size() > MaximumHelpFileSize)
        return std::nullopt;
    std::string_view rest = bytes, line, argument;
    if (!NextLine(rest, line) || line != HelpFileSignature)
        return std::nullopt;
    HelpFile file;
    HelpTopic* topic = nullptr;
    while (NextLine(rest, line)) {
        if (line.size() > MaximumHelpLine)
            return std::nullopt;
        if (line.empty() || line.front() == '#')
            continue;
        if (StartsWith(line, "topic", argument)) {
            uint32_t context = 0;
            if (!ParseContext(argument, context) || file.topics.size() >= MaximumHelpTopics)
                return std::nullopt;
            file.topics.emplace_back();
            // Taken anew after each emplace_back, since growing the vector may move the topics and
            // leave an older pointer dangling.
            topic = &file.topics.back();
            topic->context = context;
        } else if (topic == nullptr) {
            return std::nullopt; // everything else belongs to a topic
        } else if (StartsWith(line, "title", argument)) {
            topic->title = argument;
        } else if (StartsWith(line, "key", argument)) {
            if (!argument.empty())
                topic->keys.emplace_back(argument);
        } else if (line == "text") {
            bool ended = false, first = true;
            while (NextLine(rest, line)) {
                if (line.size() > MaximumHelpLine)
                    return std::nullopt;
                if (line == "end") {
                    ended = true;
                    break;
                }
                // Comes after the test for the end, so the replaced line is stored as text and
                // does not close the block.
                if (line == ".end")
                    line = "end";
                // A flag rather than a test for empty text, so that a blank first line still gets
                // its line break.
                if (!first)
                    topic->text += '\n';
                topic->text += line;
                first = false;
            }
            if (!ended)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return file;
}

std::optional<HelpFile> ReadHelpFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return std::nullopt;
    std::string bytes;
    char buffer[8192];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, got);
        // Checked after each chunk, so an oversized file is given up at most one buffer past the
        // limit.
        if (bytes.size() > MaximumHelpFileSize) {
            std::fclose(file);
            return std::nullopt;
        }
    }
    std::fclose(file);
    return ParseHelpFile(bytes);
}

} // namespace platform
