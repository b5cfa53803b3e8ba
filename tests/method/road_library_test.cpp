// The road library of the example and of the program's road test, made from
// the method texts kept in examples/: every line of the figures method (the
// road's work on the data file) parses, the method shows as the text it was
// made from, and each line keeps its stored bytes when it is turned into a
// text line and compiled back.
#include "tests/method/method_text_compiler_fixture.h"

#include <fstream>
#include <iterator>

#include "core/values/value_cell.h"
#include "method/command_numbers.h"
#include "method/run/execution_context.h"
#include "method/text/class_names.h"
#include "method/text/method_line_formatter.h"
#include "tests/support/road_library.h"

namespace {

using namespace method_compiler_test;

// Binary mode keeps the \r\n line ends as they are in the file. A file that cannot be opened gives
// an empty string instead of an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string StartText() {
    return ReadFile(std::string(ZERVA_EXAMPLES_DIR) + "/road/1-Figures.txt");
}

class RoadLibraryTest : public MethodTextCompilerTest {
protected:
    // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
    // tested here before the library is built. The method is stored under number 0, the number
    // both tests select, and the startup class is then looked up by its resource name to fill
    // m_startup.
    void SetUp() override {
        MethodTextCompilerTest::SetUp();
        if (HasFatalFailure())
            return;
        m_road = NewLibraryObject();
        ASSERT_EQ(OpenLibrary(m_road, "ROAD.LBS", true), 0);
        std::string message;
        ASSERT_EQ(test_support::BuildRoadLibrary(m_road, {{0, "Start", StartText()}}, message), 0) << message;
        String255 name;
        LoadResourceText(test_support::TextStartupClassName, name);
        int32_t type = 0;
        ASSERT_TRUE(m_road->FindItem(name, m_startup, type, true, true));
    }
    LibraryFile* m_road = nullptr;
    int32_t m_startup = 0;
};

TEST_F(RoadLibraryTest, TheStartMethodShowsAsTheTextItWasMadeFrom) {
    std::string text = StartText();
    // Stops the test when the text file was not read, since an empty text could otherwise be
    // compared with an empty method.
    ASSERT_GT(text.size(), 100u);
    int16_t error = 0;
    ClassMethodTable table(m_road, m_startup, error);
    ASSERT_EQ(error, 0);
    table.SelectMethod(0);
    MethodCode code;
    table.LoadMethodWithOffsets(code, true);
    ExecutionContext context(m_road, m_startup, 0);
    context.SetEditingCode(&code);
    ResolvedClass owner;
    owner.library = m_road;
    owner.classItem = m_startup;
    std::string shown;
    for (int16_t n = 1; n <= code.GetLastLineNumber(); ++n) {
        EditableCommandLine line;
        code.DecodeLineEditable(n, line);
        FullValueCell value;
        FormatMethodLineToValue(line, owner, context.Address(), value, false);
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        // A line without bytes adds just its line end. Each line gets \r\n, the last one too, so
        // the source file must end with a line end for the texts to match.
        shown += std::string(reinterpret_cast<const char*>(bytes), bytes != nullptr ? length : 0) + "\r\n";
    }
    EXPECT_EQ(shown, text);
}

TEST_F(RoadLibraryTest, EachLineKeepsItsBytesAsATextLineAndBack) {
    int16_t error = 0;
    ClassMethodTable table(m_road, m_startup, error);
    ASSERT_EQ(error, 0);
    table.SelectMethod(0);
    MethodCode code;
    table.LoadMethodWithOffsets(code, true);
    // Makes sure the loop below has a real method to work through rather than passing on a few
    // lines.
    ASSERT_GT(code.GetLastLineNumber(), 30);
    ExecutionContext context(m_road, m_startup, 0);
    context.SetEditingCode(&code);
    ItemAddress classAddress;
    classAddress.SetFromLibraryItem(m_road, m_startup);
    // Taken before the round trip so that the last check can show that compiling the lines back
    // added or lost no cached names.
    std::vector<std::string> before = CachedNames();
    for (int16_t n = 1; n <= code.GetLastLineNumber(); ++n) {
        EditableCommandLine line;
        code.DecodeLineEditable(n, line);
        // Method lines count from 1, but the vector of stored lines starts at 0.
        std::vector<uint8_t> stored = Lines(m_road, m_startup, 0).stored[static_cast<size_t>(n - 1)];
        ASSERT_EQ(line.ConvertToTextLine(classAddress, context.Address()), 0) << n;
        ASSERT_EQ(line.RecompileTextLine(context.Address(), &table, &code), 0) << n;
        MemoryBlock bytes;
        // The size is asked for after recompiling, because the block must fit the line as it is
        // now, not as it was decoded.
        int32_t size = line.GetEncodedSize();
        bytes.Resize(size);
        line.Encode(bytes, 0);
        EXPECT_EQ(std::vector<uint8_t>(bytes.Data(), bytes.Data() + size), stored) << n;
    }
    EXPECT_EQ(CachedNames(), before);
}

} // namespace
