// The application's error number and text in the "#" variables 124 and 125.
#include <gtest/gtest.h>

#include <string>

#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/shared_error_text.h"
#include "method/application_error.h"
#include "method/interpreter_loop.h"
#include "method/method_errors.h"
#include "shell/app/application_record.h"
#include "shell/app/program_message_box.h"
#include "tests/data/data_management_fixture.h"

namespace {

// Checks that an error number and text set through the application record land in the interpreter
// state and come back unchanged in meaning when read. Expected standard texts are loaded from the
// resources instead of being spelled out, and counted strings are turned into ordinary ones for
// comparison. The interpreter state and the shared error text are both global, so the fixture
// resets the first before a test and empties the second after it.
std::string Text(const CountedString& text) {
    return std::string(text.Text(), text.Text() + text.Length());
}

std::string Resource(int32_t number) {
    String255 text;
    LoadResourceText(number, text);
    return Text(text);
}

class ApplicationErrorTest : public DataManagementTest {
protected:
    void SetUp() override {
        DataManagementTest::SetUp();
        Interpreter() = InterpreterState{};
    }
    void TearDown() override {
        SetSharedErrorText(String255(""), 0);
        DataManagementTest::TearDown();
    }
};

} // namespace

TEST_F(ApplicationErrorTest, NumbersAndTexts) {
    const int32_t known = 1202;
    // An empty resource would make the comparisons below pass without proving that a text was
    // found.
    ASSERT_FALSE(Resource(known).empty());
    ASSERT_FALSE(Resource(MessageUnknownError).empty());
    // Prepares the message and number that ErrorExplained must be replaced by; with a line offset,
    // the offset stays and 1507 is added to it.
    SetSharedErrorText(String255("File PEOPLE cannot be read"), 1507);
    struct Case {
        int32_t number;
        const char* text; // given, or null
        int32_t stored;
        std::string storedText;
    };
    // Slashes are paired from the left: "a///b" turns its first two into a line break and keeps
    // the third, while "////" gives two breaks.
    const Case cases[] = {
        // A line's own error arrives with the offset; the text is the number's.
        {LineErrorOffset + known, nullptr, LineErrorOffset + known, Resource(known)},
        {known, nullptr, known, Resource(known)},
        // The prepared file error: its message and its own number.
        {ErrorExplained, nullptr, 1507, "File PEOPLE cannot be read"},
        {LineErrorOffset + ErrorExplained, nullptr, LineErrorOffset + 1507, "File PEOPLE cannot be read"},
        // Below 100: the general text.
        {1, nullptr, 1, Resource(MessageUnknownError)},
        {99, nullptr, 99, Resource(MessageUnknownError)},
        {LineErrorOffset + 42, nullptr, LineErrorOffset + 42, Resource(MessageUnknownError)},
        // A given text is kept, with "//" as line breaks.
        {5, "a", 5, "a"},
        {7, "two//words", 7, "two\rwords"},
        {7, "a///b", 7, "a\r/b"},
        {7, "////", 7, "\r\r"},
        // 0 stores 0 and no text; an empty text counts as none.
        {0, "", 0, ""},
        {0, nullptr, 0, ""},
        {known, "", known, Resource(known)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " " << (c.text ? c.text : "(none)"));
        // Any count other than 0 would do here; it lets the check below see that setting an error
        // resets it.
        Interpreter().executedLineCount = 12;
        String255 given(c.text != nullptr ? c.text : "");
        // A missing text goes in as null and an empty one as a real empty string, so both ways of
        // giving no text are tried.
        EXPECT_TRUE(ApplicationRecord::SetErrorCodeAndText(c.number, c.text != nullptr ? &given : nullptr));
        EXPECT_EQ(Interpreter().executedLineCount, 0);
        EXPECT_EQ(Interpreter().pendingErrorCode, c.stored);
        // No case stores -1, so a getter that leaves the number untouched is caught.
        int32_t number = -1;
        String255 text;
        ApplicationRecord::GetErrorCodeAndText(number, text);
        EXPECT_EQ(number, c.stored);
        EXPECT_EQ(Text(text), c.storedText);
    }
}

TEST_F(ApplicationErrorTest, TheTextKeeps255Characters) {
    // 300 characters are more than a String255 holds, so 255 must remain after storing and reading
    // back.
    std::string longText(300, 'e');
    String255 given(longText.c_str());
    ApplicationRecord::SetErrorCodeAndText(1300, &given);
    int32_t number = 0;
    String255 text;
    ApplicationRecord::GetErrorCodeAndText(number, text);
    EXPECT_EQ(number, 1300);
    EXPECT_EQ(text.Length(), 255);
}
