// The order of class objects: the section check (kinds met twice, missing
// record and end sections, kinds the check has no flag for), the kind a new
// section marker gets, the tab-order sort of window fields in bands with
// their methods and contained objects following, moving marked objects one
// place or gathering them, and a large report class sorted by line.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/host/clipboard_transfers.h"
#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "core/memory/scoped_value.h"
#include "core/rows/field_types.h"
#include "core/rows/record_definition.h"
#include "data/context/variable_reference.h"
#include "fields/class_object_painting.h"
#include "fields/object_order.h"
#include "library/manage/open_libraries.h"
#include "library/store/class_content.h"
#include "library/store/integer_map.h"
#include "library/store/library_hooks.h"
#include "library/store/library_variables.h"
#include "method/store/class_method_table.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"
#include "tests/shell/picture_blocks.h"
#include "windows/object_descriptor.h"

namespace {

class ObjectOrder : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        m_library = CreateLibrary();
    }
    void TearDown() override {
        m_it.reset();
        LibraryTest::TearDown();
    }
    // A report class with section markers of the kinds on lines 1, 2, ...
    ClassObjectIterator& Report(std::initializer_list<int32_t> kinds) {
        static int made = 0;
        int32_t item = Create(m_library, ("LIST" + std::to_string(++made)).c_str(), ClassTypeReport);
        m_it = std::make_unique<ClassObjectIterator>(m_library, item, true);
        int32_t line = 1;
        for (int32_t kind : kinds) {
            EXPECT_EQ(m_it->InsertObject(ObjectTypeSection, true, line, 0, 2, 1000, true), 0);
            m_it->SetColumn(ObjectColumnTop, line++);
            m_it->SetColumn(ObjectColumnSectionKind, kind);
        }
        return *m_it;
    }
    ClassObjectIterator& Window() {
        int32_t item = Create(m_library, "FORM", ClassTypeWindow);
        m_it = std::make_unique<ClassObjectIterator>(m_library, item, false);
        return *m_it;
    }
    // A field at the stored place; its name tells it apart.
    void Field(ClassObjectIterator& it, int32_t left, int32_t top, bool marked, const char* name) {
        ASSERT_EQ(it.InsertObject(ObjectTypeEntry, true, top, left, 20, 40, true), 0);
        it.SetColumn(ObjectColumnLeft, left);
        it.SetColumn(ObjectColumnTop, top);
        it.SetMarked(marked);
        String255 text(name);
        it.RenameField(&text);
    }
    static std::vector<std::string> Names(ClassObjectIterator& it) {
        std::vector<std::string> names;
        for (int32_t n = 1; n <= it.FieldCount(); ++n) {
            it.SeekIndex(n);
            String255 name;
            it.GetFieldName(name);
            // The name comes qualified by the class.
            std::string text = Text(name);
            names.push_back(text.substr(text.find('/') + 1));
        }
        return names;
    }

    LibraryFile* m_library = nullptr;
    std::unique_ptr<ClassObjectIterator> m_it;
};

TEST_F(ObjectOrder, TheSectionCheckFindsKindsTwiceAndMissingSections) {
    struct Case {
        std::vector<int32_t> kinds;
        int16_t error;
    } cases[] = {
        {{1, 2, 14}, 0},
        {{1, 3, 14}, ErrorNoRecordSection},
        {{1, 2}, ErrorNoEndSection},
        {{3, 2, 3, 14}, ErrorSectionTwice},
        // Ignored markers may repeat; what follows the end marker is not read.
        {{15, 2, 15, 14, 2}, 0},
        // Kinds the check has no flag for are never met twice, and stand for
        // neither the record nor the end section.
        {{26, 2, 26, 14}, 0},
        {{-1, 2, -1, 14}, 0},
        {{40, 14}, ErrorNoRecordSection},
        {{2, 1000}, ErrorNoEndSection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.kinds));
        static int made = 0;
        int32_t item = Create(m_library, ("R" + std::to_string(++made)).c_str(), ClassTypeReport);
        ClassObjectIterator it(m_library, item, true);
        int32_t line = 1;
        for (int32_t kind : c.kinds) {
            ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, line, 0, 2, 1000, true), 0);
            it.SetColumn(ObjectColumnTop, line++);
            it.SetColumn(ObjectColumnSectionKind, kind);
        }
        EXPECT_EQ(it.CheckReportSections(), c.error);
        // The marker met twice stays current; otherwise none is.
        if (c.error == ErrorSectionTwice) {
            EXPECT_EQ(it.CurrentIndex(), 3);
        } else {
            EXPECT_EQ(it.CurrentIndex(), 0);
        }
    }
    EXPECT_EQ(Window().CheckReportSections(), 0);
}

