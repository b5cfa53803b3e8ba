// The records of an older data file, written by the test writer in both
// older layouts with their older record-number indexes: read by index after
// the file is converted on opening, edited, removed, and converted to the
// current layout, each time equal to the model, also after a reopen.
// ZERVA_OLDER_RECORDS sets the records of each slot (a small number by
// default, so that the suite stays fast).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "core/rows/legacy_record.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/definition_change.h"
#include "data/data_errors.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/index_cursor.h"
#include "data/records/older_records.h"
#include "data/records/older_slot_values.h"
#include "data/records/record_buffer.h"
#include "data/records/slot_definition_change.h"
#include "older_file_writer.h"
#include "shell/app/program_message_box.h"
#include "tests/data/data_management_fixture.h"
#include "tests/data/older_file_fixture.h"

namespace {

using namespace older_test;
using Bytes = std::vector<uint8_t>;

// A missing variable, a text that is no number, zero and negative values all give 300, so that a
// slot has at least one record.
int RecordsPerSlot() {
    const char* text = std::getenv("ZERVA_OLDER_RECORDS");
    int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : 300;
}

// What a test expects to read back from one record. The chain variant stores the text only; the
// other members keep their defaults there and are not compared.
struct Model {
    std::string text;
    double value = 0;
    std::string note;
    bool flag = false;  // stored code 2
    std::string stored; // code 5: text through the character table, up to a zero
    std::string raw;    // code 13: all 6 bytes through the character table
};

// The map is ordered by record number. The file builder relies on this to produce index entries in
// ascending order, and the tests take its last key as the highest number to look up.
struct SlotModel {
    int slot = 0;
    bool shared = false;
    std::map<int32_t, Model> records;
};

// Records of the chain variant: 0, the record number, 10 bytes of text.
constexpr uint16_t ChainLength = 15;
// Records of the shared variant: 'K', the record number, 10 bytes of text,
// a little-endian double, a boolean byte, 8 bytes of stored text, 6 bytes
// taken whole, then a text of variable length.
constexpr int32_t SharedFixed = 38;
// The first byte of every shared record. A record whose first byte differs is damaged for the
// slot, which one of the tests below makes use of.
constexpr uint8_t SharedKind = 'K';
// A shared block is filled up to this many bytes.
constexpr int32_t SharedFill = 480;

// A longer text would be cut to 10 bytes and then differ from the model. "s12r300" takes 7, and a
// two-digit slot leaves room for six digits of record number.
std::string Padded(const std::string& text) {
    std::string out = text;
    out.resize(10, '\0');
    return out;
}

// With the high byte first, comparing the keys byte by byte gives the numeric order of the record
// numbers.
Bytes NumberKey(int32_t number) {
    Bytes key(4);
    WriteBigEndian32(number, key.data());
    return key;
}

// Builds a whole older file in memory together with the model of its contents. Blocks are appended
// in dependency order, records before their index and the index before the slot definition,
// because each later part stores the addresses of the earlier one. Image then gives the bytes to
// write to disk.
class OlderFile {
public:
    OlderFileWriter writer;
    std::vector<SlotModel> slots;
    int32_t sharedBlocks = 0;

