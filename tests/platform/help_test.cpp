// Help files and the help window: topics by context number and by key, one
// window per file, word-wrapped and scrolling, closed by HELP_QUIT.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui_dialog_support.h"
#include "platform/gui/scroll_bar.h"
#include "platform/help/help_file.h"
#include "platform/help/win_help.h"

namespace dialog_test {
namespace {

// The first topic ends its lines with a bare newline and the second adds a carriage return, so a
// parser has to accept both in one file. The second topic's number has its top bit set and fits 32
// bits only as an unsigned value. The parser test passes this string directly, while the window
// tests read it from the file that SetUp writes.
const char* const SampleHelp =
    "ZERVAHELP 1\n"
    "# The contents come first.\n"
    "topic 1\n"
    "title Contents\n"
    "key contents\n"
    "text\n"
    "Opening a library\n"
    "end\n"
    "\n"
    "topic 0xDE2F6000\r\n"
    "title Opening a library\r\n"
    "key Library\r\n"
    "key open\r\n"
    "text\r\n"
    "Choose Open from the File menu and pick the library file you want to work on. "
    "The library's start-up item runs as soon as it is open, and its menus are "
    "installed on the menu bar.\r\n"
    ".end\r\n"
    "end\r\n";

// Pixels of two pictures that differ by more than a little; -1 when either
// cannot be read or their sizes differ.
int DifferingPixels(const std::string& expectedPath, const std::string& actualPath) {
    // Cairo hands back an error surface, not null, when a file cannot be read, so the status
    // checks and both destroy calls work on that path too.
    cairo_surface_t* expected = cairo_image_surface_create_from_png(expectedPath.c_str());
    cairo_surface_t* actual = cairo_image_surface_create_from_png(actualPath.c_str());
    int differing = -1;
    if (cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_status(actual) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(expected) == cairo_image_surface_get_width(actual) &&
        cairo_image_surface_get_height(expected) == cairo_image_surface_get_height(actual)) {
        differing = 0;
        for (int y = 0; y < cairo_image_surface_get_height(actual); ++y) {
            // Rows are found by the stride in bytes, which may be more than the width times four,
            // and only then read as 32-bit pixels.
            auto row = [y](cairo_surface_t* s) {
                return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                                   static_cast<size_t>(y) *
                                                       cairo_image_surface_get_stride(s));
            };
            for (int x = 0; x < cairo_image_surface_get_width(actual); ++x) {
                uint32_t a = row(expected)[x], b = row(actual)[x];
                // Shifts 0, 8 and 16 visit the three colour bytes; the top byte is left out. A
                // byte may be off by up to 48, so 100 against 148 passes and 100 against 149
                // counts. The break keeps a pixel that differs in several bytes from being counted
                // more than once.
                for (int shift = 0; shift < 24; shift += 8) {
                    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
                    if (d > 48 || d < -48) {
                        ++differing;
                        break;
                    }
                }
            }
        }
    }
    cairo_surface_destroy(expected);
    cairo_surface_destroy(actual);
    return differing;
}

TEST(HelpFileTest, TheReaderFindsTopicsByContextAndKey) {
    auto file = platform::ParseHelpFile(SampleHelp);
    ASSERT_TRUE(file.has_value());
    ASSERT_EQ(file->topics.size(), 2u);
    EXPECT_EQ(file->Contents()->title, "Contents");
    const platform::HelpTopic* open = file->FindContext(0xDE2F6000);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->title, "Opening a library");
    // Four characters back from the end must be a line break and "end", which also proves that the
    // carriage return and the final line break are not kept in the text.
    EXPECT_EQ(open->text.substr(open->text.size() - 4), "\nend"); // ".end" stands for "end"
    // The flag is what allows a partial match: "lib" finds "Library" with true and nothing with
    // false. Case is ignored either way. Comparing pointers shows that each lookup leads to the
    // same topic object, not just to an equal title.
    EXPECT_EQ(file->FindKey("LIBRARY", false), open);
    EXPECT_EQ(file->FindKey("lib", true), open);
    EXPECT_EQ(file->FindKey("lib", false), nullptr);
    EXPECT_EQ(file->FindKey("cont", true), file->Contents());
    EXPECT_EQ(file->FindContext(2), nullptr);
}

TEST(HelpFileTest, TheReaderRefusesWhatItCannotReadWholly) {
    const char* const refused[] = {
        "",                                       // no signature
        "ZERVAHELP 2\n",                          // another version
        "ZERVAHELP 1\ntitle before any topic\n",  // outside a topic
        "ZERVAHELP 1\ntopic\n",                   // no number
        "ZERVAHELP 1\ntopic 12a\n",               // not a number
        "ZERVAHELP 1\ntopic 4294967296\n",        // past 32 bits
        "ZERVAHELP 1\ntopic 1\ntext\nno end",     // the text runs off
        "ZERVAHELP 1\ntopic 1\nsomething else\n", // an unknown line
    };
    // The refused text is streamed into the message because the loop gives no other hint of which
    // case failed.
    for (const char* bytes : refused)
        EXPECT_FALSE(platform::ParseHelpFile(bytes).has_value()) << bytes;
    EXPECT_TRUE(platform::ParseHelpFile("ZERVAHELP 1\n").has_value()); // no topics at all
}

// Each test gets a temporary folder with its own help file, so a test may overwrite the file
// without disturbing the others.
class HelpWindowTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // This must be a writable array, since mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/zerva-help-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_path = m_folder + "/Sample.zhl";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test opens it.
        std::ofstream(m_path) << SampleHelp;
    }
    void TearDown() override {
        // The help window is closed before the base class tears down and the folder goes. The
        // result is not checked, because a test may have closed the window already or never opened
        // one.
        platform::WinHelp(nullptr, m_path.c_str(), platform::HELP_QUIT, 0);
        DialogTest::TearDown();
        std::filesystem::remove_all(m_folder);
    }
    std::string m_folder, m_path;
};

