// Class items: names, protection, copying content, the navigation codes,
// file classes in stored tokens, and the stored content.

#include <gtest/gtest.h>

#include "core/memory/memory_block.h"
#include "library/store/library.h"
#include "notation/items/class_items.h"
#include "notation/items/data_file_items.h"
#include "notation/items/library_item.h"
#include "tests/notation/class_fixture.h"

namespace {

// Codes the tests pass as the property argument. The code 145, which behaves like a second flag
// beside 144, is written out where it is used.
constexpr int16_t Protected = 144, Content = 154;

// The tests make items directly for classes in m_first and compare what the items answer with what
// the library itself holds. A test deletes the items it is given; where FindChild was called, it
// deletes the child and not the item the call was made on.
class ClassItemTest : public ClassNotationTest {
protected:
    // Makes a new item that the caller deletes. The type must be the one the class was created
    // with, since nothing here compares the two.
    NotationItem* ClassOf(int32_t item, int32_t type) {
        return MakeClassItem(m_caller, m_first, item, type, nullptr, 0);
    }
    // Reads the name from the library and not through an item, so a rename is checked
    // independently of the item that made it. The string is built from the stored length, not up
    // to a terminator.
    std::string ClassName(int32_t item) {
        String255 name;
        m_first->GetItemName(item, name);
        return std::string(reinterpret_cast<const char*>(name.Text()), name.Length());
    }
    // Asks for the content and copies the bytes out before the cell is released, so the result
    // stays usable afterwards. The type check is an EXPECT because gtest's ASSERT macros need a
    // function returning void.
    std::vector<uint8_t> ContentOf(NotationItem* item) {
        FullValueCell result;
        Ask(item, Content, 0, 0, result);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        result.GetBytes(bytes, length);
        // A null pointer gives an empty range whatever the length says, so an item without content
        // yields an empty vector.
        std::vector<uint8_t> out(bytes, bytes + (bytes != nullptr ? length : 0));
        EXPECT_EQ(result.Type(), TypeBinary);
        result.Release();
        return out;
    }
};

// The caller is placed in the class first, because the coded child of the root stands for whatever
// class the caller is in.
TEST_F(ClassItemTest, ACodedItemIsNamedByItsPropertyAndAPlainOneByItsClass) {
    int32_t item = MakeClass(m_first, "Orders", ClassTypeWindow);
    m_caller.SetFromLibraryItem(m_first, item);
    NotationItem* root = MakeRootItem();
    NotationItem* coded = root->FindChild(m_caller, PropertyCallersClass, false);
    ASSERT_EQ(coded->Kind(), NotationClassItem);
    EXPECT_EQ(static_cast<ClassItem*>(coded)->ClassNumber(), item);
    EXPECT_EQ(static_cast<ClassItem*>(coded)->ClassType(), ClassTypeWindow);
    EXPECT_EQ(AskText(coded, PropertyName), "$cclass");
    // Property 0 without a request gives a second item for the same class. It has lost the code,
    // so its name is now "Orders" and no longer "$cclass".
    NotationItem* plain = AskItem(coded, 0, 0, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(AskText(plain, PropertyName), "Orders");
    EXPECT_EQ(AskInteger(plain, PropertyIdentText, 0, 0), item);
    // Renamed through the item.
    EXPECT_EQ(AskInteger(plain, PropertyName, PropertyAssign, 0, {"Sales"}), 1);
    EXPECT_EQ(ClassName(item), "Sales");
    // An empty name is refused with 0, and the check below shows that the earlier rename still
    // stands.
    EXPECT_EQ(AskInteger(plain, PropertyName, PropertyAssign, 0, {""}), 0);
    EXPECT_EQ(ClassName(item), "Sales");
    delete plain;
    delete coded;
}

// The order of the steps matters: 145 has to be set while 144 is still 0, because once 144 is 1
// neither can be changed any more.
TEST_F(ClassItemTest, ProtectionCanBeSetButNeverCleared) {
    int32_t item = MakeClass(m_first, "Locked", ClassTypeMenu);
    NotationItem* locked = ClassOf(item, ClassTypeMenu);
    EXPECT_EQ(AskInteger(locked, Protected, 0, 0), 0);
    EXPECT_EQ(AskInteger(locked, Protected, PropertyCanAssign, 0), 1);
    // Clearing is refused even though the flag is already 0, so the answer 0 here depends on the
    // value assigned and not on a change being needed.
    EXPECT_EQ(AskInteger(locked, Protected, PropertyAssign, 0, {0}), 0);
    EXPECT_EQ(AskInteger(locked, 145, PropertyAssign, 0, {1}), 1);
    EXPECT_EQ(AskInteger(locked, 145, 0, 0), 1);
    EXPECT_EQ(AskInteger(locked, Protected, PropertyAssign, 0, {1}), 1);
    EXPECT_EQ(AskInteger(locked, Protected, 0, 0), 1);
    EXPECT_EQ(AskInteger(locked, Protected, PropertyAssign, 0, {0}), 0);
    EXPECT_EQ(AskInteger(locked, Protected, 0, 0), 1);
    // The question whether 144 can be assigned follows the state: it answered 1 before the flag
    // was set and answers 0 now.
    EXPECT_EQ(AskInteger(locked, Protected, PropertyCanAssign, 0), 0);
    // Protected, the other flag is fixed too.
    EXPECT_EQ(AskInteger(locked, 145, PropertyAssign, 0, {0}), 0);
    EXPECT_EQ(AskInteger(locked, 145, 0, 0), 1);
    // Looks at the flags in the library, which shows that the item stored the protection with the
    // class and did not just remember it.
    EXPECT_NE(m_first->GetItemFlags(item) & ItemFlagProtected, 0u);
    delete locked;
}

// Source and Target share a type and Report has another, so the three assignments cover the same
// class, a matching class and a class that must be refused.
TEST_F(ClassItemTest, CopyingContentOntoItselfAnswersOneAndOntoAnotherCopies) {
    int32_t source = MakeClass(m_first, "Source", ClassTypeFile);
    int32_t target = MakeClass(m_first, "Target", ClassTypeFile);
    int32_t report = MakeClass(m_first, "Report", ClassTypeMenu);
    NotationItem* from = ClassOf(source, ClassTypeFile);
    NotationItem* to = ClassOf(target, ClassTypeFile);
    NotationItem* other = ClassOf(report, ClassTypeMenu);
    std::vector<uint8_t> before = ContentOf(from);
    ASSERT_FALSE(before.empty());
    // A separate item for the same class, so the assignment below is recognised as one onto itself
    // although the two pointers differ.
    NotationItem* same = AskItem(from, 0, 0, 0);
    // PropertyAssign stands in the place of the property here, which assigns to the item as a
    // whole. For a single property it comes second, after the property's code.
    EXPECT_EQ(AskInteger(from, PropertyAssign, 0, 0, {same}), 1);
    EXPECT_EQ(ContentOf(from), before);
    EXPECT_EQ(AskInteger(to, PropertyAssign, 0, 0, {other}), 0) << "another class type";
    EXPECT_EQ(AskInteger(to, PropertyAssign, 0, 0, {from}), 1);
    // Only content is taken over: the target keeps its own name.
    EXPECT_EQ(ClassName(target), "Target");
    delete same;
    delete other;
    delete to;
    delete from;
}

TEST_F(ClassItemTest, TwentyGivesTheClassAgainAndTwentyOneItsLibrary) {
    int32_t item = MakeClass(m_first, "Navigate", ClassTypeSearch);
    NotationItem* search = ClassOf(item, ClassTypeSearch);
    NotationItem* again = AskItem(search, 20, 0, 0);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Kind(), NotationClassItem);
    EXPECT_EQ(static_cast<ClassItem*>(again)->ClassNumber(), item);
    // The answer is a new object and not the item asked, which is why both are deleted at the end.
    EXPECT_NE(again, search);
    NotationItem* library = AskItem(search, 21, 0, 0);
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(library->Kind(), NotationLibraryItem);
    EXPECT_EQ(static_cast<LibraryItem*>(library)->GetLibrary(), m_first);
    // The class group above it is its container; the type is a constant.
    NotationItem* container = AskItem(search, 24, 0, 0);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->Code(), GroupPropertySearchClasses);
    FullValueCell type;
    // The type comes back as a constant, not as a number, and its text form is "search class".
    Ask(search, 140, 0, 0, type);
    EXPECT_EQ(type.Type(), TypeConstant);
    EXPECT_EQ(Text(type), "search class");
    type.Release();
    // A search class has no background objects: the base answers.
    EXPECT_EQ(AskText(search, 152), "");
    delete container;
    delete library;
    delete again;
    delete search;
}