TEST_F(ObjectOrder, ANewSectionMarkerTakesTheKindAfterTheLastOneAbove) {
    struct Case {
        int32_t above;
        int32_t next;
    } cases[] = {{0, 2}, {1, 2}, {2, 12}, {12, 14}, {13, 2}, {14, 2}, {3, 4}, {-3, -2}, {15, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.above);
        ClassObjectIterator& it = Report({c.above, 0});
        // Line 2's marker follows the marker on line 1 (kind 15 is skipped,
        // so none counts then).
        it.SeekIndex(2);
        it.NextSectionKind();
        EXPECT_EQ(it.GetColumn(ObjectColumnSectionKind), c.next);
    }
}

TEST_F(ObjectOrder, FieldsSortByRowsInBandsWithTheirMethods) {
    ClassObjectIterator& it = Window();
    // Tops 100, 106 and 110: the first two share a band, the third is 10
    // pixels from it and starts one of its own.
    Field(it, 200, 110, true, "C");
    Field(it, 150, 100, true, "B");
    Field(it, 50, 106, true, "A");
    Field(it, 10, 10, false, "U");
    // The names are those of the fields' methods: they follow their fields.
    int16_t current = 1;
    it.SortFieldsByPosition(5, true, current);
    EXPECT_EQ(Names(it), (std::vector<std::string>{"U", "A", "B", "C"}));
    EXPECT_EQ(current, 4);
    // By columns the bands are 32 pixels wide.
    for (int32_t n = 1; n <= 4; ++n) {
        it.SeekIndex(n);
        it.SetMarked(true);
    }
    current = 0;
    it.SortFieldsByPosition(0, false, current);
    EXPECT_EQ(Names(it), (std::vector<std::string>{"U", "A", "B", "C"}));
}

TEST_F(ObjectOrder, UnmarkedFieldsBelowTheCountStayFirstAndTheOthersGoLast) {
    ClassObjectIterator& it = Window();
    Field(it, 10, 10, false, "U1");
    Field(it, 90, 90, true, "M2");
    Field(it, 10, 10, false, "U3");
    Field(it, 20, 20, true, "M1");
    int16_t current = 0;
    it.SortFieldsByPosition(2, true, current);
    EXPECT_EQ(Names(it), (std::vector<std::string>{"U1", "M1", "M2", "U3"}));
}

TEST_F(ObjectOrder, ARepeatingRowFieldsObjectsFollowItsNewNumber) {
    ClassObjectIterator& it = Window();
    Field(it, 10, 200, true, "Late");
    ASSERT_EQ(it.InsertObject(ObjectTypeRepeatingRow, true, 10, 10, 100, 300, true), 0);
    it.SetColumn(ObjectColumnTop, 10);
    it.SetMarked(true);
    ASSERT_EQ(it.InsertObject(ObjectTypeEntry, true, 20, 20, 20, 40, true), 0);
    it.SetColumn(ObjectColumnTop, 20);
    it.SetContainerNumber(2);
    ASSERT_EQ(it.InsertObject(ObjectTypeText, true, 30, 30, 20, 40, true), 0);
    it.SetContainerNumber(2);
    int16_t current = 0;
    it.SortFieldsByPosition(0, true, current);
    ASSERT_TRUE(it.SeekIndex(1));
    EXPECT_EQ(it.ObjectType(), ObjectTypeRepeatingRow);
    for (int32_t index : {3, 0x4001}) {
        ASSERT_TRUE(it.SeekIndex(index));
        EXPECT_EQ(it.GetContainerNumber(), 1) << index;
    }
}

