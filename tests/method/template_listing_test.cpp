// The command template listing: the lines of hand-made and built-in
// templates with and without Shift, the command list walk, and the file.
#include "core/host/system_sources.h"
#include "method/text/template_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/memory/counted_string.h"
#include "core/text/keyboard_queries.h"
#include "core/text/resource_text.h"
#include "method/store/command_templates.h"
#include "method/text/command_group_list.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// The pressed keys live in one static set because FakeKeyDown is a plain function and has no
// fixture to ask. The set outlasts a test, so SetUp and TearDown both clear it; a Shift left in it
// would change the lines the next test sees.
std::set<uint16_t>& KeysDown() {
    static std::set<uint16_t> keys;
    return keys;
}

bool FakeKeyDown(uint16_t key) {
    return KeysDown().count(key) != 0;
}

// Splits each word low byte first, whatever the byte order of the machine: 577 is 0x0241 and
// becomes 41 02, -1 becomes FF FF. The masks also keep negative words right.
std::vector<uint8_t> Stored(const std::vector<int16_t>& words) {
    std::vector<uint8_t> bytes;
    for (int16_t word : words) {
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
    }
    return bytes;
}

// Groups with a heading, a command between 500 and 1799, one of 1800 on
// and the place of two external commands.
const std::vector<int16_t> Groups = {0, 577, -1, 1, 360, 600, -2, 517, -1, 1850, 145, -2, 595, -1, 0, -42};

// A style mark is two bytes, 0x0E and a style number. As separate strings they cannot run into the
// text after them: in "\x02Calculation" the hex escape would take the C and the a as further
// digits.
const std::string M1 = "\x0e\x01", M2 = "\x0e\x02", M4 = "\x0e\x04";

