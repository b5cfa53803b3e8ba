// Method text that names entries of component libraries: an external
// command and an external function are stored by their entry ids and shown
// again by their names; ids no entry has show as "X" and the id.
#include <gtest/gtest.h>

#include "externals/host/component_kinds.h"
#include "externals/host/external_manager.h"
#include "method/store/command_templates.h"
#include "method/store/parameter_access.h"
#include "tests/method/method_text_fixture.h"

using namespace method_text_test;

namespace {

constexpr uint32_t CommandId = 777001;
constexpr uint32_t FunctionId = 777002;

class ExternalNamesTest : public MethodTextTest {
protected:
    void SetUp() override {
        MethodTextTest::SetUp();
        Register("Zap Widget", KindTag7CMD, KeySpaceCommands, 2001, CommandId);
        Register("tally", KindTag7FNC, KeySpaceFunctions, 256, FunctionId);
    }
    void Register(const char* name, uint32_t tag, int16_t keySpace, int16_t key, uint32_t id) {
        EntryRegistration registration;
        registration.exportName = "entry";
        registration.entryName = name;
        registration.libraryPath = "/components/TEST.SO";
        registration.kindTag = tag;
        ExternalEntry* made = nullptr;
        registration.made = &made;
        ASSERT_EQ(m_externals.RegisterEntry(registration), 0);
        made->m_entryId = id;
        made->m_keySpace = keySpace;
        made->m_key = key;
    }

    ExternalManager m_externals;
};

TEST_F(ExternalNamesTest, CommandIsStoredByItsEntryIdAndShownByName) {
    EditableCommandLine line;
    Parsed parsed = Parse("zap widget (1;TOTAL)", line);
    ASSERT_EQ(parsed.command, CommandExternal) << parsed.error;
    EXPECT_EQ(GetExternalCommandNumber(line, Address()), static_cast<int32_t>(CommandId));
    std::string shown = Show(line);
    EXPECT_EQ(shown.substr(0, 20), "Zap Widget (1;TOTAL)");
    EXPECT_NE(shown.find("TOTAL"), std::string::npos) << shown;
    // What it shows parses to the same stored line.
    Parsed again = Parse(shown);
    EXPECT_EQ(again.stored, parsed.stored);
}

TEST_F(ExternalNamesTest, FunctionIsStoredByItsEntryIdAndShownByName) {
    Compiled compiled = Compile(1, "TALLY(1;2)+1");
    ASSERT_EQ(compiled.error, 0);
    Bytes expected = {84, '7', '7', '7', '0', '0', '2', 19, '1', 19, '2', 6};
    ASSERT_GE(compiled.bytes.size(), expected.size());
    EXPECT_EQ(Bytes(compiled.bytes.begin(), compiled.bytes.begin() + expected.size()), expected);
    EXPECT_EQ(ParameterTextTest::Show(1, compiled.bytes), "tally(1;2)+1");
    // The function's name is no command's, nor the command's a function's.
    EXPECT_NE(Parse("tally (1)").command, CommandExternal);
    EXPECT_NE(Compile(1, "Zap(1)").error, 0);
}

TEST_F(ExternalNamesTest, IdsWithoutEntryShowAsXAndTheId) {
    Compiled compiled = Compile(1, "X12(3)");
    ASSERT_EQ(compiled.error, 0);
    EXPECT_EQ(ParameterTextTest::Show(1, compiled.bytes), "X12(3)");
    EditableCommandLine line;
    ASSERT_EQ(Parse("X4321 (5)", line).command, CommandExternal);
    EXPECT_EQ(GetExternalCommandNumber(line, Address()), 4321);
    EXPECT_EQ(Show(line).substr(0, 5), "X4321");
    // Words after the name that are no parameters in parentheses make no
    // external command line.
    EXPECT_NE(Parse("X12 ;; note").command, CommandExternal);
    EXPECT_NE(Parse("zap widget 1;2").command, CommandExternal);
}

} // namespace