TEST_F(ClassItemTest, AFileClassInAStoredTokenKeepsNamingItAfterARename) {
    int32_t item = MakeClass(m_first, "Customers", ClassTypeFile);
    NotationItem* customers = ClassOf(item, ClassTypeFile);
    uint8_t buffer[256] = {};
    int32_t length = 0;
    // The tokens are written before the rename, so they can lead back to the class afterwards only
    // if they do not depend on the name "Customers".
    ASSERT_TRUE(customers->WriteChainTokens(m_caller, sizeof buffer, buffer, length, true));
    ClassLocator address{m_first, item};
    String255 name("Clients");
    // Renames through the library's own call, leaving the item and the written tokens untouched.
    ASSERT_EQ(ManageClass(address, ClassRename, &name, 0, false), 0);
    NotationItem* built = nullptr;
    int32_t end = length;
    ASSERT_TRUE(BuildNotationChainFromTokens(built, m_caller, buffer, 0, end));
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->Kind(), NotationClassItem);
    EXPECT_EQ(static_cast<ClassItem*>(built)->ClassNumber(), item);
    EXPECT_EQ(AskText(built, PropertyName), "Clients");
    // A window class is written by its name and so follows no rename.
    int32_t window = MakeClass(m_first, "Screens", ClassTypeWindow);
    NotationItem* screens = ClassOf(window, ClassTypeWindow);
    uint8_t named[256] = {};
    int32_t namedLength = 0;
    ASSERT_TRUE(screens->WriteChainTokens(m_caller, sizeof named, named, namedLength, true));
    // Built with an explicit length, so zero bytes among the tokens do not cut the text off before
    // the name is searched for.
    std::string token(reinterpret_cast<char*>(named), static_cast<size_t>(namedLength));
    EXPECT_NE(token.find("Screens"), std::string::npos);
    delete screens;
    delete built;
    delete customers;
}

