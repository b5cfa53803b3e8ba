// The data context: registry numbers and default storage modes, links to
// data files, exclusive use of all files, and what becomes of record
// buffers when their data file closes.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/rows/list_object.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/data_errors.h"
#include "data/files/data_file.h"
#include "data/files/open_data_file.h"
#include "data/files/storage_manager.h"
#include "data/records/record_binding.h"
#include "tests/data/data_management_fixture.h"
#include "tests/data/helper_process.h"

// A file system without byte locks, on demand: while set, a lock of the
// first byte of a file (the probe a multi-user open makes) fails as it does
// where locks are missing. Every other lock goes through.
static bool g_noByteLocks = false;

// This definition takes the place of the C library's function for calls made from this program.
// The optional argument is read as one pointer whatever the command and passed on unchanged, so
// the kernel reads it as the command requires.
extern "C" int fcntl(int descriptor, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    // Three things must hold together: the flag is set, the command takes an open file description
    // lock, and the range is exactly byte 0 with length 1. A lock of two bytes from 0, or of one
    // byte from 1, goes through, and so does an unlock of byte 0.
    if (g_noByteLocks && (command == F_OFD_SETLK || command == F_OFD_SETLKW)) {
        const auto* lock = static_cast<const struct flock*>(argument);
        if (lock->l_type != F_UNLCK && lock->l_start == 0 && lock->l_len == 1) {
            errno = ENOLCK;
            return -1;
        }
    }
    // The system call is made directly because calling fcntl by name would come back into this
    // function without end. syscall sets errno itself on failure, so callers see the usual -1 and
    // errno.
    return static_cast<int>(::syscall(SYS_fcntl, descriptor, command, argument));
}

namespace {

// Gives library pointers that serve as identities: the same n gives the same address on each call
// and different n give different ones. Only one byte of static storage stands behind each, not a
// Library object, and n must be 0 to 3.
Library* FakeLibrary(int n) {
    static char libraries[4];
    return reinterpret_cast<Library*>(&libraries[n]);
}

// Which word matters depends on the group asked for with the address: method locals are numbered
// by word1 and group 126 by word2, while the other groups tested here leave both at zero.
ItemAddress Address(Library* library, uint32_t word1 = 0, uint32_t word2 = 0) {
    ItemAddress address;
    address.m_library = library;
    address.m_word1 = word1;
    address.m_word2 = word2;
    return address;
}

class DataContextTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        m_context = CurrentDataContext();
        // A fatal failure in SetUp keeps the test body from running, so the tests use m_context
        // without checking it again.
        ASSERT_NE(m_context, nullptr);
        m_folderText.SetText((m_folder + "/").c_str());
    }
    void MakeFile(const char* name) {
        // The assertion returns from this helper only, so after a failed creation the calling test
        // goes on to its own next check.
        ASSERT_EQ(CreateDataFileInChild(m_folder, name), 0);
    }
    std::string Path(const char* name) const { return m_folder + "/" + name; }

    // A definition of n character fields.
    static RecordDefinition* Fields(int n) {
        int16_t error = 0;
        auto* definition = new RecordDefinition(error);
        // Field numbers start at 1, so Fields(2) defines F1 and F2 and leaves 3 as the next
        // number, which the kept locals test uses for a field defined later.
        for (int16_t field = 1; field <= n; ++field) {
            FieldType type;
            type.valueType = 21;
            type.length = 30;
            definition->SetFieldType(field, type);
            definition->SetFieldName(field, String255(("F" + std::to_string(field)).c_str()));
        }
        return definition;
    }

    String255 m_folderText;
    DataContext* m_context = nullptr;
};

