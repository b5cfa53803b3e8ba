// The base part of every library and the free helpers: item numbers, the
// file-class mode and definitions data management asks for, registering
// file classes, the year base, and what the class index slot does when its
// stored definition differs.

#include <gtest/gtest.h>

#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_file_admin.h"
#include "data/context/definition_change.h"
#include "data/records/slot_definition_change.h"
#include "library/class_access.h"
#include "library/store/class_index.h"
#include "tests/library/library_fixture.h"

namespace {

class LibraryInterfaceTest : public LibraryTest {};

TEST_F(LibraryInterfaceTest, ANewLibraryObjectHasTheBasePartsDefaults) {
    LibraryFile* library = NewLibraryObject();
    EXPECT_TRUE(IsLibraryObject(library));
    EXPECT_EQ(library->Parent(), nullptr);
    EXPECT_EQ(library->CachedSettingByte(2), 1); // stored inverted
    EXPECT_EQ(library->m_accessLevel, -1);
    EXPECT_EQ(library->m_designPermission, -1);
    EXPECT_EQ(library->ErrorHandlers(), nullptr);
    EXPECT_FALSE(library->ServesSql());
    EXPECT_EQ(library->m_seeOtherLibraries, 0);
    library->SetName(String255("Orders"));
    String255 name;
    library->GetName(name);
    EXPECT_EQ(Text(name), "Orders");
    String255 file;
    library->GetFileName(file, true);
    EXPECT_TRUE(file.IsEmpty());
    EXPECT_EQ(library->LockFile(), 1);
    EXPECT_FALSE(library->ItemExists(1));
    int32_t item = 0;
    int32_t type = 0;
    EXPECT_FALSE(library->FindItem(String255("X"), item, type, true, true));
    EXPECT_FALSE(IsLibraryObject(MethodLocalsOwner()));
    char notALibrary = 0;
    EXPECT_EQ(CachedSettingByte(reinterpret_cast<Library*>(&notALibrary), 2), 0);
    EXPECT_EQ(GetFileClassMode(reinterpret_cast<Library*>(&notALibrary), 5), 0);
}

TEST_F(LibraryInterfaceTest, YearBaseModesAndDefinitions) {
    LibraryFile* library = CreateLibrary();
    for (int32_t base : {0, -5}) {
        SetLibraryYearBase(library, base);
        EXPECT_EQ(LibraryYearBase(library), 1980);
    }
    SetLibraryYearBase(library, 1950);
    EXPECT_EQ(LibraryYearBase(library), 1950);
    EXPECT_EQ(LibraryYearBase(nullptr), 1980);

    // Items that are no file-class numbers have mode 3 without the registry.
    for (int32_t item : {0, 100, 255, 0x3FFFF000})
        EXPECT_EQ(GetFileClassModeOf(library, item), StorageModeUnavailable) << item;
    int32_t file = Create(library, "Orders", ClassTypeFile);
    EXPECT_EQ(GetFileClassModeOf(library, file), StorageModeUnavailable); // not registered
    RegisterFileClasses(library);
    ItemAddress address;
    address.m_library = library;
    FileClassEntry* entry = CurrentDataContext()->FindFileClassEntry(address, file);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Text(entry->m_name), "Orders");
    // The mode is the class mode of the definition (0 in a new class), and
    // the entry keeps it.
    EXPECT_EQ(GetFileClassModeOf(library, file), 0);
    EXPECT_EQ(entry->m_runtime.m_fileClassMode, 0);
    EXPECT_EQ(SetFileClassMode(library, 100, 1), 1);

    // Definitions: 125 always gives one (empty without "#LIBVARS"); the
    // class index its built-in one; a file class its own (no fields yet);
    // others none yet.
    RecordDefinition* definition = nullptr;
    ASSERT_TRUE(LoadClassDefinition(library, 125, definition));
    EXPECT_EQ(definition->FieldCount(), 0);
    delete definition;
    ASSERT_TRUE(LoadClassDefinition(library, 0x3FFFFFFF, definition));
    EXPECT_EQ(definition->FieldCount(), 12);
    String255 name;
    definition->FieldName(11, name);
    EXPECT_EQ(Text(name), "HA11");
    delete definition;
    ASSERT_TRUE(LoadClassDefinition(library, file, definition));
    EXPECT_EQ(definition->FieldCount(), 0);
    delete definition;
    EXPECT_FALSE(LoadClassDefinition(library, 0x40000000 + 257, definition));
    EXPECT_FALSE(LoadClassDefinition(library, 123, definition));

    ClassLocator owner;
    ResolveFileClassOwner(library, file, owner);
    EXPECT_EQ(owner.library, library);
    EXPECT_EQ(owner.item, file);
    owner.Clear();
    EXPECT_EQ(owner.library, nullptr);
    EXPECT_EQ(owner.item, 0);
}

TEST_F(LibraryInterfaceTest, AFileClassOfAChildLibraryIsRedirectedToItsParentsOfTheSameName) {
    LibraryFile* parent = CreateLibrary("PARENT.LBS");
    int32_t parentItem = Create(parent, "Customers", ClassTypeFile);
    Create(parent, "Spare", ClassTypeFile);
    LibraryFile* child = CreateLibrary("CHILD.LBS");
    Create(child, "Other", ClassTypeFile);
    int32_t childItem = Create(child, "Customers", ClassTypeFile);
    child->SetParent(parent);
    RegisterFileClasses(child);
    ClassLocator owner;
    ResolveFileClassOwner(child, childItem, owner);
    EXPECT_EQ(owner.library, parent);
    EXPECT_EQ(owner.item, parentItem);
    child->SetNoRedirect(true);
    ResolveFileClassOwner(child, childItem, owner);
    EXPECT_EQ(owner.library, child);
    child->SetNoRedirect(false);
    child->Close();
    EXPECT_EQ(child->Parent(), nullptr);
}

// A library whose class index slot lost its name index gets it back when
// opened: the stored definition is converted to the built-in one.
TEST_F(LibraryInterfaceTest, OpeningConvertsAClassIndexSlotWhoseDefinitionDiffers) {
    LibraryFile* library = CreateLibrary();
    int32_t item = Create(library, "Window", ClassTypeWindow);
    {
        LibrarySessionScope scope(*library);
        ItemAddress address = ClassIndex::Address(library);
        int32_t slot = GetFileClassSlotNumber(address, GroupClassIndex, library->DataFileLink());
        ASSERT_GT(slot, 0);
        RecordDefinition* older = CopyClassIndexDefinition();
        older->DropIndexList();
        ASSERT_EQ(
            ChangeSlotDefinition(library->DataFileLink(), address, slot, *older, ChangeModeRequired, false),
            0);
        delete older;
    }
    library->Close();
    library = ReopenLibrary();
    int32_t found = 0;
    int32_t type = 0;
    EXPECT_TRUE(library->FindItem(String255("Window"), found, type, true, true));
    EXPECT_EQ(found, item);
    {
        LibrarySessionScope scope(*library);
        ItemAddress address = ClassIndex::Address(library);
        int32_t slot = GetFileClassSlotNumber(address, GroupClassIndex, library->DataFileLink());
        SlotDefinitionCheck check;
        ASSERT_EQ(
            CheckSlotDefinitionChange(library->DataFileLink(), address, slot, *ClassIndexDefinition(), check),
            0);
        EXPECT_EQ(check.level, ChangeLevelText);
        EXPECT_FALSE(check.textChanged);
    }
}

} // namespace