TEST_F(ClassItemTest, ATruncatedContentBlockIsRefusedAndChangesNothing) {
    int32_t item = MakeClass(m_first, "Kept", ClassTypeFile);
    NotationItem* kept = ClassOf(item, ClassTypeFile);
    std::vector<uint8_t> before = ContentOf(kept);
    // With more than 8 bytes the cuts below are all different and all shorter than the block: 9
    // bytes, for instance, give cuts of 8, 4, 1 and 0.
    ASSERT_GT(before.size(), 8u);
    // Cut short, cut to nothing: refused, the content kept.
    for (size_t cut : {before.size() - 1, before.size() / 2, size_t{1}, size_t{0}}) {
        FullValueCell block;
        // The data is the class's own valid content and just the length is reduced, so the missing
        // end is the sole reason for a refusal.
        block.SetData(TypeBinary, before.data(), static_cast<int32_t>(cut), 0);
        FullValueCell result;
        kept->InvokeWithValue(Content, PropertyAssign, 0, m_caller, block, result, 0);
        EXPECT_EQ(result.GetInteger(), 0) << cut;
        block.Release();
        result.Release();
        // Compared after every cut, so a failure names the cut that damaged the content.
        EXPECT_EQ(ContentOf(kept), before) << cut;
    }
    // The whole block is taken back.
    FullValueCell block;
    // The counterpart to the loop: the same bytes at full length are accepted, so the refusals
    // above were not a general refusal to assign content.
    block.SetData(TypeBinary, before.data(), static_cast<int32_t>(before.size()), 0);
    FullValueCell result;
    kept->InvokeWithValue(Content, PropertyAssign, 0, m_caller, block, result, 0);
    EXPECT_EQ(result.GetInteger(), 1);
    block.Release();
    result.Release();
    delete kept;
}