// Each row gives an address and a group and the registry entry they must lead to. Groups 100, 103,
// 117 and 124 share number 100 without an owner, with or without a library. Group 125 belongs to
// the library, so a null library gets no entry. Groups 126 and 127 take their number from the
// address, as in 0x40000007 from word2 and 77 from word1.
TEST_F(DataContextTest, RegistryNumbersOfTheGroups) {
    Library* library = FakeLibrary(0);
    struct Case {
        ItemAddress address;
        int32_t group;
        bool found;       // an entry is found or made
        uint32_t number;  // its registry number
        Library* owner;   // its owner
    };
    const Case cases[] = {
        {Address(library), 100, true, 100, nullptr},
        {Address(library), 103, true, 100, nullptr},
        {Address(nullptr), 117, true, 100, nullptr},
        {Address(library), 124, true, 100, nullptr},
        {Address(library), 123, true, 123, nullptr},
        {Address(library), 125, true, 125, library},
        {Address(nullptr), 125, false, 0, nullptr},
        {Address(library, 0, 0x40000007), 126, true, 0x40000007, library},
        {Address(library, 77, 0), 127, true, 77, MethodLocalsOwner()},
        {Address(library), 5, false, 0, nullptr},
        {Address(library), 0, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        FileClassEntry* entry = m_context->FindFileClassEntry(c.address, c.group);
        // Ends the test at the first row whose outcome differs, so the lines below reach a null
        // entry only where the row expects one, and those rows are skipped.
        ASSERT_EQ(entry != nullptr, c.found);
        if (entry == nullptr)
            continue;
        EXPECT_EQ(entry->m_number, c.number);
        EXPECT_EQ(entry->m_owner, c.owner);
        // The same pair finds the same entry again.
        EXPECT_EQ(m_context->FindFileClassEntry(c.address, c.group), entry);
    }
    // "#" variable 7 of every hash group is one entry.
    EXPECT_EQ(m_context->FindFileClassEntry(Address(library), 100),
              m_context->FindFileClassEntry(Address(nullptr), 124));
}

// A file class asked for again gets the entry the registry holds now: one
// registered for its own library after an ownerless one, the ownerless one
// again when that goes, none when both have gone.
TEST_F(DataContextTest, AFileClassAskedForAgainGetsTheEntryTheRegistryHoldsNow) {
    Library* library = FakeLibrary(1);
    FileClassEntry* shared = nullptr;
    ASSERT_EQ(m_context->CreateFileClassEntry(nullptr, 9, shared), 0);
    // The library has no entry of its own for 9 yet, so the ownerless one serves it. The same
    // question is repeated after each change below, so an answer remembered from an earlier lookup
    // would show up as a failure.
    EXPECT_EQ(m_context->FindFileClassEntry(Address(library), 9), shared);
    FileClassEntry* own = nullptr;
    ASSERT_EQ(m_context->CreateFileClassEntry(library, 9, own), 0);
    EXPECT_EQ(m_context->FindFileClassEntry(Address(library), 9), own);
    // The fallback works in one direction: a library's own entry hides the ownerless one from that
    // library but is not found without a library.
    EXPECT_EQ(m_context->FindFileClassEntry(Address(nullptr), 9), shared);
    m_context->DeleteFileClassEntry(own);
    EXPECT_EQ(m_context->FindFileClassEntry(Address(library), 9), shared);
    m_context->DeleteFileClassEntry(shared);
    EXPECT_EQ(m_context->FindFileClassEntry(Address(library), 9), nullptr);
}

// Both addresses name the same library and differ only in word1, so 11 and 12 alone keep the two
// entries apart under their common owner.
TEST_F(DataContextTest, LocalsOfTwoMethodsAreTwoEntriesAndGoOneByOne) {
    Library* library = FakeLibrary(0);
    FileClassEntry* first = m_context->FindFileClassEntry(Address(library, 11), GroupMethodLocals);
    FileClassEntry* second = m_context->FindFileClassEntry(Address(library, 12), GroupMethodLocals);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->m_owner, MethodLocalsOwner());
    EXPECT_EQ(second->m_owner, MethodLocalsOwner());
    m_context->RemoveFileClassEntry(Address(library, 11), GroupMethodLocals);
    // FindEntry only looks. FindFileClassEntry would make the locals of 11 anew and hide whether
    // the removal worked.
    EXPECT_EQ(m_context->FindEntry(MethodLocalsOwner(), 12), second);
    EXPECT_EQ(m_context->FindEntry(MethodLocalsOwner(), 11), nullptr);
}

