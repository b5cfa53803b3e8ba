// A library of real size opened through the open-library list: a thousand
// file classes of up to 400 fields each, made, closed, opened again with
// every class registered and every definition read back as it was written,
// and the cached settings carried across the close.

#include <gtest/gtest.h>

#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "library/class_access.h"
#include "library/content/definition_reader.h"
#include "library/manage/open_libraries.h"
#include "tests/library/library_fixture.h"

namespace {

// Large enough to need four-digit names and many definitions; the array of items, the writing loop
// and the reading loop all follow it.
constexpr int ClassCount = 1000;

// From 1 to 400 fields: class 0 has 1, class 11 has 8, as 407 % 400 is 7. Since 37 and 400 share
// no factor, every count turns up within any 400 classes in a row.
int FieldCountOf(int n) {
    return 1 + (n * 37) % 400;
}

std::string ClassName(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "Class%04d", n);
    return name;
}

std::string FieldName(int n, int k) {
    char name[32];
    std::snprintf(name, sizeof name, "C%dF%d", n, k);
    return name;
}

// The field types in turn; every seventh field indexed.
DefinitionFieldType FieldTypeOf(int n, int k) {
    // Depends on n and k alone, so the reading side can work out the expected type again without
    // keeping it. Class 0, field 35: 35 % 5 is 0, a character field of length 1 + 455 % 200 = 56,
    // and 35 % 7 is 0, so it is indexed.
    DefinitionFieldType type;
    switch ((n + k) % 5) {
    case 0:
        type.valueType = TypeCharacter;
        type.length = 1 + (k * 13) % 200;
        break;
    case 1:
        type.valueType = TypeInteger;
        type.subtype = 32;
        break;
    case 2:
        type.valueType = TypeNumber;
        type.subtype = 2;
        break;
    case 3:
        type.valueType = TypeDateTime;
        type.subtype = 1;
        break;
    default:
        type.valueType = TypeBoolean;
        break;
    }
    type.indexed = k % 7 == 0;
    // Only indexed character fields get a key length; for the other types it stays 0 even when
    // they are indexed.
    type.keyLength = type.indexed && type.valueType == TypeCharacter ? 10 : 0;
    return type;
}

class OpenLibraryRealDataTest : public LibraryTest {
protected:
    void TearDown() override {
        CloseLibrary(nullptr, nullptr, true);
        LibraryTest::TearDown();
    }
    // Called with true to make the file and with false to open it again, so the second call fails
    // if the first left no file.
    Library* OpenFile(bool create) {
        String255 folder = Folder();
        Library* library = nullptr;
        EXPECT_EQ(::OpenLibrary(nullptr, library, String255("LARGE.LBS"), &folder, create, false, false,
                                nullptr, nullptr, false, false),
                  0);
        return library;
    }
};

TEST_F(OpenLibraryRealDataTest, AThousandFileClassesAreRegisteredAndReadBack) {
    Library* library = OpenFile(true);
    ASSERT_NE(library, nullptr);
    // Kept across the close: the item numbers must still lead to the same classes in the reopened
    // library.
    std::vector<int32_t> items(ClassCount);
    for (int n = 0; n < ClassCount; ++n) {
        ASSERT_EQ(library->CreateItem(String255(ClassName(n).c_str()), ClassTypeFile, items[n]), 0) << n;
        DefinitionReader reader;
        // Not 0 to begin with, so the check passes only if Open reports success itself.
        int16_t error = -1;
        reader.Open(library, items[n], &error);
        ASSERT_EQ(error, 0) << n;
        for (int k = 1; k <= FieldCountOf(n); ++k) {
            // Fields count from 1, and the name and type set next go to the field selected here.
            reader.SelectField(static_cast<int16_t>(k));
            reader.SetFieldName(String255(FieldName(n, k).c_str()), false);
            reader.SetFieldType(FieldTypeOf(n, k));
        }
        // A different count for each class, so a definition read back from the wrong class would
        // show.
        reader.SetExpectedRecordCount(n);
        ASSERT_EQ(reader.Save(true), 0) << n;
    }
    *OpenLibraries::CachedSetting6(library) = 0;
    *OpenLibraries::CachedSetting13(library) = 21;
    CloseLibrary(nullptr, library, false);

    library = OpenFile(false);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(*OpenLibraries::CachedSetting6(library), 0);
    EXPECT_EQ(*OpenLibraries::CachedSetting13(library), 21);
    ItemAddress owner;
    owner.m_library = library;
    // Classes that differ are counted and checked once at the end, so one bad field does not stop
    // the run.
    int differences = 0;
    for (int n = 0; n < ClassCount; ++n) {
        SCOPED_TRACE(n);
        int32_t number = 0;
        library->GetFileClassNumber(items[n], number);
        // Looked up by class number, not by item number. Nothing here registers the classes, so an
        // entry can only come from opening the library.
        FileClassEntry* entry = CurrentDataContext()->FindFileClassEntry(owner, number);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(Text(entry->m_name), ClassName(n));

        RecordDefinition* definition = nullptr;
        ASSERT_TRUE(LoadClassDefinition(library, static_cast<uint32_t>(number), definition));
        bool same = definition->FieldCount() == FieldCountOf(n);
        // Stops at the first field that differs, and does not start when the field counts already
        // disagree.
        for (int16_t k = 1; same && k <= definition->FieldCount(); ++k) {
            String255 name;
            definition->FieldName(k, name);
            FieldType type;
            definition->FieldType(k, type);
            DefinitionFieldType expected = FieldTypeOf(n, k);
            // The length is compared for character fields only, the one type that is given a
            // length above. A field counts as indexed when an index is found for its number.
            same = Text(name) == FieldName(n, k) && type.valueType == expected.valueType &&
                   type.subtype == expected.subtype &&
                   (expected.valueType != TypeCharacter || type.length == expected.length) &&
                   (definition->FindIndexByNumber(k) != 0) == expected.indexed;
        }
        // The loaded definition belongs to the caller, so each round frees its own.
        delete definition;
        if (!same)
            ++differences;
        // A sample of eleven classes, 0, 97 and so on to 970, is opened once more through the
        // reader to check the record count.
        if (n % 97 == 0) {
            DefinitionReader reader;
            reader.Open(library, items[n], nullptr);
            EXPECT_EQ(reader.GetExpectedRecordCount(), n);
        }
    }
    EXPECT_EQ(differences, 0);
}

} // namespace
