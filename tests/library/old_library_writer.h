// A writer of libraries in the older block-chained format, for the tests of
// the reader and the conversion (no library of that format is at hand). It
// lays out blocks as library/older/old_library_format.h describes: the class
// directory from block 0, the library header in block 1 (scrambled), and
// each class's record in a chain of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "library/older/old_library_format.h"

// One class for OldLibraryWriter to store. Its record must hold at least the 24 bytes of the
// common header, because Build reads the kind from byte 1 and may turn the words up to byte 23.
struct OldClassSpec {
    std::string name;
    std::string description;
    uint8_t type = 13;
    uint8_t fileClass = 0;
    // The class's record in this machine's order; the writer turns it for a
    // file of the other order (common header only).
    std::vector<uint8_t> record;
    // Stores the complement of the right check word, so that the stored word differs from it in
    // every bit.
    bool badCheckWord = false;
    // Blocks of slack the class's chain keeps beyond its record.
    int spareBlocks = 0;
    // The record is already in the file's order (a builder below made it
    // so): the writer leaves it as it is.
    bool storedOrder = false;
};

// A sectioned record of the kind with a payload of element data bytes.
inline std::vector<uint8_t> OldTestRecord(uint8_t kind, int32_t payload, uint8_t seed = 1) {
    std::vector<uint8_t> bytes(static_cast<size_t>(24 + payload), 0);
    bytes[0] = 1;
    bytes[1] = kind;
    // Header length 24 and the element data size are the only sizes set; the element array and
    // both entry sections stay at length 0.
    WriteOld16(bytes.data() + 6, 24, false);
    WriteOld32(bytes.data() + 12, static_cast<uint32_t>(payload), false);
    for (int32_t i = 0; i < payload; ++i)
        bytes[static_cast<size_t>(24 + i)] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Set the public fields, fill classes, then call Build, which returns the whole file as bytes and
// fills items. Build works on a sorted copy, so classes keeps the caller's order and the writer
// can be changed and built again.
class OldLibraryWriter {
public:
    // Goes into the first byte of the file; the library header record carries 3 whatever is set
    // here. Version 3 also changes the byte order of the block links, see PutChain.
    uint8_t version = 4;
    bool otherOrder = false;
    uint32_t libraryNumber = 0x12345678;
    uint8_t mark = 0;
    uint16_t words[8] = {11, 12, 13, 14, 15, 16, 17, 18};
    // Each name is copied behind a count byte into a slot of OldHeaderNameSize bytes with no
    // length check, so a name may have at most one byte less than the slot.
    std::string names[9] = {"Owner", "Design", "", "", "", "", "", "", "Guest"};
    // Stored as a count byte and the characters inside the directory header, also without a length
    // check; it has to end before the directory entries begin.
    std::string dataFile = "DATA.DF1";
    // The directory header's flag bytes 36 to 41.
    uint8_t flags[6] = {0, 0, 0, 0, 0, 0};
    std::vector<OldClassSpec> classes;
    // Classes' chains laid out from the end of the file towards block 2,
    // so that every chain runs backwards.
    bool backwards = false;

    // The item number (first block) of class i after Build.
    std::vector<int32_t> items;

    // Works in two passes: first all sizes are found and block numbers handed out, then the
    // records are written. Directory entries hold the first block of each class and a check word
    // made from it, so the chains must be fixed before the entries can be filled.
    std::vector<uint8_t> Build() {
        std::vector<OldClassSpec> sorted = classes;
        // The directory lists classes by name. The stable sort keeps classes of equal name in the
        // order they were given.
        std::stable_sort(sorted.begin(), sorted.end(), [](const OldClassSpec& a, const OldClassSpec& b) {
            return CompareNames(a.name, b.name);
        });
        // Directory bytes first (their size does not depend on item numbers).
        int32_t count = static_cast<int32_t>(sorted.size());
        // The leading zero byte keeps offset 0 from pointing at a class. With a first class "AB"
        // without description, its offset is 1, it takes the four bytes 2, 'A', 'B', 0, and the
        // next class starts at 5.
        std::vector<uint8_t> data{0};
        std::vector<uint32_t> offsets;
        for (const OldClassSpec& spec : sorted) {
            offsets.push_back(static_cast<uint32_t>(data.size()));
            // Name and description each have a one-byte count, so neither may be longer than 255
            // bytes.
            data.push_back(static_cast<uint8_t>(spec.name.size()));
            data.insert(data.end(), spec.name.begin(), spec.name.end());
            data.push_back(static_cast<uint8_t>(spec.description.size()));
            data.insert(data.end(), spec.description.begin(), spec.description.end());
        }
        // Entries have a fixed size, so the length of the directory, and with it the number of its
        // blocks, is known while the item numbers are still open.
        int32_t directorySize =
            OldDirectoryHeaderLength + count * OldDirectoryEntrySize + static_cast<int32_t>(data.size());
        int32_t directoryBlocks = Blocks(directorySize);
        // Block numbers: directory 0 then 2.., the header 1, classes after.
        std::vector<int32_t> directoryChain{0};
        // Blocks 0 and 1 are already given to the directory and the library header. A directory of
        // three blocks gets the chain 0, 2, 3 and the classes start at block 4.
        int32_t nextFree = 2;
        for (int32_t i = 1; i < directoryBlocks; ++i)
            directoryChain.push_back(nextFree++);
        std::vector<std::vector<int32_t>> chains(sorted.size());
        int32_t totalClassBlocks = 0;
        for (const OldClassSpec& spec : sorted)
            totalClassBlocks += Blocks(static_cast<int32_t>(spec.record.size())) + spec.spareBlocks;
        // One past the last block of the file; the backwards layout counts down from it.
        int32_t end = nextFree + totalClassBlocks;
        for (size_t c = 0; c < sorted.size(); ++c) {
            // The count must be formed just as in the total above, or chains would overlap or run
            // past the file. Going backwards with nextFree 2 and classes of 2 and 3 blocks, end
            // starts at 7: the first class gets 6, 5 and the second 4, 3, 2.
            int32_t n = Blocks(static_cast<int32_t>(sorted[c].record.size())) + sorted[c].spareBlocks;
            for (int32_t i = 0; i < n; ++i)
                chains[c].push_back(backwards ? --end : nextFree++);
        }
        // The 2 stands for blocks 0 and 1; the first directory block is already in it, hence the
        // minus one.
        int32_t fileBlocks = 2 + (directoryBlocks - 1) + totalClassBlocks;
        std::vector<uint8_t> file(static_cast<size_t>(fileBlocks) * OldBlockSize, 0);

        // The directory record.
        std::vector<uint8_t> directory(static_cast<size_t>(directorySize), 0);
        uint8_t* d = directory.data();
        // The order mark is left out of this byte; the first byte of the file is written again
        // with the mark once all chains are in place.
        d[0] = version;
        d[1] = OldDirectoryKind;
        WriteOld16(d + 6, OldDirectoryHeaderLength, otherOrder);
        // Bytes 8 and 12 take the sizes of the entry array and of the names behind it, in the
        // places where the common header has element array and element data.
        WriteOld32(d + 8, static_cast<uint32_t>(count * OldDirectoryEntrySize), otherOrder);
        WriteOld32(d + 12, static_cast<uint32_t>(data.size()), otherOrder);
        // Block numbers and the block count are 16-bit in this format, so the file must stay below
        // 65536 blocks.
        WriteOld16(d + 24, static_cast<uint16_t>(fileBlocks), otherOrder);
        WriteOld16(d + OldDirectoryCountOffset, static_cast<uint16_t>(count), otherOrder);
        std::memcpy(d + OldDirectoryFlagsOffset, flags, sizeof flags);
        d[OldDirectoryDataFileOffset] = static_cast<uint8_t>(dataFile.size());
        std::memcpy(d + OldDirectoryDataFileOffset + 1, dataFile.data(), dataFile.size());
        items.assign(classes.size(), 0);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t* e = d + OldDirectoryHeaderLength + i * OldDirectoryEntrySize;
            const OldClassSpec& spec = sorted[static_cast<size_t>(i)];
            // Taking the first element is sound because Blocks returns at least 1, so even a tiny
            // record has a chain.
            uint16_t item = static_cast<uint16_t>(chains[static_cast<size_t>(i)][0]);
            e[OldEntryTypeOffset] = spec.type;
            e[OldEntryFileClassOffset] = spec.fileClass;
            WriteOld16(e + OldEntryItemOffset, item, otherOrder);
            // The check word ties the entry to both the library number and the block, so it
            // changes when the layout moves a class.
            uint16_t check = OldCheckWord(libraryNumber, item);
            WriteOld16(e + OldEntryCheckOffset, spec.badCheckWord ? static_cast<uint16_t>(~check) : check,
                       otherOrder);
            WriteOld32(e + OldEntryDataOffset, offsets[static_cast<size_t>(i)], otherOrder);
            // Carries the item number from sorted order back to the caller's order by name.
            // Classes of equal name all end up with the item of the last of them in sorted order.
            for (size_t c = 0; c < classes.size(); ++c)
                if (classes[c].name == spec.name)
                    items[c] = item;
        }
        std::memcpy(d + OldDirectoryHeaderLength + count * OldDirectoryEntrySize, data.data(), data.size());
        PutChain(file, directory, directoryChain, OldDirectoryKind);

        // The library header record.
        std::vector<uint8_t> header(OldHeaderLength, 0);
        uint8_t* h = header.data();
        // Byte 0 holds the number 3 and, for the other order, the mark 0x40, giving 0x43.
        h[0] = static_cast<uint8_t>(3 | (otherOrder ? 0x40 : 0));
        h[1] = OldHeaderKind;
        WriteOld16(h + 6, OldHeaderLength, otherOrder);
        h[OldHeaderMarkOffset] = mark;
        WriteOld32(h + OldHeaderNumberOffset, libraryNumber, otherOrder);
        // Words are numbered from 1, so OldHeaderWordsOffset lies one word before the first:
        // words[0] goes to +2 and words[7] to +16.
        for (int n = 1; n <= 8; ++n)
            WriteOld16(h + OldHeaderWordsOffset + 2 * n, words[n - 1], otherOrder);
        for (int n = 0; n < 9; ++n) {
            uint8_t* at = h + OldHeaderNamesOffset + OldHeaderNameSize * n;
            at[0] = static_cast<uint8_t>(names[n].size());
            std::memcpy(at + 1, names[n].data(), names[n].size());
        }
        // The library header has a chain of a single block, so the record has to fit into one
        // block's payload.
        PutChain(file, header, {1}, OldHeaderKind);

        for (size_t c = 0; c < sorted.size(); ++c) {
            // Works on a copy, so that the spec's record stays in this machine's order.
            std::vector<uint8_t> record = sorted[c].record;
            // The turn must come before PutChain, which copies the bytes into the file and writes
            // its own chain fields in the file's order. A record marked storedOrder must already
            // carry 0x40 in byte 0, as PutOldCommonHeader sets it.
            if (otherOrder && !sorted[c].storedOrder) {
                record[0] |= 0x40;
                // The common header has 16-bit words at 2, 4 and 6 and 32-bit sizes at 8, 12, 16
                // and 20.
                for (int at : {2, 4, 6})
                    SwapOld16(record.data() + at);
                for (int at = 8; at < 24; at += 4)
                    SwapOld32(record.data() + at);
            }
            PutChain(file, record, chains[c], sorted[c].record[1]);
        }
        // The file version, and the header block scrambled last.
        file[0] = static_cast<uint8_t>(version | (otherOrder ? 0x40 : 0));
        // The header's first byte is 3 or 0x43, both above 2 after the mask, so the block is
        // scrambled. This has to follow PutChain, which writes the block in plain form.
        if ((file[OldBlockSize] & 0x7F) > 2)
            ScrambleHeaderBlock(file.data() + OldBlockSize);
        return file;
    }

    // Compares as unsigned bytes: where char is signed, a byte such as 0xE9 would otherwise sort
    // before 'A' instead of after 'z'.
    static bool CompareNames(const std::string& a, const std::string& b) {
        // Byte order of counted strings: the shorter is first on a common
        // prefix.
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return uint8_t(x) < uint8_t(y); });
    }