// The locals of a method that ended are kept for the next run of the same
// code only when they stand as new ones would; kept, they come back under
// the new method's number, emptied, in the current session's buffer.
TEST_F(DataContextTest, KeptLocalsServeTheSameCodeOnlyAndOnlyAsNewOnes) {
    Library* library = FakeLibrary(0);
    struct Case {
        const char* what;
        uint64_t parkedKey;
        uint64_t askedKey;
        bool renamed;
        bool redefined;
        bool reused;
    };
    // Each row has keys of its own, so nothing parked by an earlier row can answer a later one.
    // The third row shows that key 0 matches nothing, not even another 0. The last two rows ask
    // with the right key and are refused because the entry was changed before parking.
    const Case cases[] = {
        {"the same code", 5, 5, false, false, true},
        {"other code", 6, 7, false, false, false},
        {"no code", 0, 0, false, false, false},
        {"a field defined meanwhile", 8, 8, false, true, false},
        {"a class name given", 9, 9, true, false, false},
    };
    // Raised before each use, so no method number comes twice: the first row uses 21 for the ended
    // method, 22 for the next and 23 for the second attempt, and the second row starts at 24.
    uint32_t number = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemAddress ended = Address(library, ++number);
        FileClassEntry* entry = m_context->FindFileClassEntry(ended, GroupMethodLocals);
        ASSERT_NE(entry, nullptr);
        RecordDefinition* definitions = Fields(2);
        // Must come after the two fields are set up, so that the definition counts as unchanged
        // and naming field 3 below is what sets the redefined row apart.
        definitions->ClearChanged();
        entry->SetDefinitions(definitions);
        VariableReference reference;
        reference.Init();
        reference.SetAddress(ended);
        reference.m_group = GroupMethodLocals;
        reference.m_field = 2;
        FullValueCell value;
        value.SetData(TypeCharacter, reinterpret_cast<const uint8_t*>("left"), 4, SubtypeNotGiven);
        // Leaves four bytes in field 2 of the ended method. Without a stored value, the empty read
        // after the reuse would prove nothing.
        SetVariableValue(reference, value, false);
        ListObject* buffer = entry->m_firstBuffer;
        ASSERT_NE(buffer, nullptr);
        if (c.redefined)
            definitions->SetFieldName(3, String255("F3"));
        if (c.renamed)
            entry->m_name.SetText("NAMED");
        m_context->ParkMethodLocals(ended, c.parkedKey);
        // Parking takes the entry out of the registry at once, whether or not it can be used again
        // later.
        EXPECT_EQ(m_context->FindEntry(MethodLocalsOwner(), ended.m_word1), nullptr);

        ItemAddress next = Address(library, ++number);
        ASSERT_EQ(m_context->ReuseMethodLocals(next, c.askedKey), c.reused);
        // A refused row stops here: entry, definitions and buffer are looked at again only where
        // the reuse has handed the same objects back.
        if (!c.reused)
            continue;
        EXPECT_EQ(m_context->FindEntry(MethodLocalsOwner(), next.m_word1), entry);
        EXPECT_EQ(entry->m_definitions, definitions);
        EXPECT_EQ(entry->m_firstBuffer, buffer);
        EXPECT_EQ(buffer->Record().session, CurrentDataSession());
        EXPECT_FALSE(buffer->IsPresent());
        // The reference still names field 2 and changes only its method, so the read below goes to
        // the place that held the old value.
        reference.SetAddress(next);
        FullValueCell read;
        GetVariableValue(reference, TypeAsStored, 255, read, false);
        const uint8_t* bytes = nullptr;
        // Starts at -1 so that a read that sets no length cannot pass for an empty value.
        int32_t length = -1;
        read.GetText(bytes, length, false);
        EXPECT_EQ(length, 0);
        // Kept once, used once.
        EXPECT_FALSE(m_context->ReuseMethodLocals(Address(library, ++number), c.askedKey));
        // Takes the reused locals out of the registry before the next row begins.
        m_context->RemoveFileClassEntry(next, GroupMethodLocals);
    }
}

