// A library of real size: hundreds of classes of every type with contents
// from 100 bytes to 20 KB, made, closed, opened again, read by a second
// program while the first holds the file, and checked; and the byte order
// of system-table blocks.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "core/memory/byte_order.h"
#include "data/context/data_file_admin.h"
#include "data/data_errors.h"
#include "data/records/problem_list.h"
#include "library/store/class_index.h"
#include "tests/data/helper_process.h"
#include "tests/library/library_fixture.h"

namespace {

// A thousand classes take some 15 s on a loaded machine: every change of
// the class index is one update of the data file. Half of them keep the
// test short; the bench makes the full thousand.
constexpr int ClassCount = 500;
constexpr int16_t PayloadColumn = ContentFileClassTable;

// The classes of every type in turn, 1 to 13.
int32_t TypeOf(int n) {
    return 1 + n % 13;
}

std::string NameOf(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "Class%04d_%s", n, n % 2 == 0 ? "even" : "Odd");
    return name;
}

// 100 bytes to 20 KB: most classes small, every 25th a large one.
std::vector<uint8_t> PayloadOf(int n) {
    size_t length =
        n % 25 == 0 ? 20480 - static_cast<size_t>(n % 97) * 37 : 100 + static_cast<size_t>(n * 131) % 2000;
    std::vector<uint8_t> bytes(length);
    uint32_t state = 2166136261u ^ static_cast<uint32_t>(n);
    for (auto& byte : bytes) {
        state = state * 16777619u + 0x9E37u;
        byte = static_cast<uint8_t>(state >> 13);
    }
    return bytes;
}

class RealDataTest : public LibraryTest {
protected:
    static void WritePayload(Library* library, int32_t item, const std::vector<uint8_t>& bytes) {
        ListObject* row = nullptr;
        ASSERT_EQ(library->LoadItem(item, row), 0);
        FullValueCell cell;
        cell.SetData(TypeBinary, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
        row->SetColumnValue(PayloadColumn, cell, false, false);
        row->MarkColumnChanged(PayloadColumn);
        // Changed classes stay cached until saved: 80 of them fill the
        // cache.
        ASSERT_EQ(library->SaveItem(item, nullptr), 0);
        library->ReleaseItem(item);
    }
    // Every class found by name, of its type, with its content byte for
    // byte; the number of classes that differ.
    static int CountDifferences(Library* library) {
        int differences = 0;
        for (int n = 0; n < ClassCount; ++n) {
            int32_t item = 0;
            int32_t type = 0;
            if (!library->FindItem(String255(NameOf(n).c_str()), item, type, true, true) ||
                type != TypeOf(n)) {
                ++differences;
                continue;
            }
            ListObject* row = nullptr;
            if (library->LoadItem(item, row) != 0) {
                ++differences;
                continue;
            }
            FullValueCell cell;
            row->GetColumnValue(PayloadColumn, TypeAsStored, 0, cell, false);
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            cell.GetBytes(bytes, length);
            std::vector<uint8_t> expected = PayloadOf(n);
            if (length != static_cast<int32_t>(expected.size()) ||
                std::memcmp(bytes, expected.data(), expected.size()) != 0 ||
                ContentInteger(*row, ContentType) != TypeOf(n))
                ++differences;
            library->ReleaseItem(item);
        }
        return differences;
    }
};

TEST_F(RealDataTest, HundredsOfClassesOfEveryTypeReadBackByteForByteAlsoInAnotherProgram) {
    std::string folder = m_folder;
    // The second program, forked before anything is open here.
    Helper other([folder](char) -> char {
        LibraryFile library;
        String255 folderText((folder + "/").c_str());
        if (library.Open(nullptr, String255("BIG.LBS"), &folderText, 1, false, false, false, true, nullptr) !=
            0)
            return 2;
        int differences = CountDifferences(&library);
        library.Close();
        return static_cast<char>(differences == 0 ? 1 : 3);
    });

    auto start = std::chrono::steady_clock::now();
    LibraryFile* library = NewLibraryObject();
    String255 folderText = Folder();
    ASSERT_EQ(library->Open(nullptr, String255("BIG.LBS"), &folderText, 1, false, true, false, true, nullptr),
              0);
    std::vector<int32_t> items;
    for (int n = 0; n < ClassCount; ++n) {
        int32_t item = Create(library, NameOf(n).c_str(), TypeOf(n));
        ASSERT_NE(item, 0);
        items.push_back(item);
        WritePayload(library, item, PayloadOf(n));
    }
    library->SaveChangedItems();
    library->Close();

    library = NewLibraryObject();
    ASSERT_EQ(
        library->Open(nullptr, String255("BIG.LBS"), &folderText, 1, false, false, false, true, nullptr), 0);
    EXPECT_EQ(CountDifferences(library), 0);
    // Every class once in name order, the settings block never.
    int32_t item = 0;
    int32_t type = 0;
    int listed = 0;
    while (library->NextItemByName(item, nullptr, type, true, true))
        ++listed;
    EXPECT_EQ(listed, ClassCount);
    // The file classes took 1 to 99, then numbers above 256.
    for (int n = 0; n < ClassCount; ++n)
        if (TypeOf(n) == ClassTypeFile && n / 13 < 99) {
            EXPECT_EQ(items[n], n / 13 + 1);
        }

    // Another program reads it while this one holds it open.
    EXPECT_EQ(other.Ask('r'), 1);

    // The data file checks clean, and so does the class index.
    ClearDataFileProblems();
    {
        LibrarySessionScope scope(*library);
        EXPECT_EQ(CheckDataFile(library->DataFileLink(), nullptr, true, true, true, false), 0);
        EXPECT_TRUE(HasNoOpenDataFileProblems(library->DataFileLink()));
    }
    int32_t freeBlocks = 0;
    EXPECT_EQ(library->CheckClassIndex(freeBlocks), 0);
    EXPECT_GT(freeBlocks, 0);
    {
        LibrarySessionScope scope(*library);
        EXPECT_TRUE(HasNoOpenDataFileProblems(library->DataFileLink()));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ figures ] %d classes made, read here and in another program in %.2f s\n", ClassCount,
                seconds);
}

