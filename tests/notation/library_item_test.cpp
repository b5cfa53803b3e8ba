// Library items: the library's own properties, the current library, its
// size, and the groups of its classes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/list_object.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "library/store/library.h"
#include "method/eval/evaluator.h"
#include "method/eval/parameter_evaluation.h"
#include "method/method_services.h"
#include "method/store/command_templates.h"
#include "method/text/calculation_text.h"
#include "method/text/calculation_words.h"
#include "notation/items/class_items.h"
#include "notation/items/library_item.h"
#include "notation/items/method_item.h"
#include "tests/notation/class_fixture.h"

namespace {

// The tests drive library items through the Ask helpers, which take a property, then a member or
// operation of it, then a property of that member, and check the effect on the Library object
// underneath. They usually step from the root item to a library item and let the notation change
// m_first or m_second. The later fixture compiles the same kind of path as a calculation and
// compares its answer with the one the notation gives directly. Add and Remove are the member
// codes handed to a group. Items that come back are deleted by the test that asked for them.
constexpr int16_t Add = 44, Remove = 49;

class LibraryItemTest : public ClassNotationTest {
protected:
    // Looks the child up by its property code from a newly made root item. The tests delete the
    // child they get.
    NotationItem* RootChild(int16_t code) { return MakeRootItem()->FindChild(m_caller, code, false); }
    // Builds the string from pointer and length, so the name needs no closing zero.
    std::string NameOf(Library* library) {
        return std::string(reinterpret_cast<const char*>(library->Name().Text()), library->Name().Length());
    }
    // Asks the library by class number, so the answer shows what the library holds and not what an
    // item says of itself.
    std::string ClassName(Library* library, int32_t item) {
        String255 name;
        library->GetItemName(item, name);
        return std::string(reinterpret_cast<const char*>(name.Text()), name.Length());
    }
};

// A refused rename answers 0 and must leave the old name in place; an accepted one answers 1.
TEST_F(LibraryItemTest, ARenameToAnEmptyTextKeepsTheName) {
    NotationItem* library = RootChild(PropertyCallersLibrary);
    std::string before = NameOf(m_first);
    // Asked for its name, this item answers "$clib" before and after any rename, so the test
    // watches the library through NameOf instead.
    EXPECT_EQ(AskText(library, PropertyName, 0, 0), "$clib") << "a coded item gives its property's name";
    EXPECT_EQ(AskInteger(library, PropertyName, PropertyAssign, 0, {""}), 0);
    EXPECT_EQ(NameOf(m_first), before);
    EXPECT_EQ(AskInteger(library, PropertyName, PropertyAssign, 0, {"Accounts"}), 1);
    EXPECT_EQ(NameOf(m_first), "Accounts");
    // With property 0 the item answers the library it stands for as an item of its own, and that
    // one gives the library's real name where the coded item gave "$clib".
    NotationItem* member = AskItem(library, 0, 0, 0);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(AskText(member, PropertyName), "Accounts");
    delete member;
    delete library;
}

// The same name of an open library is refused by one item and taken by the other, so the refusal
// comes from the item and not from the name.
TEST_F(LibraryItemTest, OnlyTheCurrentLibraryItemTakesAnotherLibraryByName) {
    NotationItem* current = RootChild(PropertyApplicationLibrary);
    NotationItem* callers = RootChild(PropertyCallersLibrary);
    // The argument list takes zero-terminated text, so the name goes through a std::string that
    // has to live until the last assignment below.
    String255 second;
    second.Copy(m_second->Name());
    std::string name(reinterpret_cast<const char*>(second.Text()), second.Length());
    EXPECT_EQ(AskInteger(callers, PropertyAssign, 0, 0, {name.c_str()}), 0);
    EXPECT_EQ(LibraryState().Current(), m_first);
    EXPECT_EQ(AskInteger(current, PropertyCanAssign, 0, 0), 1);
    // A name that no open library has answers 0. The next call differs in the name alone and
    // answers 1.
    EXPECT_EQ(AskInteger(current, PropertyAssign, 0, 0, {"NoSuchLibrary"}), 0);
    EXPECT_EQ(AskInteger(current, PropertyAssign, 0, 0, {name.c_str()}), 1);
    EXPECT_EQ(LibraryState().Current(), m_second);
    // Member 64 (the caller's library) and member 67 (the current one) now
    // differ.
    NotationItem* nowCurrent = RootChild(PropertyApplicationLibrary);
    EXPECT_EQ(static_cast<LibraryItem*>(nowCurrent)->GetLibrary(), m_second);
    // The callers item was made before the switch and still gives m_first: changing the current
    // library does not move the caller's library.
    EXPECT_EQ(static_cast<LibraryItem*>(callers)->GetLibrary(), m_first);
    delete nowCurrent;
    delete callers;
    delete current;
}

// Sizes are asked for in bytes but kept in blocks of 512. 1000000 / 512 is 1953.125, which rounds
// up to 1954 blocks.
TEST_F(LibraryItemTest, GrowingTheLibraryRoundsBytesToBlocks) {
    NotationItem* library = RootChild(PropertyCallersLibrary);
    int64_t total = 0, used = 0;
    int32_t freeBlocks = 0;
    m_first->GetSpaceFigures(total, freeBlocks, used);
    // The library has to start below 1954 blocks, because a request that does not make it larger
    // is refused and the growth below would fail.
    ASSERT_LT(total, 1954);
    // Read without an operation, property 180 gives the whole size in bytes, a multiple of 512.
    EXPECT_EQ(AskInteger(library, 180, 0, 0), total * 512);
    EXPECT_EQ(AskInteger(library, 180, PropertyAssign, 0, {1000000}), 1);
    m_first->GetSpaceFigures(total, freeBlocks, used);
    EXPECT_EQ(total, 1954);
    // Not larger than now, or beyond the limit: refused without a change.
    EXPECT_EQ(AskInteger(library, 180, PropertyAssign, 0, {1000000}), 0);
    // 65521 * 512 is 33546752 bytes, which is exactly 65521 blocks, so rounding plays no part in
    // this refusal.
    EXPECT_EQ(AskInteger(library, 180, PropertyAssign, 0, {65521 * 512}), 0);
    m_first->GetSpaceFigures(total, freeBlocks, used);
    EXPECT_EQ(total, 1954);
    delete library;
}

TEST_F(LibraryItemTest, ClassesAreMadeThroughTheGroupOfEveryTypeAndOfOneType) {
    NotationItem* library = RootChild(PropertyCallersLibrary);
    // Every type: the type constant (here by its display text), then the
    // name.
    NotationItem* report = AskItem(library, GroupPropertyAllClasses, Add, 0, {"report class", "Invoices"});
    ASSERT_NE(report, nullptr);
    // The static_cast that follows checks nothing at run time, so the kind is compared first.
    EXPECT_EQ(report->Kind(), NotationClassItem);
    auto* reportClass = static_cast<ClassItem*>(report);
    EXPECT_EQ(ClassName(m_first, reportClass->ClassNumber()), "Invoices");
    int32_t type = 0;
    m_first->GetItemType(reportClass->ClassNumber(), type);
    EXPECT_EQ(type, ClassTypeReport);
    // The single argument stands where the type constant belongs, so no class is made and the name
    // "Orders" stays free for the window class below.
    EXPECT_EQ(AskItem(library, GroupPropertyAllClasses, Add, 0, {"Orders"}), nullptr)
        << "without a type constant nothing is made";
    // One type: the name alone.
    NotationItem* window = AskItem(library, GroupPropertyWindowClasses, Add, 0, {"Orders"});
    ASSERT_NE(window, nullptr);
    auto* windowClass = static_cast<ClassItem*>(window);
    m_first->GetItemType(windowClass->ClassNumber(), type);
    EXPECT_EQ(type, ClassTypeWindow);
    // The class made through the window group gives a path that leads through that same group.
    EXPECT_EQ(PathOf(window), Path("$root.$clib.$windowclasses.Orders"));
    // Counts and descriptions of the add members.
    EXPECT_EQ(AskInteger(library, GroupPropertyAllClasses, Add, PropertyMinimumArguments), 2);
    EXPECT_EQ(AskInteger(library, GroupPropertyWindowClasses, Add, PropertyMaximumArguments), 1);
    EXPECT_EQ(AskInteger(library, GroupPropertyWindowClasses, Add, PropertyAvailable), 1);
    // Member 45 opens a library in the group of libraries, in a later test, but a class group does
    // not offer it.
    EXPECT_EQ(AskInteger(library, GroupPropertyWindowClasses, 45, PropertyAvailable), 0);
    EXPECT_FALSE(AskText(library, GroupPropertyWindowClasses, Remove, PropertyDescription).empty());

    // Found by name in its own group and in every class's, not in another.
    NotationItem* found = AskItem(library, GroupPropertyWindowClasses, MemberByName, 0, {"Orders"});
    ASSERT_NE(found, nullptr);
    // The lookup gives a new item for the same class, so the class numbers are compared and not
    // the pointers.
    EXPECT_EQ(static_cast<ClassItem*>(found)->ClassNumber(), windowClass->ClassNumber());
    EXPECT_EQ(AskItem(library, GroupPropertyReportClasses, MemberByName, 0, {"Orders"}), nullptr);
    NotationItem* any = AskItem(library, GroupPropertyAllClasses, MemberByName, 0, {"Orders"});
    EXPECT_NE(any, nullptr);
    // Deleted through the group.
    EXPECT_EQ(AskInteger(library, GroupPropertyWindowClasses, Remove, 0, {found}), 1);
    EXPECT_FALSE(m_first->ItemExists(windowClass->ClassNumber()));
    // "Orders" was the one window class, so the group is empty now and its first member is null.
    EXPECT_EQ(AskItem(library, GroupPropertyWindowClasses, MemberFirst, 0), nullptr);
    delete any;
    delete found;
    delete window;
    delete report;
    delete library;
}

// The class lies in m_second but the flag that decides is the one of m_first, the caller's
// library. The same lookup by name is made with the flag at 0 and at 1.
TEST_F(LibraryItemTest, AnotherLibrarysClassIsFoundByNameOnlyWithTheVisibilityFlag) {
    int32_t item = MakeClass(m_second, "Stock", ClassTypeWindow);
    ASSERT_NE(item, 0);
    NotationItem* root = MakeRootItem();
    String255 name;
    name.Copy(m_second->Name());
    std::string text(reinterpret_cast<const char*>(name.Text()), name.Length());
    // The other library is itself reached by name, through the group of libraries under the root.
    NotationItem* other = AskItem(root, GroupPropertyLibraries, MemberByName, 0, {text.c_str()});
    ASSERT_NE(other, nullptr);
    m_first->m_classVisibility = 0;
    EXPECT_EQ(AskItem(other, GroupPropertyWindowClasses, MemberByName, 0, {"Stock"}), nullptr);
    // The caller's library sees into other libraries once its flag is set.
    NotationItem* callers = RootChild(PropertyCallersLibrary);
    // Property 105 writes m_classVisibility, so here the flag is set through the notation, while
    // the other steps write the field directly.
    EXPECT_EQ(AskInteger(callers, 105, PropertyAssign, 0, {1}), 1);
    delete callers;
    EXPECT_EQ(m_first->m_classVisibility, 1);
    NotationItem* found = AskItem(other, GroupPropertyWindowClasses, MemberByName, 0, {"Stock"});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<ClassItem*>(found)->ClassNumber(), item);
    // By number it is found either way.
    m_first->m_classVisibility = 0;
    // The flag is 0 again, so this lookup would fail by name as the first one did; the class
    // number gets through.
    NotationItem* byNumber = AskItem(other, GroupPropertyWindowClasses, MemberByNumber, 0, {item});
    ASSERT_NE(byNumber, nullptr);
    EXPECT_TRUE(byNumber->m_textByProperty25);
    delete byNumber;
    delete found;
    delete other;
    delete root;
}

