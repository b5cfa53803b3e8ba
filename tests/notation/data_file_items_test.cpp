// Data file, slot and segment items: the open data files group of the
// root, the figures of files, slots and segments, and the segments group.

#include <gtest/gtest.h>

#include "core/memory/memory_block.h"
#include "data/context/data_file_admin.h"
#include "data/files/data_file.h"
#include "library/content/definition_reader.h"
#include "notation/items/data_file_items.h"
#include "tests/notation/class_fixture.h"

namespace {

// Drives data file, slot and segment items through their numbered requests and checks each answer
// against the data layer's own functions, such as GetSlotInfo or GetSegmentSize. In a request the
// first code is a property or a group, the next a member code or PropertyAssign, and the one after
// it an attribute such as PropertyAvailable, which asks about a member instead of running it. The
// tests open a file first, then make an item for it, since the item is bound to the file current
// at that moment. An item can outlive its file, so several tests close the file and go on asking
// the same item.
constexpr int16_t Open = 44, Remove = 49;

class DataFileItemTest : public ClassNotationTest {
protected:
    // The data file item of the root's current data file (code 65).
    NotationItem* CurrentFileItem() {
        NotationItem* root = MakeRootItem();
        // The child is looked up for the data file current now, so a test has to open its file
        // before it calls this.
        return root->FindChild(m_caller, PropertyCurrentDataFile, false);
    }
    std::string AliasOf(NotationItem* item) { return item == nullptr ? "<none>" : AskText(item, 1); }
};

TEST_F(DataFileItemTest, OpenedThroughTheGroupFoundWalkedAndClosed) {
    NotationItem* root = MakeRootItem();
    std::string one = m_folder + "/ONE.DF1", two = m_folder + "/TWO.DF1";
    // The third argument becomes the alias, which is both the answer to property 1 and the file's
    // name within the group's path.
    NotationItem* first = AskItem(root, GroupPropertyDataFiles, Open, 0, {one.c_str(), 1, "Ones"});
    NotationItem* second = AskItem(root, GroupPropertyDataFiles, Open, 0, {two.c_str(), 1, "Twos"});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->Kind(), NotationDataFileItem);
    EXPECT_EQ(AliasOf(first), "Ones");
    EXPECT_EQ(PathOf(first), Path("$root.$datas.Ones"));

    // Names are compared without regard to case: "twos" finds the file opened as "Twos". The
    // answer is a new item beside second, so both are deleted at the end.
    NotationItem* found = AskItem(root, GroupPropertyDataFiles, MemberByName, 0, {"twos"});
    EXPECT_EQ(AliasOf(found), "Twos");
    EXPECT_EQ(AskItem(root, GroupPropertyDataFiles, MemberByName, 0, {"Threes"}), nullptr);

    // The walk: first, then next until none, in the order of the open files.
    std::vector<std::string> walked;
    NotationItem* member = AskItem(root, GroupPropertyDataFiles, MemberFirst, 0);
    while (member != nullptr) {
        walked.push_back(AliasOf(member));
        // The member just visited is the argument that tells the group where to go on, so it may
        // be deleted only after the next one has been fetched.
        NotationItem* next = AskItem(root, GroupPropertyDataFiles, MemberNext, 0, {member});
        delete member;
        member = next;
    }
    // The file opened last comes first: Ones was opened before Twos, yet the walk gives Twos, then
    // Ones.
    EXPECT_EQ(walked, (std::vector<std::string>{"Twos", "Ones"}));

    // Read while the file is still open, because the link is needed after the removal to ask
    // whether the file is gone.
    OpenDataFile* link = static_cast<DataFileItem*>(found)->Link();
    EXPECT_EQ(AskInteger(root, GroupPropertyDataFiles, Remove, 0, {found}), 1);
    EXPECT_FALSE(IsOpenDataFile(link));
    // A closed file answers as closed and cannot be closed again.
    EXPECT_EQ(AliasOf(found), "");
    // The answer tells whether a file was closed: 1 the first time, 0 for the same item now that
    // its file is closed.
    EXPECT_EQ(AskInteger(root, GroupPropertyDataFiles, Remove, 0, {found}), 0);
    // Asked about its add members, the group answers the add codes.
    EXPECT_EQ(AskInteger(root, GroupPropertyDataFiles, Open, PropertyAvailable), 1);
    EXPECT_EQ(AskInteger(root, GroupPropertyDataFiles, 45, PropertyAvailable), 0);
    // Three is the number of arguments the two opening requests above pass.
    EXPECT_EQ(AskInteger(root, GroupPropertyDataFiles, Open, PropertyMaximumArguments), 3);
    // Closing a file deletes none of its items. found and second stand for the same file but are
    // separate objects, so each needs its own delete.
    delete found;
    delete first;
    delete second;
    delete root;
}

