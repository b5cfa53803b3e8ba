// Class transfer and class differences on libraries of real size, made and
// reopened through the library file code: classes copied between two
// libraries whose file classes differ in names and numbers, and a
// difference rebuilding every class of a large library byte for byte.
//
// Every class made or copied is an update of a library's data file (some
// 50 ms for a copy on a loaded machine), so CI copies 40 classes and
// compares 500; the sizes are set for the full run by
// ZERVA_TRANSFER_CLASSES=200 and ZERVA_DIFFERENCE_CLASSES=1000.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "library/library_errors.h"
#include "library/store/class_difference.h"
#include "library/store/class_transfer.h"
#include "method/method_errors.h"
#include "tests/library/class_difference_fixture.h"
#include "tests/library/class_transfer_fixture.h"

namespace {

int SizeFromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint32_t Mix(uint32_t n) {
    n ^= n >> 16;
    n *= 0x7FEB352Du;
    n ^= n >> 15;
    n *= 0x846CA68Bu;
    return n ^ (n >> 16);
}

using ClassTransferRealData = ClassTransferTest;

TEST_F(ClassTransferRealData, CopiedClassesNameTheirSameNamedFileClassesAfterAReopen) {
    const int copies = SizeFromEnvironment("ZERVA_TRANSFER_CLASSES", 40);
    const auto start = std::chrono::steady_clock::now();
    constexpr int FileClasses = 30;
    // The source's file classes F00 to F29; the target has others first (so
    // every number moves), then every other source name in reverse order,
    // and some of the rest under new names.
    LibraryFile* source = CreateLibrary("SOURCE.LBS");
    std::vector<int32_t> sourceNumbers;
    std::vector<std::string> names;
    for (int k = 0; k < FileClasses; ++k) {
        char name[8];
        std::snprintf(name, sizeof name, "F%02d", k);
        names.push_back(name);
        sourceNumbers.push_back(FileClassNumber(source, Create(source, name, ClassTypeFile)));
    }
    LibraryFile* target = CreateLibrary("TARGET.LBS");
    for (int k = 0; k < 7; ++k)
        Create(target, ("Own" + std::to_string(k)).c_str(), ClassTypeFile);
    std::map<int32_t, int32_t> expected; // source number -> target number
    for (int k = FileClasses - 1; k >= 0; --k) {
        if (k % 2 == 0)
            expected[sourceNumbers[k]] =
                FileClassNumber(target, Create(target, names[k].c_str(), ClassTypeFile));
        else if (k % 3 == 0)
            Create(target, ("Renamed" + names[k]).c_str(), ClassTypeFile);
    }
    // The file classes the target has by name are copied over it; the rest
    // are search classes, each with a few references to file classes, to
    // locals and to fields of its own.
    struct Copied {
        int32_t sourceItem;
        int32_t targetItem;
        std::vector<std::pair<int32_t, int16_t>> references;
    };
    std::vector<Copied> copied;
    for (int k = 0; k < FileClasses && static_cast<int>(copied.size()) < copies; k += 2) {
        int32_t sourceItem = 0, targetItem = 0, type = 0;
        ASSERT_TRUE(source->FindItem(String255(names[k].c_str()), sourceItem, type, true, true));
        ASSERT_TRUE(target->FindItem(String255(names[k].c_str()), targetItem, type, true, true));
        copied.push_back({sourceItem, targetItem, {}});
    }
    for (int n = 0; static_cast<int>(copied.size()) < copies; ++n) {
        std::vector<std::pair<int32_t, int16_t>> references;
        const int count = 1 + static_cast<int>(Mix(n) % 4);
        for (int r = 0; r < count; ++r) {
            const uint32_t pick = Mix(n * 7 + r);
            if (pick % 9 == 0)
                references.emplace_back(GroupMethodLocals, static_cast<int16_t>(1 + pick % 5));
            else
                references.emplace_back(sourceNumbers[pick % FileClasses],
                                        static_cast<int16_t>(1 + pick % 40));
        }
        const std::string name = "Search" + std::to_string(n);
        const int32_t sourceItem = SearchClass(source, name.c_str(), references);
        const int32_t targetItem = SearchClass(target, name.c_str(), {});
        copied.push_back({sourceItem, targetItem, references});
    }
    for (const Copied& copy : copied)
        ASSERT_EQ(CopyClassContent({source, copy.sourceItem}, {target, copy.targetItem}), 0);
    CloseAll();

    LibraryFile* reopened = ReopenLibrary("TARGET.LBS");
    int wrong = 0, mapped = 0, kept = 0;
    for (const Copied& copy : copied) {
        if (copy.references.empty())
            continue;
        std::vector<std::pair<int32_t, int16_t>> want;
        for (const auto& [group, field] : copy.references) {
            auto found = expected.find(group);
            if (found != expected.end()) {
                want.emplace_back(found->second, field);
                ++mapped;
            } else {
                want.emplace_back(group, field);
                ++kept;
            }
        }
        if (References(reopened, copy.targetItem) != want)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(mapped, 0);
    EXPECT_GT(kept, 0);
    std::printf("[ figures ] %d classes copied and read back in %.2f s (%d references mapped, %d kept)\n",
                static_cast<int>(copied.size()), SecondsSince(start), mapped, kept);
}

// A class of the large library (variant 0), and the base it is compared
// with (variant 1): objects swapped, renamed, dropped and added, with their
// methods, a method line and a variable changed, other bytes and flags.
ClassShape ShapeOf(int n, int variant) {
    static constexpr int32_t Types[] = {ClassTypeWindow, ClassTypeReport, ClassTypeSearch, ClassTypeMenu};
    ClassShape shape;
    shape.type = Types[n % 4];
    const int objects = static_cast<int>(Mix(n) % 7);
    for (int k = 0; k < objects; ++k)
        shape.objects.emplace_back(1000 + n * 10 + k,
                                   "object " + std::to_string(k) + " of " + std::to_string(n));
    const int variables = static_cast<int>(Mix(n + 1) % 4);
    for (int k = 0; k < variables; ++k)
        shape.variables.push_back("var" + std::to_string(k));
    if (n % 5 == 0)
        shape.blob.assign(24 + n % 300, static_cast<uint8_t>(n));
    shape.flags = static_cast<uint32_t>(n % 4);
    const int tail = static_cast<int>(Mix(n + 2) % 3);
    if (variant == 1) {
        if (shape.objects.size() >= 2)
            std::swap(shape.objects[0], shape.objects[1]);
        if (shape.objects.size() >= 3)
            shape.objects[2].second += " renamed";
        if (!shape.objects.empty()) {
            shape.objects.pop_back();
            shape.objects.emplace_back(99999, "added");
        }
        if (!shape.variables.empty())
            shape.variables[0] = "other";
        if (n % 2 == 0)
            shape.blob.assign(10, 7);
        if (n % 3 == 0)
            shape.flags ^= 1;
    }
    shape.methods.push_back("class methods of " + std::to_string(n));
    for (const auto& object : shape.objects)
        shape.methods.push_back("methods of " + std::to_string(object.first));
    for (int k = 0; k < tail; ++k)
        shape.methods.push_back("tail " + std::to_string(k) + (variant == 1 && k == 0 ? " old" : ""));
    return shape;
}

TEST_F(ClassTransferRealData, ADifferenceRebuildsEveryClassOfALargeLibraryByteForByte) {
    const int classes = SizeFromEnvironment("ZERVA_DIFFERENCE_CLASSES", 500);
    const auto start = std::chrono::steady_clock::now();
    LibraryFile* library = CreateLibrary("BIG.LBS");
    std::vector<int32_t> items;
    for (int n = 0; n < classes; ++n) {
        const ClassShape shape = ShapeOf(n, 0);
        const int32_t item = Create(library, ("Class" + std::to_string(n)).c_str(), shape.type);
        ListObject* row = nullptr;
        ASSERT_EQ(library->LoadItem(item, row), 0);
        FillContent(*row, shape);
        ASSERT_EQ(library->SaveItem(item, nullptr), 0);
        library->ReleaseItem(item);
        items.push_back(item);
    }
    CloseAll();
    const double made = SecondsSince(start);

    LibraryFile* reopened = ReopenLibrary("BIG.LBS");
    int rebuilt = 0, wrong = 0;
    for (int n = 0; n < classes; ++n) {
        ListObject* row = nullptr;
        ASSERT_EQ(reopened->LoadItem(items[n], row), 0);
        FullValueCell a, b, difference;
        a.SetRow(row, false);
        b.SetRow(MakeContent(ShapeOf(n, 1)), true);
        const std::vector<uint8_t> expected = PackedContent(a);
        const int16_t compared = ComputeClassDifference(difference, a, b);
        const int16_t applied = ApplyClassDifference(difference, difference, b);
        // A class its base does not differ from gives 8095 both ways.
        const bool same = compared == ErrorClassDifferenceNone && applied == ErrorClassDifferenceNone;
        if ((!same && (compared != 0 || applied != 0)) || PackedContent(difference) != expected) {
            if (++wrong <= 3)
                ADD_FAILURE() << "class " << n << ": compare " << compared << ", apply " << applied;
        } else {
            ++rebuilt;
        }
        reopened->ReleaseItem(items[n]);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(rebuilt, classes);
    std::printf("[ figures ] %d classes made in %.2f s, compared and rebuilt in %.2f s\n", classes, made,
                SecondsSince(start) - made);
}

} // namespace
