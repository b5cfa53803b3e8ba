// Older data files of the test writer, mutated and read: the header, the
// name table, every slot's definition, the older-layout value and records of
// both layouts at addresses the file names and at random ones; then the file
// opened by the data engine (which converts it), each slot's older records
// read and converted. Nothing may crash, hang, read past a block or draw a
// sanitizer report.
//
//   fuzz_older_data_files [seconds] [seed]     (or ZERVA_FUZZ_SECONDS)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/rows/legacy_record.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_session.h"
#include "data/files/block_cache.h"
#include "data/files/data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/data_file_slot.h"
#include "data/records/older_conversion.h"
#include "data/records/older_format.h"
#include "data/records/older_records.h"
#include "data/records/record_buffer.h"
#include "fuzz_files.h"
#include "older_file_writer.h"
#include "shell/app/application_host.h"
#include "shell/app/program_message_box.h"
#include "tests/fuzz/fuzz_run.h"

namespace {

using namespace older_test;

const uint8_t Leads[] = {0, 1, 4, 24, 25, 26, 63, 64, 120, 121, 128, 129, 192, 251, 253, 254, 255};

// One draw in three takes an entry of Leads, the others any byte. sizeof gives the number of
// entries only as long as an entry is one byte.
uint8_t RandomByte(std::mt19937& random) {
    return random() % 3 == 0 ? Leads[random() % sizeof Leads] : static_cast<uint8_t>(random());
}

// A file of two slots, one of each variant, with records of both layouts.
OlderFileWriter MakeFile(std::mt19937& random) {
    OlderFileWriter writer(random() % 2 == 0);
    std::vector<std::string> names;
    for (int i = 1; i <= 60; ++i)
        names.push_back("S" + std::to_string(i));
    writer.WriteNames(names, random() % 2 == 0);
    // The slot numbers 1 and 2 come back as fixed numbers in the walks of ReadEverything and in
    // the loop of OpenThroughTheEngine, so a further slot has to be added there too.
    writer.AddVariant0(1, 20, {{1, 4}, {5, 0}, {12, 10}}, {{4, 1, 0, 0}, {7, 5, 0, 0}}, 3);
    writer.AddVariant1(2, 'K', 12, 9, {{0, 4, 0}, {3, 4, 0}}, 1,
                       {{0, 0, 4, 5}, {0, 0, 65000, OlderVariableOffset}, {18, 0, 100, OlderVariableOffset}});
    // The tail goes in first, because the piece in the next block stores the value returned here.
    uint32_t tail = writer.AddSharedBlock({{0x80 | 2, 0, 0, {'t', 'a', 'i', 'l'}}});
    writer.AddSharedBlock({{192, 0, 0, {}}, {0x40 | 2, tail, 0, {'K', 1, 2, 3, 4, 5, 6, 7}}});
    // 1200 bytes in steps of 20 make 60 places with a drawn first byte and zeros after it. The
    // step matches the 20 given for slot 1 above.
    std::vector<uint8_t> chain(1200, 0);
    for (size_t i = 0; i < chain.size(); i += 20)
        chain[i] = Leads[random() % sizeof Leads];
    writer.AddChainBlocks(1, chain);
    // Set after the last block is added, as both values are the block count at this point.
    writer.SetSegment(1, static_cast<int32_t>(writer.Blocks().size()),
                      static_cast<int32_t>(writer.Blocks().size()));
    return writer;
}

// Makes 0 to 23 edits in place, so about one file in 24 stays as written and the number of blocks
// does not change. Block 0, the header, can be hit like the others.
void Mutate(OlderFileWriter& writer, std::mt19937& random) {
    int edits = static_cast<int>(random() % 24);
    for (int i = 0; i < edits; ++i) {
        Block& block = writer.At(random() % writer.Blocks().size());
        block[random() % BlockSize] = RandomByte(random);
    }
}

// The last value runs from 0 to blocks + 1, so with 10 blocks it can be 11, which is past the end
// whether blocks are counted from 0 or from 1.
RecordAddress RandomAddress(std::mt19937& random, size_t blocks) {
    return RecordAddress{static_cast<int16_t>(random() % 8 == 0 ? 0 : 1),
                         static_cast<int16_t>(random() % 520), static_cast<int32_t>(random() % (blocks + 2))};
}

// Results of the header, plan and name calls are passed over, so the later steps also run on
// whatever a damaged header left behind.
void ReadEverything(OlderFileWriter& writer, std::mt19937& random) {
    OlderBlockReader read = writer.Reader();
    OlderHeader header;
    ReadOlderHeader(writer.At(0).data(), header);
    OlderConversionRoomMissing(read, header);
    OlderHeaderPlan plan;
    PlanOlderHeaderConversion(read, writer.At(0).data(), header, plan);
    // One entry more than there are slots, since slot numbers start at 1. The slot table starts at
    // 0, so slot 2 is found at slotTable[1] below.
    std::string names[OlderSlotCount + 1];
    ReadOlderNames(writer.At(1).data(), writer.At(2).data(), names);
    for (int slot = 1; slot <= OlderSlotCount; ++slot) {
        if (!header.SlotUsed(slot))
            continue;
        OlderDefinition definition;
        if (ReadOlderDefinition(read, header.layoutB, header.slotTable[slot - 1], definition) != 0)
            continue;
        OlderLayout layout;
        layout.kind = definition.kind;
        layout.recordLength = definition.recordLength;
        layout.variableStart = definition.variableStart;
        for (const OlderField& field : definition.fields)
            layout.fields.push_back({field.storedType, field.variable, field.length, field.offset});
        // The definition goes out as a layout value and is read back with 0, 1 or 2 bytes missing
        // at its end. The record reads below use the layout read back, even where that reading
        // failed.
        std::vector<uint8_t> stored = WriteOlderLayout(layout, header.layoutB);
        OlderLayout again;
        ReadOlderLayout(stored.data(), static_cast<int32_t>(stored.size() - random() % 3), header.layoutB,
                        again);
        for (int k = 0; k < 8; ++k) {
            OlderRecordImage image;
            RecordAddress at = RandomAddress(random, writer.Blocks().size());
            if (ReadChainRecord(read, header.layoutB, slot, at, again, image) == 0)
                LocateOlderFields(again, image.data.data(), static_cast<int32_t>(image.data.size()));
            // The same address is tried again as a shared record, with an offset from 0 to 25, the
            // range EmptySharedPiece is given further down.
            at.offset = static_cast<int16_t>(random() % 26);
            if (ReadSharedRecord(read, header.layoutB, slot, at, header.sharedBlocks, again, image) == 0)
                LocateOlderFields(again, image.data.data(), static_cast<int32_t>(image.data.size()));
        }
    }
    // Walks over every record of a slot, in both layouts.
    for (int slot : {1, 2}) {
        OlderLayout layout;
        // From 1 to 600, so a length of 0 does not occur here; first and end are drawn apart and
        // may lie in either order.
        layout.recordLength = static_cast<int32_t>(1 + random() % 600);
        layout.first = RandomAddress(random, writer.Blocks().size());
        layout.end = RandomAddress(random, writer.Blocks().size());
        OlderRecordPosition position;
        int64_t blocks = static_cast<int64_t>(writer.Blocks().size());
        // The loop has no counter of its own and ends only on a nonzero result, so a walk that
        // came back to an earlier record would show as a hang.
        while (NextOlderChainRecord(read, header.layoutB, slot, layout, blocks, position) == 0) {
        }
        // Up to two more than the blocks the file has, so the shared walk can be told of blocks
        // that do not exist.
        std::vector<int32_t> used = {static_cast<int32_t>(writer.Blocks().size() + random() % 3)};
        // The chain walk leaves its last place here, and the shared walk has to begin from a fresh
        // one.
        position = OlderRecordPosition{};
        while (NextOlderSharedRecord(read, slot, used, position) == 0) {
        }
    }
    // Layout values of random bytes, and the fields of random records.
    std::vector<uint8_t> value(random() % 80);
    for (auto& b : value)
        b = RandomByte(random);
    OlderLayout layout;
    // The size can be 0, and data() may then be null. Whatever layout comes out is used on a
    // random record of 0 to 39 bytes, so its fields may point past the record's end.
    ReadOlderLayout(value.data(), static_cast<int32_t>(value.size()), random() % 2 == 0, layout);
    std::vector<uint8_t> record(random() % 40);
    for (auto& b : record)
        b = RandomByte(random);
    LocateOlderFields(layout, record.data(), static_cast<int32_t>(record.size()));
    // 61 flags let the numbers 0 to 60 be used as indexes directly. The three draws may meet, so
    // one to three are marked.
    std::vector<bool> marked(61, false);
    for (int i = 0; i < 3; ++i)
        marked[random() % 61] = true;
    for (Block& block : writer.Blocks()) {
        SharedBlockShape shape;
        CheckSharedBlock(block.data(), random() % 2 == 0, shape);
        bool empty = false;
        if (random() % 2 == 0)
            EmptySharedPiece(block.data(), static_cast<int>(random() % 26), empty);
        else
            RemoveSlotPieces(block.data(), marked, empty);
        // Checked a second time because the calls above were given the block's own bytes. The read
        // that follows uses one fixed address and an empty layout, whichever block passed.
        if (CheckSharedBlock(block.data(), false, shape) == 0 && !shape.notShared) {
            OlderRecordImage image;
            OlderLayout none;
            ReadSharedRecord(read, header.layoutB, 2, RecordAddress{1, 0, 1}, 4, none, image);
        }
    }
}

// The file opened by the engine: the conversion on opening, then every
// slot's older records read and converted.
void OpenThroughTheEngine(OlderFileWriter& writer, const std::string& folder, DataContext* context) {
    std::vector<uint8_t> bytes;
    for (const Block& block : writer.Blocks())
        bytes.insert(bytes.end(), block.begin(), block.end());
    const std::string path = folder + "/OLDER.DF1";
    // Each round writes to the same path, so a journal or writer file left by the round before
    // would otherwise stand beside a different data file. A missing one is no matter, as the
    // result is ignored.
    std::remove((path + "~journal").c_str());
    std::remove((path + "~writer").c_str());
    fuzz_files::WriteAll(path, bytes);
    StorageManager* manager = TheStorageManager();
    DataFile* file = nullptr;
    // A damaged file may be refused here, and the round then ends with nothing to close.
    if (manager->OpenDataFile(context, file, String255(path.c_str()), nullptr, false, false, false,
                              nullptr) != 0)
        return;
    DataSession session(manager, context, nullptr);
    for (int number = 1; number <= 2; ++number) {
        DataFileSlot* slot = file->FindSlot(&session, number, true);
        // The session's error is cleared after the steps that may set it, so a failure in one step
        // or slot does not carry over into the next.
        session.SetError(0, true);
        if (slot == nullptr)
            continue;
        std::vector<RecordAddress> addresses;
        // The addresses are collected and read through before ConvertOldLayoutRecords runs, while
        // the records are still where the older layout has them.
        slot->OlderRecordAddresses(&session, addresses);
        std::unique_ptr<RecordDefinition> definition(slot->ReadStoredDefinition(&session));
        session.SetError(0, true);
        if (definition != nullptr) {
            ListObject buffer;
            int16_t error = 0;
            // release() ends the unique_ptr's hold on the definition, so from here on it is not
            // freed through that pointer.
            buffer.InitRowWithDefinition(definition.release(), true, false, error);
            BindBuffer(buffer, slot, &session);
            slot->SyncBufferKeys(&buffer);
            // At most 40 records of a slot are read, fewer than the 60 places MakeFile fills for
            // slot 1. One that cannot be read is skipped.
            for (size_t k = 0; k < addresses.size() && k < 40; ++k) {
                if (slot->ReadRecord(&session, buffer, addresses[k]) != 0)
                    continue;
                for (int16_t column = 1; column <= buffer.RowColumnCount(); ++column) {
                    FullValueCell value;
                    buffer.GetColumnValue(column, TypeAsStored, 0, value, false);
                }
            }
            session.SetError(0, true);
        }
        // Runs for each slot found, even when its stored definition could not be read.
        file->ConvertOldLayoutRecords(&session, number);
        session.SetError(0, true);
    }
    manager->CloseDataFile(file, false);
}

} // namespace

