/*
 * Saves, loads and purges the variables a library keeps under one reserved item name, and checks
 * what each call returns and leaves behind. Variables builds a record definition with one integer
 * field per name, SaveLibraryVariables stores it, and Names loads it again as one string to
 * compare. HasLibraryVariables asks separately whether the item exists, since a library without it
 * also loads as an empty definition. The last test reads through the data context instead, where a
 * definition fetched before a save must not be served after it.
 */
#include "library/store/library_variables.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "library/library_errors.h"
#include "library/store/library_hooks.h"
#include "tests/library/library_fixture.h"

namespace {

class LibraryVariablesTest : public LibraryTest {
protected:
    // Fields are numbered from 1, so n is raised before its first use. The caller gets a raw
    // pointer: a save with true as its third argument takes it over, otherwise the caller must
    // free it.
    static RecordDefinition* Variables(std::initializer_list<const char*> names) {
        int16_t error = -1;
        auto* definition = new RecordDefinition(error);
        EXPECT_EQ(error, 0);
        int16_t n = 0;
        for (const char* name : names) {
            definition->SetFieldName(++n, String255(name));
            FieldType type;
            type.valueType = TypeInteger;
            definition->SetFieldType(n, type);
        }
        return definition;
    }
    // Joins the names of the fields in use, each followed by a semicolon, so TOTAL and CITY give
    // TOTAL;CITY; and a definition without used fields gives an empty string. The loaded
    // definition is the caller's to free, hence the unique_ptr.
    static std::string Names(Library* library) {
        RecordDefinition* loaded = nullptr;
        EXPECT_TRUE(LoadLibraryVariables(library, loaded));
        std::unique_ptr<RecordDefinition> owner(loaded);
        std::string names;
        for (int16_t n = 1; loaded != nullptr && n <= loaded->FieldCount(); ++n) {
            if (loaded->IsFieldFree(n))
                continue;
            String255 name;
            loaded->FieldName(n, name);
            names += Text(name) + ";";
        }
        return names;
    }
    static bool HasLibraryVariables(Library* library) {
        int32_t item = 0, type = 0;
        return library->FindItem(String255(LibraryVariablesName), item, type, true, true);
    }
};

TEST_F(LibraryVariablesTest, SavedVariablesAreReadBackAfterAReopen) {
    LibraryFile* library = CreateLibrary();
    EXPECT_EQ(Names(library), "") << "no \"#LIBVARS\": an empty definition";
    EXPECT_FALSE(HasLibraryVariables(library));
    EXPECT_EQ(SaveLibraryVariables(library, Variables({"TOTAL", "CITY"}), true, true), 0);
    EXPECT_EQ(Names(library), "TOTAL;CITY;");
    CloseAll();
    LibraryFile* reopened = ReopenLibrary();
    EXPECT_EQ(Names(reopened), "TOTAL;CITY;");
}

TEST_F(LibraryVariablesTest, SavingNeedsAChangedDefinitionUnlessForced) {
    LibraryFile* library = CreateLibrary();
    // The force flag does not help a null definition: the answer is still 1, nothing saved.
    EXPECT_EQ(SaveLibraryVariables(library, nullptr, true, true), 1);
    RecordDefinition* unchanged = Variables({"A"});
    unchanged->ClearChanged();
    EXPECT_EQ(SaveLibraryVariables(library, unchanged, true, false), 1); // freed
    EXPECT_FALSE(HasLibraryVariables(library));
    std::unique_ptr<RecordDefinition> kept(Variables({"B"}));
    // A newly built definition counts as changed, so no force is needed. With false as the third
    // argument it stays with the caller, and its changed mark can still be read afterwards.
    EXPECT_EQ(SaveLibraryVariables(library, kept.get(), false, false), 0);
    EXPECT_FALSE(kept->IsChanged());
    EXPECT_EQ(Names(library), "B;");
}

TEST_F(LibraryVariablesTest, ANameOfAnotherTypeIsRefused) {
    LibraryFile* library = CreateLibrary();
    int32_t item = 0;
    ASSERT_EQ(library->CreateItem(String255(LibraryVariablesName), ClassTypeSearch, item), 0);
    EXPECT_EQ(SaveLibraryVariables(library, Variables({"A"}), true, true), LibraryNameOfOtherType);
    EXPECT_EQ(Names(library), "");
}

TEST_F(LibraryVariablesTest, PurgingWithoutVariablesSavesNothingAndUnusedOnesGo) {
    LibraryFile* library = CreateLibrary();
    Create(library, "Orders", ClassTypeFile);
    EXPECT_EQ(PurgeUnusedLibraryVariables(library), 0);
    EXPECT_FALSE(HasLibraryVariables(library));
    ASSERT_EQ(SaveLibraryVariables(library, Variables({"A", "B"}), true, true), 0);
    EXPECT_EQ(PurgeUnusedLibraryVariables(library), 0);
    EXPECT_EQ(Names(library), "") << "no class uses them";
}

TEST_F(LibraryVariablesTest, AWindowClassWhoseObjectsUseNoneLetsThemGo) {
    LibraryFile* library = CreateLibrary();
    ASSERT_EQ(SaveLibraryVariables(library, Variables({"A"}), true, true), 0);
    Create(library, "Main", ClassTypeWindow);
    // Its objects are read for references, and hold none.
    EXPECT_EQ(PurgeUnusedLibraryVariables(library), 0);
    EXPECT_EQ(Names(library), "");
}

TEST_F(LibraryVariablesTest, TheDataContextReadsTheVariablesAgainAfterASave) {
    LibraryFile* library = CreateLibrary();
    ASSERT_EQ(SaveLibraryVariables(library, Variables({"OLD"}), true, true), 0);
    DataContext* context = CurrentDataContext();
    ASSERT_NE(context, nullptr);
    ItemAddress address;
    address.m_library = library;
    auto firstName = [&]() {
        RecordDefinition* definitions = nullptr;
        if (!context->GetFieldDefinitions(address, GroupLibraryVariables, definitions) ||
            definitions == nullptr)
            return std::string("none");
        String255 name;
        definitions->FieldName(1, name);
        return Text(name);
    };
    // This read must come before the second save: it puts OLD in the context's cache, without
    // which reading NEW later would not show that the save dropped anything.
    EXPECT_EQ(firstName(), "OLD");
    ASSERT_EQ(SaveLibraryVariables(library, Variables({"NEW"}), true, true), 0);
    EXPECT_EQ(firstName(), "NEW") << "the cached definition was dropped";
}

} // namespace
