// Help files: topics by context number and by key.
//
// The program's help (the main help file, the second one and an
// application's own) is kept in files of this format, a text file of
// lines ending in LF (a CR before the LF is dropped), in Windows-1252:
//
//   line                 meaning
//   -------------------  ----------------------------------------------------
//   ZERVAHELP 1          first line: the signature and the format version
//   topic N              starts a topic; N is its context number (decimal,
//                        or hexadecimal after 0x), unsigned 32 bits
//   title TEXT           the topic's title (the help window's caption)
//   key TEXT             a key word of the topic; any number of them
//   text                 the topic's text follows, line by line, up to a
//                        line that is exactly "end"
//   # ...                a comment (outside a topic's text)
//
// Blank lines outside a text are ignored. A text line ".end" stands for a
// line "end". The first topic is the contents. Keys compare without regard
// to case; a partial key is a key's beginning.
//
// Example:
//
//   ZERVAHELP 1
//   topic 0xDE2F6000
//   title Opening a library
//   key open
//   key library
//   text
//   Choose Open from the File menu.
//   end
//
// The reader refuses what it cannot read wholly (a missing signature, a
// topic line without a number, a text without its end, a line of more than
// MaximumHelpLine bytes, more than MaximumHelpTopics topics); a refused
// file is as good as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr const char* HelpFileSignature = "ZERVAHELP 1";
constexpr size_t MaximumHelpLine = 4096;
constexpr size_t MaximumHelpTopics = 10000;
constexpr size_t MaximumHelpFileSize = 16 * 1024 * 1024;

struct HelpTopic {
    uint32_t context = 0;
    std::string title;
    std::vector<std::string> keys;
    std::string text; // lines joined by LF
};

struct HelpFile {
    std::vector<HelpTopic> topics;

    const HelpTopic* Contents() const { return topics.empty() ? nullptr : &topics.front(); }
    const HelpTopic* FindContext(uint32_t context) const;
    // The first topic with the key; partial: the first whose key begins
    // with it.
    const HelpTopic* FindKey(std::string_view key, bool partial) const;
};

// Reads the bytes of a help file; nothing when they are not one.
std::optional<HelpFile> ParseHelpFile(std::string_view bytes);
// Reads the file at path (at most MaximumHelpFileSize bytes).
std::optional<HelpFile> ReadHelpFile(const std::string& path);

} // namespace platform