TEST_F(ObjectOrder, MarkedBackgroundObjectsMoveOnePlaceOrGather) {
    ClassObjectIterator& it = Window();
    const std::vector<int16_t> types = {17, 20, 21, 22, 23};
    for (int16_t type : types)
        ASSERT_EQ(it.InsertObject(type, true, 10, 10, 20, 20, true), 0);
    auto order = [&] {
        std::vector<int16_t> seen;
        for (int32_t n = 1; n <= it.BackgroundCount(); ++n) {
            it.SeekIndex(BackgroundIndexBase + n);
            seen.push_back(it.ObjectType());
        }
        return seen;
    };
    auto mark = [&](std::initializer_list<int> lines) {
        for (int32_t n = 1; n <= it.BackgroundCount(); ++n) {
            it.SeekIndex(BackgroundIndexBase + n);
            it.SetMarked(false);
        }
        for (int line : lines) {
            it.SeekIndex(BackgroundIndexBase + line);
            it.SetMarked(true);
        }
    };
    struct Case {
        std::initializer_list<int> marked;
        bool towardEnd, gather;
        std::vector<int16_t> after;
        bool moved;
    } cases[] = {
        {{2, 4}, false, false, {20, 17, 22, 21, 23}, true}, {{2, 4}, true, false, {17, 21, 20, 23, 22}, true},
        {{2, 4}, false, true, {20, 22, 17, 21, 23}, true},  {{1, 4}, false, true, {17, 22, 20, 21, 23}, true},
        {{2, 4}, true, true, {17, 21, 23, 20, 22}, true},   {{1}, false, false, {17, 20, 21, 22, 23}, false},
        {{5}, true, true, {17, 20, 21, 22, 23}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.after));
        // Back to the first order.
        for (int16_t type : types) {
            for (int32_t n = 1; n <= it.BackgroundCount(); ++n) {
                it.SeekIndex(BackgroundIndexBase + n);
                if (it.ObjectType() == type) {
                    mark({static_cast<int>(n)});
                    int16_t ignored = 0;
                    it.MoveMarkedObjects(true, true, ignored);
                    break;
                }
            }
        }
        ASSERT_EQ(order(), (std::vector<int16_t>{17, 20, 21, 22, 23}));
        mark(c.marked);
        // The current object is the one on line 2; it is followed.
        int16_t current = static_cast<int16_t>(BackgroundIndexBase + 2);
        EXPECT_EQ(it.MoveMarkedObjects(c.towardEnd, c.gather, current), c.moved);
        EXPECT_EQ(order(), c.after);
        it.SeekIndex(current);
        EXPECT_EQ(it.ObjectType(), 20);
    }
}

TEST_F(ObjectOrder, AReportOf1500ObjectsSortsByLineAndASortedOneKeepsItsBytes) {
    ClassObjectIterator& it = Report({});
    // Markers on lines 0, 100 and 200; 1,497 objects on lines counting down.
    for (int32_t line : {200, 100, 0}) {
        ASSERT_EQ(it.InsertObject(ObjectTypeSection, true, line, 0, 2, 1000, true), 0);
        it.SetColumn(ObjectColumnTop, line);
    }
    for (int32_t n = 0; n < MaximumReportObjects - 3; ++n) {
        ASSERT_EQ(it.InsertObject(ObjectTypeText, true, 0, 0, 12, 500, true), 0);
        // Lines 1 to 98 and 101 to 198, counting down: none on a marker's.
        it.SetColumn(ObjectColumnTop, 98 - n % 98 + (n % 2 == 0 ? 100 : 0));
        it.SetColumn(ObjectColumnLeft, n % 97 * 10);
    }
    int16_t current = 1;
    it.SortReportObjects(false, current);
    // In line order, markers before what shares no line with them, and by
    // their left within a line.
    int32_t lastKey = -1;
    for (int32_t n = 1; n <= it.FieldCount(); ++n) {
        it.SeekIndex(n);
        int32_t key = it.GetColumn(ObjectColumnTop) * 65536 +
                      (it.ObjectType() == ObjectTypeSection ? 1 : it.GetColumn(ObjectColumnLeft) + 100);
        EXPECT_LE(lastKey, key) << n;
        lastKey = key;
    }
    auto stored = [&] {
        EXPECT_EQ(it.Save(true), 0);
        it.Content()->PackRow(true, false);
        const uint8_t* data = it.Content()->RowData();
        return std::vector<uint8_t>(data, data + it.Content()->RowDataLength());
    };
    std::vector<uint8_t> before = stored();
    EXPECT_FALSE(it.SortReportObjects(false, current));
    EXPECT_EQ(stored(), before);
}