TEST_F(ClassItemTest, AFileClassItemAnswersItsDataFileAndMode) {
    int32_t item = MakeClass(m_first, "Ledger", ClassTypeFile);
    // The data file is opened under the class's name, and the item asked for below must lead to
    // this very link.
    OpenDataFile* link = OpenData("LEDGER.DF1", "Ledger");
    ASSERT_NE(link, nullptr);
    NotationItem* ledger = ClassOf(item, ClassTypeFile);
    NotationItem* fileClass = ledger->FindChild(m_caller, PropertyFileClassOfClass, false);
    ASSERT_EQ(fileClass->Kind(), NotationFileClassItem);
    NotationItem* file = AskItem(fileClass, 585, 0, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(static_cast<DataFileItem*>(file)->Link(), link);
    FullValueCell mode;
    Ask(fileClass, 580, 0, 0, mode);
    EXPECT_EQ(mode.Type(), TypeConstant);
    mode.Release();
    // Modes are assigned by their text, and a text that names no mode answers 0.
    EXPECT_EQ(AskInteger(fileClass, 580, PropertyAssign, 0, {"no such mode"}), 0);
    EXPECT_EQ(AskInteger(fileClass, 580, PropertyAssign, 0, {"kept in memory"}), 1);
    // The main file's class refuses modes 2 and 3.
    RunState().mainFile.m_library = m_first;
    // Makes Ledger the main file by library and item number. From here "not available" is refused
    // while "records locked" is still accepted.
    RunState().mainFile.m_group = item;
    EXPECT_EQ(AskInteger(fileClass, 580, PropertyAssign, 0, {"not available"}), 0);
    EXPECT_EQ(AskInteger(fileClass, 580, PropertyAssign, 0, {"records locked"}), 1);
    // Resets the main file, so the run state does not go on pointing at a class of this test.
    RunState().mainFile.Init();
    delete file;
    delete fileClass;
}

TEST_F(ClassItemTest, TheTypedItemOfAFileClassAnswersThroughItsDefinition) {
    int32_t item = MakeClass(m_first, "Parts", ClassTypeFile);
    int32_t search = MakeClass(m_first, "Find", ClassTypeSearch);
    NotationItem* parts = ClassOf(item, ClassTypeFile)->FindChild(m_caller, PropertyTypedClass, false);
    ASSERT_EQ(parts->Kind(), NotationTypedFileClassItem);
    EXPECT_EQ(parts->Code(), PropertyTypedClass);
    EXPECT_EQ(AskInteger(parts, 580, PropertyCanAssign, 0), 1);
    EXPECT_EQ(AskInteger(parts, 580, PropertyAssign, 0, {"kept in memory"}), 1);
    FullValueCell after;
    // Reads the mode back through the same typed item, which shows that the assignment reached
    // what the item answers from.
    Ask(parts, 580, 0, 0, after);
    EXPECT_EQ(Text(after), "kept in memory");
    after.Release();
    // A search class has no design properties of its own.
    NotationItem* find = ClassOf(search, ClassTypeSearch)->FindChild(m_caller, PropertyTypedClass, false);
    EXPECT_EQ(find->Kind(), NotationSearchClassItem);
    // A table of the same size as the default one means that nothing was added for search classes,
    // so 580 is unknown and reads as empty text.
    EXPECT_EQ(find->Table().Count(), DefaultPropertyTable().Count());
    EXPECT_EQ(AskText(find, 580), "");
    delete find;
    delete parts;
}

TEST_F(ClassItemTest, GroupsOfVariablesHaveTheirLibraryOrClassAsOwner) {
    int32_t window = MakeClass(m_first, "Owner", ClassTypeWindow);
    int32_t file = MakeClass(m_first, "Rows", ClassTypeFile);
    // Codes 125 and 126 are resolved from the caller: its library for the first, its class for the
    // second.
    m_caller.SetFromLibraryItem(m_first, window);
    NotationItem* library = MakeVariableGroupOwner(m_caller, 125);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->Kind(), NotationLibraryItem);
    NotationItem* owner = MakeVariableGroupOwner(m_caller, 126);
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->Kind(), NotationClassItem);
    EXPECT_EQ(static_cast<ClassItem*>(owner)->ClassNumber(), window);
    EXPECT_EQ(static_cast<ClassItem*>(owner)->ClassType(), ClassTypeWindow);
    int32_t number = 0;
    // The group code of a file class is not its item number, so it has to be fetched from the
    // library before it can be used as an owner's code.
    m_first->GetFileClassNumber(file, number);
    NotationItem* rows = MakeVariableGroupOwner(m_caller, number);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(AskText(rows, PropertyName), "Rows");
    // Codes that name no owner give null, so there is nothing to delete for these two.
    EXPECT_EQ(MakeVariableGroupOwner(m_caller, 127), nullptr);
    EXPECT_EQ(MakeVariableGroupOwner(m_caller, 100), nullptr);
    delete rows;
    delete owner;
    delete library;
}

} // namespace
