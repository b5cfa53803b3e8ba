// The method sections of older class records: entries, byte order in both
// directions, records that do not fit, and the methods rebuilt in the
// current format in a real library's class.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/content/class_definition_record.h"
#include "library/older/old_library_format.h"
#include "method/command_numbers.h"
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
#include "windows/old_class_definition.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Line = OldMethodBuilder::Line;

// Copies the used length of the block and not its capacity, so two records compare equal when
// their contents do, whatever spare room follows.
Bytes BlockBytes(const MemoryBlock& block) {
    return Bytes(block.Data(), block.Data() + block.Length());
}

void Put(MemoryBlock& block, const Bytes& bytes) {
    // 16 zeroed bytes are allocated beyond the record, but SetLength then names the record's true
    // size, so the spare room does not count as data.
    ASSERT_TRUE(block.ResizeZeroed(static_cast<int32_t>(bytes.size()) + 16));
    std::memcpy(block.Data(), bytes.data(), bytes.size());
    block.SetLength(static_cast<int32_t>(bytes.size()));
}

OldDefinitionBuilder Variables() {
    OldDefinitionBuilder definition;
    definition.fields = {{"COUNT", "", 8, 0, 4}, {"NAME", "", 0, 0, 20}};
    return definition;
}

// Two methods with class variables, locals, a second-operand line and
// lines of each parameter kind.
OldMethodBuilder Sample(bool otherOrder) {
    OldMethodBuilder methods;
    // The class variables here and the second method's locals are built in the same byte order as
    // the record around them, so one conversion must turn both.
    methods.variables = Variables().Build(otherOrder);
    OldMethodBuilder::Method first;
    first.name = "$start";
    first.value = 0x1000;
    first.lines = {OldMethodBuilder::TextLine(145, 0, "a comment"),
                   {OldMethodBuilder::Header(40, 2, 1), static_cast<int16_t>(0x0102), {0x03, 0x04}},
                   OldMethodBuilder::TextLine(22, 1, "1+2", static_cast<int16_t>(~5))};
    OldMethodBuilder::Method second;
    second.name = "$other";
    second.value = 2;
    second.locals = Variables().Build(otherOrder);
    second.lines = {OldMethodBuilder::TextLine(79, 3, "\x05name")};
    methods.methods = {first, second};
    return methods;
}

TEST(ClassDefinitionRecordTest, SelectEntryTakesZeroTo254AndGrowsTheTable) {
    MemoryBlock block;
    Put(block, AsReaderGivesIt(Sample(false).BuildRecord()));
    ClassDefinitionRecord record;
    ASSERT_EQ(record.AttachBlock(block, nullptr), 0);
    // The cases run on one record, so the table's growth carries over. Selecting n past the end
    // lengthens it to n + 1 entries, as 6 turns 2 entries into 7, while 255 and -3 select nothing
    // and leave the size alone.
    struct Case {
        int32_t n;
        int32_t selected;
        int32_t entries;
    } cases[] = {{255, -1, 2}, {-3, -1, 2}, {1, 1, 2}, {0, 0, 2}, {6, 6, 7}, {254, 254, 255}};
    for (const Case& c : cases) {
        record.SelectEntry(c.n);
        EXPECT_EQ(record.CurrentEntry(), c.selected) << c.n;
        EXPECT_EQ(record.EntryCount(), c.entries) << c.n;
    }
    // With no entry selected ReadEntry returns false, yet the entry's data block has a capacity of
    // 100 afterwards.
    record.SelectEntry(-1);
    OldMethodEntry entry;
    EXPECT_FALSE(record.ReadEntry(entry));
    EXPECT_EQ(entry.data.Capacity(), 100);
}

