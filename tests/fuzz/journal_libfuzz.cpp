// The coverage-guided harness over the rollback journal's reader and its
// playback: each input is a journal put beside a data file of eight blocks.
// So that inputs get past the identity and the checksums to the records and
// the playback, the harness writes the data file's identity into the header
// and sets every checksum the input's counts cover, unless the input's last
// byte is odd (the refusals are fuzzed then). A made segment file is never
// removed. Nothing may crash, hang or draw a sanitizer report.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/memory/byte_order.h"
#include "core/memory/counted_string.h"
#include "data/files/rollback_journal.h"
#include "shell/app/application_host.h"
#include "tests/fuzz/readers/reader_support.h"

namespace {

constexpr int DataBlocks = 8;

struct Harness {
    std::string folder;
    std::string path;
    std::vector<uint8_t> original;
    DiskFile segments[MaxSegments + 1];

    Harness() {
        folder = reader_fuzz::MemoryFolder("journal");
        path = folder + "/DATA.DF1";
        original.resize(static_cast<size_t>(DataBlocks) * BlockSize);
        for (size_t i = 0; i < original.size(); ++i)
            original[i] = static_cast<uint8_t>(i / BlockSize + 1);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(original.data()),
                   static_cast<std::streamsize>(original.size()));
        if (segments[1].Open(String255(path.c_str()), nullptr, false, true) != 0)
            std::abort();
    }
};

Harness& TheHarness() {
    static Harness* harness = new Harness();
    return *harness;
}

void Put64(uint64_t value, uint8_t* out) {
    WriteBigEndian32(static_cast<uint32_t>(value >> 32), out);
    WriteBigEndian32(static_cast<uint32_t>(value), out + 4);
}

// The identity and every checksum the counts of the header cover.
void MakeValid(const Harness& harness, std::vector<uint8_t>& journal) {
    if (journal.size() < static_cast<size_t>(JournalHeaderSize))
        return;
    uint8_t* header = journal.data();
    struct stat status {};
    if (::stat(harness.path.c_str(), &status) != 0)
        return;
    Put64(static_cast<uint64_t>(status.st_dev), header + JournalDeviceOffset);
    Put64(static_cast<uint64_t>(status.st_ino), header + JournalInodeOffset);
    uint32_t hash = 2166136261u;
    for (char c : std::string("DATA.DF1")) {
        hash ^= static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(c)));
        hash *= 16777619u;
    }
    WriteBigEndian32(hash, header + JournalNameHashOffset);
    std::copy(JournalMagic, JournalMagic + JournalMagicSize, header + JournalMagicOffset);
    uint64_t records = static_cast<uint64_t>(ReadBigEndian32(header + JournalBlockCountOffset)) +
                       ReadBigEndian32(header + JournalMadeCountOffset);
    size_t room = (journal.size() - JournalHeaderSize) / JournalRecordSize;
    for (size_t i = 0; i < records && i < room; ++i) {
        uint8_t* record = header + JournalHeaderSize + i * JournalRecordSize;
        uint32_t crc = RollbackJournal::Checksum(0, record, JournalRecordChecksum);
        WriteBigEndian32(RollbackJournal::Checksum(crc, record + JournalRecordData, BlockSize),
                         record + JournalRecordChecksum);
    }
    WriteBigEndian32(RollbackJournal::Checksum(0, header, JournalHeaderChecksumOffset),
                     header + JournalHeaderChecksumOffset);
}

void Run(const uint8_t* bytes, size_t size) {
    Harness& harness = TheHarness();
    DiskFile& data = harness.segments[1];
    if (data.Truncate(0) != 0 ||
        data.Write(harness.original.data(), 0, static_cast<int32_t>(harness.original.size())) != 0)
        std::abort();
    std::vector<uint8_t> journal(bytes, bytes + size);
    if (size == 0 || (bytes[size - 1] & 1) == 0)
        MakeValid(harness, journal);
    std::ofstream(RollbackJournal::PathFor(harness.path), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(journal.data()), static_cast<std::streamsize>(journal.size()));
    RollbackJournal reader;
    int blocks = 0;
    RollbackJournal::Outcome outcome = reader.Recover(
        harness.segments, [](int) { return false; }, [](int, const std::string&) { return true; }, blocks);
    // A journal refused writes nothing.
    if (outcome != RollbackJournal::Outcome::PlayedBack && outcome != RollbackJournal::Outcome::Failed &&
        blocks != 0)
        std::abort();
}

} // namespace

// The host interfaces, installed once before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallApplicationHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Run(bytes, size);
    return 0;
}