int main(int argc, char** argv) {
    InstallApplicationHost();
    double seconds = fuzz_run::RunSeconds(argc, argv, 5);
    // Without an argument the seed differs from run to run, so the printed one is needed to repeat
    // the same draws.
    unsigned seed = fuzz_run::RunSeed(argc, argv, std::random_device{}());
    std::printf("fuzz_older_data_files: %.0f s, seed %u\n", seconds, seed);
    std::mt19937 random(seed);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long rounds = 0;
    // In memory where the system has it: the conversion syncs its writes.
    std::string folder;
    if (std::filesystem::is_directory("/dev/shm")) {
        // An array and not a pointer to a literal, because mkdtemp writes the folder's name over
        // the X's.
        char pattern[] = "/dev/shm/zerva-fuzz-older-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            folder = pattern;
    }
    // Taken both when the system has no /dev/shm and when no folder could be made in it.
    if (folder.empty())
        folder = fuzz_files::MakeFolder("fuzz-older");
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    SetCacheMemoryFigure(2000000);
    SetMessageBoxResponder([](int32_t, const CountedString&) { return true; });
    InstallRowOperations();
    InstallRecordBufferOperations();
    InstallLegacyRecordOperations();
    DataContext* context = nullptr;
    if (OpenDataEnvironment(context) != 0) {
        std::printf("no data environment\n");
        return 1;
    }
    // The time is looked at only between rounds, so the last file may run over it. One data
    // environment serves all rounds, so what the engine keeps from one file can affect the next.
    while (std::chrono::steady_clock::now() < end) {
        OlderFileWriter writer = MakeFile(random);
        Mutate(writer, random);
        ReadEverything(writer, random);
        OpenThroughTheEngine(writer, folder, context);
        ++rounds;
    }
    // The environment is closed before its folder is removed.
    CloseDataEnvironment(context);
    std::filesystem::remove_all(folder);
    // The count is only printed: once the loop has begun, failures show as a crash, a hang or a
    // sanitizer report, not in the exit code set here.
    std::printf("%ld files\n", rounds);
    return 0;
}