TEST(ClassDefinitionRecordTest, ConvertingTwiceGivesTheBytesBackAndEntriesReadBetween) {
    for (bool other : {true, false}) {
        SCOPED_TRACE(other ? "other order" : "this order");
        Bytes stored = AsReaderGivesIt(Sample(other).BuildRecord(other));
        MemoryBlock block;
        Put(block, stored);
        ClassDefinitionRecord record;
        ASSERT_EQ(record.AttachBlock(block, nullptr), 0);
        // The conversion works in place on the attached block, and the same call serves both
        // directions: stored bytes of either order change here and return to their first form
        // below.
        ASSERT_EQ(record.ConvertByteOrder(nullptr, true), 0);
        EXPECT_NE(BlockBytes(block), stored);
        // Read in the order the conversion brought it to.
        if (other) {
            record.SelectEntry(0);
            OldMethodEntry entry;
            ASSERT_TRUE(record.ReadEntry(entry));
            EXPECT_EQ(std::string(entry.name.CText()), "$start");
            EXPECT_EQ(entry.value, 0x1000);
            EXPECT_EQ(entry.length, 1 + (5 + 9) + (5 + 2) + (5 + 3));
            EXPECT_EQ(ReadOld16(entry.data.Data() + 1, false), OldMethodBuilder::Header(145, 0));
            // The second operand's two bytes are a 16-bit value.
            EXPECT_EQ(ReadOld16(entry.data.Data() + 15 + 5, false), 0x0403);
            MemoryBlock variables;
            record.ReadVariableRecord(variables);
            EXPECT_EQ(ReadOld16(variables.Data() + 24, false), 2);
        }
        ASSERT_EQ(record.ConvertByteOrder(nullptr, true), 0);
        EXPECT_EQ(BlockBytes(block), stored);
    }
}

TEST(ClassDefinitionRecordTest, ARecordThatDoesNotFitGives1056AndStaysAsItWas) {
    Bytes good = AsReaderGivesIt(Sample(true).BuildRecord(true));
    // The table of entry offsets starts at 32. It has two entries of 4 bytes here, so the entry
    // data follows at 40, and each offset counts from there.
    int32_t tableAt = 32;
    int32_t dataAt = tableAt + 8;
    int32_t firstEntry = static_cast<int32_t>(ReadOld32(good.data() + tableAt, true));
    // An entry is a length byte and the 6 characters of "$start", then a 16-bit value and a 16-bit
    // length, then the method's data; the length is thus 2 past the name.
    int32_t firstData = dataAt + firstEntry + 1 + 6 + 4;
    // The replacement bytes are in the record's order, highest byte first: {0, 0, 0x7F, 0} is an
    // offset of 32512 and {0x7F, 0xFF} a length of 32767. The 0xF0 claims 240 bytes of text where
    // the line has 9 and the whole method 30.
    struct Case {
        const char* what;
        int32_t at;
        Bytes bytes;
    } cases[] = {
        {"an entry offset past the entry data", tableAt, {0, 0, 0x7F, 0}},
        {"an entry length past the entry data", dataAt + firstEntry + 1 + 6 + 2, {0x7F, 0xFF}},
        {"a line whose text runs past the method", firstData + 1 + 4, {0xF0}},
        {"a class-variable record longer than its section", dataAt + 2, {0x7F, 0xFF}},
    };
    for (const Case& c : cases) {
        Bytes damaged = good;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + c.at);
        MemoryBlock block;
        Put(block, damaged);
        ClassDefinitionRecord record;
        ASSERT_EQ(record.AttachBlock(block, nullptr), 0) << c.what;
        EXPECT_EQ(record.ConvertByteOrder(nullptr, true), 1056) << c.what;
        // A refusal must not leave the record half converted, so the bytes are compared as well as
        // the code.
        EXPECT_EQ(BlockBytes(block), damaged) << c.what;
    }
}

