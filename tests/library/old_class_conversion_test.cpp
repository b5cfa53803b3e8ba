// An older library of realistic size with window, report and menu classes
// and searches of the earlier form, converted whole in every version and
// byte order, and each class read back from the new library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "library/content/line_item_reader.h"
#include "library/older/old_library_conversion.h"
#include "method/method_code.h"
#include "method/store/class_method_table.h"
#include "method/stored_method_line.h"
#include "method/text/class_names.h"
#include "method/text/method_line_formatter.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"
#include "tests/library/library_resources_fixture.h"
#include "tests/library/old_library_writer.h"
#include "tests/library/stored_method_lines.h"
#include "tests/support/resource_library_fixture.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"

namespace {

// The counts depend on each other: with 30 fields the types 0 to 10 repeat almost three times, and
// 100 lines per method leave room under the limit of 120 for the three lines a button method
// gains.
constexpr int Windows = 40, FieldsPerWindow = 30, LinesPerMethod = 100;
// 80 classes in all, which the conversion test checks by sampling and not one by one.
constexpr int Reports = 20, Menus = 10, Searches = 10;
// ReportObjects is also the length of the types table in ReportRecord, so the two change together.
constexpr int ReportObjects = 10, MenuMethods = 5, MenuLines = 20, SearchEntries = 5;

// Truncating matters because every case of a test writes the same file name again; bytes of a
// longer earlier library would otherwise stay at the end.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Pads to two digits, so Numbered("W", 3) gives "W03" and Numbered("$field", 12) gives "$field12".
// The expected texts in the tests are built with it too, so a change here moves both sides at
// once.
std::string Numbered(const char* stem, int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d", stem, n);
    return text;
}

// Method m of a class: comments, with a call every tenth line.
std::vector<OldMethodBuilder::Line> MethodLines(int m, int count) {
    std::vector<OldMethodBuilder::Line> lines;
    for (int k = 1; k <= count; ++k)
        lines.push_back(k % 10 == 0 ? OldMethodBuilder::TextLine(40, 0, "$work")
                                    : OldMethodBuilder::TextLine(
                                          145, 0, "step " + std::to_string(k) + " of " + std::to_string(m)));
    return lines;
}

// Types 3 and 4 are the ones the conversion takes as push buttons; they fall on f = 3, 4, 14, 15,
// 25 and 26, whose methods have the numbers f + 1.
uint8_t FieldType(int f) {
    return static_cast<uint8_t>(f % 11);
}

// Builds a window of 30 objects and 31 methods. Method 0 is $construct and method f + 1 belongs to
// field f, so a method's number equals the field number of its object.
OldClassRecordBuilder WindowRecord(int w) {
    OldClassRecordBuilder builder;
    builder.title = Numbered("Window ", w);
    builder.words = {{32, 10}, {34, 10}, {36, 650}, {38, 420}};
    builder.methods.methods.push_back({"$construct", 0, MethodLines(0, LinesPerMethod), {}, false});
    for (int f = 0; f < FieldsPerWindow; ++f) {
        // Lays the objects out in three columns, 210 apart, with rows 40 apart: f = 4 is at left
        // 220 and top 50. The test repeats the same formulas for left and top.
        auto& object = builder.Add(FieldType(f), static_cast<int16_t>(10 + (f % 3) * 210),
                                   static_cast<int16_t>(10 + (f / 3) * 40), 180, 24);
        object.group = 3;
        object.field = static_cast<uint8_t>(f + 1);
        object.flags = 0x0001;
        object.attribute = 10;
        OldClassRecordBuilder::SetText(object, Numbered("Field ", f));
        // Each method's text carries its own number, "step 1 of 5" for method 5, so a method
        // stored under a wrong number shows up in its first line.
        builder.methods.methods.push_back({Numbered("$field", f + 1),
                                           static_cast<uint16_t>(f + 1),
                                           MethodLines(f + 1, LinesPerMethod),
                                           {},
                                           false});
    }
    return builder;
}

// Builds a report whose settings carry recognisable values: 100 + r differs per report and is read
// back as values[0], 3000 comes back as value8, and 0x0301 as group 3, field 1.
OldClassRecordBuilder ReportRecord(int r) {
    OldClassRecordBuilder builder;
    builder.report = true;
    builder.words = {{26, static_cast<uint16_t>(100 + r)},
                     {28, 200},
                     {30, 300},
                     {32, 40},
                     {36, 2},
                     {40, 3000},
                     {44, 0x0301}};
    builder.bytes = {{39, 1}, {46, 3}, {47, 2}};
    // One type for each of the ReportObjects objects. Type 32 stands at both ends and gets a group
    // and subtype of its own below; the others are in group 3 with subtype 0.
    const uint8_t types[] = {32, 0, 16, 0, 6, 33, 16, 0, 0, 32};
    for (int o = 0; o < ReportObjects; ++o) {
        auto& object =
            builder.Add(types[o], static_cast<int16_t>(500 * (o % 4)), static_cast<int16_t>(o), 1500, 12);
        object.group = types[o] == 32 ? 0x12 : 3;
        object.field = static_cast<uint8_t>(o + 1);
        object.subType = types[o] == 32 ? 2 : 0;
        // Objects 2 and 6 are the ones of type 16, so they get the texts "Heading 02" and "Heading
        // 06" and the other objects have none.
        if (types[o] == 16)
            OldClassRecordBuilder::SetText(object, Numbered("Heading ", o));
    }
    return builder;
}

// A menu record is made with the builder of the earlier search form: its lines are entries, and
// its methods hang on the same builder. Its methods are numbered 0 to 4, with 20 lines each.
OldEarlierSearchBuilder MenuRecord(int m) {
    OldEarlierSearchBuilder builder;
    for (int l = 0; l < MenuLines; ++l)
        builder.Add(0, 0, 8, Numbered("Line ", l));
    for (int n = 0; n < MenuMethods; ++n)
        builder.methods.methods.push_back(
            {Numbered("$line", n), static_cast<uint16_t>(n), MethodLines(n, 20), {}, false});
    (void)m;
    return builder;
}

// Entry e names field e + 1, and its third value runs through 1 to 6, shifted by s: search 0 has
// 1, 2, 3, 4, 5 and search 4 has 5, 6, 1, 2, 3.
OldEarlierSearchBuilder SearchRecord(int s) {
    OldEarlierSearchBuilder builder;
    for (int e = 0; e < SearchEntries; ++e)
        builder.Add(3, static_cast<uint8_t>(e + 1), static_cast<uint8_t>(1 + (e + s) % 6),
                    Numbered("value ", e));
    return builder;
}

class OldLibraryConversionClasses : public LibraryResourcesTest {
protected:
    // Only a version-3 file in this machine's order gets the older order of sections; a version-3
    // file in the other order takes the record as it was built. Records go through here after
    // Build, because the builders know one section order.
    static std::vector<uint8_t> Stored(std::vector<uint8_t> record, uint8_t version, bool other) {
        return version == 3 && !other ? OlderSectionOrder(std::move(record)) : record;
    }
    // Puts all four kinds into one library, with the class types 2 for windows, 3 for reports, 5
    // for menus and 4 for searches. Each record is built in the byte order that the writer itself
    // is set to, since a file has one order throughout.
    OldLibraryWriter Writer(uint8_t version, bool other) {
        OldLibraryWriter writer;
        writer.version = version;
        writer.otherOrder = other;
        for (int w = 0; w < Windows; ++w)
            writer.classes.push_back({Numbered("W", w), "", 2, 0,
                                      Stored(WindowRecord(w).Build(other), version, other), false, 0, true});
        for (int r = 0; r < Reports; ++r)
            writer.classes.push_back({Numbered("R", r), "", 3, 0,
                                      Stored(ReportRecord(r).Build(other), version, other), false, 0, true});
        for (int m = 0; m < Menus; ++m)
            writer.classes.push_back({Numbered("M", m), "", 5, 0,
                                      Stored(MenuRecord(m).Build(other), version, other), false, 0, true});
        for (int s = 0; s < Searches; ++s)
            writer.classes.push_back({Numbered("S", s), "", 4, 0,
                                      Stored(SearchRecord(s).Build(other), version, other), false, 0, true});
        return writer;
    }
    // A missing name is reported but doesn't end the test, as EXPECT_TRUE is not fatal; the name
    // in the message tells which class was lost.
    int32_t Item(LibraryFile* library, const std::string& name) {
        int32_t item = 0, type = 0;
        EXPECT_TRUE(library->FindItem(String255(name.c_str()), item, type, true, true)) << name;
        return item;
    }
    // The lines of method n as text.
    std::vector<std::string> MethodText(LibraryFile* library, int32_t item, int16_t n) {
        std::vector<std::string> texts;
        for (const auto& line : test_support::ReadStoredMethodLines(library, item, n, true))
            texts.push_back(line.text);
        return texts;
    }
};

TEST_F(OldLibraryConversionClasses, ARealisticLibraryConvertsWholeInEveryVersionAndOrder) {
    struct Case {
        uint8_t version;
        bool other;
    } cases[] = {{4, false}, {4, true}, {5, false}, {5, true}, {3, false}, {3, true}};
    // The rounds share one file name, and each writes a fresh older library over the converted one
    // of the round before.
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.other ? ", other order" : ""));
        WriteBytes(Path("BIG.LBS"), Writer(c.version, c.other).Build());
        LibraryFile* converted = NewLibraryObject();
        String255 folder = Folder();
        ASSERT_EQ(ConvertOldLibrary(converted, nullptr, String255("BIG.LBS"), &folder, 0, false, nullptr), 0);
        // The checks read through a second library object, so they see what the conversion wrote
        // to the file and not what the converting object may still hold.
        LibraryFile* library = NewLibraryObject();
        ASSERT_EQ(OpenLibrary(library, "BIG.LBS", false), 0);
        // Windows: their objects, descriptors, texts and methods.
        for (int w = 0; w < Windows; w += 13) {
            int32_t item = Item(library, Numbered("W", w));
            int16_t error = 0;
            {
                // The iterator lives in a block of its own, so it is gone before the window's
                // methods are read from the same item.
                ClassObjectIterator it(library, item, false, &error);
                ASSERT_EQ(error, 0);
                ASSERT_EQ(it.FieldCount(), FieldsPerWindow);
                String255 title;
                ClassDefinition::GetTitle(it, title);
                EXPECT_EQ(Text(title), Numbered("Window ", w));
                for (int f = 0; f < FieldsPerWindow; ++f) {
                    // Objects are sought from 1, while f counts from 0. A failed seek ends the
                    // test, since the reads below would then describe some other object.
                    ASSERT_TRUE(it.SeekIndex(f + 1));
                    EXPECT_EQ(it.ObjectType(), FieldType(f)) << f;
                    ObjectDescriptor descriptor;
                    it.GetObjectDescriptor(descriptor, false);
                    EXPECT_EQ(descriptor.left, 10 + (f % 3) * 210) << f;
                    EXPECT_EQ(descriptor.top, 10 + (f / 3) * 40) << f;
                    EXPECT_EQ(descriptor.variable.m_group, 3) << f;
                    EXPECT_EQ(descriptor.variable.m_field, f + 1) << f;
                    uint8_t kind = 0;
                    const uint8_t* bytes = nullptr;
                    int32_t length = 0;
                    it.GetObjectText(kind, bytes, length);
                    // The text comes as a pointer and a length, so the string is built from both
                    // and not from a terminating zero.
                    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length),
                              Numbered("Field ", f));
                }
            }
            // Method 0 belongs to the window itself, 1 to a field of type 0, and 4 and 5 to the
            // fields of types 3 and 4, so both button types and both plain cases are covered.
            for (int16_t n : {0, 1, 4, 5}) {
                std::vector<std::string> lines = MethodText(library, item, n);
                bool button = n != 0 && (FieldType(n - 1) == 3 || FieldType(n - 1) == 4);
                // A button method gains a comment, an If and an End if, so 100 lines become 103;
                // other methods keep their 100.
                ASSERT_EQ(lines.size(), static_cast<size_t>(LinesPerMethod + (button ? 3 : 0))) << n;
                // The click test goes before the first line that is no
                // comment, and the method ends its block.
                EXPECT_EQ(lines[0], "Comment {step 1 of " + std::to_string(n) + "}") << n;
                // A plain method is compared in one line only, the call at index 9. A button
                // method is compared in three, because the two inserted lines push that call to
                // index 11.
                std::vector<std::string> call{"Call method $work"};
                if (button) {
                    call = {"Comment {Converted from an older push button: the lines below run on its click}",
                            "If calculation {#EVENTCODE}", "Call method $work"};
                }
                // Steps 1 to 9 are comments and stay in front, so index 9 is the first place where
                // the insertion can be seen. The length of call sets how many lines are compared.
                EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.begin() + 9 + call.size()), call)
                    << n;
                if (button) {
                    EXPECT_EQ(lines.back(), "End if") << n;
                }
            }
        }
        // Reports: settings and objects.
        for (int r = 0; r < Reports; r += 7) {
            int16_t error = 0;
            ClassObjectIterator it(library, Item(library, Numbered("R", r)), true, &error);
            ASSERT_EQ(error, 0);
            EXPECT_EQ(it.FieldCount(), ReportObjects);
            ReportClassSettings settings;
            ReadClassSettings(it, settings);
            // These values come from distinct places in the older record, and 100 + r also shows
            // that the right report was read.
            EXPECT_EQ(settings.values[0], 100 + r);
            EXPECT_EQ(settings.value8, 3000);
            EXPECT_EQ(settings.first.m_group, 3);
            EXPECT_EQ(settings.first.m_field, 1);
            EXPECT_EQ(settings.entries[0].reference.m_field, 2);
        }
        // Menus: methods and lines; searches: lines.
        for (int m = 0; m < Menus; m += 3) {
            int32_t item = Item(library, Numbered("M", m));
            // Menu methods keep their 20 lines: number 3 here is a menu line's method and gets no
            // click test.
            EXPECT_EQ(MethodText(library, item, 3).size(), 20u);
            int16_t error = 0;
            LineItemReader lines;
            lines.LineItemReaderForItem(library, item, &error);
            ASSERT_EQ(error, 0);
            EXPECT_EQ(lines.UsedLineCount(true), MenuLines);
            lines.Close();
        }
        for (int s = 0; s < Searches; s += 3) {
            int16_t error = 0;
            LineItemReader lines;
            lines.LineItemReaderForItem(library, Item(library, Numbered("S", s)), &error);
            ASSERT_EQ(error, 0);
            EXPECT_EQ(lines.UsedLineCount(true), SearchEntries);
            lines.SetCurrentLine(1);
            LineItem first;
            lines.DecodeItem(first);
            // The first entry was added with e = 0, so it has field 1 and "value 00" in every
            // search, whatever s is.
            EXPECT_EQ(first.reference.m_field, 1);
            EXPECT_EQ(Text(first.text), "value 00");
            lines.Close();
        }
        // Closed before the next round writes its older library over the same file.
        library->Close();
    }
}

} // namespace

