// The clipboard: formats, the open-empty-set-close cycle, ownership of the
// handles it is given, and text shared with the desktop.
#include "platform/clipboard/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/global_memory.h"
#include "platform/gui/message_queue.h"

namespace {

using namespace platform;

HGLOBAL Text(const char* text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(block), text, std::strlen(text) + 1);
    GlobalUnlock(block);
    return block;
}

std::string Read(ClipboardHandle handle) {
    auto* bytes = static_cast<const char*>(GlobalLock(handle));
    std::string text = bytes ? bytes : "";
    GlobalUnlock(handle);
    return text;
}

bool Freed(HGLOBAL handle) {
    return GlobalFlags(handle) == GMEM_INVALID_HANDLE;
}

// A desktop clipboard the test controls.
struct FakeDesktop {
    static inline std::string text;
    static inline bool has = false;
    static inline int sets = 0;
    static bool Available() { return true; }
    static bool Set(const std::string& utf8) {
        text = utf8;
        has = true;
        ++sets;
        return true;
    }
    static bool Get(std::string& utf8) {
        utf8 = text;
        return has;
    }
};
const DesktopClipboard Fake{FakeDesktop::Available, FakeDesktop::Set, FakeDesktop::Get};

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDesktopClipboard(nullptr);
        while (GetOpenClipboardWindow() || CloseClipboard()) {
        }
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
    }
    void TearDown() override {
        CloseClipboard();
        SetDesktopClipboard(nullptr);
    }
    HWND one = reinterpret_cast<HWND>(0x101);
    HWND two = reinterpret_cast<HWND>(0x202);
};

TEST_F(ClipboardTest, RegisteredFormatsAreNumberedByName) {
    uint32_t rich = RegisterClipboardFormat("CF_J2RichText");
    EXPECT_GE(rich, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("cf_j2richtext"), rich);
    EXPECT_NE(RegisterClipboardFormat("Link"), rich);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    char name[32];
    EXPECT_EQ(GetClipboardFormatName(rich, name, sizeof name), 13);
    EXPECT_STREQ(name, "CF_J2RichText");
    EXPECT_EQ(GetClipboardFormatName(rich, name, 5), 4);
    EXPECT_STREQ(name, "CF_J");
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
}

TEST_F(ClipboardTest, DataBelongsToTheClipboardOnceSet) {
    uint32_t link = RegisterClipboardFormat("Link");
    HGLOBAL outside = Text("not taken");
    // Closed: nothing is taken or read, and the caller keeps its handle.
    EXPECT_EQ(SetClipboardData(CF_TEXT, outside), nullptr);
    EXPECT_FALSE(Freed(outside));
    EXPECT_FALSE(EmptyClipboard());

    ASSERT_TRUE(OpenClipboard(one));
    EXPECT_FALSE(OpenClipboard(two)); // another window holds it open
    EXPECT_TRUE(OpenClipboard(one));
    EXPECT_EQ(GetOpenClipboardWindow(), one);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), one);
    HGLOBAL first = Text("first");
    HGLOBAL second = Text("second");
    HGLOBAL linked = Text("service\0topic\0item");
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
    EXPECT_EQ(SetClipboardData(CF_TEXT, second), second);
    EXPECT_TRUE(Freed(first)); // replaced data is freed by the clipboard
    SetClipboardData(link, linked);
    EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "second");
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    EXPECT_EQ(CountClipboardFormats(), 2);
    EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), link);
    EXPECT_EQ(EnumClipboardFormats(link), 0u);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());

    // Availability needs no open clipboard; reading does.
    EXPECT_TRUE(IsClipboardFormatAvailable(link));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);

    // Emptying by another window frees everything and changes the owner.
    ASSERT_TRUE(OpenClipboard(two));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_TRUE(Freed(second));
    EXPECT_TRUE(Freed(linked));
    EXPECT_EQ(GetClipboardOwner(), two);
    EXPECT_EQ(CountClipboardFormats(), 0);
    GlobalFree(outside);
}

TEST_F(ClipboardTest, TextIsSharedWithTheDesktop) {
    FakeDesktop::text.clear();
    FakeDesktop::has = false;
    FakeDesktop::sets = 0;
    SetDesktopClipboard(&Fake);
    uint32_t field = RegisterClipboardFormat("CF_J2Field");

    // The program's text reaches the desktop in UTF-8 with its line ends;
    // its own formats do not.
    ASSERT_TRUE(OpenClipboard(one));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Text("Caf\xE9\r\nline two"));
    SetClipboardData(field, Text("private"));
    EXPECT_EQ(FakeDesktop::sets, 0); // only on closing
    CloseClipboard();
    EXPECT_EQ(FakeDesktop::sets, 1);
    EXPECT_EQ(FakeDesktop::text, "Caf\xC3\xA9\nline two");
    EXPECT_TRUE(IsClipboardFormatAvailable(field)); // the desktop still has our text

    // Reading without changing gives the desktop nothing again.
    OpenClipboard(one);
    CloseClipboard();
    EXPECT_EQ(FakeDesktop::sets, 1);

    // Another program's text replaces all the clipboard held.
    FakeDesktop::text = "\xE2\x82\xAC 5\r\nnext \xE4\xB8\xAD";
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(field));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_TRUE(OpenClipboard(two));
    EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "\x80 5\r\nnext ?");
    CloseClipboard();

    // The desktop emptied: the text is gone.
    FakeDesktop::has = false;
    FakeDesktop::text.clear();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

    // Emptying the clipboard in the program empties the desktop's text too.
    FakeDesktop::has = true;
    FakeDesktop::text = "theirs";
    OpenClipboard(one);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(FakeDesktop::text, "");
}

} // namespace

#if __has_include(<SDL.h>)
#include <SDL.h>

#include "gui_test_support.h"

namespace {

// Text through the desktop's real clipboard, in an SDL2 window on a display
// server such as Xvfb; SDL itself plays the other program. Skipped where no
// display server can be opened.
TEST(SdlClipboardTest, TextGoesToTheDesktopAndComesBack) {
    if (std::string why = gui_test::OpenSdlDisplay(); !why.empty())
        GTEST_SKIP() << why;
    SetDesktopClipboard(nullptr);
    HWND window = reinterpret_cast<HWND>(0x303);
    ASSERT_TRUE(OpenClipboard(window));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Text("Men\xFC\r\nzwei"));
    CloseClipboard();
    char* desktop = SDL_GetClipboardText();
    ASSERT_NE(desktop, nullptr);
    EXPECT_STREQ(desktop, "Men\xC3\xBC\nzwei");
    SDL_free(desktop);

    ASSERT_EQ(SDL_SetClipboardText("from elsewhere \xC3\xA9"), 0);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_TRUE(OpenClipboard(window));
    EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "from elsewhere \xE9");
    CloseClipboard();
    gui_test::CloseSdlDisplay();
}

} // namespace
#endif