// A method's lines begin after its header and its local variables: a first
// line anywhere before that would lay lines over words turned already, so
// the record is refused whether or not those lines happen to fit.
TEST(ClassDefinitionRecordTest, LinesLaidOverTheMethodsHeaderOrLocalsAreRefused) {
    for (bool other : {true, false}) {
        SCOPED_TRACE(other ? "other order" : "this order");
        Bytes good = AsReaderGivesIt(Sample(other).BuildRecord(other));
        int32_t tableAt = 32;
        int32_t dataAt = tableAt + 8;
        // The second entry is used because its method has locals; its offset is the second 4-byte
        // number of the table.
        int32_t secondEntry = static_cast<int32_t>(ReadOld32(good.data() + tableAt + 4, other));
        int32_t code = dataAt + secondEntry + 1 + 6 + 4;
        int32_t firstLine = ReadOld16(good.data() + code + 2, other);
        // Makes sure that more than 8 bytes lie before the first line, so that the loop below has
        // header and locals to try.
        ASSERT_GT(firstLine, 8);
        for (int32_t first = 1; first < firstLine; ++first) {
            // Every round starts from the good record, so the first-line number is the single
            // difference and the refusal can be put down to it.
            Bytes damaged = good;
            WriteOld16(damaged.data() + code + 2, static_cast<uint16_t>(first), other);
            MemoryBlock block;
            Put(block, damaged);
            ClassDefinitionRecord record;
            ASSERT_EQ(record.AttachBlock(block, nullptr), 0);
            EXPECT_EQ(record.ConvertByteOrder(nullptr, true), 1056) << "first line " << first;
            EXPECT_EQ(BlockBytes(block), damaged) << "first line " << first;
        }
    }
}

TEST(ClassDefinitionRecordTest, AnEntryOf35000BytesAt40000ConvertsAndBack) {
    OldMethodBuilder methods;
    OldMethodBuilder::Method filler, large;
    filler.name = "$filler";
    large.name = "$large";
    std::string text(245, 'x');
    // Each line takes 5 + 245 = 250 bytes, so 160 of them push the next entry to 40000 or beyond,
    // and the 140 below make it 35001 long. Both numbers exceed 32767, so code that read them as
    // signed 16-bit values would fail.
    for (int i = 0; i < 160; ++i)
        filler.lines.push_back(OldMethodBuilder::TextLine(145, 0, text));
    for (int i = 0; i < 140; ++i)
        large.lines.push_back(OldMethodBuilder::TextLine(145, 0, text, static_cast<int16_t>(i + 1)));
    methods.methods = {filler, large};
    Bytes stored = AsReaderGivesIt(methods.BuildRecord(true));
    int32_t at = 40 + static_cast<int32_t>(ReadOld32(stored.data() + 36, true));
    ASSERT_GE(at, 40000);
    MemoryBlock block;
    Put(block, stored);
    ClassDefinitionRecord record;
    ASSERT_EQ(record.AttachBlock(block, nullptr), 0);
    ASSERT_EQ(record.ConvertByteOrder(nullptr, true), 0);
    record.SelectEntry(1);
    OldMethodEntry entry;
    ASSERT_TRUE(record.ReadEntry(entry));
    ASSERT_EQ(entry.length, 1 + 140 * 250);
    // The last line's operand, in this order now.
    EXPECT_EQ(ReadOld16(entry.data.Data() + 1 + 139 * 250 + 2, false), 140);
    ASSERT_EQ(record.ConvertByteOrder(nullptr, true), 0);
    EXPECT_EQ(BlockBytes(block), stored);
}

// The conversion into the methods of a real class.
class ClassDefinitionMethodsTest : public LibraryResourcesTest {
protected:
    void SetUp() override {
        LibraryResourcesTest::SetUp();
        // An assertion that fails in the base SetUp returns from that function alone, so the
        // failure must be asked for before the library is used.
        if (HasFatalFailure())
            return;
        m_library = CreateLibrary();
        m_item = Create(m_library, "Orders", ClassTypeWindow);
    }