// OpenLib followed by CloseLibrary leaves a file on disk that no open library uses, which is what
// the group's open member needs.
TEST_F(LibraryItemTest, ALibraryOpenedThroughTheGroupIsWalkedAndClosed) {
    Library* made = OpenLib("THIRD.LBS");
    ASSERT_NE(made, nullptr);
    CloseLibrary(nullptr, made, true);
    NotationItem* root = MakeRootItem();
    std::string file = m_folder + "/THIRD.LBS";
    EXPECT_EQ(AskItem(root, GroupPropertyLibraries, Add, 0, {""}), nullptr) << "no file name, nothing opened";
    // Member 45 takes the file name as its second argument and the library's name as its fourth;
    // the first and third are passed as 0.
    NotationItem* third = AskItem(root, GroupPropertyLibraries, 45, 0, {0, file.c_str(), 0, "Third"});
    ASSERT_NE(third, nullptr);
    Library* library = static_cast<LibraryItem*>(third)->GetLibrary();
    EXPECT_TRUE(OpenLibraries::IsOpenLibrary(library));
    EXPECT_EQ(NameOf(library), "Third");
    std::vector<Library*> walked;
    // MemberNext finds its place from the member it is given, so the next one is asked for before
    // the present one is deleted.
    for (NotationItem* member = AskItem(root, GroupPropertyLibraries, MemberFirst, 0); member != nullptr;) {
        walked.push_back(static_cast<LibraryItem*>(member)->GetLibrary());
        NotationItem* next = AskItem(root, GroupPropertyLibraries, MemberNext, 0, {member});
        delete member;
        member = next;
    }
    // Each open library appears once, in the order of opening, with the new one last.
    EXPECT_EQ(walked, (std::vector<Library*>{m_first, m_second, library}));
    EXPECT_EQ(AskInteger(root, GroupPropertyLibraries, Remove, 0, {third}), 1);
    EXPECT_FALSE(OpenLibraries::IsOpenLibrary(library));
    // The item outlives its library. Removing it a second time finds nothing open to close and
    // answers 0.
    EXPECT_EQ(AskInteger(root, GroupPropertyLibraries, Remove, 0, {third}), 0);
    delete third;
    delete root;
}

