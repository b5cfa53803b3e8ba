// A small writer of data files in the older format, for tests: segment 1 as
// an array of blocks, with the older header, the name table and older slot
// definitions of both variants, written from the offset tables of
// data/records/older_format.h.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "data/records/older_format.h"

namespace older_test {

using Block = std::array<uint8_t, BlockSize>;

struct Variant0Field {
    uint16_t offset = 0;
    uint8_t nibble = 0; // the 4-bit type code
};

struct Variant0Index {
    uint8_t keyLength = 0;
    uint16_t fieldOffset = 0;
    uint16_t connectedSlot = 0;
    uint32_t rootBlock = 0; // 0: none
};

struct Variant1Field {
    uint8_t storedType = 0;
    uint8_t parameter = 0;
    uint16_t length = 0;
    uint16_t offset = OlderVariableOffset;
};

struct Variant1Index {
    uint8_t field = 0; // or the connected slot
    uint8_t keyLength = 0;
    uint32_t rootBlock = 0;
};

class OlderFileWriter {
public:
    explicit OlderFileWriter(bool layoutB = true) : m_layoutB(layoutB) {
        m_blocks.emplace_back(); // the header
        m_blocks[0][MarkerOffset] = MarkerHeader;
        m_blocks[0][MarkerOffset + 1] = MarkerHeader;
        m_blocks[0][OlderHeaderStatus] = OlderStatusFirst;
        m_blocks[0][OlderHeaderLayout] = layoutB ? 1 : 0;
    }

    bool LayoutB() const { return m_layoutB; }
    std::vector<Block>& Blocks() { return m_blocks; }
    Block& At(uint32_t block) { return m_blocks.at(block); }

    uint32_t NewBlock() {
        m_blocks.emplace_back();
        return static_cast<uint32_t>(m_blocks.size() - 1);
    }
    void Pack(uint32_t block, uint8_t* out, int16_t entry = 0) const {
        if (block == 0)
            std::memset(out, 0, 4);
        else
            PackBlockAddress(m_layoutB, 1, entry, static_cast<int32_t>(block), out);
    }
    void Link(uint32_t from, uint32_t to) { Pack(to, m_blocks[from].data() + NextBlockOffset); }

    // Names of slots 1 to 60 in two blocks; repeat30 writes the variant whose
    // second block begins with entry 30 again.
    void WriteNames(const std::vector<std::string>& names, bool repeat30 = false) {
        uint32_t first = NewBlock();
        uint32_t second = NewBlock();
        Link(first, second);
        Pack(first, m_blocks[0].data() + OlderHeaderNameTable);
        auto put = [](Block& block, int entry, const std::string& name) {
            uint8_t* at = block.data() + OlderNameEntryBytes * entry;
            at[0] = static_cast<uint8_t>(name.size());
            std::memcpy(at + 1, name.data(), name.size());
        };
        for (size_t i = 0; i < names.size() && i < 60; ++i) {
            int slot = static_cast<int>(i) + 1;
            if (slot <= 30)
                put(m_blocks[first], slot - 1, names[i]);
            if (repeat30 && slot >= 30 && slot <= 59)
                put(m_blocks[second], slot - 30, names[i]);
            if (!repeat30 && slot >= 31)
                put(m_blocks[second], slot - 31, names[i]);
        }
    }

    void SetSlot(int slot, uint32_t definitionBlock) {
        Pack(definitionBlock, m_blocks[0].data() + OlderHeaderSlotTable + 4 * slot);
    }
    void SetSegment(int number, int32_t size, int32_t used) {
        WriteBigEndian32(size, m_blocks[0].data() + OlderHeaderSegmentSizes + 4 * (number - 1));
        WriteBigEndian32(used, m_blocks[0].data() + OlderHeaderSegmentUsed + 4 * (number - 1));
    }