private:
    // Rounds up to whole blocks, with one block as the least: size 0 and size OldBlockPayload both
    // give 1, one byte more gives 2.
    static int32_t Blocks(int32_t size) {
        return std::max(1, (size + OldBlockPayload - 1) / OldBlockPayload);
    }

    // Cuts a record into payload pieces and spreads them over the blocks of the chain, in chain
    // order. The record is taken by value because the chain's length and last block are stamped
    // into its header first. The chain must not be empty, and must have enough blocks, since bytes
    // beyond its capacity are not written.
    void PutChain(std::vector<uint8_t>& file, std::vector<uint8_t> record, const std::vector<int32_t>& chain,
                  uint8_t kind) const {
        WriteOld16(record.data() + OldChainCountOffset, static_cast<uint16_t>(chain.size()), otherOrder);
        WriteOld16(record.data() + OldChainLastOffset, static_cast<uint16_t>(chain.back()), otherOrder);
        // Each block links to the next and the last one stores 0. That can mean the end because
        // block 0 is only ever the first block of the directory. Apart from version 3, links are
        // in the other order even in a file of this machine's order.
        for (size_t i = 0; i < chain.size(); ++i) {
            uint8_t* block = file.data() + static_cast<size_t>(chain[i]) * OldBlockSize;
            size_t from = i * OldBlockPayload;
            // Spare blocks start past the end of the record; they keep zero payload but still get
            // link, kind and start byte.
            if (from < record.size())
                std::memcpy(block, record.data() + from,
                            std::min<size_t>(OldBlockPayload, record.size() - from));
            // Version 3 of this machine's order kept its links in that order.
            WriteOld16(block + OldNextBlockOffset,
                       i + 1 < chain.size() ? static_cast<uint16_t>(chain[i + 1]) : 0,
                       version != 3 || otherOrder);
            block[OldBlockKindOffset] = kind;
            // The start bit goes on the first block of a chain, except for the directory's, which
            // begins at block 0.
            block[OldBlockStartOffset] = i == 0 && chain[0] != 0 ? OldBlockStartBit : 0;
        }
    }
};

