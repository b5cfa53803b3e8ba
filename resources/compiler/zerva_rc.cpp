// The resource compiler: turns a module's resource sources into a C++ file
// holding its resource table.
//
//   zerva_rc MANIFEST OUTPUT.cpp export|program
//
// "export" defines the table under its exported C name for a shared module;
// "program" defines ZervaProgramResources() for the program itself.
//
// The manifest lists the sources, one a line (paths relative to the
// manifest; '#' starts a comment):
//
//   texts   FILE                      numbered texts: "number<TAB>text" lines
//   dialogs FILE                      dialog templates in the .dlg form below
//
// FILE of texts and dialogs may hold wildcards ("texts/*.txt"): every
// matching file is read, in name order, so that a new source file needs no
// new manifest line.
//
//   bitmap  ID FILE.png
//   icon    ID FILE.png
//   cursor  ID FILE.png HOTX HOTY
//   binary  TYPE ID FILE              named resource: FILE.hex (hexadecimal byte
//                                     pairs), FILE.words (signed 16-bit numbers,
//                                     stored little-endian) or raw bytes
//
// Texts are UTF-8 in the sources and Windows-1252 in the table; "\n", "\t"
// and "\\" stand for a line feed, a tab and a backslash.
//
// A .dlg file holds dialogs of this form (coordinates in dialog units):
//
//   dialog 29001
//   style 0x80C80000
//   rect 0 0 200 80
//   font 8 MS Sans Serif
//   class FileDlgWClass             (optional: the dialog's window class)
//   title Message
//   control Button 1 0x50010001 140 60 50 14 OK
//   end
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <glob.h>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/code_pages.h"
#include "platform/modules/dialog_template.h"

namespace {

// The bytes are in their final form when added; WriteOutput copies them out unchanged.
struct Resource {
    std::string type;
    uint32_t id;
    std::vector<uint8_t> bytes;
    std::string origin; // file and line, for messages
};

// Filled through Add while the manifest is read and written out at the end. The type is part of
// the key, so a bitmap and an icon may share a number.
std::map<std::pair<std::string, uint32_t>, Resource> g_resources;

// Ends the program with status 1, so callers go on without checking a result. Output is written
// after the whole manifest has been read, so an error in a source leaves an existing output file
// as it was.
[[noreturn]] void Fail(const std::string& where, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", where.c_str(), message.c_str());
    std::exit(1);
}

std::string Where(const std::string& file, int line) {
    return file + ":" + std::to_string(line);
}

void Add(const std::string& where, const std::string& type, uint32_t id, std::vector<uint8_t> bytes) {
    auto key = std::make_pair(type, id);
    auto found = g_resources.find(key);
    // Looked up before storing, since plain assignment would let a later source silently replace
    // an earlier one. The origin kept with the first lets the message name both places.
    if (found != g_resources.end())
        Fail(where,
             type + " " + std::to_string(id) + " is defined twice (first at " + found->second.origin + ")");
    g_resources[key] = Resource{type, id, std::move(bytes), where};
}

std::string ReadFile(const std::string& path, const std::string& where) {
    std::ifstream in(path, std::ios::binary);
    // The message begins with where, the line that asked for the file, and not with the file
    // itself.
    if (!in)
        Fail(where, "cannot read " + path);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        // Sources with CR LF line ends read the same as those with LF alone; otherwise the CR
        // would end up in the texts.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

uint32_t ParseNumber(const std::string& text, const std::string& where) {
    if (text.empty())
        Fail(where, "a number is missing");
    char* end = nullptr;
    // Base 0 takes the base from the prefix: "0x10" is 16, and a leading zero means octal, so
    // "010" is 8 and "08" is refused because reading stops at the 8.
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (*end != 0 || value > 0xFFFFFFFFul)
        Fail(where, "not a number: " + text);
    return static_cast<uint32_t>(value);
}

// Takes the same prefixes as ParseNumber and a minus sign too. It sets no range of its own;
// Coordinate and ReadWords check theirs afterwards.
long ParseSigned(const std::string& text, const std::string& where) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != 0)
        Fail(where, "not a number: " + text);
    return value;
}