// A method context whose id is the number of a built-in class (the hash
// variables 100, the constants 123) has locals of its own: they are not the
// built-in class, and removing them leaves the built-in class registered.
TEST_F(DataContextTest, LocalsOfAContextNumberedAsABuiltInClassAreTheirOwn) {
    Library* library = FakeLibrary(0);
    for (uint32_t number : {RegistryHashVariables, RegistryConstants}) {
        SCOPED_TRACE(number);
        FileClassEntry* builtIn = m_context->FindEntry(nullptr, number);
        ASSERT_NE(builtIn, nullptr);
        // A lookup under the locals' owner does not fall back to the ownerless entry of the same
        // number, as a lookup under a library does. The owner is therefore part of what identifies
        // an entry.
        EXPECT_EQ(m_context->FindEntry(MethodLocalsOwner(), number), nullptr);
        FileClassEntry* locals = m_context->FindFileClassEntry(Address(library, number), GroupMethodLocals);
        ASSERT_NE(locals, nullptr);
        EXPECT_NE(locals, builtIn);
        EXPECT_EQ(locals->m_owner, MethodLocalsOwner());
        m_context->RemoveFileClassEntry(Address(library, number), GroupMethodLocals);
        EXPECT_EQ(m_context->FindEntry(MethodLocalsOwner(), number), nullptr);
        EXPECT_EQ(m_context->FindEntry(nullptr, number), builtIn);
    }
}

// The owner can decide before the number does: number 5 gives 2 for method locals, 1 for the icon,
// tool and help owners and 0 for the plain library. For a library, the rows test the edges of a
// number range: 0x3FFFF000 and 0x3FFFFFFE give 1, while 0x3FFFFFFF just above gives 0.
TEST_F(DataContextTest, DefaultStorageModes) {
    Library* library = FakeLibrary(1);
    struct Case {
        Library* owner;
        uint32_t number;
        int32_t mode;
    };
    const Case cases[] = {
        {MethodLocalsOwner(), 5, 2},
        {library, 100, 2},
        {library, 117, 2},
        {library, 124, 2},
        {library, 0x40000001, 2},
        {library, 125, 2},
        {IconFileOwner(), 5, 1},
        {ToolFileOwner(), 5, 1},
        {HelpFileOwner(), 5, 1},
        {library, 0x3FFFF000, 1},
        {library, 0x3FFFFFFE, 1},
        {library, 0x3FFFFFFF, 0},
        // Otherwise the library's mode of the file class.
        {library, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // No row expects -1, so a call that returns true without setting the mode fails the
        // comparison.
        int32_t mode = -1;
        EXPECT_TRUE(GetDefaultStorageMode(c.owner, c.number, mode));
        EXPECT_EQ(mode, c.mode);
    }
}

TEST_F(DataContextTest, BuiltInClassesAreRegisteredWithoutOwner) {
    // Asks with libraries that have registered nothing in this test, so the entries found must be
    // the shared ones.
    FileClassEntry* hash = m_context->FindEntry(FakeLibrary(2), RegistryHashVariables);
    FileClassEntry* constants = m_context->FindEntry(FakeLibrary(3), RegistryConstants);
    ASSERT_NE(hash, nullptr);
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(hash->m_owner, nullptr);
    RecordDefinition* definitions = nullptr;
    EXPECT_TRUE(hash->GetFieldDefinitions(definitions));
    EXPECT_TRUE(constants->GetFieldDefinitions(definitions));
}

TEST_F(DataContextTest, RenamingToAnotherNameFreesTheBuffersAndTheSameNameKeepsThem) {
    Library* library = FakeLibrary(0);
    ItemAddress address = Address(library);
    m_context->SetFileClassName(address, 7, String255("Orders"));
    FileClassEntry* entry = m_context->FindFileClassEntry(address, 7);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->m_defined);
    // The entry gets definitions and a buffer before the renames, so that there is something to
    // keep or to free.
    entry->SetDefinitions(Fields(2));
    ListObject* buffer = nullptr;
    ASSERT_TRUE(MainDataSession()->GetRecordBuffer(address, nullptr, 7, buffer, false, false, false));
    EXPECT_EQ(buffer->Record().bufferKind, StorageModeMemory);
    EXPECT_EQ(buffer->Record().memoryOnly, 1);

    m_context->SetFileClassName(address, 7, String255("Orders"));
    EXPECT_EQ(entry->m_firstBuffer, buffer);
    EXPECT_NE(entry->m_definitions, nullptr);

    // The change is in letter case only and still counts as another name: renaming compares
    // exactly, although the lookup by name below ignores case. The old buffer pointer must not be
    // followed after this call.
    m_context->SetFileClassName(address, 7, String255("ORDERS"));
    EXPECT_EQ(entry->m_firstBuffer, nullptr);
    EXPECT_EQ(entry->m_definitions, nullptr);
    // Found by name, case ignored for a library that compares names so.
    EXPECT_EQ(m_context->FindFileClassEntryByName(String255("orders")), entry);
}