TEST_F(LibraryItemTest, TheHookMethodIsAssignedAndReadAsAMethodItem) {
    int32_t menu = MakeClass(m_first, "Hooks", ClassTypeMenu);
    ASSERT_NE(menu, 0);
    NotationItem* library = RootChild(PropertyCallersLibrary);
    // An unset hook reads as a null item, yet the next line shows that the property names its
    // subtype even then.
    EXPECT_EQ(AskItem(library, 104, 0, 0), nullptr) << "no hook yet";
    EXPECT_EQ(AskInteger(library, 104, PropertySubtype, 0), NotationMethodItem);

    NotationItem* method = MakeMethodItem(m_caller, m_first, menu, 3, nullptr, 0);
    // The flag is made dirty beforehand; otherwise the check that the assignment clears it would
    // pass without any clearing.
    m_first->m_hookMethod.flags[0] = 1;
    EXPECT_EQ(AskInteger(library, 104, PropertyAssign, 0, {method}), 1);
    EXPECT_EQ(m_first->m_hookMethod.library, m_first);
    EXPECT_EQ(m_first->m_hookMethod.item, menu);
    EXPECT_EQ(m_first->m_hookMethod.method, 3);
    EXPECT_EQ(m_first->m_hookMethod.flags[0], 0) << "the further words are cleared";
    NotationItem* hook = AskItem(library, 104, 0, 0);
    ASSERT_NE(hook, nullptr);
    // The hook is read back as a separate item, so Equals compares what the two stand for and not
    // their addresses.
    EXPECT_TRUE(hook->Equals(nullptr, method));

    // Anything but a method item is refused; one of no class clears it.
    EXPECT_EQ(AskInteger(library, 104, PropertyAssign, 0, {library}), 0);
    EXPECT_EQ(AskInteger(library, 104, PropertyAssign, 0, {"Hooks"}), 0);
    // The two refused assignments must leave the earlier hook untouched, so the class is still the
    // menu.
    EXPECT_EQ(m_first->m_hookMethod.item, menu);
    // An item with a null library, class 0 and method 0 is still a method item, so it passes the
    // test of kind and empties the hook.
    NotationItem* none = MethodItem::Make(MethodItemState{nullptr, 0, 0}, 0, nullptr);
    EXPECT_EQ(AskInteger(library, 104, PropertyAssign, 0, {none}), 1);
    EXPECT_EQ(m_first->m_hookMethod.library, nullptr);
    EXPECT_EQ(m_first->m_hookMethod.item, 0);
    EXPECT_EQ(AskItem(library, 104, 0, 0), nullptr);
    delete none;
    delete hook;
    delete method;
    delete library;
}

} // namespace