    // Slots with odd numbers use the chain variant and those with even numbers the shared one, so
    // two slots are enough to cover both. The name table has 60 places, which limits slotCount.
    OlderFile(int slotCount, int records, bool layoutB = true) : writer(layoutB) {
        std::vector<std::string> names(60);
        for (int n = 1; n <= slotCount; ++n)
            names[static_cast<size_t>(n - 1)] = "SLOT" + std::to_string(n);
        writer.WriteNames(names);
        uint32_t information = writer.NewBlock();
        for (int i = 0; i < 256; ++i)
            writer.At(information)[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        writer.Pack(information, writer.At(0).data() + OlderHeaderFileInformation);
        for (int n = 1; n <= slotCount; ++n) {
            SlotModel model;
            model.slot = n;
            model.shared = n % 2 == 0;
            // Record numbers run from 1 without gaps. AddChain computes the place of a record from
            // its number and depends on this.
            for (int32_t r = 1; r <= records; ++r) {
                Model record;
                record.text = "s" + std::to_string(n) + "r" + std::to_string(r);
                if (model.shared) {
                    // A quarter is exact in binary, so the tests can compare for equality: record
                    // 7 of slot 2 holds 2007.25.
                    record.value = n * 1000 + r + 0.25;
                    // The lengths jump between 0 and 399, so both forms of the length prefix
                    // occur: record 1 has 37 characters, record 7 has 259 and record 11 has 7.
                    record.note =
                        std::string(static_cast<size_t>((r * 37) % 400), static_cast<char>('a' + r % 26));
                    record.flag = r % 3 == 0;
                    record.stored = "q" + std::to_string(r % 1000);
                    // Six bytes with a zero in the middle and one at the end. They show that this
                    // field is taken whole, where the stored text before it ends at its first
                    // zero.
                    record.raw = std::string("x") + static_cast<char>('a' + r % 26) + '\0' + "yz" + '\0';
                }
                model.records[r] = record;
            }
            if (model.shared)
                AddShared(model);
            else
                AddChain(model);
            slots.push_back(model);
        }
        // The used count is taken before the spare blocks are appended. Those 60 blocks enlarge
        // the file and are counted as free, but the segment reports them as never used.
        uint32_t used = static_cast<uint32_t>(writer.Blocks().size());
        uint32_t size = used + 60;
        writer.SetSegment(1, static_cast<int32_t>(size), static_cast<int32_t>(used));
        WriteBigEndian32(static_cast<int32_t>(size - used), writer.At(0).data() + OlderHeaderFreeCount);
        WriteBigEndian32(sharedBlocks, writer.At(0).data() + OlderHeaderSharedBlocks);
        while (writer.Blocks().size() < size)
            writer.NewBlock();
    }

    // Block k starts at byte k * BlockSize. The result is a copy, so bytes can be damaged in it
    // while the writer still serves to look up addresses.
    Bytes Image() {
        Bytes bytes;
        for (const Block& block : writer.Blocks())
            bytes.insert(bytes.end(), block.begin(), block.end());
        return bytes;
    }

private:
    // The records form one run of bytes that is cut into blocks of 506, so a record may cross a
    // block end. Record 34 starts at 33 * 15 = 495: 11 of its bytes lie in the first block and 4
    // in the second.
    void AddChain(const SlotModel& model) {
        Bytes bytes;
        for (const auto& [number, record] : model.records) {
            bytes.push_back(0);
            bytes.resize(bytes.size() + 4);
            WriteBigEndian32(number, bytes.data() + bytes.size() - 4);
            std::string text = Padded(record.text);
            bytes.insert(bytes.end(), text.begin(), text.end());
        }
        std::vector<uint32_t> blocks = writer.AddChainBlocks(model.slot, bytes);
        std::vector<OlderFileWriter::IndexEntry> entries;
        for (const auto& [number, record] : model.records) {
            // Record 50 starts at 49 * 15 = 735, which is byte 229 of the second block. In this
            // variant the entry of an address is a byte offset, not the position of a piece.
            size_t at = static_cast<size_t>(number - 1) * ChainLength;
            entries.push_back({NumberKey(number), RecordAddress{1, static_cast<int16_t>(at % 506),
                                                                static_cast<int32_t>(blocks[at / 506])}});
        }
        uint32_t root = writer.AddFilledIndex(model.slot, 1, 4, entries);
        int32_t count = static_cast<int32_t>(model.records.size());
        uint32_t definition =
            writer.AddVariant0(model.slot, ChainLength, {{1, 4}, {5, 0}}, {{4, 0, 0, root}}, count);
        uint8_t* b = writer.At(definition).data();
        // The definition block also holds the record count, the address of the first record block
        // and the place where the records end. The damage test finds the chain through the address
        // at 18.
        WriteBigEndian32(count, b + 14);
        writer.Pack(blocks[0], b + 18);
        size_t end = static_cast<size_t>(count) * ChainLength;
        // 300 records end at byte 4500, which is byte 452 of the ninth block. When the records
        // fill their last block exactly, there is no block for the end position and the address is
        // left unwritten.
        if (end / 506 < blocks.size())
            writer.Pack(blocks[end / 506], b + 22, static_cast<int16_t>(end % 506));
    }

    // A record is cut into pieces that may continue in the next block. The layout is done in
    // memory first, because a piece names the number of a block that does not exist yet.
    void AddShared(const SlotModel& model) {
        // The pieces of each block, laid out first: block j becomes block
        // base + j.
        std::vector<std::vector<OlderFileWriter::Piece>> blocks(1);
        // The pieces of a block start after its first two bytes, so a new block counts as filled
        // up to 2.
        std::vector<int32_t> used(1, 2);
        // No block may be made between this line and the loop that writes the pieces, since links
        // and index entries already use base + j.
        const uint32_t base = static_cast<uint32_t>(writer.Blocks().size());
        std::vector<OlderFileWriter::IndexEntry> entries;
        const uint8_t slot = static_cast<uint8_t>(model.slot);
        int32_t dataBytes = 0;
        for (const auto& [number, record] : model.records) {
            // The fixed part is 1 + 4 + 10 + 8 + 1 + 8 + 6 = 38 bytes, which is SharedFixed. The
            // order and sizes here must match the field offsets given to AddVariant1 below.
            Bytes data{SharedKind};
            data.resize(5);
            WriteBigEndian32(number, data.data() + 1);
            std::string text = Padded(record.text);
            data.insert(data.end(), text.begin(), text.end());
            uint64_t bits = 0;
            std::memcpy(&bits, &record.value, 8);
            // Shifting puts the low byte first whatever the byte order of the machine is.
            for (int i = 0; i < 8; ++i)
                data.push_back(static_cast<uint8_t>(bits >> (8 * i)));
            data.push_back(record.flag ? 1 : 0);
            std::string stored = record.stored;
            stored.resize(8, '\0');
            data.insert(data.end(), stored.begin(), stored.end());
            data.insert(data.end(), record.raw.begin(), record.raw.end());
            // Up to 253 the length is one byte. Above that, 254 announces two length bytes, high
            // byte first: a note of 370 characters starts with 254, 1, 114.
            if (record.note.size() <= 253) {
                data.push_back(static_cast<uint8_t>(record.note.size()));
            } else {
                data.push_back(254);
                data.push_back(static_cast<uint8_t>(record.note.size() >> 8));
                data.push_back(static_cast<uint8_t>(record.note.size()));
            }
            data.insert(data.end(), record.note.begin(), record.note.end());
            // Counts the bytes of the records alone, without piece headers and padding.
            dataBytes += static_cast<int32_t>(data.size());

            bool first = true;
            size_t done = 0;
            // Each round places the whole rest and leaves, or places a part and opens a block, or
            // only opens a block. A new block has 478 bytes of room, so the round after it always
            // places something.
            while (done < data.size()) {
                size_t j = blocks.size() - 1;
                int32_t room = SharedFill - used[j];
                int32_t rest = static_cast<int32_t>(data.size() - done);
                // A block takes no further piece once it has 24 of them or fewer than 8 bytes are
                // left.
                bool full = blocks[j].size() >= 24 || room < 8;
                // A last piece has a 2-byte header and is rounded up to an even size, because
                // piece lengths are stored in units of two bytes. A rest of 37 bytes takes (37 +
                // 3) / 2 * 2 = 40.
                if (!full && (rest + 2 + 1) / 2 * 2 <= room) {
                    OlderFileWriter::Piece piece;
                    // 0x80 marks the last piece of a record and 0x40 the first. A record of slot
                    // 12 in a single piece gets 0xCC. The slot number has to stay below 64 to keep
                    // clear of these bits.
                    piece.flags = static_cast<uint8_t>(slot | 0x80 | (first ? 0x40 : 0));
                    piece.data.assign(data.begin() + static_cast<std::ptrdiff_t>(done), data.end());
                    // The index points at the first piece only, by its position in the block. The
                    // entry is made before the piece is pushed, while size() is still that
                    // position.
                    if (first)
                        entries.push_back(
                            {NumberKey(number), RecordAddress{1, static_cast<int16_t>(blocks[j].size()),
                                                              static_cast<int32_t>(base + j)}});
                    used[j] += (rest + 2 + 1) / 2 * 2;
                    blocks[j].push_back(piece);
                    break;
                }
                // A linked piece has a 6-byte header, so 10 bytes of room carry 4 bytes of data.
                // It fills the block and is always smaller than the rest, so the record ends in
                // the branch above.
                if (!full && room >= 10) {
                    // A piece that links to the next block.
                    int32_t part = (room - 6) / 2 * 2;
                    OlderFileWriter::Piece piece;
                    piece.flags = static_cast<uint8_t>(slot | (first ? 0x40 : 0));
                    // The link can name piece 0 of the next block in advance: that block is opened
                    // right below, and the rest of this record is the first thing put into it.
                    piece.nextBlock = base + static_cast<uint32_t>(j) + 1;
                    piece.nextIndex = 0;
                    piece.data.assign(data.begin() + static_cast<std::ptrdiff_t>(done),
                                      data.begin() + static_cast<std::ptrdiff_t>(done + part));
                    if (first)
                        entries.push_back(
                            {NumberKey(number), RecordAddress{1, static_cast<int16_t>(blocks[j].size()),
                                                              static_cast<int32_t>(base + j)}});
                    blocks[j].push_back(piece);
                    used[j] += 6 + part;
                    done += static_cast<size_t>(part);
                    first = false;
                }
                blocks.emplace_back();
                used.push_back(2);
            }
        }
        for (const auto& pieces : blocks) {
            uint32_t made = writer.AddSharedBlock(pieces);
            // If the writer gave other numbers than the layout assumed, every link and index entry
            // of this slot would point to a wrong block.
            EXPECT_EQ(made, base + static_cast<uint32_t>(&pieces - blocks.data()));
        }
        // Summed over all shared slots; the constructor writes the total into the file header
        // after the last slot.
        sharedBlocks += static_cast<int32_t>(blocks.size());
        uint32_t root = writer.AddFilledIndex(model.slot, 1, 4, entries);
        // The last figure of each field is its offset in the record: 1, 5, 15, 23, 24 and 32. The
        // note is the fourth field although its bytes come last, so the tests read it as column 4
        // and the boolean as column 5.
        uint32_t definition =
            writer.AddVariant1(model.slot, SharedKind, SharedFixed, SharedFixed, {{0, 4, root}}, 0,
                               {{4, 0, 4, 1},
                                {0, 0, 10, 5},
                                {19, 2, 8, 15},
                                {0, 0, 65000, OlderVariableOffset},
                                {2, 0, 1, 23},
                                {5, 0, 8, 24},
                                {13, 0, 6, 32}});
        uint8_t* b = writer.At(definition).data();
        const int32_t count = static_cast<int32_t>(model.records.size());
        WriteBigEndian32(count, b + 20);
        WriteBigEndian32(static_cast<int32_t>(blocks.size()) + 1, b + 24);
        WriteBigEndian32(count, b + 28);
        WriteBigEndian32(dataBytes, b + 32);
    }
};

// Opens a generated file and compares it with the model through the record-number index of each
// slot. Lookups go through buffers that the fixture owns until the file is closed.
class OlderFileRecordsTest : public OlderFileFixture {
protected:
    OlderFileRecordsTest() : OlderFileFixture(4000000) {}
    void SetUp() override {
        OlderFileFixture::SetUp();
        InstallRowOperations();
        InstallRecordBufferOperations();
        InstallLegacyRecordOperations();
    }
    // The buffers are bound to slots of the file and have to go before it. The base TearDown calls
    // this override too, so a test need not close the file itself.
    void Close() override {
        m_buffers.clear();
        OlderFileFixture::Close();
    }