namespace {

// A button method of 119 lines takes the click test and its end: the old
// lines give way for the closing line, and the user is told once, at the
// end, which methods were cut.
TEST_F(OldLibraryConversionClasses, MethodsCutTo120LinesAreNamedInOneMessage) {
    // The type-3 object comes first, so method 1 is a button's method and takes the click test;
    // the second object has no method.
    OldClassRecordBuilder window;
    window.Add(3, 10, 10, 80, 24);
    window.Add(0, 10, 40, 80, 20);
    // Every line is a call, so the click test goes in at the very top. 119 lines and the three new
    // ones make 122, two more than a method holds.
    std::vector<OldMethodBuilder::Line> lines(119, OldMethodBuilder::TextLine(40, 0, "$work"));
    window.methods.methods = {{"$class", 0, {}, {}, false}, {"$button", 1, lines, {}, false}};
    // The copy differs only in its method's name, so the message has to pair each class with its
    // own method and can't repeat the first one.
    OldClassRecordBuilder other = window;
    other.methods.methods[1].name = "$press";
    OldLibraryWriter writer;
    writer.classes.push_back({"Orders", "", 2, 0, window.Build(false), false, 0, true});
    writer.classes.push_back({"Payments", "", 2, 0, other.Build(false), false, 0, true});
    WriteBytes(Path("CUT.LBS"), writer.Build());
    std::vector<std::string> texts;
    // Returning true agrees to the question about converting, without which nothing would be cut.
    // The text is kept for message 24055 only, so the count below isn't disturbed by that
    // question.
    SetMessageBoxResponder([&](int32_t number, const CountedString& text) {
        m_messages.push_back(number);
        if (number == 24055)
            texts.push_back(Text(text));
        return true;
    });
    LibraryFile* converted = NewLibraryObject();
    String255 folder = Folder();
    ASSERT_EQ(ConvertOldLibrary(converted, nullptr, String255("CUT.LBS"), &folder, 0, false, nullptr), 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "A method holds at most 120 lines: Orders.$button, Payments.$press");
    LibraryFile* library = NewLibraryObject();
    ASSERT_EQ(OpenLibrary(library, "CUT.LBS", false), 0);
    std::vector<std::string> method = MethodText(library, Item(library, "Orders"), 1);
    // The 120 lines are the comment, the If, 117 of the 119 calls at indexes 2 to 118, and the End
    // if. The closing line is kept at the cost of two calls, so the block stays whole.
    ASSERT_EQ(method.size(), 120u);
    EXPECT_EQ(method[0], "Comment {Converted from an older push button: the lines below run on its click}");
    EXPECT_EQ(method[118], "Call method $work");
    EXPECT_EQ(method.back(), "End if");
    library->Close();
}

} // namespace