// A method's calculations reach the items through the data layer: a path
// that stands for no variable answers its item's value, in the stored and
// the prepared form, and a store through one assigns it.
class LibraryItemInCalculationTest : public LibraryItemTest {
protected:
    using Bytes = std::vector<uint8_t>;
    // The records are emptied before the base class tears down, so that no chain is left in them
    // once the fixture is gone.
    void TearDown() override {
        // The evaluator's operand records keep the last chains they read.
        for (int16_t d = 0; d < EvaluatorCellCount; ++d)
            EvaluatorStack::Instance().ReferenceRecord(d).ClearIfSet();
        LibraryItemTest::TearDown();
    }
    // Gives the stored form of a calculation as bytes. The words are reloaded first, and Path
    // turns the source into the text that is compiled. The bytes are copied out because the memory
    // block ends with this method.
    Bytes Compiled(const std::string& source) {
        MethodWords::Get().Reload();
        std::string text = Path(source);
        MemoryBlock block;
        TokenOutput out(block);
        int32_t end = static_cast<int32_t>(text.size());
        int32_t errorStart = 0;
        int32_t errorEnd = 0;
        // CompileCalculation answers 0 on success. A failure is reported with its source, but the
        // method still returns what was written so far.
        EXPECT_EQ(CompileCalculation(m_caller, reinterpret_cast<const uint8_t*>(text.data()), 0, end, nullptr,
                                     errorStart, errorEnd, out, false),
                  0)
            << source;
        return Bytes(out.Data(), out.Data() + out.Length());
    }
    // Direct, Stored and Prepared all format their result here, so their answers can be compared
    // as plain text.
    static std::string Shown(ValueCell& value) {
        String255 text;
        value.FormatText(text, false);
        return std::string(reinterpret_cast<const char*>(text.Text()), text.Length());
    }
    // What the notation itself answers for the path.
    std::string Direct(const std::string& source) {
        // Parse hands over a chain that this method must delete. If there is none, a text that no
        // real value is expected to match is returned instead of going on with null.
        NotationItem* chain = nullptr;
        EXPECT_EQ(Parse(source, chain), 0) << source;
        if (chain == nullptr)
            return "<no chain>";
        FullValueCell value;
        chain->Evaluate(m_caller, NotationAnyType, NotationAnySubtype, nullptr, 0, value, 0, false);
        delete chain;
        return Shown(value);
    }
    std::string Stored(const std::string& source) {
        Bytes bytes = Compiled(source);
        FullValueCell value;
        // The compiled bytes are evaluated as they are, under the kind of a plain calculation.
        EvaluateParameter(CurrentDataSession(), m_caller, KindCalculation, bytes.data(),
                          static_cast<int32_t>(bytes.size()), TypeAsStored, 255, value);
        return Shown(value);
    }
    std::string Prepared(const std::string& source) {
        Bytes bytes = Compiled(source);
        MemoryBlock prepared;
        int16_t kind = 0;
        // Preparing may change the kind as well as the bytes, so the kind it reports, not
        // KindCalculation, goes to the evaluation and to the release.
        EXPECT_TRUE(PrepareParameter(KindCalculation, bytes.data(), static_cast<int32_t>(bytes.size()), kind,
                                     prepared))
            << source;
        FullValueCell value;
        EvaluateParameter(CurrentDataSession(), m_caller, kind, prepared.Data(), prepared.Length(),
                          TypeAsStored, 255, value);
        // The prepared form is released explicitly, with the same kind, data and length, before
        // its memory block goes out of scope.
        ReleasePreparedCalculation(kind, prepared.Data(), prepared.Length());
        return Shown(value);
    }
};