class TemplateListingTest : public test_support::ResourceLibraryFixture {
protected:
    void SetUp() override {
        ResourceLibraryFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here before the steps that build on it.
        if (HasFatalFailure())
            return;
        m_previousKeyboard = SystemSources().keyboard;
        // Both queries get the same fake, so the held keys look alike whichever of the two the
        // listing asks.
        SystemSources().keyboard.isKeyDown = FakeKeyDown;
        SystemSources().keyboard.isKeyDownNow = FakeKeyDown;
        KeysDown().clear();
        std::vector<uint8_t> bytes = Stored(Groups);
        CommandGroupList::LoadFromResource(bytes.data(), static_cast<uint32_t>(bytes.size()), 2, 0, nullptr);
        // The process id and the test's name keep runs side by side out of each other's folder,
        // which TearDown removes with all its content.
        m_folder = std::filesystem::temp_directory_path() /
                   ("template_listing_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
        CommandGroupList::Release();
        KeysDown().clear();
        SystemSources().keyboard = m_previousKeyboard;
        ResourceLibraryFixture::TearDown();
    }

    // Works on a set, so holding Shift twice or releasing it when it is not held changes nothing.
    static void HoldShift(bool held) {
        if (held)
            KeysDown().insert(VirtualKey::Shift);
        else
            KeysDown().erase(VirtualKey::Shift);
    }
    // Formats one line in memory, without the file. The result is copied by its length and not up
    // to a zero byte, so the style marks come through as they are.
    static std::string Line(const CommandTemplate& made, int16_t command, bool nameOnly = false) {
        String255 out;
        FormatTemplateLine(made, nameOnly, out, command);
        return std::string(reinterpret_cast<const char*>(out.Text()), out.Length());
    }
    // The smallest template that gives a line: valid, with a name text and nothing else set. Tests
    // then fill single slots, so each word after the name in the result comes from a slot they
    // set.
    static CommandTemplate Named(int32_t nameText) {
        CommandTemplate made;
        made.valid = 1;
        made.nameText = nameText;
        return made;
    }
    // Writes the whole listing and reads it back in binary mode, which keeps CR LF as two bytes
    // for Lines to check. The folder is passed with its closing slash.
    std::string WrittenFile() {
        WriteCommandTemplateFile(m_folder.string() + "/");
        std::ifstream in(m_folder / TemplateListingFileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Cuts the file at each CR LF. For "a\r\nb\r\n" start goes 0, 3, 6 and ends at the file's
    // size. Text after the last CR LF is not returned as a line, but it leaves start short of the
    // size and fails the expectation.
    static std::vector<std::string> Lines(const std::string& file) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(file.substr(start, end - start));
        EXPECT_EQ(start, file.size()) << "every line ends with CR LF";
        return lines;
    }

    // The keyboard's answers before the test, put back after it.
    KeyboardSourceServices m_previousKeyboard;
    std::filesystem::path m_folder;
};

// Of the words in Groups, 577, 600, 517 and 595 lie between 500 and 1799 and do not come out, nor
// do the zeros and negative marks. The -42 at the end comes out as the two external commands 2001
// and 2002.
TEST_F(TemplateListingTest, TheCommandListWalkPassesOverMarksHeadingsAndTheMiddleRange) {
    std::vector<int16_t> listed;
    int32_t position = 0;
    int16_t command = 0;
    while (NextListedCommand(position, command))
        listed.push_back(command);
    EXPECT_EQ(listed, (std::vector<int16_t>{1, 360, 1850, 145, 2001, 2002}));
    EXPECT_EQ(position, 0);
    // At the end again, a new walk starts from the top.
    ASSERT_TRUE(NextListedCommand(position, command));
    EXPECT_EQ(command, 1);

    CommandGroupList::Release();
    // Starts in the middle on purpose: with the list released the walk must both stop and set the
    // position back to 0.
    position = 5;
    EXPECT_FALSE(NextListedCommand(position, command));
    EXPECT_EQ(position, 0);
}

TEST_F(TemplateListingTest, TheFileWithAndWithoutShift) {
    // An old, longer file is replaced.
    std::ofstream(m_folder / TemplateListingFileName) << std::string(5000, 'x');

    // If the 5000 old bytes were not cut off, the rest of them would follow the last CR LF and
    // Lines would report it.
    std::vector<std::string> styled = Lines(WrittenFile());
    // The built-in commands of the list; 600 and the external commands 2001
    // and 2002 are not written. 1850 has a name text that is empty, so only
    // its header is written.
    ASSERT_EQ(styled.size(), 4u);
    std::vector<int16_t> numbers;
    // A header is the number, "!", the name and "!", so what stands before the first "!" is the
    // command: "1850!!" gives 1850.
    for (const std::string& line : styled)
        numbers.push_back(static_cast<int16_t>(std::stoi(line.substr(0, line.find('!')))));
    EXPECT_EQ(numbers, (std::vector<int16_t>{1, 360, 1850, 145}));
    EXPECT_EQ(styled[2], "1850!!");
    EXPECT_EQ(styled[0], "1!!Calculate " + M2 + "variable" + M1 + " as" + M1 + " (" + M4 +
                             " Indirect, Redraw fields, All windows" + M1 + " ) " + M2 + "Calculation " + M1);

    HoldShift(true);
    // Without the header, 1850's line is empty and left out.
    std::vector<std::string> bare = Lines(WrittenFile());
    ASSERT_EQ(bare.size(), 3u);
    // Takes out 1850, which has no line in the bare file, so that index i means the same command
    // in both lists: 1, 360, 145.
    styled.erase(styled.begin() + 2);
    EXPECT_EQ(bare[0], "Calculate variable as ( Indirect, Redraw fields, All windows ) Calculation ");
    for (const std::string& line : bare) {
        EXPECT_EQ(line.find('\x0e'), std::string::npos) << line;
        EXPECT_EQ(line.find('!'), std::string::npos) << line;
    }
    // Without the style marks and the header the lines are the same.
    for (size_t i = 0; i < bare.size(); ++i) {
        // The inner find gives the first "!" and the outer one the second; the text starts behind
        // it. In "1!!Calculate" they are at 1 and 2, so the text starts at 3.
        std::string stripped = styled[i].substr(styled[i].find('!', styled[i].find('!') + 1) + 1);
        // Each mark goes as a pair, 0x0E and its style byte. Erasing just the 0x0E would leave the
        // style byte in the text and the comparison would fail.
        for (size_t at; (at = stripped.find('\x0e')) != std::string::npos;)
            stripped.erase(at, 2);
        EXPECT_EQ(stripped, bare[i]);
    }
}

TEST_F(TemplateListingTest, TheFileIsLeftAloneWhenItCannotBeMade) {
    // A directory with the listing's name cannot be opened as a file for writing, which brings
    // about the failure without touching permissions.
    std::filesystem::create_directory(m_folder / TemplateListingFileName);
    WriteCommandTemplateFile(m_folder.string() + "/");
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / TemplateListingFileName));
}

TEST_F(TemplateListingTest, TheHeaderNameIsCutBeforeItsAmpersandsGo) {
    // 35 characters with two "&" in the first 30.
    std::string name = "&Set the &current record's fields x";
    ASSERT_EQ(name.size(), 35u);
    // The first 30 characters end in "fie", and without the two "&" 28 are left. Were the "&"
    // removed before the cut, the name would have 30 characters and end in "FIELD".
    EXPECT_EQ(TemplateHeaderName(name), "SET THE CURRENT RECORD'S FIE");
    EXPECT_EQ(TemplateHeaderName("Choose &port"), "CHOOSE PORT");

    // The header of a line: number, the default name (text 2002) and "!".
    CommandTemplate made = Named(2762);
    EXPECT_EQ(Line(made, 2), "2!CHOOSE DESTINATION!Case");
    EXPECT_EQ(Line(made, 2, true), "2!CHOOSE DESTINATION!Case");
    // Without a name text the whole line is empty, the header included, so nothing of the number 2
    // is left.
    made.nameText = 0;
    EXPECT_EQ(Line(made, 2), "");
}