    // The window record with a push button as object 1 (so method 1 is a
    // button method) and an entry field as object 2, converted.
    int16_t Convert(const OldMethodBuilder& methods, std::string* shortened) {
        OldClassRecordBuilder builder;
        builder.Add(3, 10, 10, 80, 24);
        builder.Add(0, 10, 40, 80, 20);
        builder.methods = methods;
        // The record is built in the other byte order, so every test that goes through Convert
        // exercises the byte conversion before the methods are rebuilt.
        Put(m_block, AsReaderGivesIt(builder.Build(true)));
        m_old = std::make_unique<OldClassDefinition>(false);
        int16_t code = m_old->AttachBlock(m_block, m_library);
        // Each step runs only if the one before gave 0, and the first other code is what the
        // caller gets.
        if (code == 0)
            code = m_old->ConvertByteOrder(nullptr, true);
        if (code != 0)
            return code;
        ClassMethodTable table(m_library, m_item, code);
        if (code != 0)
            return code;
        code = m_old->ConvertToMethods(table, m_old.get(), shortened);
        // Saving puts the converted methods into the library, where Commands reads them back; a
        // failed conversion is not saved.
        if (code == 0)
            code = table.Save(true);
        return code;
    }
    // The commands of method n, and its lines as text.
    std::vector<uint16_t> Commands(int16_t n, std::vector<std::string>* texts = nullptr) {
        std::vector<uint16_t> commands;
        for (const auto& line : test_support::ReadStoredMethodLines(m_library, m_item, n, texts != nullptr)) {
            commands.push_back(line.command);
            if (texts != nullptr)
                texts->push_back(line.text);
        }
        return commands;
    }
    static OldMethodBuilder::Method Method(const std::string& name, std::vector<Line> lines) {
        OldMethodBuilder::Method method;
        method.name = name;
        method.lines = std::move(lines);
        return method;
    }

    LibraryFile* m_library = nullptr;
    int32_t m_item = 0;
    MemoryBlock m_block;
    // Declared after m_block, so it is destroyed before the block it was attached to.
    std::unique_ptr<OldClassDefinition> m_old;
};