// A record of this machine's order in the older layout of version 3, which
// kept the element data right after the element array.
inline std::vector<uint8_t> OlderSectionOrder(std::vector<uint8_t> record) {
    // The sizes are read in this machine's order, so a record built for the other order must not
    // be passed in.
    int32_t header = ReadOld16(record.data() + 6, false);
    int32_t elements = static_cast<int32_t>(ReadOld32(record.data() + 8, false));
    int32_t elementData = static_cast<int32_t>(ReadOld32(record.data() + 12, false));
    // Entry table and entry data stay next to each other, so they are moved as one piece.
    int32_t rest =
        static_cast<int32_t>(ReadOld32(record.data() + 16, false) + ReadOld32(record.data() + 20, false));
    std::vector<uint8_t> moved(record.begin(), record.begin() + header + elements);
    auto dataAt = record.begin() + header + elements + rest;
    moved.insert(moved.end(), dataAt, dataAt + elementData);
    moved.insert(moved.end(), record.begin() + header + elements, record.begin() + header + elements + rest);
    // Bytes behind the last section are kept, so the record keeps its length.
    moved.insert(moved.end(), dataAt + elementData, record.end());
    return moved;
}

// The common header of a record in the order asked: version and kind, the
// header length and the four section sizes (element array, element data,
// entry table, entry data); byte 0 gets 0x40 for the other order.
inline void PutOldCommonHeader(uint8_t* at, uint8_t version, uint8_t kind, int16_t headerLength,
                               const int32_t sizes[4], bool otherOrder) {
    at[0] = static_cast<uint8_t>(version | (otherOrder ? 0x40 : 0));
    at[1] = kind;
    WriteOld16(at + 6, static_cast<uint16_t>(headerLength), otherOrder);
    for (int i = 0; i < 4; ++i)
        WriteOld32(at + 8 + 4 * i, static_cast<uint32_t>(sizes[i]), otherOrder);
}