// Resolves the escapes and converts UTF-8 to Windows-1252.
std::string SourceText(const std::string& text, const std::string& where) {
    std::string plain;
    // Going byte by byte is sound for UTF-8, because no byte of a multi-byte character equals a
    // backslash.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        // Steps onto the character after the backslash, which the switch consumes; the loop's own
        // step then moves past it.
        if (++i >= text.size())
            Fail(where, "a backslash ends the text; write \\\\ for a backslash");
        switch (text[i]) {
        case 'n':
            plain += '\n';
            break;
        case 't':
            plain += '\t';
            break;
        case '\\':
            plain += '\\';
            break;
        default:
            // Other backslashes stand for themselves (menu shortcuts).
            plain += '\\';
            plain += text[i];
        }
    }
    std::string converted;
    // Conversion comes after the escapes, so what callers measure and store is one byte for each
    // character.
    if (!platform::Utf8ToWindows1252(plain, converted))
        Fail(where, "the text has a character outside Windows-1252 or is not UTF-8");
    return converted;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// The rest of line after count blank-separated words, without leading blanks.
std::string RestAfter(const std::string& line, int count) {
    // Used where the text itself matters, since joining Words again would lose the spacing inside
    // it: for "title Save  as" and a count of 1 it returns "Save  as" with both blanks. When
    // nothing follows the counted words the result is empty.
    size_t i = 0;
    for (int k = 0; k < count; ++k) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.substr(i);
}

void CompileTexts(const std::string& path) {
    std::vector<std::string> lines = Lines(ReadFile(path, path));
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::string where = Where(path, static_cast<int>(n + 1));
        // "#" starts a comment only as the first character here; further on it belongs to the
        // text.
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first tab separates; later ones stay in the text.
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            Fail(where, "expected a number, a tab and the text");
        uint32_t id = ParseNumber(line.substr(0, tab), where);
        std::string text = SourceText(line.substr(tab + 1), where);
        // Measured after conversion, so an accented letter that takes two bytes in the source
        // counts once, and an escape such as "\n" counts as one.
        if (text.size() > 255)
            Fail(where, "the text is longer than 255 characters");
        Add(where, "STRING", id, std::vector<uint8_t>(text.begin(), text.end()));
    }
}

// Bounds the value before the cast, which would otherwise wrap 40000 to -25536.
int16_t Coordinate(const std::string& text, const std::string& where) {
    long value = ParseSigned(text, where);
    if (value < -32768 || value > 32767)
        Fail(where, "coordinate out of range: " + text);
    return static_cast<int16_t>(value);
}