TEST_F(DataFileItemTest, SpaceFiguresAreBytesOfFloatingNumbersAndSlotAndSegmentSizesIntegers) {
    OpenDataFile* link = OpenData("SPACE.DF1", "Space");
    ASSERT_NE(link, nullptr);
    NotationItem* file = CurrentFileItem();
    int64_t total = 0;
    int32_t freeBlocks = 0, administrative = 0;
    GetDataFileSpaceFigures(link, total, freeBlocks, administrative);
    // The data layer counts blocks of 512 bytes and the item answers bytes. A file of 4,194,304
    // blocks has 2,147,483,648 bytes, one more than a signed 32-bit integer can hold, while a
    // double still holds it exactly.
    const std::pair<int16_t, double> figures[] = {
        {180, total * 512.0}, {181, freeBlocks * 512.0}, {182, administrative * 512.0}};
    for (auto [property, bytes] : figures) {
        FullValueCell result;
        Ask(file, property, 0, 0, result);
        EXPECT_EQ(result.Type(), TypeNumber) << property;
        double value = 0;
        int16_t decimals = 0;
        bool ok = false;
        result.GetNumber(value, decimals, ok);
        EXPECT_EQ(value, bytes) << property;
    }
    // Without this the comparisons above would also pass if both sides answered 0 for everything.
    EXPECT_GT(total, 0);

    NotationItem* slot = AskItem(file, GroupPropertySlots, MemberFirst, 0);
    ASSERT_NE(slot, nullptr);
    NotationItem* segment = AskItem(file, GroupPropertySegments, MemberFirst, 0);
    ASSERT_NE(segment, nullptr);
    // The same property code 180 that gave a floating number for the file gives an integer for a
    // slot and for a segment, again in whole blocks of 512 bytes.
    for (NotationItem* item : {slot, segment}) {
        FullValueCell result;
        Ask(item, 180, 0, 0, result);
        EXPECT_EQ(result.Type(), TypeInteger) << item->Kind();
        EXPECT_EQ(result.GetInteger() % 512, 0);
    }
    // GetSegmentSize needs this output argument; its value plays no part in the check.
    bool lastAndEmpty = false;
    EXPECT_EQ(AskInteger(segment, 180, 0, 0), GetSegmentSize(link, 1, lastAndEmpty) * 512);
    delete slot;
    delete segment;
    delete file;
}