TEST_F(LibraryItemInCalculationTest, APathAnswersItsItemsValueAndAStoreThroughItAssigns) {
    std::string classes = Direct("$clib.$classes.$count");
    // The count serves below as a number, and a group with no classes would make a weak example.
    ASSERT_GT(std::stoi(classes), 0);
    struct Case {
        const char* path;
        std::string value;
    };
    // The last case uses a path as an operand: with 3 classes the path gives "3" and the sum must
    // give "4".
    for (const Case& c :
         std::initializer_list<Case>{{"$clib.$name", "$clib"},
                                     {"$clib.$classes.$count", classes},
                                     {"$root.$libs.$count", Direct("$root.$libs.$count")},
                                     {"$clib.$classes.$count+1", std::to_string(std::stoi(classes) + 1)}}) {
        EXPECT_EQ(Stored(c.path), c.value) << c.path;
        EXPECT_EQ(Prepared(c.path), c.value) << c.path;
    }

    Bytes target = Compiled("$clib.$name");
    // The order matters: Init, then DecodeToken to fill the reference from the compiled path, then
    // the store, then Clear.
    VariableReference reference;
    reference.Init();
    int32_t end = static_cast<int32_t>(target.size());
    ASSERT_TRUE(reference.DecodeToken(m_caller, target.data(), 0, end));
    FullValueCell renamed;
    // The length is given apart from the text: "Accounts" has 8 characters.
    renamed.SetData(TypeCharacter, "Accounts", 8, 0);
    CurrentDataSession()->SetValue(reference, renamed);
    renamed.Release();
    reference.Clear();
    // The library is asked directly, since reading $clib.$name answers "$clib" whatever the
    // library is called.
    EXPECT_EQ(NameOf(m_first), "Accounts");
}