    uint32_t AddVariant0(int slot, uint16_t recordLength, const std::vector<Variant0Field>& fields,
                         const std::vector<Variant0Index>& indexes, int32_t recordCount = 0) {
        uint32_t number = NewBlock();
        Block& b = m_blocks[number];
        b[1] = 0;
        WriteBigEndian16(static_cast<int32_t>(fields.size()), b.data() + 2);
        WriteBigEndian16(recordLength, b.data() + 4);
        WriteBigEndian32(recordCount, b.data() + 6);
        for (size_t k = 0; k < indexes.size(); ++k) {
            int i = static_cast<int>(k) + 1;
            Pack(indexes[k].rootBlock, b.data() + 26 + 4 * i);
            WriteBigEndian16(indexes[k].fieldOffset, b.data() + 82 + 2 * i);
            WriteBigEndian16(indexes[k].connectedSlot, b.data() + 126 + 2 * i);
        }
        // Key lengths last: index 13's field offset shares a byte with index
        // 1's key length, and the older program wrote the lengths after it.
        for (size_t k = 0; k < indexes.size(); ++k)
            b[108 + k + 1] = indexes[k].keyLength;
        for (size_t k = 0; k < fields.size(); ++k) {
            int i = static_cast<int>(k) + 1;
            WriteBigEndian16(fields[k].offset, b.data() + 152 + 2 * i);
            uint8_t& nibbles = b[OlderVariant0TypeNibbles + (i - 1) / 2];
            if (i % 2 == 1)
                nibbles = static_cast<uint8_t>((nibbles & 0xF0) | (fields[k].nibble & 0x0F));
            else
                nibbles = static_cast<uint8_t>((nibbles & 0x0F) | (fields[k].nibble << 4));
        }
        b[MarkerOffset] = static_cast<uint8_t>(slot);
        b[MarkerOffset + 1] = OlderDefinitionMarker;
        SetSlot(slot, number);
        return number;
    }

    // Variant 1 in as many chained blocks as its bytes need (or blocks when
    // given); the field table follows the index table when I is below 25.
    uint32_t AddVariant1(int slot, uint8_t kind, int32_t recordLength, int32_t variableStart,
                         const std::vector<Variant1Index>& indexes, uint8_t connections,
                         const std::vector<Variant1Field>& fields, int blocks = 0) {
        std::vector<uint8_t> bytes(OlderVariant1Bytes, 0);
        bytes[1] = 1;
        bytes[2] = kind;
        bytes[3] = static_cast<uint8_t>(fields.size());
        bytes[4] = static_cast<uint8_t>(indexes.size());
        bytes[5] = connections;
        WriteBigEndian32(recordLength, bytes.data() + 8);
        WriteBigEndian32(recordLength, bytes.data() + 12);
        WriteBigEndian32(variableStart, bytes.data() + 16);
        for (size_t k = 0; k < indexes.size() && k < 25; ++k) {
            uint8_t* at = bytes.data() + OlderVariant1IndexTable + 8 * k;
            at[0] = indexes[k].field;
            at[1] = static_cast<uint8_t>(indexes[k].keyLength + 4);
            Pack(indexes[k].rootBlock, at + 4);
        }
        size_t table = indexes.size() < 25 ? OlderVariant1IndexTable + 8 * indexes.size()
                                           : static_cast<size_t>(OlderVariant1FieldTable);
        size_t used = table;
        for (size_t k = 0; k < fields.size(); ++k) {
            uint8_t* at = bytes.data() + table + 8 * k;
            if (table + 8 * k + 8 > bytes.size())
                break;
            at[0] = fields[k].storedType;
            at[1] = fields[k].parameter;
            WriteBigEndian16(fields[k].length, at + 2);
            WriteBigEndian16(fields[k].offset, at + 4);
            used = table + 8 * k + 8;
        }
        if (blocks == 0)
            blocks = static_cast<int>((used + OlderVariant1BytesPerBlock - 1) / OlderVariant1BytesPerBlock);
        uint32_t first = 0;
        uint32_t previous = 0;
        for (int n = 0; n < blocks; ++n) {
            uint32_t number = NewBlock();
            size_t from = static_cast<size_t>(n) * OlderVariant1BytesPerBlock;
            size_t count =
                from < bytes.size() ? std::min<size_t>(OlderVariant1BytesPerBlock, bytes.size() - from) : 0;
            std::memcpy(m_blocks[number].data(), bytes.data() + from, count);
            if (n == 0) {
                first = number;
                m_blocks[number][MarkerOffset] = static_cast<uint8_t>(slot);
                m_blocks[number][MarkerOffset + 1] = OlderDefinitionMarker;
            } else {
                Link(previous, number);
            }
            previous = number;
        }
        SetSlot(slot, first);
        return first;
    }