TEST_F(DataFileItemTest, SlotFiguresAreThoseOfTheFileAndAFixedSlotKeepsItsLockMode) {
    OpenDataFile* link = OpenData("SLOTS.DF1", "Slots");
    ASSERT_NE(link, nullptr);
    int16_t error = 0;
    RecordDefinition definition(error);
    definition.SetFieldType(1, FieldType{21, 0, 20});
    definition.SetFieldName(1, String255("Name"));
    ASSERT_NE(CreateDataFileSlot(link, String255("People"), &definition, false), nullptr);
    NotationItem* file = CurrentFileItem();

    NotationItem* people = AskItem(file, GroupPropertySlots, MemberByName, 0, {"People"});
    ASSERT_NE(people, nullptr);
    // The data layer addresses a slot by number, so the number is taken from the item to ask both
    // sides about the same slot.
    int32_t number = static_cast<DataFileSlotItem*>(people)->Slot();
    CountedText<255> name;
    SlotFigures figures;
    GetSlotInfo(link, nullptr, number, name, figures, true);
    EXPECT_EQ(AskText(people, 1), "People");
    EXPECT_EQ(AskInteger(people, 190, 0, 0), figures.system ? 1 : 0);
    EXPECT_EQ(AskInteger(people, 191, 0, 0), figures.fieldCount);
    EXPECT_EQ(AskInteger(people, 192, 0, 0), figures.recordCount);
    EXPECT_EQ(AskInteger(people, 193, 0, 0), figures.averageSize);
    EXPECT_EQ(AskInteger(people, 194, 0, 0), figures.largestSize);
    // The checks against figures only show that both sides agree. This one ties the field count to
    // the single field defined above.
    EXPECT_EQ(AskInteger(people, 191, 0, 0), 1);
    EXPECT_EQ(AskInteger(people, PropertyIdentText, 0, 0), number);
    // The integer answer is signed, so a tag with its top bit set would read as negative; the cast
    // brings back the same 32 bits as an unsigned number.
    EXPECT_EQ(static_cast<uint32_t>(AskInteger(people, 246, 0, 0)), GetSlotDefinitionTag(link, number));
    // The stored definition comes as the content of a file class.
    FullValueCell stored;
    Ask(people, 195, 0, 0, stored);
    EXPECT_EQ(stored.Type(), TypeBinary);
    EXPECT_GT(stored.DataLength(), 0);
    // The block taken out of the cell is deleted by the test, and only after the reader working on
    // it has been closed.
    MemoryBlock* block = stored.TakeBinaryBlock(true);
    ASSERT_NE(block, nullptr);
    DefinitionReader reader;
    int16_t readError = 0;
    reader.OpenNew(block, m_first, &readError);
    EXPECT_EQ(readError, 0);
    EXPECT_EQ(reader.FieldCount(), 1);
    reader.SelectField(1);
    String255 field;
    reader.GetFieldName(field, false);
    // The field name is a counted text, so the string is built from its length and not from a
    // closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field.Text()), field.Length()), "Name");
    reader.Close();
    delete block;
    stored.Release();

    // The slot by number carries the path-text flag; the walk starts at a
    // fixed slot of the file, whose lock mode cannot change.
    NotationItem* byNumber = AskItem(file, GroupPropertySlots, MemberByNumber, 0, {number});
    ASSERT_NE(byNumber, nullptr);
    EXPECT_TRUE(byNumber->m_textByProperty25);
    NotationItem* fixed = AskItem(file, GroupPropertySlots, MemberFirst, 0);
    ASSERT_NE(fixed, nullptr);
    // Property 190 is the system flag. The refusal tested next only means something if this slot
    // really is a system slot.
    ASSERT_EQ(AskInteger(fixed, 190, 0, 0), 1);
    int32_t mode = AskInteger(fixed, 196, 0, 0);
    // The opposite of the current mode is assigned, so a change that slipped through would show
    // when the mode is read again. With mode 0 the request asks for 1, answers 0, and the mode
    // still reads 0.
    EXPECT_EQ(AskInteger(fixed, 196, PropertyAssign, 0, {mode == 0 ? 1 : 0}), 0);
    EXPECT_EQ(AskInteger(fixed, 196, 0, 0), mode);
    // The slot of the class can switch.
    int32_t own = AskInteger(people, 196, 0, 0);
    EXPECT_EQ(AskInteger(people, 196, PropertyAssign, 0, {own == 0 ? 1 : 0}), 1);
    EXPECT_EQ(AskInteger(people, 196, 0, 0), own == 0 ? 1 : 0);
    delete fixed;
    delete byNumber;
    delete people;
    delete file;
}

TEST_F(DataFileItemTest, SegmentsAreAddedByBlocksUpToFifteenAndTheFirstIsOneEvenWhenClosed) {
    OpenDataFile* link = OpenData("SEGS.DF1", "Segs");
    ASSERT_NE(link, nullptr);
    NotationItem* file = CurrentFileItem();
    std::string folder = m_folder + "/";
    // Nothing for 0 bytes.
    EXPECT_EQ(AskItem(file, GroupPropertySegments, Open, 0, {folder.c_str(), 0}), nullptr);
    EXPECT_EQ(GetSegmentCount(link), 1);
    // One byte asks for one block.
    NotationItem* second = AskItem(file, GroupPropertySegments, Open, 0, {folder.c_str(), 1});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<DataFileSegmentItem*>(second)->Segment(), 2);
    bool lastAndEmpty = false;
    // The size is counted in blocks: the one byte asked for became 1 block, which the item reports
    // as 512 bytes.
    EXPECT_EQ(GetSegmentSize(link, 2, lastAndEmpty), 1);
    EXPECT_EQ(AskInteger(second, 180, 0, 0), 512);
    delete second;
    // Thirteen more adds, numbers 3 to 15, bring the file exactly to its limit.
    for (int n = 3; n <= 15; ++n) {
        NotationItem* added = AskItem(file, GroupPropertySegments, Open, 0, {folder.c_str(), 600});
        ASSERT_NE(added, nullptr) << n;
        delete added;
    }
    EXPECT_EQ(GetSegmentCount(link), 15);
    // At the limit the group reports adding as unavailable, and an add tried all the same gives no
    // item and leaves the count at 15.
    EXPECT_EQ(AskInteger(file, GroupPropertySegments, Open, PropertyAvailable), 0);
    EXPECT_EQ(AskItem(file, GroupPropertySegments, Open, 0, {folder.c_str(), 600}), nullptr);
    EXPECT_EQ(GetSegmentCount(link), 15);

    CloseDataFile(nullptr, link);
    // The first member is answered without an open file behind it, so getting an item here is no
    // proof that the segment can be used.
    NotationItem* first = AskItem(file, GroupPropertySegments, MemberFirst, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<DataFileSegmentItem*>(first)->Segment(), 1);
    EXPECT_EQ(AskText(first, 1), "1");
    delete first;
    delete file;
}