namespace {

// A file that can't be opened gives an empty vector, so a library that vanished fails the
// comparison with its old bytes.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A window, report or menu record that does not fit ends the conversion
// with 1056, and the older library stays as it was.
TEST_F(OldLibraryConversionClasses, ARecordThatDoesNotFitLeavesTheOlderLibraryAsItWas) {
    // The smallest window that still has an object text and a method line, so the offsets of the
    // damage below can be counted by hand.
    OldClassRecordBuilder window;
    OldClassRecordBuilder::SetText(window.Add(0, 10, 10, 80, 20), "text");
    window.methods.methods = {{"$class", 0, {OldMethodBuilder::TextLine(145, 0, "x")}, {}, false}};
    std::vector<uint8_t> text = window.Build(true);
    // The object's text offset past the element data.
    WriteOld32(text.data() + 48 + 18, 0x7000, true);
    std::vector<uint8_t> method = window.Build(true);
    // The method's line running past its data: the entry data's reserved
    // byte, the counted name, the number and length, the data's first
    // byte, then the line's text length.
    size_t entries = 48 + 22 + 4;
    // The 7 is "$class" with its count byte, which leads to byte 91. The line then claims 240
    // bytes of text, where it has the single character "x".
    method[entries + 1 + 7 + 4 + 1 + 4] = 0xF0;
    OldMethodBuilder menuMethods;
    menuMethods.methods = {{"$line", 0, {OldMethodBuilder::TextLine(145, 0, "x")}, {}, false}};
    std::vector<uint8_t> menu = menuMethods.BuildRecord(true);
    // The entry table's offset past the entry data.
    WriteOld32(menu.data() + 32, 0x100, true);
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<uint8_t> record;
    } cases[] = {
        {"a window's text", 2, text}, {"a window's method", 2, method}, {"a menu's methods", 5, menu}};
    for (const Case& c : cases) {
        OldLibraryWriter writer;
        writer.otherOrder = true;
        // A good file class named before the damaged one, so the failure doesn't come from a
        // library that has nothing to convert.
        writer.classes.push_back({"A", "", 1, 1, OldDefinitionBuilder{}.Build(true), false, 0, true});
        writer.classes.push_back({"B", "", c.type, 0, c.record, false, 0, true});
        std::vector<uint8_t> bytes = writer.Build();
        WriteBytes(Path("BAD.LBS"), bytes);
        LibraryFile* converted = NewLibraryObject();
        String255 folder = Folder();
        EXPECT_EQ(ConvertOldLibrary(converted, nullptr, String255("BAD.LBS"), &folder, 0, false, nullptr),
                  1056)
            << c.what;
        // Compared byte for byte, since a conversion that fails must not leave even a changed
        // header in the user's file.
        EXPECT_EQ(ReadBytes(Path("BAD.LBS")), bytes) << c.what;
        // The library under construction has to be removed as well, or a failed conversion would
        // leave a second file beside the first.
        EXPECT_FALSE(std::filesystem::exists(Path("BAD.LBS~new"))) << c.what;
    }
}

} // namespace