TEST_F(ObjectOrder, AWindowClassCountsAndRenumbersTheReferencesOfItsObjects) {
    ClassObjectIterator& it = Window();
    ASSERT_EQ(it.InsertObject(ObjectTypeEntry, true, 10, 10, 20, 40, true), 0);
    int16_t field = it.CurrentIndex();
    // The field shows library variable 2.
    ObjectDescriptor descriptor;
    it.GetObjectDescriptor(descriptor, true);
    descriptor.variable.m_group = GroupLibraryVariables;
    descriptor.variable.m_field = 2;
    bool redraw = false, reload = false, changed = false;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    ASSERT_TRUE(changed);
    auto shown = [&] {
        it.SeekIndex(field);
        ObjectDescriptor read;
        it.GetObjectDescriptor(read, false);
        return read.variable.m_field;
    };
    ASSERT_EQ(shown(), 2);

    IntegerMap used(IntegerMapCollectFields, GroupLibraryVariables);
    EXPECT_EQ(it.RenumberReferences(&used), 0);
    EXPECT_NE(used.Find(2), 0);
    EXPECT_EQ(used.Find(1), 0);
    EXPECT_EQ(shown(), 2);

    IntegerMap renumber(IntegerMapRenumberFields, GroupLibraryVariables);
    renumber.Set(2, 5);
    EXPECT_EQ(it.RenumberReferences(&renumber), 0);
    EXPECT_EQ(shown(), 5);
}

// The clipboard takes the first text object's bytes, else the first named
// object's name; pictures the first picture object's bytes; false without.
TEST_F(ObjectOrder, TheClipboardContentIsTheFirstObjectThatHasSome) {
    ClassObjectIterator& it = Window();
    auto bytesOf = [](const MemoryBlock& block) {
        return std::string(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(block.Length()));
    };
    MemoryBlock out;
    int32_t kind = ClipboardKindText;
    EXPECT_FALSE(it.FindClipboardContent(kind, out));
    // A field without a variable has no name; a push button's is its kind.
    Field(it, 10, 10, false, "AMOUNT");
    EXPECT_FALSE(it.FindClipboardContent(kind, out));
    ASSERT_EQ(it.InsertObject(ObjectTypePushButton, true, 10, 60, 20, 60, true), 0);
    String255 name;
    it.DescribeObject(1, name);
    ASSERT_GT(name.Length(), 0);
    kind = ClipboardKindStyledText;
    ASSERT_TRUE(it.FindClipboardContent(kind, out));
    EXPECT_EQ(kind, ClipboardKindText);
    EXPECT_EQ(bytesOf(out), Text(name));
    // A text object is met before the fields.
    ASSERT_EQ(it.InsertObject(ObjectTypeText, true, 40, 10, 18, 100, true), 0);
    const uint8_t text[] = {'H', 'e', 'l', 'l', 'o'};
    it.SetObjectText(16, text, 5);
    kind = ClipboardKindText;
    ASSERT_TRUE(it.FindClipboardContent(kind, out));
    EXPECT_EQ(kind, ClipboardKindStyledText);
    EXPECT_EQ(bytesOf(out), "Hello");
    // Pictures: an empty picture object is passed over.
    kind = ClipboardKindPicture;
    EXPECT_FALSE(it.FindClipboardContent(kind, out));
    ASSERT_EQ(it.InsertObject(ObjectTypePicture, true, 80, 10, 30, 30, true), 0);
    EXPECT_FALSE(it.FindClipboardContent(kind, out));
    std::vector<uint8_t> dib = picture_blocks::Dib(4, 4, 24);
    it.SetObjectText(16, dib.data(), static_cast<int32_t>(dib.size()));
    kind = ClipboardKindPicture + 1;
    ASSERT_TRUE(it.FindClipboardContent(kind, out));
    EXPECT_EQ(kind, ClipboardKindPicture);
    EXPECT_EQ(out.Length(), static_cast<int32_t>(dib.size()));
}