TEST_F(ClassDefinitionMethodsTest, AButtonMethodGetsTheClickLinesUnlessItHasThem) {
    Line comment = OldMethodBuilder::TextLine(145, 0, "first");
    Line call = OldMethodBuilder::TextLine(40, 0, "$work");
    Line clickTest{OldMethodBuilder::Header(22, 1), 0, {228, 73}};
    // The first case gains a 145 and a 22 ahead of the call and a 27 at the end. The second
    // already has a 22 with the bytes 228 and 73, so nothing is added, not even the 27.
    struct Case {
        const char* what;
        std::vector<Line> lines;
        std::vector<uint16_t> commands;
    } cases[] = {
        {"without the click test", {comment, call}, {145, 145, 22, 40, 27}},
        {"with the click test", {comment, clickTest, call}, {145, 22, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldMethodBuilder methods;
        methods.methods = {Method("$class", {call}), Method("$button", c.lines), Method("$entry", {call})};
        ASSERT_EQ(Convert(methods, nullptr), 0);
        std::vector<std::string> texts;
        EXPECT_EQ(Commands(1, &texts), c.commands);
        // The class's method and the entry field's are no button methods.
        EXPECT_EQ(Commands(0), std::vector<uint16_t>{40});
        EXPECT_EQ(Commands(2), std::vector<uint16_t>{40});
        // The inserted condition is the reference the check looks for.
        int16_t error = 0;
        ClassMethodTable table(m_library, m_item, error);
        MethodCode holder;
        ASSERT_TRUE(table.LoadMethodCodeOnly(1, holder));
        holder.BuildLineOffsets();
        EditableCommandLine line;
        holder.DecodeLineEditable(c.commands.size() == 5 ? 3 : 2, line);
        int16_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        line.GetParameter(0, kind, bytes, length, false);
        ASSERT_EQ(length, 2);
        EXPECT_EQ(bytes[0], 228);
        EXPECT_EQ(bytes[1], 73);
    }
}

TEST_F(ClassDefinitionMethodsTest, MethodsKeepAtMost120LinesAndTheButtonsEndIf) {
    // 119 lines plus one in front less one at the end is 119: a call and 118 comments. The
    // button's three added lines make 122, so two of its own must go for the closing line to fit
    // into 120.
    std::vector<Line> lines(119, OldMethodBuilder::TextLine(145, 0, "a line"));
    lines.insert(lines.begin(), OldMethodBuilder::TextLine(40, 0, "$work"));
    lines.pop_back();
    std::vector<Line> longer(130, OldMethodBuilder::TextLine(145, 0, "a line"));
    OldMethodBuilder methods;
    methods.methods = {Method("$class", longer), Method("$button", lines)};
    std::string shortened;
    ASSERT_EQ(Convert(methods, &shortened), 0);
    std::vector<uint16_t> button = Commands(1);
    ASSERT_EQ(button.size(), 120u);
    EXPECT_EQ(button[0], 145);
    EXPECT_EQ(button[1], 22);
    EXPECT_EQ(button[2], 40);
    EXPECT_EQ(button.back(), CommandEndIf);
    EXPECT_EQ(Commands(0).size(), 120u);
    // Both methods lost lines, the first going from 130 to 120, and each is named with its class,
    // in method order.
    EXPECT_EQ(shortened, "Orders.$class, Orders.$button");
}

TEST_F(ClassDefinitionMethodsTest, AnEntryOfNeitherNameNorDataMakesNoMethod) {
    OldMethodBuilder methods;
    OldMethodBuilder::Method empty;
    OldMethodBuilder::Method missing;
    missing.missing = true;
    methods.methods = {Method("$class", {OldMethodBuilder::TextLine(145, 0, "x")}), empty, missing,
                       Method("", {OldMethodBuilder::TextLine(145, 0, "y")})};
    ASSERT_EQ(Convert(methods, nullptr), 0);
    int16_t error = 0;
    ClassMethodTable table(m_library, m_item, error);
    // The entries without name or data still count, so the last method keeps the number 3.
    EXPECT_EQ(table.GetMethodCount(), 4);
    table.SelectMethod(1);
    String255 name;
    table.GetMethodName(name);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_TRUE(Commands(1).empty());
    EXPECT_TRUE(Commands(2).empty());
    // Lines without a name are enough to make a method.
    EXPECT_EQ(Commands(3), std::vector<uint16_t>{145});
}

TEST_F(ClassDefinitionMethodsTest, TheRenamedCommandsTakeTheNewName) {
    // Text 19017 names the old name, 19018 the new.
    struct Case {
        // Command 244 has the name replaced before a slash but not inside the longer $CONTROLS; 79
        // has it replaced as the whole text but not with a slash behind it; 40 has it replaced
        // even then.
        Line line;
        const char* shown; // a part of the converted line's text
    } cases[] = {
        {OldMethodBuilder::TextLine(244, 0, "$CONTROL/rest"), "$EVENT/rest"},
        {OldMethodBuilder::TextLine(244, 0, "$CONTROLS/rest"), "$CONTROLS/rest"},
        {OldMethodBuilder::TextLine(79, 0, "$CONTROL"), "$EVENT"},
        {OldMethodBuilder::TextLine(79, 0, "$CONTROL/x"), "$CONTROL/x"},
        {OldMethodBuilder::TextLine(40, 0, "$CONTROL/x"), "$EVENT"},
        {OldMethodBuilder::TextLine(180, 0, "$CONTROL"), "$EVENT"},
    };
    for (const Case& c : cases) {
        OldMethodBuilder methods;
        methods.methods = {Method("$class", {c.line})};
        ASSERT_EQ(Convert(methods, nullptr), 0) << c.shown;
        std::vector<std::string> texts;
        Commands(0, &texts);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.shown), std::string::npos) << texts[0];
    }
    // Option 2 for commands 72 and 184, the first number plus 1 for 392.
    OldMethodBuilder methods;
    // The operand ~4 stands for the number 4, which the conversion raises to the 5 expected at the
    // end.
    methods.methods = {Method("$class", {{OldMethodBuilder::Header(72), 0, {}},
                                         {OldMethodBuilder::Header(184), 0, {}},
                                         {OldMethodBuilder::Header(392), static_cast<int16_t>(~4), {}}})};
    ASSERT_EQ(Convert(methods, nullptr), 0);
    int16_t error = 0;
    ClassMethodTable table(m_library, m_item, error);
    MethodCode holder;
    ASSERT_TRUE(table.LoadMethodCodeOnly(0, holder));
    holder.BuildLineOffsets();
    ItemAddress address;
    table.GetAddress(address);
    for (int16_t k = 1; k <= 2; ++k) {
        EditableCommandLine line;
        holder.DecodeLineEditable(k, line);
        EXPECT_TRUE(line.TestOption(2)) << k;
    }
    EditableCommandLine numbered;
    holder.DecodeLineEditable(3, numbered);
    EXPECT_EQ(numbered.Command(), 392);
    EXPECT_EQ(numbered.GetFirstNumber(address), 5);
}

} // namespace
