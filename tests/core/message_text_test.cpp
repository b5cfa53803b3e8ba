// The texts of message boxes come from the resource library.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "platform/modules/modules.h"
#include "shell/app/program_message_box.h"
#include "tests/support/resource_library_fixture.h"

namespace {

using test_support::ResourceLibraryPath;

TEST(MessageText, NumbersReadTheirResourceTexts) {
    // The resource library is shared by the whole program, so the one set before is kept and put
    // back at the end.
    platform::HMODULE previous = ResourceLibrary();
    platform::HMODULE library = platform::LoadLibrary(ResourceLibraryPath().c_str());
    ASSERT_NE(library, nullptr);
    SetResourceLibrary(library);
    String255 text;
    ComposeMessageText(1109, nullptr, text);
    EXPECT_EQ(std::string(text.CText()), "There is not enough memory to complete the operation.");
    ComposeMessageText(101201, nullptr, text); // a run-time error on its way through the queue
    EXPECT_EQ(std::string(text.CText()), "The file was not found.");
    ComposeMessageText(42, nullptr, text); // below 100: the unknown error
    EXPECT_EQ(std::string(text.CText()), "An unknown error occurred.");
    String255 insert("Disk full");
    // A given insert replaces the resource text of the number altogether.
    ComposeMessageText(1109, &insert, text);
    EXPECT_EQ(std::string(text.CText()), "Disk full");
    // Number 0 empties the text, which still holds "Disk full" from the call before.
    ComposeMessageText(0, nullptr, text);
    EXPECT_TRUE(text.IsEmpty());
    // Put the former library back before freeing this one, or the program would keep a handle to
    // an unloaded library.
    SetResourceLibrary(previous);
    platform::FreeLibrary(library);
}

} // namespace