TEST_F(RealDataTest, ASystemTableBlockInTheOtherByteOrderHasItsHeaderSwappedOnlyInMemory) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "#COLORS", ClassTypeSystemTable);
    std::vector<uint8_t> block(40);
    for (size_t n = 0; n < block.size(); ++n)
        block[n] = static_cast<uint8_t>(n + 1);
    block[0] = 0x41;
    SetPayload(library, item, block);
    library->UnloadItem(item);

    std::vector<uint8_t> swapped = block;
    for (int offset : {2, 4, 6})
        std::swap(swapped[offset], swapped[offset + 1]);
    for (int offset : {8, 12, 16, 20}) {
        std::swap(swapped[offset], swapped[offset + 3]);
        std::swap(swapped[offset + 1], swapped[offset + 2]);
    }
    // In memory the block keeps its order; stored, its header is swapped
    // back, the mark kept.
    EXPECT_EQ(Payload(library, item), block);
    FullValueCell stored;
    library->GetIndexField(item, IndexFieldContent, stored);
    const uint8_t* bytes = nullptr;
    int32_t length = 0;
    stored.GetBytes(bytes, length);
    ListObject* storedRow = nullptr;
    ASSERT_EQ(ContentFromBytes(bytes, length, storedRow), 0);
    FullValueCell column;
    storedRow->GetColumnValue(ContentSystemTableBlock, TypeAsStored, 0, column, false);
    column.GetBytes(bytes, length);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), swapped);
    FreeContentRow(storedRow);
    // Saved and loaded again, nothing moves.
    ListObject* row = nullptr;
    ASSERT_EQ(library->LoadItem(item, row), 0);
    row->MarkColumnChanged(0);
    ASSERT_EQ(library->SaveItem(item, nullptr), 0);
    library->ReleaseItem(item);
    library->UnloadItem(item);
    EXPECT_EQ(Payload(library, item), block);
    // A protected system table is refused by name.
    ASSERT_EQ(library->SetItemFlags(item, ItemFlagProtected), 0);
    EXPECT_EQ(library->CheckSystemTable(String255("#COLORS")), ErrorExplained);
    EXPECT_EQ(library->CheckSystemTable(String255("#FONTS")), 0);
}

} // namespace