    // A missing slot is reported here but does not stop the test, so callers that go on to use the
    // pointer check it for null.
    DataFileSlot* Slot(DataSession& session, int number) {
        DataFileSlot* slot = m_file->FindSlot(&session, number, true);
        EXPECT_NE(slot, nullptr) << number;
        return slot;
    }
    // A buffer over the slot's record definition.
    ListObject& Buffer(DataSession& session, DataFileSlot* slot) {
        std::unique_ptr<RecordDefinition> definition(slot->ReadStoredDefinition(&session));
        EXPECT_NE(definition, nullptr);
        auto buffer = std::make_unique<ListObject>();
        int16_t error = 0;
        // The buffer takes over the definition. The row has to exist before it is bound to the
        // slot, and the binding comes before the keys are synchronized.
        buffer->InitRowWithDefinition(definition.release(), true, false, error);
        BindBuffer(*buffer, slot, &session);
        slot->SyncBufferKeys(buffer.get());
        // The vector owns the buffers through pointers, so the returned reference stays valid
        // while more buffers are added. It ends with Close.
        m_buffers.push_back(std::move(buffer));
        return *m_buffers.back();
    }
    // The buffer serves as key and as result: the record number goes into the row header, and on
    // DataFoundEqual the buffer holds the record. Marking the row as not present first keeps the
    // last record from passing for the new one.
    int16_t Find(DataSession& session, DataFileSlot* slot, ListObject& buffer, int32_t number) {
        buffer.SetRowPresent(false);
        buffer.SetRowHeaderWord(-1, number);
        return slot->FindByIndexNumber(FindByKey, &session, buffer, OlderIndexNumber(slot->SlotNumber(), 1),
                                       true, nullptr, 0);
    }
    static std::string Text(ListObject& buffer, int16_t column) {
        FullValueCell value;
        buffer.GetColumnValue(column, TypeAsStored, 0, value, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        // The string is built from the length, so zeros inside the value are kept. It is a copy,
        // as the bytes belong to the local value.
        return std::string(reinterpret_cast<const char*>(bytes),
                           static_cast<size_t>(bytes != nullptr ? length : 0));
    }
    static double Number(ListObject& buffer, int16_t column) {
        FullValueCell value;
        buffer.GetColumnValue(column, TypeAsStored, 0, value, false);
        // No model holds -1, so a value that yields no number shows up as a difference.
        double number = -1;
        int16_t decimals = 0;
        bool ok = false;
        value.GetNumber(number, decimals, ok);
        return number;
    }
    static bool Flag(ListObject& buffer, int16_t column) {
        FullValueCell value;
        buffer.GetColumnValue(column, TypeAsStored, 0, value, false);
        bool ok = false;
        return value.GetBoolean(ok) != 0;
    }
    static void SetText(ListObject& buffer, int16_t column, const std::string& text) {
        FullValueCell value;
        value.SetData(TypeCharacter, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int32_t>(text.size()), 0);
        buffer.SetColumnValue(column, value, false, false);
    }

    // Every record of every slot read by its record number equals the model,
    // and a number the model lacks is not found.
    void ExpectModel(const std::vector<SlotModel>& slots, bool olderLeft) {
        // The reads use a session of their own. A failed ASSERT leaves only this method, so the
        // calling test goes on after it.
        DataSession session(m_manager, m_context, nullptr);
        for (const SlotModel& model : slots) {
            DataFileSlot* slot = Slot(session, model.slot);
            ASSERT_NE(slot, nullptr);
            ListObject& buffer = Buffer(session, slot);
            // Only numbers up to the highest one left are tried. This covers the gaps made by
            // removed records.
            int32_t highest = model.records.empty() ? 0 : model.records.rbegin()->first;
            for (int32_t number = 1; number <= highest; ++number) {
                auto found = model.records.find(number);
                int16_t code = Find(session, slot, buffer, number);
                if (found == model.records.end()) {
                    EXPECT_NE(code, DataFoundEqual) << model.slot << " " << number;
                    continue;
                }
                ASSERT_EQ(code, DataFoundEqual) << model.slot << " " << number;
                EXPECT_EQ(BufferRecordNumber(buffer), number);
                EXPECT_EQ(Text(buffer, 2), found->second.text) << model.slot << " " << number;
                if (model.shared) {
                    // Column 1 is the record number, and columns 3 to 7 exist in shared slots
                    // only.
                    EXPECT_EQ(Number(buffer, 3), found->second.value) << model.slot << " " << number;
                    EXPECT_EQ(Text(buffer, 4), found->second.note) << model.slot << " " << number;
                    EXPECT_EQ(Flag(buffer, 5), found->second.flag) << model.slot << " " << number;
                    EXPECT_EQ(Text(buffer, 6), found->second.stored) << model.slot << " " << number;
                    EXPECT_EQ(Text(buffer, 7), found->second.raw) << model.slot << " " << number;
                }
            }
            // m_shared is expected to be set for chain slots as well: here it tells that records
            // are still in older storage of either kind.
            EXPECT_EQ(slot->m_shared, olderLeft) << model.slot;
            // Blocks of older storage are no damage to the slot.
            EXPECT_EQ(slot->Damaged(), 0) << model.slot;
        }
    }

    std::vector<std::unique_ptr<ListObject>> m_buffers;
};

// The states follow on one another: read after opening, edited, reopened, indexes rebuilt,
// converted, reopened. The model is compared after each step, so a failure points to the step
// before it.
TEST_F(OlderFileRecordsTest, RecordsOfBothVariantsAreReadEditedAndConverted) {
    OlderFile older(12, RecordsPerSlot());
    Write(older.Image());
    ASSERT_EQ(Open(), 0);
    {
        // The figures of a slot not opened yet: its definition is
        // converted as the administration reads it.
        DataSession session(m_manager, m_context, nullptr);
        // The array is allocated by the call, is indexed by slot number and has to be given back
        // through FreeSlotSpaceShares.
        int32_t* shares = nullptr;
        ASSERT_EQ(m_file->GetSlotSpaceShares(&session, shares), 0);
        std::string name;
        SlotFigures figures;
        m_file->GetSlotInfo(&session, shares, 2, name, figures);
        EXPECT_EQ(name, "SLOT2");
        EXPECT_EQ(figures.recordCount, RecordsPerSlot());
        EXPECT_EQ(figures.fieldCount, 7);
        EXPECT_GT(shares[2], 0);
        DataFile::FreeSlotSpaceShares(shares);
    }
    std::vector<SlotModel> model = older.slots;
    ExpectModel(model, true);
    {
        DataSession session(m_manager, m_context, nullptr);
        EXPECT_EQ(m_file->CheckDataFile(&session, nullptr, true, true, true, false), 0);
    }

    // Edits: longer and shorter texts, and removed records.
    {
        DataSession session(m_manager, m_context, nullptr);
        // All edits and removals of all slots form one update, which takes effect with EndUpdate
        // below.
        ASSERT_EQ(session.BeginUpdate(true), 0);
        for (SlotModel& slotModel : model) {
            DataFileSlot* slot = Slot(session, slotModel.slot);
            ASSERT_NE(slot, nullptr);
            ListObject& buffer = Buffer(session, slot);
            // Every seventh record is changed: 1 gets "S" and an empty note, 8 gets ten letters,
            // and 15 gets a note of 700 characters, longer than any the file was built with.
            for (int32_t number = 1; number <= static_cast<int32_t>(slotModel.records.size()); number += 7) {
                Model& record = slotModel.records[number];
                ASSERT_EQ(Find(session, slot, buffer, number), DataFoundEqual);
                record.text = number % 2 == 0 ? std::string(10, 'L') : "S"; // the field holds 10
                SetText(buffer, 2, record.text);
                if (slotModel.shared) {
                    record.note = number % 3 == 0 ? std::string(700, 'n') : std::string();
                    SetText(buffer, 4, record.note);
                }
                ASSERT_EQ(slot->UpdateRecord(&session, buffer, true), 0) << slotModel.slot << " " << number;
            }
            // The limit shrinks with each removal. Of 300 records 25 go, from 3 to 267, since 278
            // is above the 275 then left. Record 36 is both edited and removed within the same
            // update.
            for (int32_t number = 3; number <= static_cast<int32_t>(slotModel.records.size()); number += 11) {
                ASSERT_EQ(Find(session, slot, buffer, number), DataFoundEqual);
                ASSERT_EQ(slot->DeleteRecord(&session, buffer, true), 0) << slotModel.slot << " " << number;
                slotModel.records.erase(number);
            }
        }
        ASSERT_EQ(session.EndUpdate(true, false, true), 0);
    }
    ExpectModel(model, true);
    // Reopening makes the next comparison read what was stored on disk.
    Close();
    ASSERT_EQ(Open(), 0);
    ExpectModel(model, true);
    // Indexes rebuilt while records are still in older storage keep them.
    {
        DataSession session(m_manager, m_context, nullptr);
        for (const SlotModel& slotModel : model)
            EXPECT_EQ(m_file->RebuildSlotIndexes(&session, slotModel.slot, false, false), 0)
                << slotModel.slot;
    }
    ExpectModel(model, true);

    {
        DataSession session(m_manager, m_context, nullptr);
        for (const SlotModel& slotModel : model)
            EXPECT_EQ(m_file->ConvertOldLayoutRecords(&session, slotModel.slot), 0) << slotModel.slot;
        // A slot with nothing left to convert answers 1, which is no error.
        EXPECT_EQ(m_file->ConvertOldLayoutRecords(&session, model[0].slot), 1);
    }
    ExpectModel(model, false);
    // The header's count of older shared blocks has to fall to zero together with the last of
    // them.
    EXPECT_EQ(m_file->OlderSharedBlockCount(), 0);
    Close();
    ASSERT_EQ(Open(), 0);
    ExpectModel(model, false);
    {
        DataSession session(m_manager, m_context, nullptr);
        EXPECT_EQ(m_file->CheckDataFile(&session, nullptr, true, true, true, false), 0);
    }
}

// A file of the other address layout reads and converts alike.
TEST_F(OlderFileRecordsTest, TheOtherAddressLayoutReadsAlike) {
    // The last argument selects the other packing of block addresses. The record contents are
    // built in the same way.
    OlderFile older(4, 120, false);
    Write(older.Image());
    ASSERT_EQ(Open(), 0);
    EXPECT_FALSE(m_file->LayoutFlag());
    ExpectModel(older.slots, true);
    {
        DataSession session(m_manager, m_context, nullptr);
        for (const SlotModel& slotModel : older.slots)
            EXPECT_EQ(m_file->ConvertOldLayoutRecords(&session, slotModel.slot), 0) << slotModel.slot;
    }
    Close();
    ASSERT_EQ(Open(), 0);
    ExpectModel(older.slots, false);
}

// One damaged record among a hundred: the others are converted, the
// damaged one stays in the older storage, which is kept with the flag.
TEST_F(OlderFileRecordsTest, ADamagedRecordKeepsTheOlderStorage) {
    OlderFile older(2, 100);
    Bytes image = older.Image();
    // Record 50 of the chain slot gets a first byte of no state; record 50
    // of the shared slot loses its kind byte.
    size_t chainAt = static_cast<size_t>(49) * ChainLength;
    uint32_t chainFirst = 0;
    RecordAddress first;
    // The first call finds the definition block of slot 1, the chain slot, and the second reads
    // from it the address of its first record block. The variable is reused: the source pointer is
    // worked out before the call overwrites it.
    UnpackBlockAddress(true, older.writer.At(0).data() + OlderHeaderSlotTable + 4, first);
    UnpackBlockAddress(true, older.writer.At(static_cast<uint32_t>(first.block)).data() + 18, first);
    chainFirst = static_cast<uint32_t>(first.block);
    // 735 / 506 is 1 and the remainder 229, so the changed byte is in the second block of the
    // chain. This counts on the chain blocks lying next to each other.
    image[(chainFirst + chainAt / 506) * BlockSize + chainAt % 506] = 7;
    for (uint32_t block = 0; block < older.writer.Blocks().size(); ++block) {
        uint8_t* b = image.data() + block * BlockSize;
        if (b[MarkerOffset] != MarkerOlderSharedRecords)
            continue;
        // Byte 1 holds the number of pieces, and the first byte of each piece is its length in
        // units of two bytes.
        for (int k = 0, at = 2; k < b[1]; at += b[at] * 2, ++k) {
            bool firstPiece = (b[at + 1] & 0x40) != 0;
            // A last piece has a header of 2 bytes, a linked one of 6. The kind byte follows it,
            // then the record number, which only a first piece carries.
            int header = (b[at + 1] & 0x80) != 0 ? 2 : 6;
            if (firstPiece && ReadBigEndian32(b + at + header + 1) == 50u)
                b[at + header] = 'X';
        }
    }
    Write(image);
    ASSERT_EQ(Open(), 0);
    std::vector<SlotModel> model = older.slots;
    // With 50 taken out of the model, ExpectModel demands that its lookup fails while the other 99
    // records read as before.
    for (SlotModel& slotModel : model)
        slotModel.records.erase(50);
    DataSession session(m_manager, m_context, nullptr);
    for (const SlotModel& slotModel : model)
        EXPECT_EQ(m_file->ConvertOldLayoutRecords(&session, slotModel.slot), RecordRewriteDamaged);
    // The records read as before; the storage and its flag stayed.
    ExpectModel(model, true);
    for (const SlotModel& slotModel : model) {
        DataFileSlot* slot = Slot(session, slotModel.slot);
        std::vector<RecordAddress> left;
        // The one address left is that of the damaged record; the others have moved out of the
        // older storage.
        ASSERT_TRUE(slot->OlderRecordAddresses(&session, left));
        EXPECT_EQ(left.size(), 1u) << slotModel.slot;
        ListObject& buffer = Buffer(session, slot);
        EXPECT_NE(Find(session, slot, buffer, 50), DataFoundEqual) << slotModel.slot;
    }
    Close();
    ASSERT_EQ(Open(), 0);
    ExpectModel(model, true);
}

// A definition change on a slot whose records are still in the shared older
// layout: the number field becomes text, and every record, read through the
// older layout and rewritten where it lies, carries it converted.
class OlderDefinitionChangeTest : public DataManagementTest {};

// The address serves only to tell this library from others and is the same on each call. There is
// no Library object behind it, so it must not be dereferenced.
Library* TestLibrary() {
    static char library;
    return reinterpret_cast<Library*>(&library);
}

TEST_F(OlderDefinitionChangeTest, AFieldOfAnOlderSlotChangesTypeAndItsRecordsFollow) {
    // This fixture does not come from OlderFileFixture, so the test itself answers yes to the
    // conversion question and takes the responder away at the end.
    SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
    InstallLegacyRecordOperations();
    OlderFile older(2, 60);
    Bytes image = older.Image();
    {
        // The inner block closes the stream, so all bytes are in the file before it is opened
        // below.
        std::ofstream out(m_folder + "/OLDER.DF1", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    String255 folder((m_folder + "/").c_str());
    OpenDataFile* link = nullptr;
    ASSERT_EQ(OpenDataFileByName(link, String255("OLDER.DF1"), &folder, false, false, false, nullptr), 0);
    DataSession* main = MainDataSession();
    DataFileSlot* slot = link->File()->FindSlot(main, 2, true);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->m_shared);
    std::unique_ptr<RecordDefinition> stored(slot->ReadStoredDefinition(main));
    ASSERT_NE(stored, nullptr);
    int16_t error = 0;
    ItemAddress address;
    address.m_library = TestLibrary();
    // File class 7 gets the name of the slot and a copy of its stored definition and is then tied
    // to the data file. The definition change below is given this class address.
    SetFileClassName(address, 7, String255("SLOT2"), false);
    CurrentDataContext()
        ->FindFileClassEntry(address, 7)
        ->SetDefinitions(RecordDefinition::RecordDefinitionCopy(*stored, error));
    ASSERT_TRUE(SetFileClassDataFile(address, 7, link, 0));

    // A second copy is changed, so the definition held by the file class stays as it was.
    std::unique_ptr<RecordDefinition> changed(RecordDefinition::RecordDefinitionCopy(*stored, error));
    changed->SetFieldType(3, FieldType{TypeCharacter, 0, 20});
    ASSERT_EQ(ChangeSlotDefinition(link, address, 2, *changed, ChangeModeConvert, false), 0);

    // The slot is looked up again after the change, and its definition is read anew from the file.
    slot = link->File()->FindSlot(main, 2, true);
    std::unique_ptr<RecordDefinition> now(slot->ReadStoredDefinition(main));
    FieldType type;
    now->FieldType(3, type);
    EXPECT_EQ(type.valueType, TypeCharacter);
    auto buffer = std::make_unique<ListObject>();
    // The type has to be read before this line, as release() hands the definition to the buffer
    // and leaves the pointer empty.
    buffer->InitRowWithDefinition(now.release(), true, false, error);
    BindBuffer(*buffer, slot, main);
    slot->SyncBufferKeys(buffer.get());
    const SlotModel& model = older.slots[1];
    for (const auto& [number, record] : model.records) {
        buffer->SetRowPresent(false);
        buffer->SetRowHeaderWord(-1, number);
        ASSERT_EQ(slot->FindByIndexNumber(FindByKey, main, *buffer, OlderIndexNumber(2, 1), true, nullptr, 0),
                  DataFoundEqual)
            << number;
        // Rewritten in the row form where it lay.
        EXPECT_FALSE(buffer->InAlternateMode()) << number;
        FullValueCell value;
        buffer->GetColumnValue(3, TypeAsStored, 0, value, false);
        EXPECT_EQ(value.Type(), TypeCharacter) << number;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        std::string text(reinterpret_cast<const char*>(bytes),
                         static_cast<size_t>(bytes != nullptr ? length : 0));
        // The text is turned back into a number, so the check does not depend on how the number
        // was written out.
        EXPECT_DOUBLE_EQ(std::atof(text.c_str()), record.value) << number << " " << text;
        // Reusing the value replaces its bytes, so the pointer is fetched again. The text of field
        // 3 was copied before.
        buffer->GetColumnValue(2, TypeAsStored, 0, value, false);
        value.GetBytes(bytes, length);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)),
                  record.text);
    }
    // The change rewrites the records but does not convert the slot, so it still counts as older
    // storage.
    EXPECT_TRUE(slot->m_shared);
    // The buffer is bound to the slot and goes before the file is closed.
    buffer.reset();
    EXPECT_EQ(CloseDataFileLink(link), 0);
    SetMessageBoxResponder(nullptr);
}

} // namespace
