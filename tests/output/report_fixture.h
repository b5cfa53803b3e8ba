// Report tests: a report class built object by object in a library of the
// test's folder, hash variables as the fields of its records, and runs to
// the output file read back whole.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/memory_block.h"
#include "core/rows/record_definition.h"
#include "core/values/value_cell.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/method_access.h"
#include "library/manage/open_libraries.h"
#include "library/manage/style_value.h"
#include "output/channels.h"
#include "output/output_job.h"
#include "output/report_instance.h"
#include "output/report_run.h"
#include "shell/native_windows/class_objects.h"
#include "tests/library/library_fixture.h"
#include "tests/output/channel_fixture.h"
#include "tests/support/record_definition_builder.h"
#include "windows/object_descriptor.h"

namespace report_test {

// Thousandths of an inch per character of the text destinations (10 per
// inch).
constexpr int16_t Char = 100;
// The text "#" variables (#1 to #60 are numbers).
constexpr int16_t S1 = 64, S2 = 65, S3 = 66, S4 = 67, S5 = 68;

// Builds a report class through one iterator, m_it, and runs it with one set of settings,
// m_settings; both are made afresh in SetUp and shared by the helpers. Add inserts at the end of
// the object list, so a test adds markers and fields in layout order, and the text, calculation
// and alignment helpers then work on the object added last. Run saves the class, opens the output
// channel, feeds the records through a callback and hands back the file's bytes, which Lines and
// Printed cut up for comparison. Tests that need stored records call MakeItemFile first, then
// WriteItem and CommitItems.
class ReportTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // A fatal assertion in the base SetUp returns only from there, so without this check the
        // calls below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        m_library = CreateLibrary();
        m_class = Create(m_library, "Listing", ClassTypeReport);
        m_it = std::make_unique<ClassObjectIterator>(m_library, m_class, true);
        m_settings.Reset();
        // Hash, ItemField and the compiled calculations take their scope from this address, so it
        // is set here, before a test can build a reference.
        m_settings.classAddress.SetFromLibraryItem(m_library, m_class);
        m_settings.destination = OutputToFile;
    }
    void TearDown() override {
        // Null unless MakeItemFile opened the file. A test that closes the link itself must set
        // m_link back to null, or it would be closed a second time here.
        if (m_link != nullptr)
            CloseDataFileLink(m_link);
        // MakeItemFile sets the flag right after adding the library to the open ones, so a failure
        // further on in it is still undone here.
        if (m_appended) {
            SetCurrentFileListLibrary(nullptr);
            UnlinkOpenLibrary(m_library);
        }
        m_settings.Reset();
        // Left to the fixture's destructor, the iterator would outlive LibraryTest::TearDown,
        // though it was made over the library of that fixture.
        m_it.reset();
        // Run closes its channels itself; this is for a test that stopped with one still open.
        CloseAllChannels();
        LibraryTest::TearDown();
    }

    // The group says what kind of variable is meant and the field gives its number, so a caller
    // can turn the result into another form of the same variable by changing m_group alone, as the
    // export test does for two decimal places.
    VariableReference Hash(int16_t n) const {
        VariableReference reference;
        reference.Init();
        reference.SetAddress(m_settings.classAddress);
        reference.m_group = GroupHashVariables;
        reference.m_field = n;
        return reference;
    }
    // The length goes in beside the pointer, so the bytes are not cut at a zero and characters
    // above 127 pass unchanged. A string literal as second argument picks this overload, a number
    // the one below.
    void SetHash(int16_t n, const std::string& text) {
        VariableReference reference = Hash(n);
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        SetVariableValue(reference, value, false);
        value.Release();
    }
    void SetHash(int16_t n, double number, uint8_t decimals = 0) {
        VariableReference reference = Hash(n);
        FullValueCell value;
        value.SetNumber(number, decimals);
        SetVariableValue(reference, value, false);
    }

    // Inserts an object at the end of the list and gives it its options.
    void Add(int16_t type, int16_t line, int16_t left, int16_t width, int16_t height,
             std::initializer_list<int16_t> options,
             const std::function<void(ObjectDescriptor&)>& more = {}) {
        // InsertObject takes the height before the width, the other way round from Add. A failed
        // assertion returns from Add only: the object gets no options, but the calling test goes
        // on.
        ASSERT_EQ(m_it->InsertObject(type, true, line, left, height, width, true), 0);
        ObjectDescriptor descriptor;
        // The descriptor is read back from the new object before it is changed, so what neither
        // the options nor the callback touches is stored again as the insertion left it.
        m_it->GetObjectDescriptor(descriptor, true);
        for (int16_t option : options)
            descriptor.on.Add(option);
        // Runs after the options are in, so it sees them and can change them. The default is an
        // empty function, and calling one of those would throw.
        if (more)
            more(descriptor);
        bool redraw = false, reload = false, changed = false;
        m_it->StoreObjectDescriptor(descriptor, false, redraw, reload, changed, false);
    }
    void Marker(int16_t line, int16_t section, int16_t breakMode = 0, int16_t positionMode = 0,
                int16_t room = 0, int16_t offset = 0, std::initializer_list<int16_t> options = {}) {
        // The lambda holds the parameters by reference, which works because Add calls it before
        // returning and does not keep it.
        Add(ObjectTypeSection, line, 0, 0, -1, options, [&](ObjectDescriptor& d) {
            d.section[0] = section;
            d.section[1] = breakMode;
            d.section[2] = positionMode;
            d.section[3] = room;
            d.section[4] = offset;
        });
    }
    // A one-line field of hash variable n.
    void Field(int16_t line, int16_t column, int16_t width, int16_t n,
               std::initializer_list<int16_t> options = {}, int16_t height = -1) {
        // Columns and widths are given in characters: column 10 becomes 1000 and width 6 becomes
        // 600. The product is an int cut back to 16 bits, so 327 is the highest column that fits.
        Add(ObjectTypeEntry, line, static_cast<int16_t>(column * Char), static_cast<int16_t>(width * Char),
            height, options, [&](ObjectDescriptor& d) { d.variable.CopyFrom(Hash(n)); });
    }
    void SetText(const std::string& text, uint8_t kind = 14) {
        m_it->SetObjectText(kind, reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<int32_t>(text.size()));
    }
    // A calculation compiled into the current object's text.
    void SetCalculation(const std::string& text) {
        // Only the compiled form is stored with the object. Names are looked up in the report
        // class's scope, so a calculation on an item field, such as 10-ID, is set after
        // MakeItemFile.
        MemoryBlock out;
        int32_t start = 0, end = 0;
        ASSERT_EQ(MethodAccess().compileParameter(CurrentDataContext(), m_settings.classAddress, 1,
                                                  reinterpret_cast<const uint8_t*>(text.data()),
                                                  static_cast<int32_t>(text.size()), out, start, end),
                  0)
            << text;
        m_it->SetObjectText(1, out.Data(), out.Length());
    }
    void Label(int16_t line, int16_t column, const std::string& text) {
        // The width is 60 characters whatever the text is, so a field may be placed on the same
        // line within the label's span, as the totals in the run tests are.
        Add(ObjectTypeText, line, static_cast<int16_t>(column * Char), static_cast<int16_t>(60 * Char), -1,
            {});
        SetText(text);
    }
    void SetAlignment(int32_t alignment) {
        StyleValue value;
        value.kind = StyleInteger;
        value.a = alignment;
        m_it->SetAppearance(value);
    }
    // A run is given the class's address and not this iterator, so what was added has to be saved
    // before a report starts.
    void SaveClass() { m_it->Save(true); }

    // Runs the report over the records (each sets the hash variables) to
    // out.txt with the page settings word; the file's bytes.
    std::string Run(uint32_t pageSettings, int count, const std::function<void(int)>& record,
                    int16_t* channelError = nullptr) {
        SaveClass();
        std::string path = m_folder + "/out.txt";
        EXPECT_EQ(OpenChannel(ChannelOutputFile, String255(path.c_str()), nullptr), 0);
        m_settings.destinationSettings = pageSettings;
        int16_t error = 0;
        // These are EXPECT checks because an ASSERT cannot be used in a function that returns a
        // value. A failed start is therefore reported, and the record loop is still entered.
        EXPECT_TRUE(StartReport(nullptr, OutputToFile, m_settings, m_settings.mainFile, nullptr, &error));
        EXPECT_EQ(error, 0);
        for (int n = 0; n < count; ++n) {
            record(n);
            // The callback has already run for the record that is refused, so a test counting its
            // calls gets 1 when the run stops at the first record.
            if (!PrintRecordCommand())
                break;
        }
        // The report is ended even when the loop broke off. The error goes to a caller that asked
        // for it; otherwise it has to be 0.
        int16_t ended = 0;
        EndReportCommand(&ended);
        if (channelError != nullptr)
            *channelError = ended;
        else
            EXPECT_EQ(ended, 0);
        CloseAllChannels();
        channel_test::Bytes bytes = channel_test::ReadAll(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // The lines of a text without their line ends; a form feed is a line.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::string line;
        // Only the pair \r\n ends a line, and a lone \r or \n stays in the text. Blank lines are
        // kept: "a\r\n\r\nb" gives "a", "" and "b".
        for (size_t n = 0; n < text.size(); ++n) {
            if (text[n] == '\r' && n + 1 < text.size() && text[n + 1] == '\n') {
                lines.push_back(line);
                line.clear();
                ++n;
            } else if (text[n] == '\f') {
                // Text standing before a form feed becomes a line, but an empty rest does not:
                // "a\r\n\fb" gives "a", "\f" and "b", with no blank line between.
                if (!line.empty())
                    lines.push_back(line);
                lines.push_back("\f");
                line.clear();
            } else {
                line.push_back(text[n]);
            }
        }
        if (!line.empty())
            lines.push_back(line);
        return lines;
    }
    // The non-empty lines, trimmed at the end.
    static std::vector<std::string> Printed(const std::string& text) {
        std::vector<std::string> out;
        // Takes each line by value because the trimming changes it. Leading spaces stay, so a
        // field's column still shows, and a form feed stays as an entry of its own.
        for (std::string line : Lines(text)) {
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            if (!line.empty())
                out.push_back(line);
        }
        return out;
    }

    // ---- A data file of items ----
    // Items (group 7): GROUP (text 10), NAME (text 20), AMOUNT (number, 2
    // places), ID (integer, indexed).
    static constexpr int32_t Items = 7;
    // The numbers count from 1 in the order of the definition list in MakeItemFile; the two must
    // be changed together.
    static constexpr int16_t ItemGroup = 1, ItemName = 2, ItemAmount = 3, ItemId = 4;

    VariableReference ItemField(int16_t field) const {
        return test_records::FieldReference(m_settings.classAddress, Items, field);
    }
    void MakeItemFile() {
        AppendOpenLibrary(m_library);
        m_appended = true;
        // The library's file classes are kept in the data file without a
        // class of their own in it.
        SetCurrentFileListLibrary(m_library);
        String255 folder((m_folder + "/").c_str());
        ASSERT_EQ(CreateDataFile(String255("ITEMS.DF1"), &folder, 0, false, false, nullptr), 0);
        ASSERT_EQ(OpenDataFileByName(m_link, String255("ITEMS.DF1"), &folder, true, false, false, nullptr),
                  0);
        std::unique_ptr<RecordDefinition> definition(
            test_records::NewDefinition({{"GROUP", TypeCharacter, 10},
                                         {"NAME", TypeCharacter, 20},
                                         {"AMOUNT", TypeNumber, 0, 2},
                                         {"ID", TypeInteger, 0}},
                                        false));
        IndexSegment segment;
        segment.field = ItemId;
        // Has to come before the slot is made, since a later change to this definition would not
        // reach the slot's copy.
        definition->SetIndexInfo(1, segment, 0);
        // The slot is made from a copy of the definitions.
        ASSERT_NE(CreateDataFileSlot(m_link, String255("ITEMS"), definition.get(), false), nullptr);
        SetFileClassName(m_settings.classAddress, Items, String255("ITEMS"), false);
        // release() gives the definition away to the file class's entry, so this must be its last
        // use here.
        CurrentDataContext()
            ->FindFileClassEntry(m_settings.classAddress, Items)
            ->SetDefinitions(definition.release());
        ASSERT_TRUE(SetFileClassDataFile(m_settings.classAddress, Items, m_link, 0));
    }
    // Changes the main session's record only. Nothing is written until WriteRecords, which lets a
    // test leave an unsaved value in the record on purpose.
    void SetItem(int16_t field, const std::string& text) {
        VariableReference reference = ItemField(field);
        FullValueCell value;
        value.SetData(TypeCharacter, text.data(), static_cast<int32_t>(text.size()), 0);
        MainDataSession()->SetValue(reference, value);
        value.Release();
    }
    void SetItem(int16_t field, double number, bool integer) {
        VariableReference reference = ItemField(field);
        FullValueCell value;
        // ID is an integer field and AMOUNT a number with two places, so the caller says which
        // kind of cell is needed. The cast drops any fraction.
        if (integer)
            value.SetInteger(static_cast<int32_t>(number));
        else
            value.SetNumber(number, 2);
        MainDataSession()->SetValue(reference, value);
    }
    void WriteItem(const std::string& group, const std::string& name, double amount, int32_t id) {
        SetItem(ItemGroup, group);
        SetItem(ItemName, name);
        SetItem(ItemAmount, amount, false);
        SetItem(ItemId, id, true);
        // The reference is there to say which file is written; any values must be set before it.
        VariableReference reference = ItemField(1);
        ASSERT_EQ(MainDataSession()->WriteRecords(true, &reference, true), 0);
    }
    // Called once after the last WriteItem and before the report, because a whole run reads the
    // records in a session of its own.
    void CommitItems() { ASSERT_EQ(MainDataSession()->EndUpdate(true, false, false), 0); }

    OpenDataFile* m_link = nullptr;
    bool m_appended = false;
    LibraryFile* m_library = nullptr;
    int32_t m_class = 0;
    // May be pointed at another class to build a second report. The adding helpers and SaveClass
    // then work on that one, while m_class and m_settings still name the first.
    std::unique_ptr<ClassObjectIterator> m_it;
    ReportRunSettings m_settings;
};

} // namespace report_test
