// File errors explained by their texts with the file's name.
#include <gtest/gtest.h>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/data_errors.h"
#include "data/files/disk_file.h"
#include "data/files/shared_error_text.h"
#include "tests/support/resource_library_fixture.h"

namespace {

// Runs file error codes through ExplainFileError and checks three results together: the returned
// code, the caller's code variable and the shared error text. Expected texts are built from the
// same resources, with the file name put in.
class ExplainFileErrorTest : public test_support::ResourceLibraryFixture {};

TEST_F(ExplainFileErrorTest, EachListedCodeBecomesItsTextAndOthersPassThrough) {
    struct Case {
        int16_t code;
        // The flags can choose the text: FileNotReady expects 231 when writing and 232 when
        // creating.
        bool creating, writing;
        int32_t text; // 0: passes through
    } cases[] = {
        {FileReadFailed, false, true, 222},    {FileShortWrite, true, false, 221},
        {FileShortRead, false, false, 0},      {FileNotFound, true, true, 227},
        {FileAccessDenied, false, false, 228}, {FileSharingViolation, false, false, 229},
        {FileNotReady, false, true, 231},      {FileNotReady, true, false, 232},
        {FileCannotDelete, false, false, 226}, {FileNotOpen, true, true, 0},
        {DataFileDeclined, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Set afresh for each case, or a pass-through could not be told from text left by the case
        // before.
        SetSharedErrorText(String255("before"), 0);
        // A copy, because an explained code is replaced by ErrorExplained in place while the
        // original is returned.
        int16_t code = c.code;
        EXPECT_EQ(ExplainFileError(code, String255("/tmp/Some.File"), c.creating, c.writing), c.code);
        String255 shared;
        shared.Copy(SharedErrorText());
        if (c.text == 0) {
            EXPECT_EQ(code, c.code);
            EXPECT_STREQ(shared.CText(), "before");
            continue;
        }
        EXPECT_EQ(code, ErrorExplained);
        EXPECT_EQ(SharedFileErrorNumber(), c.code);
        String255 expected;
        LoadResourceText(c.text, expected);
        // Without a $ in the text, the comparison below would not show that the file name was put
        // in.
        ASSERT_NE(FindChar('$', expected), 0);
        expected.SubstituteDollar(String255("/tmp/Some.File"));
        EXPECT_STREQ(shared.CText(), expected.CText());
    }
}

} // namespace
