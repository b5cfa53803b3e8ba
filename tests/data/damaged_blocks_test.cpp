// Reads of a damaged data file: a count, a scan or a find gives the answer
// the file was made with or the error of a damaged file, never part of the
// answer as if it were whole.
#include "check_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

namespace {

constexpr int32_t People = 10000;

// What the records hold, by record number: name, counter and town.
using Answer = std::map<int32_t, std::string>;

class DamagedBlocksTest : public CheckFileTest {
protected:
    void SetUp() override {
        CheckFileTest::SetUp();
        for (int i = 0; i < People; ++i)
            AddPerson("person" + std::to_string(i), i, "Town" + std::to_string(i % 7));
        CommitAll();
    }
    std::vector<uint8_t> FileBytes() {
        std::ifstream in(Path(), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string Values() {
        DirectoryRow row;
        if (!row.Read(Buffer()))
            return "?";
        return row.Text(PersonName) + "|" + std::to_string(row.Integer(PersonCounter)) + "|" +
               row.Text(PersonTown);
    }
    // Every record in the order of an index, each read; the code that ended
    // the walk (22 at the end).
    int16_t Scan(int32_t index, Answer& answer, std::set<int32_t>* blocks = nullptr) {
        ListObject& buffer = Buffer();
        buffer.SetRowPresent(false);
        SetNamesRecord(buffer, false);
        int16_t code = Slot()->FindByIndexNumber(FindFirst, m_session, buffer, index, false, nullptr, 0);
        // A walk longer than the records is no answer either.
        for (int steps = 0; (code == 0 || code == DataFoundEqual) && steps <= People; ++steps) {
            answer[BufferRecordNumber(buffer)] = Values();
            if (blocks != nullptr)
                blocks->insert(buffer.Record().address.block);
            code = Slot()->FindByIndexNumber(FindNext, m_session, buffer, index, false, nullptr, 0);
        }
        return code == 0 || code == DataFoundEqual ? -1 : code;
    }
    // The records of a sample found by number and by name: by number the
    // values, by name the number found (0 for none); the first code that was
    // not an answer.
    int16_t Find(Answer& answer) {
        for (int32_t i = 0; i < People; i += 499) {
            const int32_t number = First() + i;
            ListObject& buffer = Buffer();
            NameRecordByNumber(buffer, number);
            int16_t code = Slot()->EnsureRecordLoaded(m_session, buffer, false);
            if (code != 0 && code != DataNotFound)
                return code;
            answer[number] = code == 0 ? Values() : "none";
            buffer.SetRowPresent(false);
            SetNamesRecord(buffer, false);
            SetPerson(buffer, "person" + std::to_string(i), 0, "");
            code = Slot()->FindByIndexNumber(FindByKey, m_session, buffer, m_nameIndex, false, nullptr, 0);
            if (code != 0 && code != DataFoundEqual && code != DataNotFound)
                return code;
            answer[-number] = std::to_string(code == DataFoundEqual ? BufferRecordNumber(buffer) : 0);
        }
        return 0;
    }
    int32_t First() { return m_addresses.begin()->first; }
};

bool IsAnswer(int16_t code) {
    return code == 0 || code == DataFoundEqual || code == DataNotFound;
}

// An answer given without an error may differ from the sound one only in
// the values of records kept in the damaged block: the flipped byte was a
// field's value.
std::string Compare(const char* what, const Answer& sound, const Answer& got,
                    const std::set<int32_t>& inBlock) {
    if (got.size() != sound.size())
        return std::string(what) + ": " + std::to_string(got.size()) + " of " + std::to_string(sound.size());
    for (const auto& [number, values] : sound) {
        auto found = got.find(number);
        if (found == got.end())
            return std::string(what) + ": record " + std::to_string(number) + " missing";
        if (found->second != values && inBlock.count(number) == 0)
            return std::string(what) + ": record " + std::to_string(number) + " reads " + found->second;
    }
    return std::string();
}

TEST_F(DamagedBlocksTest, AFlippedByteGivesTheRightAnswerOrTheDamageError) {
    // The sound answers, and which block holds each record.
    Answer byNumber, byName, found;
    ASSERT_EQ(Scan(Slot()->Cursors()[0]->IndexNumber(), byNumber), DataNotFound);
    ASSERT_EQ(Scan(m_nameIndex, byName), DataNotFound);
    ASSERT_EQ(Find(found), 0);
    ASSERT_EQ(byNumber.size(), static_cast<size_t>(People));
    std::map<int32_t, std::set<int32_t>> recordsOfBlock;
    for (const auto& [number, address] : m_addresses)
        recordsOfBlock[address.block].insert(number);
    CloseFile();
    const std::vector<uint8_t> sound = FileBytes();
    // The record blocks and the index pages, half of the flips in each.
    std::vector<int32_t> blocks[2];
    for (int32_t block = 1; block < static_cast<int32_t>(sound.size() / BlockSize); ++block) {
        uint8_t marker = sound[static_cast<size_t>(block) * BlockSize + MarkerOffset];
        if (marker == MarkerRecordBlock || marker == MarkerIndexPage)
            blocks[marker == MarkerIndexPage ? 1 : 0].push_back(block);
    }
    ASSERT_FALSE(blocks[0].empty() || blocks[1].empty());
    std::mt19937 random(20261219u);
    std::vector<std::string> wrong;
    int errors = 0;
    for (int flip = 0; flip < 1000; ++flip) {
        const std::vector<int32_t>& kind = blocks[flip % 2];
        const int32_t block = kind[random() % kind.size()];
        const int offset = static_cast<int>(random() % BlockSize);
        const auto change = static_cast<uint8_t>(1 + random() % 255);
        const uint8_t was = sound[static_cast<size_t>(block) * BlockSize + static_cast<size_t>(offset)];
        Patch(block, offset, {static_cast<uint8_t>(was ^ change)});
        OpenWithSession();
        const std::set<int32_t>& inBlock = recordsOfBlock[block];
        std::string at = "block " + std::to_string(block) + " byte " + std::to_string(offset) + " ^" +
                         std::to_string(change) + ": ";
        Answer numbers, names, finds;
        int16_t count = Scan(Slot()->Cursors()[0]->IndexNumber(), numbers);
        int16_t scan = Scan(m_nameIndex, names);
        int16_t find = Find(finds);
        for (int16_t code : {count, scan, find})
            if (!IsAnswer(code) && code != ErrorIndexDamaged)
                wrong.push_back(at + "error " + std::to_string(code));
        errors += !IsAnswer(count) || !IsAnswer(scan) || !IsAnswer(find) ? 1 : 0;
        std::string differs;
        if (IsAnswer(count))
            differs = Compare("count", byNumber, numbers, inBlock);
        if (differs.empty() && IsAnswer(scan))
            differs = Compare("scan", byName, names, inBlock);
        if (differs.empty() && IsAnswer(find))
            differs = Compare("find", found, finds, inBlock);
        if (!differs.empty())
            wrong.push_back(at + differs);
        m_buffer.reset();
        m_session->EndUpdate(false, false, false);
        delete m_session;
        m_session = nullptr;
        m_manager->CloseDataFile(m_file, false);
        m_file = nullptr;
        Patch(block, offset, {was});
    }
    EXPECT_TRUE(FileBytes() == sound);
    OpenWithSession();
    for (size_t n = 0; n < std::min<size_t>(wrong.size(), 20); ++n)
        ADD_FAILURE() << wrong[n];
    EXPECT_EQ(wrong.size(), 0u);
    std::printf("damaged reads: %d of 1000 flips gave the damage error\n", errors);
}

// The fields of an index page, each damaged in turn: every walk and find
// either answers as the sound file does or gives the damage error.
TEST_F(DamagedBlocksTest, EachFieldOfAnIndexPageGivesTheRightAnswerOrTheDamageError) {
    Answer byNumber, byName, found;
    ASSERT_EQ(Scan(Slot()->Cursors()[0]->IndexNumber(), byNumber), DataNotFound);
    ASSERT_EQ(Scan(m_nameIndex, byName), DataNotFound);
    ASSERT_EQ(Find(found), 0);
    IndexCursor* names = Slot()->FindCursor(m_nameIndex);
    const int entrySize = names->EntrySize();
    const RecordAddress root = names->Root();
    CloseFile();
    const std::vector<uint8_t> sound = FileBytes();
    auto page = [&](int32_t block) { return sound.data() + static_cast<size_t>(block) * BlockSize; };
    auto child = [&](const uint8_t* entry) {
        RecordAddress address;
        UnpackBlockAddress(true, entry + entrySize - 4, address);
        return address;
    };
    // The first two leaves of the name index, and the page above them.
    int32_t parent = root.block;
    ASSERT_EQ(child(page(parent) + IndexPlainEntries).offset, IndexPageEntry);
    while (child(page(child(page(parent) + IndexPlainEntries).block) + IndexPlainEntries).offset ==
           IndexPageEntry)
        parent = child(page(parent) + IndexPlainEntries).block;
    const int32_t leaf = child(page(parent) + IndexPlainEntries).block;
    const int32_t next = child(page(parent) + IndexPlainEntries + entrySize).block;
    const int count = ReadBigEndian16(page(leaf) + IndexPlainCount);
    std::vector<uint8_t> swapped(page(leaf) + IndexPlainEntries,
                                 page(leaf) + IndexPlainEntries + 2 * entrySize);
    std::rotate(swapped.begin(), swapped.begin() + entrySize, swapped.end());
    std::vector<uint8_t> link(4);
    PackBlockAddress(true, 1, IndexPageEntry, next, link.data());
    struct Case {
        const char* name;
        int32_t block;
        int offset;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a leaf's count one lower", leaf, IndexPlainCount, {0, static_cast<uint8_t>(count - 1)}},
        {"a leaf's count one higher", leaf, IndexPlainCount, {0, static_cast<uint8_t>(count + 1)}},
        {"a leaf's first two keys swapped", leaf, IndexPlainEntries, swapped},
        {"a page's first child its second", parent, IndexPlainEntries + entrySize - 4, link},
        {"a leaf's marker", leaf, MarkerOffset, {MarkerRecordBlock}},
        {"a leaf's index number", leaf, IndexPlainNumber + 3, {static_cast<uint8_t>(m_nameIndex + 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patch(c.block, c.offset, c.bytes);
        OpenWithSession();
        Answer numbers, names, finds;
        int16_t count = Scan(Slot()->Cursors()[0]->IndexNumber(), numbers);
        int16_t scan = Scan(m_nameIndex, names);
        int16_t find = Find(finds);
        if (IsAnswer(count))
            EXPECT_EQ(Compare("count", byNumber, numbers, {}), "");
        else
            EXPECT_EQ(count, ErrorIndexDamaged);
        if (IsAnswer(scan))
            EXPECT_EQ(Compare("scan", byName, names, {}), "");
        else
            EXPECT_EQ(scan, ErrorIndexDamaged);
        if (IsAnswer(find))
            EXPECT_EQ(Compare("find", found, finds, {}), "");
        else
            EXPECT_EQ(find, ErrorIndexDamaged);
        // The damaged index is the name index: its walk does not answer.
        EXPECT_EQ(scan, ErrorIndexDamaged);
        CloseFile();
        Patch(c.block, 0, std::vector<uint8_t>(page(c.block), page(c.block) + BlockSize));
    }
}

// A file cut short (a copy that stopped, a disk that filled): blocks past
// its end are damage, never pages another program is writing, so a reader
// of the multi-user file gives the damage error at once instead of trying
// again under the update lock for ever.
TEST_F(DamagedBlocksTest, AFileCutShortGivesTheDamageError) {
    CloseFile();
    const auto size = std::filesystem::file_size(Path());
    std::filesystem::resize_file(Path(), size * 4 / 10 / BlockSize * BlockSize);
    ASSERT_EQ(m_manager->OpenDataFile(m_context, m_file, String255(Path().c_str()), nullptr, true, false,
                                      false, nullptr),
              0);
    m_session = new DataSession(m_manager, m_context, nullptr);
    Answer numbers, names, finds;
    EXPECT_EQ(Scan(Slot()->Cursors()[0]->IndexNumber(), numbers), ErrorIndexDamaged);
    EXPECT_EQ(Scan(m_nameIndex, names), ErrorIndexDamaged);
    EXPECT_EQ(Find(finds), ErrorIndexDamaged);
}

} // namespace