// With the library's setting on, pictures that are not bitmaps become
// bitmaps once the user agreed; No leaves every one as it was, and without
// the setting nobody is asked.
TEST_F(ObjectOrder, PicturesBecomeBitmapsWhenTheLibraryWantsAndTheUserAgrees) {
    static int asked = 0;
    static bool answer = false;
    asked = 0;
    using MessageBox = Service<bool(bool, bool, int16_t, bool, int32_t, const CountedString*)>;
    MessageBox recorder = UserDialogs().messageBox;
    recorder = [](bool, bool, int16_t, bool, int32_t number, const CountedString*) {
        EXPECT_EQ(number, 12505);
        ++asked;
        return answer;
    };
    ScopedValue<MessageBox> guard(UserDialogs().messageBox, recorder);
    // The test's library is the current one while the test runs.
    struct Current {
        Library* library;
        explicit Current(Library* l) : library(l) {
            AppendOpenLibrary(library);
            SetCurrentLibrary(nullptr, library, false);
        }
        ~Current() {
            library->SetCachedSettingByte(3, 0);
            SetCurrentLibrary(nullptr, nullptr, false);
            UnlinkOpenLibrary(library);
        }
    } current(m_library);
    ClassObjectIterator& it = Window();
    std::vector<uint8_t> dib = picture_blocks::Dib(8, 8, 24);
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(it.InsertObject(ObjectTypePicture, true, 10, 10 + n * 40, 30, 30, true), 0);
        it.SetObjectText(16, dib.data(), static_cast<int32_t>(dib.size()));
    }
    auto kinds = [&] {
        std::vector<int> found;
        it.SeekIndex(0);
        while (it.Next()) {
            uint8_t kind = 0;
            const uint8_t* bytes = nullptr;
            int32_t length = 0;
            it.GetObjectText(kind, bytes, length);
            found.push_back(length > 1 ? bytes[1] : -1);
        }
        return found;
    };
    std::vector<int> before = kinds();
    ASSERT_NE(before[0], 5);
    m_library->SetCachedSettingByte(3, 0);
    it.ConvertPicturesToBitmaps();
    EXPECT_EQ(asked, 0);
    m_library->SetCachedSettingByte(3, 1);
    it.ConvertPicturesToBitmaps();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(kinds(), before);
    answer = true;
    it.ConvertPicturesToBitmaps();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(kinds(), (std::vector<int>{5, 5}));
    // Bitmaps already: nobody is asked.
    it.ConvertPicturesToBitmaps();
    EXPECT_EQ(asked, 2);
}

// The purge of library variables reads the objects of window and report
// classes: a variable only a window's field shows, or only a report's
// object, is kept; the one nobody uses goes.
TEST_F(ObjectOrder, ALibraryVariableUsedOnlyByAWindowOrAReportSurvivesAPurge) {
    int16_t error = -1;
    auto* variables = new RecordDefinition(error);
    ASSERT_EQ(error, 0);
    int16_t n = 0;
    for (const char* name : {"UNUSED", "SHOWN", "PRINTED"}) {
        variables->SetFieldName(++n, String255(name));
        FieldType type;
        type.valueType = TypeInteger;
        variables->SetFieldType(n, type);
    }
    ASSERT_EQ(SaveLibraryVariables(m_library, variables, true, true), 0);
    auto showVariable = [](ClassObjectIterator& it, int16_t field) {
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, true);
        descriptor.variable.m_group = GroupLibraryVariables;
        descriptor.variable.m_field = field;
        bool redraw = false, reload = false, changed = false;
        it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
        EXPECT_TRUE(changed);
        EXPECT_EQ(it.Save(true), 0);
    };
    {
        ClassObjectIterator& window = Window();
        ASSERT_EQ(window.InsertObject(ObjectTypeEntry, true, 10, 10, 20, 40, true), 0);
        showVariable(window, 2);
    }
    {
        ClassObjectIterator& report = Report({});
        ASSERT_EQ(report.InsertObject(ObjectTypeEntry, true, 3, 0, 12, 1000, true), 0);
        showVariable(report, 3);
    }
    m_it.reset();
    EXPECT_EQ(PurgeUnusedLibraryVariables(m_library), 0);
    RecordDefinition* loaded = nullptr;
    ASSERT_TRUE(LoadLibraryVariables(m_library, loaded));
    std::unique_ptr<RecordDefinition> owner(loaded);
    std::string kept;
    for (int16_t field = 1; field <= loaded->FieldCount(); ++field) {
        if (loaded->IsFieldFree(field))
            continue;
        String255 name;
        loaded->FieldName(field, name);
        kept += Text(name) + ";";
    }
    EXPECT_EQ(kept, "SHOWN;PRINTED;");
}

} // namespace