    // A shared record block (marker 128) of the given pieces; each piece is
    // flags, next (block, piece index; block 0 for a last piece) and data.
    struct Piece {
        uint8_t flags = 0;
        uint32_t nextBlock = 0;
        int16_t nextIndex = 0;
        std::vector<uint8_t> data;
    };
    uint32_t AddSharedBlock(const std::vector<Piece>& pieces) {
        uint32_t number = NewBlock();
        Block& b = m_blocks[number];
        size_t position = 2;
        for (const Piece& piece : pieces) {
            bool last = (piece.flags & 0x80) != 0;
            size_t header = last ? 2 : 6;
            size_t length = (header + piece.data.size() + 1) / 2 * 2;
            if (piece.flags == 192 && piece.data.empty())
                length = 2;
            b[position] = static_cast<uint8_t>(length / 2);
            b[position + 1] = piece.flags;
            if (!last && piece.flags != 192)
                PackBlockAddress(m_layoutB, 1, piece.nextIndex, static_cast<int32_t>(piece.nextBlock),
                                 b.data() + position + 2);
            if (!piece.data.empty())
                std::memcpy(b.data() + position + header, piece.data.data(), piece.data.size());
            position += length;
        }
        b[0] = static_cast<uint8_t>(position / 2);
        b[1] = static_cast<uint8_t>(pieces.size());
        b[MarkerOffset] = MarkerOlderSharedRecords;
        return number;
    }

    // Record chain blocks of the slot holding the bytes from position 0 of
    // the first, linked in order.
    std::vector<uint32_t> AddChainBlocks(int slot, const std::vector<uint8_t>& bytes) {
        std::vector<uint32_t> numbers;
        size_t done = 0;
        do {
            uint32_t number = NewBlock();
            if (!numbers.empty())
                Link(numbers.back(), number);
            numbers.push_back(number);
            size_t take = std::min<size_t>(506, bytes.size() - done);
            std::memcpy(m_blocks[number].data(), bytes.data() + done, take);
            m_blocks[number][MarkerOffset] = static_cast<uint8_t>(slot);
            done += take;
        } while (done < bytes.size());
        return numbers;
    }

    // A filled index (the older page form) over entries sorted by key: its
    // pages carry the index number slot x 256 + index in bytes 510-511; a
    // leaf root when they fit in one page (the sentinel entry after them),
    // else levels of pages whose entries hold the highest key below them,
    // the root's last entry holding the sentinel key. Gives the root block.
    struct IndexEntry {
        std::vector<uint8_t> key;
        RecordAddress address; // a child page has entry 511
    };
    uint32_t AddFilledIndex(int slot, int index, int keyLength, std::vector<IndexEntry> level) {
        const size_t entrySize = static_cast<size_t>(keyLength) + 4;
        const size_t capacity = 510 / entrySize;
        auto page = [&](const std::vector<IndexEntry>& entries) {
            uint32_t number = NewBlock();
            Block& b = m_blocks[number];
            std::fill(b.begin(), b.begin() + 510, 0xFF);
            for (size_t k = 0; k < entries.size(); ++k) {
                uint8_t* at = b.data() + k * entrySize;
                std::memcpy(at, entries[k].key.data(), static_cast<size_t>(keyLength));
                const RecordAddress& a = entries[k].address;
                if (a.segment == 0)
                    std::memset(at + keyLength, 0, 4);
                else
                    PackBlockAddress(m_layoutB, a.segment, a.offset, a.block, at + keyLength);
            }
            b[510] = static_cast<uint8_t>(slot);
            b[511] = static_cast<uint8_t>(index);
            return number;
        };
        std::vector<uint8_t> sentinel(static_cast<size_t>(keyLength), 0xFF);
        sentinel.back() = 0xFE;
        for (bool leaves = true;; leaves = false) {
            if (leaves && level.size() + 1 <= capacity) {
                level.push_back({sentinel, RecordAddress{}});
                return page(level);
            }
            if (!leaves && level.size() <= capacity) {
                level.back().key = sentinel;
                return page(level);
            }
            std::vector<IndexEntry> parents;
            for (size_t from = 0; from < level.size(); from += capacity - 1) {
                std::vector<IndexEntry> chunk(
                    level.begin() + static_cast<std::ptrdiff_t>(from),
                    level.begin() + static_cast<std::ptrdiff_t>(std::min(level.size(), from + capacity - 1)));
                uint32_t child = page(chunk);
                parents.push_back({chunk.back().key, RecordAddress{1, 511, static_cast<int32_t>(child)}});
            }
            level = std::move(parents);
        }
    }

    // A reader of this image for the older-format readers.
    OlderBlockReader Reader() {
        return [this](const RecordAddress& address, uint8_t* block) {
            if (address.segment != 1 || address.block < 0 ||
                static_cast<size_t>(address.block) >= m_blocks.size())
                return false;
            std::memcpy(block, m_blocks[static_cast<size_t>(address.block)].data(), BlockSize);
            return true;
        };
    }

private:
    bool m_layoutB;
    std::vector<Block> m_blocks;
};

} // namespace older_test