void CompileDialogs(const std::string& path) {
    std::vector<std::string> lines = Lines(ReadFile(path, path));
    // One template is filled line by line between "dialog" and "end". The lines between may come
    // in any order; a repeated setting replaces the earlier one, while controls add up in the
    // order written.
    platform::DialogTemplate dialog;
    uint32_t id = 0;
    bool open = false;
    std::string start;
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string where = Where(path, static_cast<int>(n + 1));
        std::vector<std::string> words = Words(lines[n]);
        // Only a first word that begins with "#" makes a comment, so titles and control texts may
        // contain one.
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string& keyword = words[0];
        if (keyword == "dialog") {
            if (open || words.size() != 2)
                Fail(where, open ? "dialog inside a dialog (missing end)" : "expected: dialog ID");
            // Starts from defaults, so that nothing of the previous dialog in the file carries
            // over.
            dialog = platform::DialogTemplate{};
            id = ParseNumber(words[1], where);
            open = true;
            // Kept for messages that concern the whole dialog: a second definition and a missing
            // "end" point at its first line, not at its last.
            start = where;
            continue;
        }
        if (!open)
            Fail(where, "expected: dialog ID");
        if (keyword == "end") {
            std::vector<uint8_t> bytes = platform::WriteDialogTemplate(dialog);
            Add(start, "DIALOG", id, std::move(bytes));
            open = false;
        } else if (keyword == "style" && words.size() == 2) {
            dialog.style = ParseNumber(words[1], where);
        } else if (keyword == "rect" && words.size() == 5) {
            dialog.x = Coordinate(words[1], where);
            dialog.y = Coordinate(words[2], where);
            dialog.width = Coordinate(words[3], where);
            dialog.height = Coordinate(words[4], where);
        } else if (keyword == "font" && words.size() >= 3) {
            dialog.fontSize = static_cast<uint16_t>(ParseNumber(words[1], where));
            // Taken from the raw line because a font name may hold blanks: "font 8 MS Sans Serif"
            // gives "MS Sans Serif".
            dialog.fontName = SourceText(RestAfter(lines[n], 2), where);
        } else if (keyword == "class" && words.size() == 2) {
            dialog.className = words[1];
        } else if (keyword == "title") {
            // There is no word count to meet here, so "title" alone gives an empty title.
            dialog.title = SourceText(RestAfter(lines[n], 1), where);
        } else if (keyword == "control" && words.size() >= 8) {
            platform::DialogItem item;
            item.className = words[1];
            // Read as signed so that a source may write -1, which is stored as 65535.
            item.id = static_cast<uint16_t>(ParseSigned(words[2], where));
            item.style = ParseNumber(words[3], where);
            item.x = Coordinate(words[4], where);
            item.y = Coordinate(words[5], where);
            item.width = Coordinate(words[6], where);
            item.height = Coordinate(words[7], where);
            item.text = SourceText(RestAfter(lines[n], 8), where);
            dialog.items.push_back(std::move(item));
        } else {
            Fail(where, "unknown or incomplete line: " + keyword);
        }
    }
    // Without this check a dialog whose "end" was forgotten at the end of the file would vanish
    // without a message, because Add is called at "end".
    if (open)
        Fail(start, "dialog without end");
}

std::vector<uint8_t> ReadHex(const std::string& text, const std::string& where) {
    std::vector<uint8_t> bytes;
    // Holds the first digit of a pair, or -1 between pairs. For "4A", 4 is kept, then 4 * 16 + 10
    // gives the byte 74. Separators leave it alone, so the two digits may even stand apart.
    int high = -1;
    bool comment = false;
    for (char c : text) {
        if (comment) {
            // The line feed ends the comment and is itself consumed.
            comment = c != '\n';
            continue;
        }
        if (c == '#') {
            comment = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',')
            continue;
        int digit = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : -1;
        if (digit < 0)
            Fail(where, std::string("not a hexadecimal digit: ") + c);
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0)
        Fail(where, "odd number of hexadecimal digits");
    return bytes;
}

