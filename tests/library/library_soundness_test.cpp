// Libraries refused before they are opened for writing: a library file cut
// short, with a damaged header, or with a damaged class index is no library
// (1107), and the open leaves it byte for byte as it was, showing no box of
// its own; a sound library, and one beside which a journal waits, still
// opens.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "data/files/data_file_format.h"
#include "library/library_errors.h"
#include "library/manage/open_libraries.h"
#include "tests/library/library_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first block with the marker that holds the text.
int32_t BlockHolding(const Bytes& bytes, uint8_t marker, const char* text) {
    for (size_t block = 0; (block + 1) * BlockSize <= bytes.size(); ++block) {
        const uint8_t* start = bytes.data() + block * BlockSize;
        if (start[MarkerOffset] != marker)
            continue;
        if (std::search(start, start + BlockSize, text, text + std::strlen(text)) != start + BlockSize)
            return static_cast<int32_t>(block);
    }
    return -1;
}

// Overwrites the body of the block (its first 16 bytes and its markers
// stay, so that only what it holds is damaged).
void DamageBlockBody(Bytes& bytes, int32_t block) {
    ASSERT_GE(block, 0);
    std::fill(bytes.begin() + block * BlockSize + 16, bytes.begin() + block * BlockSize + 500, 0xA5);
}

class LibrarySoundnessTest : public LibraryTest {
protected:
    void TearDown() override {
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }

    int16_t Open(const char* file, Library*& out, bool create) {
        String255 folder = Folder();
        return ::OpenLibrary(nullptr, out, String255(file), &folder, create, false, false, nullptr, nullptr,
                             false, false);
    }

    // A sound library of a few classes, closed; its bytes.
    Bytes MakeSoundLibrary(const char* file) {
        Library* library = nullptr;
        EXPECT_EQ(Open(file, library, true), 0);
        if (library == nullptr)
            return {};
        Create(library, "ALPHACLASS", ClassTypeFile);
        Create(library, "BETACLASS", ClassTypeMenu);
        Create(library, "GAMMACLASS", ClassTypeSearch);
        CloseLibrary(nullptr, library, true);
        return ReadBytes(Path(file));
    }
};

TEST_F(LibrarySoundnessTest, ADamagedLibraryIsRefusedAsNoLibraryAndLeftAsItWas) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"cut short before its last used block",
         [](Bytes& bytes) {
             uint32_t used = ReadBigEndian32(bytes.data() + SegmentEntryOffset(1) + SegmentEntryUsed);
             bytes.resize((used - 1) * BlockSize + 100);
         }},
        {"cut to its header", [](Bytes& bytes) { bytes.resize(BlockSize); }},
        {"a header whose directory addresses are damaged",
         [](Bytes& bytes) {
             std::fill(bytes.begin() + HeaderFileInformation, bytes.begin() + HeaderFreeCount, 0xA5);
         }},
        {"a header whose segment table is damaged",
         [](Bytes& bytes) {
             std::fill(bytes.begin() + HeaderSegmentTable, bytes.begin() + HeaderSegmentTable + 16, 0xA5);
         }},
        {"a damaged record block of the class index",
         [](Bytes& bytes) { DamageBlockBody(bytes, BlockHolding(bytes, MarkerRecordBlock, "BETACLASS")); }},
        {"a damaged page of the class index's name index",
         [](Bytes& bytes) { DamageBlockBody(bytes, BlockHolding(bytes, MarkerIndexPage, "BETACLASS")); }},
        {"a damaged page of the slot directory's name index, which finds the class index",
         [](Bytes& bytes) { DamageBlockBody(bytes, BlockHolding(bytes, MarkerIndexPage, "CLASS INDEX")); }},
    };
    const Bytes sound = MakeSoundLibrary("SOUND.LBS");
    ASSERT_FALSE(sound.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = sound;
        c.damage(damaged);
        WriteBytes(Path("DAMAGED.LBS"), damaged);
        Library* library = nullptr;
        EXPECT_EQ(Open("DAMAGED.LBS", library, false), LibraryNotALibrary);
        EXPECT_EQ(library, nullptr);
        EXPECT_EQ(ReadBytes(Path("DAMAGED.LBS")), damaged);
        EXPECT_FALSE(std::filesystem::exists(Path("DAMAGED.LBS~journal")));
        EXPECT_FALSE(std::filesystem::exists(Path("DAMAGED.LBS~writer")));
        // What the look meets is told by the refusal alone, not box by box.
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
        m_messages.clear();
    }

    // The sound library, looked at the same way, opens with its classes.
    Library* library = nullptr;
    ASSERT_EQ(Open("SOUND.LBS", library, false), 0);
    int32_t item = 0, type = 0;
    EXPECT_TRUE(library->FindItem(String255("GAMMACLASS"), item, type, true, true));
}

TEST_F(LibrarySoundnessTest, ALibraryWithAJournalBesideItIsLeftToTheOpen) {
    // The journal's playback decides at the open; an empty journal is none,
    // so the library opens as it is.
    MakeSoundLibrary("JOURNAL.LBS");
    WriteBytes(Path("JOURNAL.LBS~journal"), Bytes());
    Library* library = nullptr;
    EXPECT_EQ(Open("JOURNAL.LBS", library, false), 0);
    EXPECT_NE(library, nullptr);
}

} // namespace