TEST_F(HelpWindowTest, ATopicOpensByContextKeyAndPartialKey) {
    HWND main = MakeMain();
    ASSERT_TRUE(platform::WinHelp(main, m_path.c_str(), platform::HELP_CONTEXT, 0xDE2F6000));
    Pump();
    HWND help = platform::FindHelpWindow(m_path.c_str());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(GetParent(help), main);
    EXPECT_EQ(TextOf(help), "Opening a library");
    EXPECT_EQ(platform::HelpWindowContext(help), 0xDE2F6000u);
    RECT frame;
    GetWindowRect(help, &frame);
    std::string shot = ScreenshotFile("help_window.png");
    ASSERT_TRUE(SaveScreenshot(shot.c_str(), frame.left, frame.top, frame.right, frame.bottom));
    std::string reference = std::string(ZERVA_PLATFORM_REFERENCE_DIR) + "/help_window.png";
    int differing = DifferingPixels(reference, shot);
    // Both bounds are needed: DifferingPixels answers -1 for an unreadable or differently sized
    // picture, which the upper bound alone would accept. That bound is a fiftieth of the frame's
    // area, so a 400 by 300 window may differ in 2400 pixels.
    EXPECT_GE(differing, 0) << "no reference " << reference << " like " << shot;
    EXPECT_LE(differing, (frame.right - frame.left) * (frame.bottom - frame.top) / 50) << shot;

    // The same file reuses its window; the name is matched ignoring case.
    std::string otherCase = m_folder + "/SAMPLE.ZHL";
    // Only Sample.zhl was written, so on a case-sensitive file system no file has this spelling.
    ASSERT_TRUE(platform::WinHelp(main, otherCase.c_str(), platform::HELP_CONTENTS, 0));
    EXPECT_EQ(platform::FindHelpWindow(m_path.c_str()), help);
    EXPECT_EQ(platform::HelpWindowContext(help), 1u);
    // For the key commands the data argument carries the address of the key text as an integer.
    ASSERT_TRUE(
        platform::WinHelp(main, m_path.c_str(), platform::HELP_KEY, reinterpret_cast<uintptr_t>("open")));
    EXPECT_EQ(platform::HelpWindowContext(help), 0xDE2F6000u);
    ASSERT_TRUE(platform::WinHelp(main, m_path.c_str(), platform::HELP_PARTIALKEY,
                                  reinterpret_cast<uintptr_t>("CON")));
    EXPECT_EQ(platform::HelpWindowContext(help), 1u);

    ASSERT_TRUE(platform::WinHelp(main, m_path.c_str(), platform::HELP_QUIT, 0));
    EXPECT_EQ(platform::FindHelpWindow(m_path.c_str()), nullptr);
    EXPECT_FALSE(IsWindow(help));
}

TEST_F(HelpWindowTest, WhatIsNotThereAnswersFalse) {
    HWND main = MakeMain();
    std::string missing = m_folder + "/missing.zhl";
    EXPECT_FALSE(platform::WinHelp(main, missing.c_str(), platform::HELP_CONTEXT, 1));
    EXPECT_FALSE(platform::WinHelp(main, m_path.c_str(), platform::HELP_CONTEXT, 77));
    EXPECT_FALSE(
        platform::WinHelp(main, m_path.c_str(), platform::HELP_KEY, reinterpret_cast<uintptr_t>("nothing")));
    // "lib" is only the start of the key "Library", and HELP_KEY wants the whole key;
    // HELP_PARTIALKEY is the command that takes a beginning.
    EXPECT_FALSE(
        platform::WinHelp(main, m_path.c_str(), platform::HELP_KEY, reinterpret_cast<uintptr_t>("lib")));
    // The failed requests must not leave an empty window behind.
    EXPECT_EQ(platform::FindHelpWindow(m_path.c_str()), nullptr);
}

TEST_F(HelpWindowTest, ALongTextScrolls) {
    std::string text = "ZERVAHELP 1\ntopic 5\ntitle Long\ntext\n";
    for (int i = 1; i <= 60; ++i)
        text += "Line " + std::to_string(i) + "\n";
    text += "end\n";
    // This replaces the sample that SetUp wrote, and must happen before WinHelp first opens the
    // path.
    std::ofstream(m_path) << text;
    HWND main = MakeMain();
    ASSERT_TRUE(platform::WinHelp(main, m_path.c_str(), platform::HELP_CONTEXT, 5));
    Pump();
    HWND help = platform::FindHelpWindow(m_path.c_str());
    ASSERT_NE(help, nullptr);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(help, SB_VERT, &info));
    // Lines are numbered from 0, so 60 lines that are too short to wrap give a maximum of 59.
    EXPECT_EQ(info.nMax, 59);
    SendMessage(help, WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessage(help, WM_VSCROLL, SB_PAGEDOWN, 0);
    // One line down and then one page down add up: with a page of 20 lines the top line is 21.
    // This holds only while the page is small enough for the end of the text not to stop the
    // second step.
    EXPECT_EQ(platform::HelpWindowScrollLine(help), 1 + static_cast<int32_t>(info.nPage));
    SendMessage(help, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(platform::HelpWindowScrollLine(help), 60 - static_cast<int32_t>(info.nPage));
    SendMessage(help, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(platform::HelpWindowScrollLine(help), 0);
}

} // namespace
} // namespace dialog_test
