// References inside notation chains: renumbering through a map, pending
// names parsed anew, the data file of a chain, and classes found by path.

#include <gtest/gtest.h>

#include "core/memory/fatal_error.h"
#include "library/store/integer_map.h"
#include "library/store/library_file.h"
#include "method/run/execution_context.h"
#include "notation/core/chain_references.h"
#include "notation/core/value_holder_items.h"
#include "notation/items/class_items.h"
#include "notation/items/data_file_items.h"
#include "notation/items/library_item.h"
#include "notation/items/variable_items.h"
#include "tests/notation/class_fixture.h"

namespace {

constexpr int32_t MethodItemKind = 19;

// A method item as the method items will make it: only its kind and what
// it names matter here.
struct TestMethodItem : NotationItem {
    TestMethodItem(NotationItem* parent, int32_t method)
        : NotationItem(MethodItemKind, parent, 0), method(method) {}
    NotationItem* Clone() const override { return new TestMethodItem(nullptr, method); }
    int32_t method;
};
Library* TestMethodLibrary = nullptr;
bool TestMethodIdentity(const NotationItem* item, Library*& library, int32_t& classNumber, int32_t& method) {
    library = TestMethodLibrary;
    classNumber = 300;
    method = static_cast<const TestMethodItem*>(item)->method;
    return true;
}

class ChainReferenceTest : public ClassNotationTest {
protected:
    void SetUp() override {
        ClassNotationTest::SetUp();
        TestMethodLibrary = m_first;
        MethodItemIdentity().identity = TestMethodIdentity;
    }
    void TearDown() override {
        MethodItemIdentity().identity = nullptr;
        ClassNotationTest::TearDown();
    }
    static int32_t CountKind(NotationItem* chain, int32_t kind) {
        int32_t count = 0;
        for (NotationItem* item = chain; item != nullptr; item = item->Parent())
            count += item->Kind() == kind ? 1 : 0;
        return count;
    }
    // A local variable of a method under the method variables group, the
    // group under the parent given.
    NotationItem* Local(NotationItem* parent, int16_t field) {
        return MakeVariableReferenceItem(m_caller, GroupMethodLocalsCode, field,
                                         MakePlainItem(GroupPropertyMethodValues, parent), 0);
    }
    static constexpr int32_t GroupMethodLocalsCode = 127;
};

TEST_F(ChainReferenceTest, ALocalOfTheRunningMethodIsRenumberedAndOneOfAnotherMethodIsNot) {
    ExecutionContext context(m_first, 300, 4);
    m_caller = context.Address();
    IntegerMap map(IntegerMapRenumberFields, GroupMethodLocalsCode);
    map.Set(3, 5);
    struct Case {
        const char* what;
        NotationItem* chain;
        int16_t field;
    } cases[] = {
        {"under the root", Local(MakeRootItem(), 3), 5},
        {"under the running method", Local(new TestMethodItem(MakeRootItem(), 4), 3), 5},
        {"under another method", Local(new TestMethodItem(MakeRootItem(), 9), 3), 3},
    };
    for (Case& c : cases) {
        NotationItem* before = c.chain;
        bool changed = false;
        RenumberNotationChain(c.chain, m_caller, map, changed);
        ASSERT_EQ(c.chain->Kind(), NotationVariableReferenceItem) << c.what;
        EXPECT_EQ(static_cast<VariableReferenceItem*>(c.chain)->Field(), c.field) << c.what;
        EXPECT_EQ(changed, c.field != 3) << c.what;
        if (!changed) {
            EXPECT_EQ(c.chain, before) << c.what << ": an unchanged chain stays as it was";
        }
        delete c.chain;
    }
}

TEST_F(ChainReferenceTest, APendingNameIsParsedAgainOnlyWhenTheWholeTextParses) {
    IntegerMap map(IntegerMapNotationChains, 0);
    // A pending name that now names the caller's library.
    String255 name("$clib");
    NotationItem* chain = new PendingNameItem(name.Text(), name.Length());
    bool changed = false;
    RenumberNotationChain(chain, m_caller, map, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(CountKind(chain, NotationPendingNameItem), 0);
    EXPECT_EQ(chain->Kind(), NotationLibraryItem);
    delete chain;

    // A text that does not parse as a whole keeps the chain as it is.
    String255 broken("$clib(");
    chain = new PendingNameItem(broken.Text(), broken.Length());
    NotationItem* before = chain;
    changed = false;
    RenumberNotationChain(chain, m_caller, map, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(chain, before);
    EXPECT_EQ(chain->Kind(), NotationPendingNameItem);
    delete chain;
}

TEST_F(ChainReferenceTest, SettingTheDataFileTwiceInsertsOneItem) {
    OpenDataFile* link = OpenData("CHAIN.DF1", "Chain");
    OpenDataFile* other = OpenData("OTHER.DF1", "Other");
    int32_t item = MakeClass(m_first, "Invoices", ClassTypeFile);
    NotationItem* chain = MakeClassItem(m_caller, m_first, item, ClassTypeFile, nullptr, 0);
    EXPECT_EQ(DataFileOfChain(chain), nullptr);
    SetDataFileOfChain(chain, link);
    SetDataFileOfChain(chain, link);
    EXPECT_EQ(CountKind(chain, NotationDataFileItem), 1);
    EXPECT_EQ(DataFileOfChain(chain), link);
    // Another file comes nearer to the item; the chain names that one.
    SetDataFileOfChain(chain, other);
    EXPECT_EQ(CountKind(chain, NotationDataFileItem), 2);
    EXPECT_EQ(DataFileOfChain(chain), other);
    // The class item's chain still reads library, group, class.
    EXPECT_EQ(chain->Kind(), NotationClassItem);
    EXPECT_EQ(CountKind(chain, NotationLibraryItem), 1);
    // Code 22 of the class answers the chain's data file.
    NotationItem* named = AskItem(chain, PropertyDataFile, 0, 0);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(static_cast<DataFileItem*>(named)->Link(), other);
    delete named;
    delete chain;
}

TEST_F(ChainReferenceTest, AClassOfAnotherLibraryIsFoundByPathAndANonObjectKeepsTheDefault) {
    int32_t item = MakeClass(m_second, "Stock", ClassTypeWindow);
    String255 secondName;
    secondName.Copy(m_second->Name());
    std::string libraryName(reinterpret_cast<const char*>(secondName.Text()), secondName.Length());
    std::string path = Path("$libs.\"" + libraryName + "\".$windowclasses.Stock");
    Library* library = nullptr;
    int32_t found = -1, type = 0, method = 0;
    // The caller's library sees the classes of other libraries by name.
    m_first->m_classVisibility = 1;
    ASSERT_TRUE(ResolveClassByNotation(library, found, m_caller,
                                       reinterpret_cast<const uint8_t*>(path.data()),
                                       static_cast<int32_t>(path.size()), m_first, type, method, nullptr));
    EXPECT_EQ(library, m_second);
    EXPECT_EQ(found, item);
    EXPECT_EQ(type, ClassTypeWindow);
    EXPECT_EQ(method, -1);
    EXPECT_FALSE(IsClassResolutionActive());

    // The name of the library is no object.
    std::string text = Path("$clib.$name");
    EXPECT_FALSE(ResolveClassByNotation(library, found, m_caller,
                                        reinterpret_cast<const uint8_t*>(text.data()),
                                        static_cast<int32_t>(text.size()), m_first, type, method, nullptr));
    EXPECT_EQ(library, m_first);
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(IsClassResolutionActive());
}

// A library whose name lookups end the work, as running out of memory
// does.
class FailingLibrary : public LibraryFile {
public:
    bool FindItem(const CountedString&, int32_t&, int32_t&, bool, bool) override {
        FatalError(1109, nullptr);
        return false;
    }
};

TEST_F(ChainReferenceTest, AFatalEndOfTheParseLeavesClassResolutionOff) {
    FailingLibrary failing;
    String255 folder = Folder();
    ASSERT_EQ(failing.Open(nullptr, String255("FAILING.LBS"), &folder, 0, false, true, false, true, nullptr),
              0);
    AppendOpenLibrary(&failing);
    m_caller.m_library = &failing;
    std::string path = Path("$clib.Anything");
    Library* library = nullptr;
    int32_t found = 0, type = 0, method = 0;
    RecoveryPoint recovery;
    int outcome = recovery.Run([&] {
        ResolveClassByNotation(library, found, m_caller, reinterpret_cast<const uint8_t*>(path.data()),
                               static_cast<int32_t>(path.size()), m_first, type, method, nullptr);
    });
    EXPECT_EQ(outcome, -1) << "the lookup ended the work";
    EXPECT_FALSE(IsClassResolutionActive());
    // The half-built chain of the parse is freed on the unwind.
    EXPECT_EQ(LiveObjectCountOfKind(LiveObjectKind::OwnerObject), m_itemsBefore)
        << "the parse's chain was left";
    m_caller.m_library = m_first;
    UnlinkOpenLibrary(&failing);
    failing.Close();
}

} // namespace