TEST_F(DataContextTest, AMultiUserOpenWithoutByteLocksOpensSingleUser) {
    MakeFile("NOLOCKS.DF1");
    OpenDataFile* link = nullptr;
    g_noByteLocks = true;
    int16_t code = m_context->OpenLink(link, String255(Path("NOLOCKS.DF1").c_str()), nullptr, true, false,
                                       false, nullptr);
    // Cleared before the first assertion, since a failed one leaves the test at once and the flag
    // would then make locks fail in later tests too.
    g_noByteLocks = false;
    ASSERT_EQ(code, 0);
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->IsMultiUser());
    EXPECT_FALSE(link->File()->IsMultiUser());
    EXPECT_EQ(m_context->m_firstLink, link);

    // Where locks work the same open stays multi-user.
    MakeFile("LOCKS.DF1");
    OpenDataFile* other = nullptr;
    ASSERT_EQ(m_context->OpenLink(other, String255(Path("LOCKS.DF1").c_str()), nullptr, true, false, false,
                                  nullptr),
              0);
    EXPECT_TRUE(other->IsMultiUser());
    // A new link goes to the head of the list, ahead of the one opened earlier.
    EXPECT_EQ(m_context->m_firstLink, other);
    EXPECT_EQ(m_context->CloseLink(other), 0);
    EXPECT_EQ(m_context->CloseLink(link), 0);
    EXPECT_EQ(m_context->m_firstLink, nullptr);
}

TEST_F(DataContextTest, ExclusiveUseOfAllFilesIsAllOrNothing) {
    MakeFile("B.DF1");
    MakeFile("A.DF1");
    std::string pathB = Path("B.DF1");
    // Another program that opens B when asked, and closes it again.
    Helper other([pathB](char command) {
        // Static because the function runs once for each command: the file opened by 'o' has to be
        // still known when 'c' closes it.
        static DataContext* context = nullptr;
        static DataFile* file = nullptr;
        if (command == 'o')
            return OpenAsAnotherProgram(pathB, context, file) ? 'y' : 'n';
        if (command == 'c') {
            TheStorageManager()->CloseDataFile(file, false);
            return 'y';
        }
        return 'n';
    });
    OpenDataFile* linkB = nullptr;
    OpenDataFile* linkA = nullptr;
    ASSERT_EQ(m_context->OpenLink(linkB, String255(pathB.c_str()), nullptr, true, false, false, nullptr), 0);
    ASSERT_EQ(m_context->OpenLink(linkA, String255(Path("A.DF1").c_str()), nullptr, true, false, false, nullptr),
              0);
    // The order is what gives the test its point. A is free and B is held by the other program, so
    // the refusal comes after A was taken and A has to be given back. With B first, there would be
    // nothing to undo.
    ASSERT_EQ(m_context->m_firstLink, linkA); // A is taken first

    ASSERT_EQ(other.Ask('o'), 'y');
    EXPECT_NE(m_context->LockDataFiles(nullptr), 0);
    EXPECT_EQ(linkA->File()->ExclusiveLevel(), 0);
    EXPECT_EQ(linkB->File()->ExclusiveLevel(), 0);

    ASSERT_EQ(other.Ask('c'), 'y');
    // The same call that was refused succeeds once the other program has closed B, which also
    // shows that the failed attempt left nothing behind to block it.
    EXPECT_EQ(m_context->LockDataFiles(nullptr), 0);
    EXPECT_EQ(linkA->File()->ExclusiveLevel(), 1);
    EXPECT_EQ(linkB->File()->ExclusiveLevel(), 1);
    m_context->UnlockDataFiles(nullptr, true);
    EXPECT_EQ(linkA->File()->ExclusiveLevel(), 0);
    EXPECT_EQ(linkB->File()->ExclusiveLevel(), 0);
}

} // namespace