TEST_F(DataFileItemTest, TheCurrentFileTakesOnlyTheNameOfAnOpenFile) {
    OpenDataFile* one = OpenData("A.DF1", "Alpha");
    OpenDataFile* two = OpenData("B.DF1", "Beta");
    ASSERT_NE(two, nullptr);
    // Opening a file makes it the current one, so the item made next belongs to Beta.
    ASSERT_EQ(GetCurrentDataFile(), two);
    NotationItem* current = CurrentFileItem();
    // PropertyAssign in the first place assigns to the item itself, which here means choosing the
    // current file by alias. An unknown alias answers 0 and leaves the choice as it was.
    EXPECT_EQ(AskInteger(current, PropertyAssign, 0, 0, {"Gamma"}), 0);
    EXPECT_EQ(GetCurrentDataFile(), two);
    EXPECT_EQ(AskInteger(current, PropertyAssign, 0, 0, {"alpha"}), 1);
    EXPECT_EQ(GetCurrentDataFile(), one);
    // The item keeps the file it was made for; one that is not the root's
    // current data file takes no such request.
    NotationItem* member = AskItem(current, PropertyDataFile, 0, 0);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->Code(), 0);
    EXPECT_EQ(static_cast<DataFileItem*>(member)->Link(), two);
    // Beta is open and would be a valid name, so the 0 comes from the item asked: its code is 0,
    // and the request is only taken by the root's coded item.
    EXPECT_EQ(AskInteger(member, PropertyAssign, 0, 0, {"Beta"}), 0);
    EXPECT_EQ(GetCurrentDataFile(), one);
    delete member;
    delete current;
}

TEST_F(DataFileItemTest, TheMultiUserModeSwitchesOnlyOutsideAnUpdate) {
    OpenDataFile* link = OpenData("SHARED.DF1", "Shared");
    ASSERT_NE(link, nullptr);
    NotationItem* file = CurrentFileItem();
    // The mode is read and not assumed, so the test works whichever mode a newly opened file has.
    bool shared = IsDataFileMultiUser(link);
    EXPECT_EQ(AskInteger(file, 114, 0, 0), shared ? 1 : 0);
    EXPECT_EQ(AskInteger(file, 114, PropertyAssign, 0, {shared ? 1 : 0}), 1) << "already so";
    EXPECT_EQ(AskInteger(file, 114, PropertyAssign, 0, {shared ? 0 : 1}), 1);
    EXPECT_EQ(IsDataFileMultiUser(link), !shared);
    EXPECT_EQ(AskInteger(file, 114, PropertyAssign, 0, {shared ? 1 : 0}), 1);
    EXPECT_EQ(IsDataFileMultiUser(link), shared);
    // Closed, the file answers 0 and takes nothing.
    CloseDataFile(nullptr, link);
    EXPECT_EQ(AskInteger(file, 114, 0, 0), 0);
    EXPECT_EQ(AskInteger(file, 114, PropertyAssign, 0, {1}), 0);
    // Compare the item found through the group in the first test, which reads as an empty text
    // once its file is closed.
    EXPECT_EQ(AskText(file, 1), "$cdata") << "a coded item gives its property's name";
    EXPECT_EQ(AskInteger(file, 180, 0, 0), 0);
    delete file;
}

} // namespace