std::vector<uint8_t> ReadWords(const std::string& text, const std::string& where) {
    std::vector<uint8_t> bytes;
    for (std::string line : Lines(text)) {
        // Without a "#", find answers npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::replace(line.begin(), line.end(), ',', ' ');
        for (const std::string& word : Words(line)) {
            long value = ParseSigned(word, where);
            // The range covers both readings of 16 bits, so -1 and 65535 are accepted and give the
            // same two bytes.
            if (value < -32768 || value > 65535)
                Fail(where, "not a 16-bit number: " + word);
            // Low byte first: 258 becomes 2, 1 and -2 becomes 254, 255.
            bytes.push_back(static_cast<uint8_t>(value));
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    return bytes;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<uint8_t> ReadPng(const std::string& path, const std::string& where) {
    std::string contents = ReadFile(path, where);
    // The length is tested first, so that the comparison has bytes to look at. The image is then
    // stored as it is, without decoding.
    if (contents.size() < 24 || contents.compare(1, 3, "PNG") != 0)
        Fail(where, path + " is not a PNG image");
    return std::vector<uint8_t>(contents.begin(), contents.end());
}

// The files a manifest path names: itself, or every match of its wildcards.
std::vector<std::string> Expand(const std::string& path, const std::string& where) {
    // A path without wildcards is returned unchecked; if the file is missing, ReadFile reports it.
    if (path.find_first_of("*?[") == std::string::npos)
        return {path};
    glob_t matches{};
    std::vector<std::string> files;
    if (glob(path.c_str(), 0, nullptr, &matches) == 0)
        for (size_t i = 0; i < matches.gl_pathc; ++i)
            files.push_back(matches.gl_pathv[i]);
    globfree(&matches);
    // A pattern that matches nothing is an error, so a misspelt folder does not quietly yield a
    // module without its texts.
    if (files.empty())
        Fail(where, "no file matches " + path);
    // Sorting by byte value fixes the reading order, and with it which of two duplicates is
    // reported as the first.
    std::sort(files.begin(), files.end());
    return files;
}

void CompileManifest(const std::string& manifest) {
    // Sources are found relative to the manifest: "res/app.rc" gives "res/". Without a slash, npos
    // + 1 wraps to 0 and the folder is empty, meaning the current one.
    std::string folder = manifest.substr(0, manifest.find_last_of('/') + 1);
    std::vector<std::string> lines = Lines(ReadFile(manifest, manifest));
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string where = Where(manifest, static_cast<int>(n + 1));
        // Unlike in the text and dialog files, "#" cuts the line anywhere here, so a file name in
        // the manifest can hold neither "#" nor a blank.
        std::vector<std::string> words = Words(lines[n].substr(0, lines[n].find('#')));
        if (words.empty())
            continue;
        const std::string& kind = words[0];
        if (kind == "texts" && words.size() == 2) {
            for (const std::string& file : Expand(folder + words[1], where))
                CompileTexts(file);
        } else if (kind == "dialogs" && words.size() == 2) {
            for (const std::string& file : Expand(folder + words[1], where))
                CompileDialogs(file);
        } else if ((kind == "bitmap" || kind == "icon") && words.size() == 3) {
            std::string type = kind == "bitmap" ? "BITMAP" : "ICON";
            Add(where, type, ParseNumber(words[1], where), ReadPng(folder + words[2], where));
        } else if (kind == "cursor" && words.size() == 5) {
            std::vector<uint8_t> bytes;
            // The hot spot goes before the image as two 16-bit numbers, X then Y, low byte first,
            // so the PNG data begins at offset 4. An X of 300 is stored as 44, 1.
            for (int k = 3; k <= 4; ++k) {
                int16_t spot = Coordinate(words[k], where);
                bytes.push_back(static_cast<uint8_t>(spot));
                bytes.push_back(static_cast<uint8_t>(spot >> 8));
            }
            std::vector<uint8_t> png = ReadPng(folder + words[2], where);
            bytes.insert(bytes.end(), png.begin(), png.end());
            Add(where, "CURSOR", ParseNumber(words[1], where), std::move(bytes));
        } else if (kind == "binary" && words.size() == 4) {
            std::string path = folder + words[3];
            std::string contents = ReadFile(path, where);
            // The ending, compared with regard to case, picks the reader; any other file goes in
            // byte for byte. The readers get the path and not the manifest line, so their messages
            // name the data file.
            std::vector<uint8_t> bytes = EndsWith(path, ".hex") ? ReadHex(contents, path)
                                         : EndsWith(path, ".words")
                                             ? ReadWords(contents, path)
                                             : std::vector<uint8_t>(contents.begin(), contents.end());
            std::string type = words[1];
            // Types are stored in upper case like the built-in ones, so a "binary string 5" line
            // clashes with text 5. The unsigned char parameter matters because toupper is
            // undefined for negative values.
            std::transform(type.begin(), type.end(), type.begin(),
                           [](unsigned char c) { return std::toupper(c); });
            Add(where, type, ParseNumber(words[2], where), std::move(bytes));
        } else {
            Fail(where, "unknown or incomplete line: " + kind);
        }
    }
}

void WriteOutput(const std::string& path, const std::string& manifest, bool exported) {
    std::ostringstream out;
    // Only the manifest's file name is written, not its folder, so the output does not vary with
    // the path the tool was called with.
    out << "// Made by the resource compiler from " << manifest.substr(manifest.find_last_of('/') + 1)
        << "; edit the sources, not this file.\n";
    out << "#include \"platform/modules/resource_table.h\"\n\nnamespace {\n\n";
    std::vector<const Resource*> sorted;
    for (const auto& entry : g_resources)
        sorted.push_back(&entry.second);
    // Orders the table by the bytes of the type name, then by number, whatever the order of the
    // sources.
    std::sort(sorted.begin(), sorted.end(), [](const Resource* a, const Resource* b) {
        int byType = std::strcmp(a->type.c_str(), b->type.c_str());
        return byType != 0 ? byType < 0 : a->id < b->id;
    });
    for (size_t i = 0; i < sorted.size(); ++i) {
        // C++ has no arrays of length zero, so an empty resource gets no array and a null pointer
        // in the table. Its index is still used up: if entry 1 is empty, the arrays are r0 and r2,
        // and the loop below must count over the same list to match.
        if (sorted[i]->bytes.empty())
            continue;
        out << "const unsigned char r" << i << "[] = {";
        for (size_t k = 0; k < sorted[i]->bytes.size(); ++k)
            out << (k % 24 == 0 ? "\n    " : "") << static_cast<int>(sorted[i]->bytes[k]) << ",";
        out << "\n};\n";
    }
    out << "\nconst ZervaResource entries[] = {\n";
    for (size_t i = 0; i < sorted.size(); ++i) {
        out << "    {\"" << sorted[i]->type << "\", " << sorted[i]->id << "u, " << sorted[i]->bytes.size()
            << "u, ";
        out << (sorted[i]->bytes.empty() ? std::string("nullptr") : "r" + std::to_string(i)) << "},\n";
    }
    // The entries array needs at least one element too. The count written further down is still 0,
    // so this filler is not part of the table.
    if (sorted.empty())
        out << "    {\"\", 0u, 0u, nullptr},\n";
    out << "};\n\n";
    out << "} // namespace\n\n";
    // A const object is local to its file by default in C++; extern "C" gives it external linkage
    // and a plain name, and the attribute keeps it visible when a module hides its symbols. A
    // program's table stays static and is reached through the function written after it.
    const char* name = exported
                           ? "extern \"C\" __attribute__((visibility(\"default\"))) const ZervaResourceTable "
                             "zerva_resources"
                           : "static const ZervaResourceTable table";
    out << name << " = {ZervaResourceMagic, ZervaResourceVersion, " << sorted.size() << "u, entries};\n";
    if (!exported)
        out << "\nconst ZervaResourceTable* ZervaProgramResources() { return &table; }\n";

    std::string text = out.str();
    // Rewrite only a changed file, so that the build does not recompile it.
    std::ifstream existing(path, std::ios::binary);
    if (existing) {
        std::ostringstream old;
        old << existing.rdbuf();
        // Returning here leaves the file's modification time alone, which is what the build goes
        // by.
        if (old.str() == text)
            return;
    }
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file)
        Fail(path, "cannot write the output");
}

} // namespace

int main(int argc, char** argv) {
    // A wrong call ends with status 2, while errors in the sources end with 1 through Fail.
    if (argc != 4 || (std::strcmp(argv[3], "export") != 0 && std::strcmp(argv[3], "program") != 0)) {
        std::fprintf(stderr, "usage: zerva_rc MANIFEST OUTPUT.cpp export|program\n");
        return 2;
    }
    // Must come first: it fills the resources that WriteOutput lists, and by ending the program on
    // an error it keeps a partial table from being written.
    CompileManifest(argv[1]);
    WriteOutput(argv[2], argv[1], std::strcmp(argv[3], "export") == 0);
    return 0;
}