// An older file-class definition (kind 1, header 48, layout 0) laid out
// from its offset table, in either order.
struct OldDefinitionBuilder {
    struct Field {
        std::string name;
        std::string text;
        uint8_t type = 0;
        uint8_t subtype = 0;
        uint16_t length = 0;
        bool indexed = false;
        uint8_t keyLength = 0;
    };
    std::vector<Field> fields;
    uint16_t mode = 0;
    uint16_t classWord = 0;
    uint32_t expected = 1000;
    // Only the first 12 bytes are stored, at 32 to 43; a shorter list leaves zeros behind it.
    std::vector<uint8_t> connections;

    std::vector<uint8_t> Build(bool otherOrder = false) const {
        int32_t count = static_cast<int32_t>(fields.size());
        std::vector<uint8_t> data{0};
        std::vector<uint32_t> offsets;
        for (const Field& field : fields) {
            // A field with neither name nor text gets offset 0, the reserved byte. If just one is
            // set, both are written and the other has count 0.
            if (field.name.empty() && field.text.empty()) {
                offsets.push_back(0);
                continue;
            }
            offsets.push_back(static_cast<uint32_t>(data.size()));
            data.push_back(static_cast<uint8_t>(field.name.size()));
            data.insert(data.end(), field.name.begin(), field.name.end());
            data.push_back(static_cast<uint8_t>(field.text.size()));
            data.insert(data.end(), field.text.begin(), field.text.end());
        }
        // There is no entry table, but one zero byte of entry data, which the total size and the
        // final copy must both allow for.
        int32_t sizes[4] = {count * 10, static_cast<int32_t>(data.size()), 0, 1};
        // One field named "ID" without text gives 5 data bytes (reserved, 2, 'I', 'D', 0), so the
        // record has 48 + 10 + 1 + 5 = 64 bytes.
        std::vector<uint8_t> bytes(static_cast<size_t>(48 + count * 10 + 1) + data.size(), 0);
        uint8_t* b = bytes.data();
        PutOldCommonHeader(b, 3, 1, 48, sizes, otherOrder);
        WriteOld16(b + 24, static_cast<uint16_t>(count), otherOrder);
        WriteOld16(b + 26, mode, otherOrder);
        WriteOld16(b + 30, classWord, otherOrder);
        for (size_t i = 0; i < connections.size() && i < 12; ++i)
            b[32 + i] = connections[i];
        WriteOld32(b + 44, expected, otherOrder);
        for (int32_t n = 0; n < count; ++n) {
            uint8_t* e = b + 48 + 10 * n;
            const Field& field = fields[static_cast<size_t>(n)];
            e[0] = field.type;
            e[1] = field.subtype;
            WriteOld16(e + 2, field.length, otherOrder);
            e[4] = field.indexed ? 1 : 0;
            e[5] = field.keyLength;
            WriteOld32(e + 6, offsets[static_cast<size_t>(n)], otherOrder);
        }
        std::memcpy(b + 48 + count * 10 + 1, data.data(), data.size());
        return bytes;
    }
};