TEST_F(TemplateListingTest, ReverseOrderListsParameterZeroFirst) {
    HoldShift(true);
    CommandTemplate made = Named(2762);
    made.slots[SlotParameterPrompt] = 2601;
    made.slots[SlotFirstReferencePrompt] = 2611;
    made.slots[SlotOption1] = 2689;
    EXPECT_EQ(Line(made, 2), "Case variable ( Indirect ) Calculation ");
    EXPECT_EQ(Line(made, 2, true), "Case");
    // The parameter and the reference change places while the bracket stays between them. The two
    // blanks before the bracket arise because the parameter's prompt itself ends with a blank.
    made.reverseOrder = 1;
    EXPECT_EQ(Line(made, 2), "Case Calculation  ( Indirect ) variable");
}

TEST_F(TemplateListingTest, ChoicesAndOptionsShareOneBracket) {
    CommandTemplate made = Named(2762);
    // The choices are joined by " | " and the options by ", ". The option places between the
    // filled ones are not set and must leave neither a gap nor a second comma.
    made.slots[SlotChoice23] = 2728;
    made.slots[SlotChoice23 + 1] = 2729;
    made.slots[SlotOption1] = 2689;
    made.slots[SlotOption1 + 2] = 2667;
    made.slots[SlotOption5 + 1] = 2629;
    // One M2 covers both choices and one M4 all the options. The comma between the two groups
    // still belongs to the choices' style, and M1 comes just before the closing bracket.
    EXPECT_EQ(Line(made, 2), "2!CHOOSE DESTINATION!Case (" + M2 + " Exact | Preferred," + M4 +
                                 " Indirect, Redraw fields, All windows" + M1 + " )");
    HoldShift(true);
    EXPECT_EQ(Line(made, 2), "Case ( Exact | Preferred, Indirect, Redraw fields, All windows )");
}

TEST_F(TemplateListingTest, ReferencePlacesByStyleAndWrapper) {
    HoldShift(true);
    CommandTemplate made = Named(2762);
    made.slots[SlotFirstReferencePrompt] = 2611;
    made.slots[SlotSecondReferencePrompt] = 2611;
    EXPECT_EQ(Line(made, 2), "Case variable to variable");
    // The slots stay as they are; the reference style alone changes the word shown, and it does so
    // in both places.
    made.referenceStyle = ReferenceStyleNumber;
    EXPECT_EQ(Line(made, 2), "Case number to number");
    made.referenceStyle = ReferenceStyleNameText;
    EXPECT_EQ(Line(made, 2), "Case  Variable to  Variable");

    // The wrapper cases have a single reference place, so the second slot is emptied first;
    // otherwise "to variable" could follow.
    made.slots[SlotSecondReferencePrompt] = 0;
    made.referenceStyle = ReferenceStyleVariable;
    made.referenceWrapper3371 = 1;
    EXPECT_EQ(Line(made, 2), "Case on variable");
    made.referenceWrapper3371 = 0;
    made.referenceWrapper2649 = 1;
    EXPECT_EQ(Line(made, 2), "Case using variable");

    // A keyword-number choice without reference places.
    made = Named(2762);
    made.slots[SlotNumberChoice] = 20461;
    EXPECT_EQ(Line(made, 2), "Case: keyword or number");
    // Parameter 0 goes into the statement wrapper.
    made = Named(2762);
    made.slots[SlotParameterPrompt] = 2601;
    made.parameterWrapper3373 = 1;
    // The "$" in the name text is the place for the wrapped parameter, so the parameter appears
    // inside the statement and not once more after it.
    made.nameText = 3370; // "Fetch rows $"
    EXPECT_EQ(Line(made, 2), "Fetch rows with  Calculation ");
}

TEST_F(TemplateListingTest, DeclarationsShowNameTypeAndInitialValue) {
    CommandTemplate made;
    GetCommandTemplate(made, 360, 0);
    std::string line = Line(made, 360);
    std::string tail = M2 + "variable" + M1 + " (" + M2 + "type" + M1 + ")" + M4 + " = initial value" + M1;
    // Guards the subtraction below: sizes are unsigned, so a line shorter than the tail would wrap
    // around to a huge start and substr would throw. Only the tail is compared, because the start
    // comes from the built-in template.
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
}

} // namespace