// An older search record (kind 4, header 40) element by element, with an
// older definition of the class's variables as prefix data, in either
// order.
struct OldSearchBuilder {
    // hasData tells an element with empty data, which gets an offset to a zero length, from one
    // without data, which gets offset 0. longLength forces the six-byte length form even for short
    // data.
    struct Element {
        uint8_t tag = 0;
        int16_t first = 0;
        uint16_t second = 0;
        bool hasData = false;
        bool longLength = false;
        std::vector<uint8_t> data;
    };
    std::vector<Element> elements;
    // Copied as it stands, so it must have been built in the same order as is asked of Build.
    std::vector<uint8_t> prefix;

    OldSearchBuilder& Add(uint8_t tag, int16_t first = 0, uint16_t second = 0) {
        elements.push_back({tag, first, second, false, false, {}});
        return *this;
    }
    OldSearchBuilder& AddData(uint8_t tag, const std::vector<uint8_t>& data, int16_t first = 0,
                              uint16_t second = 0, bool longLength = false) {
        elements.push_back({tag, first, second, true, longLength, data});
        return *this;
    }
    // The text gets the two-byte length form, and both words of the element are 0.
    OldSearchBuilder& AddText(uint8_t tag, const std::string& text) {
        return AddData(tag, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Class options: the word (bit 15 and 14 the flags) as this machine
    // stores it, then the integer in the record's order.
    OldSearchBuilder& AddOptions(bool first, bool second, int32_t value) {
        std::vector<uint8_t> data(6, 0);
        // Both flags set give 0xC000, the first alone 0x8000.
        uint16_t word = static_cast<uint16_t>((first ? 0x8000 : 0) | (second ? 0x4000 : 0));
        WriteOld16(data.data(), word, false);
        // The integer is kept in this machine's order; Build turns it when the record is for the
        // other order.
        std::memcpy(data.data() + 2, &value, 4);
        elements.push_back({17, 0, 0, true, false, data});
        return *this;
    }

    std::vector<uint8_t> Build(bool otherOrder = false) const {
        int32_t count = static_cast<int32_t>(elements.size());
        std::vector<uint8_t> data{0};
        std::vector<uint32_t> offsets;
        for (const Element& element : elements) {
            if (!element.hasData) {
                offsets.push_back(0);
                continue;
            }
            // The offset points at the length field, not at the data behind it.
            offsets.push_back(static_cast<uint32_t>(data.size()));
            size_t at = data.size();
            if (element.longLength) {
                // The value 0xFFFF in the short length announces a 32-bit length after it. Three
                // bytes of data then take 9 bytes instead of 5.
                data.resize(at + 6);
                WriteOld16(&data[at], 0xFFFF, otherOrder);
                WriteOld32(&data[at + 2], static_cast<uint32_t>(element.data.size()), otherOrder);
            } else {
                data.resize(at + 2);
                // The short form holds lengths up to 0xFFFE, as 0xFFFF is the mark of the long
                // form; longer data needs longLength.
                WriteOld16(&data[at], static_cast<uint16_t>(element.data.size()), otherOrder);
            }
            size_t body = data.size();
            data.insert(data.end(), element.data.begin(), element.data.end());
            // Turns just the integer behind the options word, and does so in the output rather
            // than in the element. The test is by tag, so data given to AddData with tag 17 is
            // turned too.
            if (element.tag == 17 && element.data.size() >= 6 && otherOrder)
                SwapOld32(&data[body + 2]);
        }
        std::vector<uint8_t> entries;
        // Without a prefix the entry data is a single 0 byte. With one, a four-byte head comes
        // first whose length counts the head itself: a 64-byte definition stores 68.
        if (prefix.empty())
            entries.push_back(0);
        else {
            entries.resize(4);
            entries[0] = 1;
            WriteOld16(&entries[2], static_cast<uint16_t>(prefix.size() + 4), otherOrder);
            entries.insert(entries.end(), prefix.begin(), prefix.end());
        }
        int32_t sizes[4] = {count * 10, static_cast<int32_t>(data.size()), 0,
                            static_cast<int32_t>(entries.size())};
        std::vector<uint8_t> bytes(static_cast<size_t>(40 + count * 10) + entries.size() + data.size(), 0);
        uint8_t* b = bytes.data();
        PutOldCommonHeader(b, 3, 4, 40, sizes, otherOrder);
        WriteOld16(b + 24, static_cast<uint16_t>(count), otherOrder);
        for (int32_t n = 0; n < count; ++n) {
            uint8_t* e = b + 40 + 10 * n;
            const Element& element = elements[static_cast<size_t>(n)];
            e[0] = element.tag;
            WriteOld16(e + 2, static_cast<uint16_t>(element.first), otherOrder);
            WriteOld16(e + 4, element.second, otherOrder);
            WriteOld32(e + 6, offsets[static_cast<size_t>(n)], otherOrder);
        }
        // The entry data goes between the elements and their data, in line with the section order
        // that OlderSectionOrder expects.
        std::memcpy(b + 40 + count * 10, entries.data(), entries.size());
        std::memcpy(b + 40 + count * 10 + entries.size(), data.data(), data.size());
        return bytes;
    }
};

// The method sections of an older window, report or menu record (entry
// table and entry data, library/content/class_definition_record.h): the
// class variables as a nested definition, then one entry per method, each
// with its old lines and, when given, its local variables; in either order.
struct OldMethodBuilder {
    // The text is stored behind a one-byte count, so it may have at most 255 bytes.
    struct Line {
        uint16_t header = 0;
        int16_t operand = 0;
        std::vector<uint8_t> text;
    };
    struct Method {
        std::string name;
        uint16_t value = 0;
        std::vector<Line> lines;
        // A nested definition (OldDefinitionBuilder) of the locals.
        std::vector<uint8_t> locals;
        // An entry of neither name nor data; a missing entry (offset 0).
        bool missing = false;
    };
    std::vector<Method> methods;
    // A nested definition, copied unturned, so its order must match the one given to Build; the
    // same holds for a method's locals.
    std::vector<uint8_t> variables;

    // The header word of an old line.
    static uint16_t Header(uint16_t command, int kind = 0, int options = 0) {
        return static_cast<uint16_t>(command | (kind << 9) | (options << 11));
    }
    static Line TextLine(uint16_t command, int kind, const std::string& text, int16_t operand = 0) {
        return {Header(command, kind), operand, std::vector<uint8_t>(text.begin(), text.end())};
    }

    // Replaces whatever the two vectors held. The class variables, or one 0 byte in their place,
    // come first, so no stored method has offset 0 and that value can mark a missing one.
    void Build(bool otherOrder, std::vector<uint8_t>& table, std::vector<uint8_t>& data) const {
        table.clear();
        data.clear();
        if (variables.empty()) {
            data.push_back(0);
        } else {
            data.resize(4);
            data[0] = 1;
            WriteOld16(&data[2], static_cast<uint16_t>(variables.size() + 4), otherOrder);
            data.insert(data.end(), variables.begin(), variables.end());
        }
        for (const Method& method : methods) {
            size_t at = table.size();
            table.resize(at + 4);
            // A missing method still takes its four bytes in the table, so later methods keep
            // their positions.
            if (method.missing) {
                WriteOld32(&table[at], 0, otherOrder);
                continue;
            }
            WriteOld32(&table[at], static_cast<uint32_t>(data.size()), otherOrder);
            // The code is gathered apart because its length is stored in front of it.
            std::vector<uint8_t> code;
            // Without locals a single 0 byte precedes the lines; with no lines either, the code is
            // empty and its length 0.
            if (method.locals.empty()) {
                if (!method.lines.empty())
                    code.push_back(0);
            } else {
                code.resize(8);
                code[0] = 1;
                // Two heads are nested, each counting itself: with locals of 58 bytes the outer
                // length is 66 and the inner 62. The lines start right after the outer length.
                WriteOld16(&code[2], static_cast<uint16_t>(4 + method.locals.size() + 4), otherOrder);
                code[4] = 1;
                WriteOld16(&code[6], static_cast<uint16_t>(method.locals.size() + 4), otherOrder);
                code.insert(code.end(), method.locals.begin(), method.locals.end());
            }
            for (const Line& line : method.lines) {
                size_t l = code.size();
                code.resize(l + 5);
                WriteOld16(&code[l], line.header, otherOrder);
                WriteOld16(&code[l + 2], static_cast<uint16_t>(line.operand), otherOrder);
                code[l + 4] = static_cast<uint8_t>(line.text.size());
                std::vector<uint8_t> text = line.text;
                // Mask 0x600 picks out the kind, and 0x400 is kind 2. Two bytes of that kind are
                // treated as one 16-bit value and turned for the other order; other texts are
                // copied as they are. The swap is done on a copy, so the line itself stays
                // unchanged.
                if ((line.header & 0x600) == 0x400 && text.size() == 2 && otherOrder)
                    std::swap(text[0], text[1]);
                code.insert(code.end(), text.begin(), text.end());
            }
            // An entry is the counted name, the value word, the code length and the code. Both the
            // name's count byte and the 16-bit code length limit what fits.
            data.push_back(static_cast<uint8_t>(method.name.size()));
            data.insert(data.end(), method.name.begin(), method.name.end());
            size_t v = data.size();
            data.resize(v + 4);
            WriteOld16(&data[v], method.value, otherOrder);
            WriteOld16(&data[v + 2], static_cast<uint16_t>(code.size()), otherOrder);
            data.insert(data.end(), code.begin(), code.end());
        }
    }

    // A record of kind 5 (header 32) that holds nothing but the methods.
    std::vector<uint8_t> BuildRecord(bool otherOrder = false, uint8_t kind = 5) const {
        std::vector<uint8_t> table, data;
        Build(otherOrder, table, data);
        // No elements, and one byte of element data: the zero appended at the very end, since
        // element data is the last section.
        int32_t sizes[4] = {0, 1, static_cast<int32_t>(table.size()), static_cast<int32_t>(data.size())};
        std::vector<uint8_t> bytes(32, 0);
        PutOldCommonHeader(bytes.data(), 3, kind, 32, sizes, otherOrder);
        bytes.insert(bytes.end(), table.begin(), table.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        bytes.push_back(0);
        return bytes;
    }
};

// An older window class (kind 2, header 48) or report class (kind 3,
// header 112) from its offset table, with its objects, texts and methods,
// in either order (windows/old_class_definition.h).
struct OldClassRecordBuilder {
    struct Object {
        int16_t left = 0, top = 0, width = 0, height = 0;
        uint8_t group = 0, field = 0, type = 0, subType = 0, colours = 0, pointOffset = 0;
        uint16_t attribute = 0, flags = 0;
        std::vector<uint8_t> text;
        bool hasText = false;
        bool longText = false;
    };
    bool report = false;
    std::vector<Object> objects;
    // Written for a window only; a report leaves this member unused.
    int16_t backgroundCount = 0;
    std::string title = "Title";
    OldMethodBuilder methods;
    // Header words and bytes beyond the counts, by offset.
    std::vector<std::pair<int32_t, uint16_t>> words;
    // Applied after the words, so a byte wins over a word at the same place.
    std::vector<std::pair<int32_t, uint8_t>> bytes;

    // The reference returned is for setting further members straight away; the next Add may move
    // the vector's storage and leave it dangling.
    Object& Add(uint8_t type, int16_t left, int16_t top, int16_t width, int16_t height) {
        Object object;
        object.type = type;
        object.left = left;
        object.top = top;
        object.width = width;
        object.height = height;
        objects.push_back(object);
        return objects.back();
    }
    // Marks the text as present even when it is empty, so the object then gets an offset to a zero
    // length.
    static void SetText(Object& object, const std::string& text) {
        object.text.assign(text.begin(), text.end());
        object.hasText = true;
    }

    std::vector<uint8_t> Build(bool otherOrder = false) const {
        int32_t header = report ? 112 : 48;
        std::vector<uint8_t> out(static_cast<size_t>(header), 0);
        WriteOld16(&out[24], static_cast<uint16_t>(objects.size()), otherOrder);
        if (!report)
            WriteOld16(&out[26], static_cast<uint16_t>(backgroundCount), otherOrder);
        // These come after the counts and can override them, but the common header is written last
        // and overwrites its own fields. Offsets must lie inside the header.
        for (const auto& [at, value] : words)
            WriteOld16(&out[static_cast<size_t>(at)], value, otherOrder);
        for (const auto& [at, value] : bytes)
            out[static_cast<size_t>(at)] = value;
        // The element data: the reserved byte, the title, the texts.
        std::vector<uint8_t> data{0};
        // Appends a counted text and returns the offset of its length field. A text of 0xFFFF
        // bytes or more takes the long form by itself, since 0xFFFF in the short field is the
        // escape.
        auto putText = [&](const std::vector<uint8_t>& text, bool longText) {
            uint32_t at = static_cast<uint32_t>(data.size());
            size_t l = data.size();
            if (longText || text.size() >= 0xFFFF) {
                data.resize(l + 6);
                WriteOld16(&data[l], 0xFFFF, otherOrder);
                WriteOld32(&data[l + 2], static_cast<uint32_t>(text.size()), otherOrder);
            } else {
                data.resize(l + 2);
                WriteOld16(&data[l], static_cast<uint16_t>(text.size()), otherOrder);
            }
            data.insert(data.end(), text.begin(), text.end());
            return at;
        };
        // The title comes first, even when empty, so it lies at offset 1 and needs no offset
        // stored for it.
        putText(std::vector<uint8_t>(title.begin(), title.end()), false);
        std::vector<uint8_t> elements;
        for (const Object& object : objects) {
            uint8_t e[22] = {};
            WriteOld16(e + 0, static_cast<uint16_t>(object.left), otherOrder);
            WriteOld16(e + 2, static_cast<uint16_t>(object.top), otherOrder);
            WriteOld16(e + 4, static_cast<uint16_t>(object.width), otherOrder);
            WriteOld16(e + 6, static_cast<uint16_t>(object.height), otherOrder);
            e[8] = object.group;
            e[9] = object.field;
            e[10] = object.type;
            e[11] = object.subType;
            e[12] = object.colours;
            e[13] = object.pointOffset;
            WriteOld16(e + 14, object.attribute, otherOrder);
            WriteOld16(e + 16, object.flags, otherOrder);
            uint32_t offset = object.hasText ? putText(object.text, object.longText) : 0;
            WriteOld32(e + 18, offset, otherOrder);
            elements.insert(elements.end(), e, e + 22);
        }
        std::vector<uint8_t> table, entries;
        methods.Build(otherOrder, table, entries);
        int32_t sizes[4] = {static_cast<int32_t>(elements.size()), static_cast<int32_t>(data.size()),
                            static_cast<int32_t>(table.size()), static_cast<int32_t>(entries.size())};
        // The header can be completed only now, when the sizes of all four sections are known.
        PutOldCommonHeader(out.data(), 3, report ? 3 : 2, static_cast<int16_t>(header), sizes, otherOrder);
        out.insert(out.end(), elements.begin(), elements.end());
        out.insert(out.end(), table.begin(), table.end());
        out.insert(out.end(), entries.begin(), entries.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

// A search or menu-line record of the earlier form (kind 4, header 26):
// entries of group, field, criterion type and a text, with the methods of a
// menu beside them, in either order.
struct OldEarlierSearchBuilder {
    struct Entry {
        uint8_t group = 0, field = 0, criterion = 0;
        std::string text;
        bool hasText = false;
    };
    std::vector<Entry> entries;
    OldMethodBuilder methods;

    // Entries made this way have a text, if perhaps an empty one; for an entry with offset 0, push
    // to entries directly with hasText false.
    OldEarlierSearchBuilder& Add(uint8_t group, uint8_t field, uint8_t criterion, const std::string& text) {
        entries.push_back({group, field, criterion, text, true});
        return *this;
    }

    std::vector<uint8_t> Build(bool otherOrder = false) const {
        std::vector<uint8_t> out(26, 0);
        WriteOld16(&out[24], static_cast<uint16_t>(entries.size()), otherOrder);
        std::vector<uint8_t> data{0}, elements;
        for (const Entry& entry : entries) {
            // Byte 3 stays zero, and bytes 4 to 7 take the text's offset.
            uint8_t e[8] = {entry.group, entry.field, entry.criterion, 0, 0, 0, 0, 0};
            uint32_t offset = 0;
            if (entry.hasText) {
                offset = static_cast<uint32_t>(data.size());
                data.push_back(static_cast<uint8_t>(entry.text.size()));
                data.insert(data.end(), entry.text.begin(), entry.text.end());
            }
            WriteOld32(e + 4, offset, otherOrder);
            elements.insert(elements.end(), e, e + 8);
        }
        std::vector<uint8_t> table, methodData;
        methods.Build(otherOrder, table, methodData);
        int32_t sizes[4] = {static_cast<int32_t>(elements.size()), static_cast<int32_t>(data.size()),
                            static_cast<int32_t>(table.size()), static_cast<int32_t>(methodData.size())};
        // Header length 26 is the common header of 24 bytes plus the entry count at byte 24.
        PutOldCommonHeader(out.data(), 3, 4, 26, sizes, otherOrder);
        out.insert(out.end(), elements.begin(), elements.end());
        out.insert(out.end(), table.begin(), table.end());
        out.insert(out.end(), methodData.begin(), methodData.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

// A record as the reader hands it over: the common header in this
// machine's order, the order mark kept, the rest as stored.
inline std::vector<uint8_t> AsReaderGivesIt(std::vector<uint8_t> record) {
    if ((record[0] & 0x40) != 0) {
        for (int at : {2, 4, 6})
            SwapOld16(record.data() + at);
        for (int at = 8; at < 24; at += 4)
            SwapOld32(record.data() + at);
    }
    return record;
}
