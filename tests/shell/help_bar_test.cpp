// The help bar: context numbers of references and their mapping to help
// topics, the texts it shows from the help data file, its strip in the main
// window's frame, the popup tip, and context help from the help key to the
// help window.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "core/text/key_code.h"
#include "core/text/keyboard_queries.h"
#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/system_metrics.h"
#include "platform/draw/text.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/message_queue.h"
#include "platform/gui/messages.h"
#include "platform/gui/painting.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/virtual_keys.h"
#include "platform/gui/window_placement.h"
#include "platform/gui/window_styles.h"
#include "platform/help/win_help.h"
#include "shell/app/application_record.h"
#include "shell/app/keyboard_connection.h"
#include "shell/app/main_loop.h"
#include "shell/app/main_window.h"
#include "shell/app/platform_startup.h"
#include "shell/app/program_files.h"
#include "shell/drawing/drawing_settings.h"
#include "shell/native_windows/help_bar.h"
#include "shell/native_windows/window_events.h"
#include "shell/native_windows/window_message_action.h"
#include "tests/shell/shell_scene_fixture.h"

namespace {

using namespace platform;

// Menu references have no second number, so b is fixed at 0. The flags are optional because they
// become part of a menu context: n = 20 with HelpFlagC gives 0xD0000000 + 20 * 8192 + 0x400.
uint32_t M(int32_t n, uint32_t flags = 0) {
    return MakeHelpContext(HelpReferenceMenu, n, 0, flags);
}
uint32_t H(int32_t n) {
    return MakeHelpContext(HelpReferenceHelp, n, 0, 0);
}
// A list context is 0x40000000 plus a * 0x100000 plus b, so L(1, 5) is 0x40100005.
uint32_t L(int32_t a, int32_t b) {
    return MakeHelpContext(HelpReferenceList, a, b, 0);
}
// A dialog context is a * 0x8000 plus b with no marker bits on top: D(3, 12) is 0x18000 + 0xC =
// 0x1800C.
uint32_t D(int32_t a, int32_t b) {
    return MakeHelpContext(HelpReferenceDialog, a, b, 0);
}

// Fixes the number layout bit by bit, because help files name their topics by these numbers. Menu
// and help contexts keep their number above the low 13 bits, with D as 0x800 and C as 0x400. For
// example 1942 * 8192 is 0xF2C000, and 0xD0000000 and the D flag make 0xD0F2C800. The list case
// with 1023 and 0xFFFFF fills both fields and ends at 0x7FFFFFFF, just below the next marker. A
// text reference has no number of its own and takes the main default.
TEST(HelpBarContexts, ReferencesMakeTheirContextNumbers) {
    struct Case {
        int16_t kind;
        int32_t a, b;
        uint32_t flags, context;
    } cases[] = {
        {HelpReferenceDialog, 3, 12, HelpFlagD, 0x0001800C}, // flags are no part of a D context
        {HelpReferenceMenu, 29051, 0, 0, 0xDE2F6000},
        {HelpReferenceMenu, 1942, 0, HelpFlagD, 0xD0F2C800},
        {HelpReferenceMenu, 20, 0, HelpFlagC, 0xD0000000 + 20 * 8192 + 0x400},
        {HelpReferenceHelp, 23500, 0, 0, 0xCB798000},
        {HelpReferenceHelp, 23500, 0, HelpFlagD | HelpFlagC, 0xCB798C00},
        {HelpReferenceList, 1, 5, 0, 0x40100005},
        {HelpReferenceList, 1023, 0xFFFFF, 0, 0x7FFFFFFF},
        {HelpReferenceText, 1, 2, 0, HelpContextMainDefault},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeHelpContext(c.kind, c.a, c.b, c.flags), c.context) << c.kind << " " << c.a;
    // The way back reads the kind from the top bits: a leading 0 here is a dialog, 4 a list, 0xC a
    // help number and 0xD a menu. The patterns 8 and 0xE belong to no kind and must give 0, which
    // the mapping later turns into a default topic.
    EXPECT_EQ(HelpContextKind(0x0001800C), HelpReferenceDialog);
    EXPECT_EQ(HelpContextKind(0x40100005), HelpReferenceList);
    EXPECT_EQ(HelpContextKind(0xCB798000), HelpReferenceHelp);
    EXPECT_EQ(HelpContextKind(0xDE2F6000), HelpReferenceMenu);
    EXPECT_EQ(HelpContextKind(0x80000000), 0);
    EXPECT_EQ(HelpContextKind(0xE0000000), 0);
}

// One expected mapping: the context given, the context it must become, and the help file that
// holds the topic, 0 for the main file and 1 for the second.
struct MapCase {
    uint32_t given;
    uint32_t mapped;
    int16_t file;
};

// MapObjectToHelpContext changes both arguments in place, so it works on copies and c.given stays
// intact for the failure message. askedFile is the file wanted beforehand; the mapping may replace
// it, as the help numbers show by coming back with file 1 after 0 was asked for.
void ExpectMapped(const MapCase& c, int16_t askedFile = 0) {
    uint32_t context = c.given;
    int16_t file = askedFile;
    MapObjectToHelpContext(context, file);
    // The longest text is "0xffffffff", ten characters and the terminator, so 16 bytes hold any
    // context.
    char given[16];
    std::snprintf(given, sizeof given, "%#x", c.given);
    EXPECT_EQ(context, c.mapped) << given;
    EXPECT_EQ(file, c.file) << given;
}

// Some commands have a topic of their own, while others share the topic of a neighbour or of a
// list line, as M(2250) goes to L(1, 5). Unknown numbers such as 9999 end at M(29051) in file 0.
// Flags of the given context are dropped, yet a result can carry one: M(109) becomes 0xD0F2C800,
// which is M(1942) with the D flag.
TEST(HelpBarContexts, MenuCommandsMapToTheirTopics) {
    const MapCase cases[] = {
        {M(1), M(1), 0},          {M(6), M(1), 0},
        {M(65), M(1), 0},         {M(20), M(20), 0},
        {M(44), M(44), 0},        {M(61), M(61), 0},
        {M(71), M(71), 0},        {M(1820), M(1820), 0},
        {M(4003), M(4003), 0},    {M(4007), M(4007), 0},
        {M(4006), M(29051), 0},   {M(109), 0xD0F2C800, 0},
        {M(1943), 0xD0F2C800, 0}, {M(1905), M(1913), 0},
        {M(2250), L(1, 5), 0},    {M(2350), L(1, 1), 0},
        {M(2450), L(1, 2), 0},    {M(2550), L(1, 3), 0},
        {M(2650), L(1, 4), 0},    {M(3003), M(3002), 0},
        {M(3006), M(3002), 0},    {M(3005), D(1900, 0), 0},
        {M(3103), D(1900, 0), 0}, {M(3301), M(3102), 0},
        {M(3350), M(3342), 0},    {M(3450), M(3401), 0},
        {M(4450), L(1, 2), 0},    {M(4550), L(1, 3), 0},
        {M(5950), M(5901), 0},    {M(7002), M(29057), 1},
        {M(7070), M(29057), 1},   {M(7108), M(29057), 1},
        {M(7201), H(23200), 1},   {M(7204), M(29051), 0},
        {M(7205), H(23200), 1},   {M(7305), H(23300), 1},
        {M(7254), H(23400), 1},   {M(7403), H(23400), 1},
        {M(9999), M(29051), 0},   {M(20, HelpFlagD), M(20), 0}, // flags are dropped
    };
    for (const MapCase& c : cases)
        ExpectMapped(c);
}

// Lines inside a known list fall back to a topic that covers their group, and the edges matter:
// L(3, 50) goes to L(3, 40) but L(3, 51) keeps its own topic. List 9 borrows a topic of list 6.
// The lists 0 and 11 are unknown and give M(29051).
TEST(HelpBarContexts, ListLinesMapToTheirTopics) {
    const MapCase cases[] = {
        {L(2, 175), L(2, 501), 0}, {L(2, 523), L(2, 501), 0}, {L(2, 550), L(2, 503), 0},
        {L(2, 592), L(2, 504), 0}, {L(2, 556), L(2, 509), 0}, {L(2, 568), L(2, 514), 0},
        {L(2, 589), L(2, 502), 0}, {L(2, 581), L(2, 513), 0}, {L(2, 576), L(2, 510), 0},
        {L(2, 600), L(2, 600), 0}, {L(3, 12), L(3, 10), 0},   {L(3, 17), L(3, 15), 0},
        {L(3, 50), L(3, 40), 0},   {L(3, 51), L(3, 51), 0},   {L(4, 77), L(4, 3), 0},
        {L(6, 60), L(6, 1), 0},    {L(6, 235), L(6, 231), 0}, {L(6, 66), L(6, 64), 0},
        {L(6, 61), L(6, 61), 0},   {L(7, 78), L(7, 77), 0},   {L(9, 4), L(6, 121), 0},
        {L(1, 9), L(1, 9), 0},     {L(10, 9), L(10, 9), 0},   {L(11, 1), M(29051), 0},
        {L(0, 1), M(29051), 0},
    };
    for (const MapCase& c : cases)
        ExpectMapped(c);
}

// The dialog number picks the topic, and for some dialogs the control number decides as well.
// D(304, 20) keeps its own topic while D(304, 21) goes to L(1, 1); D(405, 307) stays while D(405,
// 308) drops to control 0. D(2200, 105) gives 0xCB798000, which is H(23500), in file 1. An unknown
// dialog such as 12345 ends at M(29051).
TEST(HelpBarContexts, DialogControlsMapToTheirTopics) {
    const MapCase cases[] = {
        {D(30, 4), M(30), 0},
        {D(31, 4), M(30), 0},
        {D(60, 1), M(60), 0},
        {D(70, 1), M(70), 0},
        {D(94, 1), M(90), 0},
        {D(200, 1), D(200, 1), 0},
        {D(200, 2), L(1, 5), 0},
        {D(3950, 2), L(1, 5), 0},
        {D(201, 2611), D(201, 2611), 0},
        {D(201, 7), D(201, 0), 0},
        {D(1930, 7), D(1930, 7), 0},
        {D(1960, 7), M(1941), 0},
        {D(401, 7), D(401, 0), 0},
        {D(300, 7), L(1, 1), 0},
        {D(304, 20), D(304, 20), 0},
        {D(304, 21), L(1, 1), 0},
        {D(301, 1), M(2304), 0},
        {D(303, 1), M(2306), 0},
        {D(3800, 1), L(1, 2), 0},
        {D(402, 1), M(2405), 0},
        {D(403, 1), M(2408), 0},
        {D(405, 307), D(405, 307), 0},
        {D(405, 308), D(405, 0), 0},
        {D(406, 1), M(2421), 0},
        {D(407, 1), M(2420), 0},
        {D(501, 23), D(501, 23), 0},
        {D(501, 910), D(501, 910), 0},
        {D(501, 24), D(501, 0), 0},
        {D(504, 1), M(2508), 0},
        {D(508, 1), M(2521), 0},
        {D(600, 9), D(600, 1), 0},
        {D(601, 930), D(601, 930), 0},
        {D(601, 9), D(600, 1), 0},
        {D(610, 1), M(2511), 0},
        {D(620, 1), M(2512), 0},
        {D(4000, 1), M(4000), 0},
        {D(1320, 1), M(1300), 0},
        {D(1430, 1), M(1400), 0},
        {D(1510, 1), M(1500), 0},
        {D(1710, 1), M(1700), 0},
        {D(1800, 1), M(1820), 0},
        {D(1950, 1), D(1900, 0), 0},
        {D(2200, 162), D(2200, 162), 1},
        {D(2200, 105), 0xCB798000, 1},
        {D(2200, 50), M(29057), 1},
        {D(2270, 1), M(29057), 1},
        {D(3700, 1), L(1, 3), 0},
        {D(29000, 98), M(53), 0},
        {D(12345, 1), M(29051), 0},
    };
    for (const MapCase& c : cases)
        ExpectMapped(c);
}

// A known help number loses its flags and moves the file to 1 although 0 was asked for. H(23500)
// as an input is not passed through but ends at M(29051), even though a dialog control may map to
// that very context.
TEST(HelpBarContexts, HelpNumbersAndUnknownKinds) {
    ExpectMapped({MakeHelpContext(HelpReferenceHelp, 23300, 0, HelpFlagD), H(23300), 1});
    ExpectMapped({H(23500), M(29051), 0});
    // A context of no kind becomes the default of the file asked for.
    ExpectMapped({0x80000000, HelpContextMainDefault, 0}, 0);
    ExpectMapped({0x80000000, HelpContextSecondDefault, 1}, 1);
}

// The decimal form comes first, then hexadecimal filled up to at least six digits after a zero:
// 0x1800C shows as 0x01800c, while an eight-digit context is shown in full.
TEST(HelpBarContexts, TheNumericTextShowsTheContextTwice) {
    EXPECT_EQ(NumericContextText(0x0001800C), "98316,0x01800c");
    EXPECT_EQ(NumericContextText(0xDE2F6000), "3727646720,0xde2f6000");
}

// The text is split at the semicolon. Without one the size is 8, even though the variable still
// held 10 from the call before. A face name is cut to 27 characters, and the size behind a longer
// name is still read.
TEST(HelpBarFont, TheFontTextIsFaceAndSize) {
    std::string face;
    uint8_t size = 0;
    ParseHelpBarFontText("Arial;10", face, size);
    EXPECT_EQ(face, "Arial");
    EXPECT_EQ(size, 10);
    ParseHelpBarFontText("Helv", face, size);
    EXPECT_EQ(face, "Helv");
    EXPECT_EQ(size, 8);
    ParseHelpBarFontText(std::string(40, 'F') + ";9", face, size);
    EXPECT_EQ(face.size(), 27u);
    EXPECT_EQ(size, 9);
}

// A help data file in memory: help texts by reference text.
class FakeHelpData : public HelpDataSource {
public:
    explicit FakeHelpData(std::map<std::string, std::string> texts) : m_texts(std::move(texts)) {}
    // On a miss it returns false and leaves text untouched, so the caller must rely on the result
    // and not on the string.
    bool FindHelpText(const std::string& key, std::string& text) override {
        m_asked.push_back(key);
        auto found = m_texts.find(key);
        if (found == m_texts.end())
            return false;
        text = found->second;
        return true;
    }
    std::map<std::string, std::string> m_texts;
    std::vector<std::string> m_asked;
};

// The main window of the program with a help bar of an application record
// that was not started.
class HelpBarTest : public shell_scene::ShellSceneTest {
protected:
    // The base class has to run first because it makes m_main, which the record needs. The record
    // owns the bar; the member bar is a borrowed pointer and must be set again whenever the record
    // gets another bar.
    void SetUp() override {
        ShellSceneTest::SetUp();
        m_record = std::make_unique<ApplicationRecord>(&m_status);
        m_record->m_mainWindow = m_main;
        m_record->m_helpBar = std::make_unique<HelpBar>();
        bar = m_record->m_helpBar.get();
    }
    // Undoes SetUp backwards: the strip is hidden and the record destroyed while the main window
    // still exists, and the base class comes last. The null checks let it run after a SetUp that
    // stopped early.
    void TearDown() override {
        if (m_record != nullptr && m_record->m_helpBar != nullptr)
            m_record->m_helpBar->HideStrip();
        m_record.reset();
        ShellSceneTest::TearDown();
    }
    // Ownership goes to the bar, so the returned pointer is borrowed and lasts no longer than the
    // bar keeps the source. A later call puts new texts in place of the old ones.
    FakeHelpData* UseHelpData(std::map<std::string, std::string> texts) {
        auto data = std::make_unique<FakeHelpData>(std::move(texts));
        FakeHelpData* kept = data.get();
        bar->SetHelpDataSource(std::move(data));
        return kept;
    }
    // SetEnabled sets the wish and ApplyVisibility carries it out on the window frame. Pump then
    // handles the messages this causes, so that a test starts from a settled window.
    void ShowBar() {
        bar->SetEnabled(true);
        bar->ApplyVisibility();
        Pump();
    }

    int16_t m_status = 0;
    std::unique_ptr<ApplicationRecord> m_record;
    HelpBar* bar = nullptr;
};

// The plain key such as "M20" is enough for a direct hit. Otherwise the letters after the slash
// must be among the flags asked for, and the best match wins with D counting 2 and C counting 1.
// Help 7 asked with both flags finds neither "H7/DC" nor "H7/D" and takes "H7/C"; asked with D
// alone it finds nothing and gives an empty text.
TEST_F(HelpBarTest, AReferenceFindsItsTextDirectlyOrThroughItsLetters) {
    UseHelpData({{"M20", "Opens a library"},
                 {"D3/D", "The list of the window"},
                 {"D3/C", "A control of the window"},
                 {"D3/DC", "Both"},
                 {"H7/C", "Help seven"}});
    struct Case {
        int16_t kind;
        int32_t a, b;
        uint32_t flags;
        const char* text;
    } cases[] = {
        {HelpReferenceMenu, 20, 0, 0, "Opens a library"},
        {HelpReferenceMenu, 21, 0, 0, ""},                           // not in the file
        {HelpReferenceDialog, 3, 12, HelpFlagD | HelpFlagC, "Both"}, // DC counts 3
        {HelpReferenceDialog, 3, 12, HelpFlagD, "The list of the window"},
        {HelpReferenceDialog, 3, 12, HelpFlagC, "A control of the window"},
        {HelpReferenceHelp, 7, 0, HelpFlagD | HelpFlagC, "Help seven"}, // only C is there
        {HelpReferenceHelp, 7, 0, HelpFlagD, ""},                       // C is not asked for
    };
    for (const Case& c : cases)
        EXPECT_EQ(bar->BuildReferenceText(c.kind, c.a, c.b, c.flags, nullptr), c.text)
            << c.a << " " << c.flags;

    // D counts twice C: without "D3/DC", D wins over C.
    UseHelpData({{"D3/D", "D text"}, {"D3/C", "C text"}});
    EXPECT_EQ(bar->BuildReferenceText(HelpReferenceDialog, 3, 12, HelpFlagD | HelpFlagC, nullptr), "D text");
}

// The code text is the reference, a space and its context numbers. The D flag appears in the
// reference but not in the dialog context, which stays 98316. A help text, if one is found,
// follows after two spaces, and a menu reference leaves out its zero second number.
TEST_F(HelpBarTest, NumericCodesShowTheReferenceAndItsContext) {
    bar->SetNumericCodes(true);
    EXPECT_EQ(bar->BuildReferenceText(HelpReferenceDialog, 3, 12, HelpFlagD, nullptr),
              "D3/12/D 98316,0x01800c");
    UseHelpData({{"M29051", "Contents"}});
    EXPECT_EQ(bar->BuildReferenceText(HelpReferenceMenu, 29051, 0, 0, nullptr),
              "M29051 3727646720,0xde2f6000  Contents");
}

TEST_F(HelpBarTest, ADoubleSlashOfAResourceTextBreaksTheLine) {
    // Kind 6 shows resource text a; the text's "//" becomes a line break,
    // which the strip's and the tip's drawing both break at.
    std::string text = HelpTextWithLineBreaks("First//second");
    EXPECT_EQ(text, "First\r\nsecond");
    // DT_CALCRECT measures without drawing and writes the height into the rectangle, so the
    // screen's device context can be used without leaving marks on it. Twice the height proves
    // that "\r\n" counts as one break and not two.
    HDC dc = GetDC(nullptr);
    RECT one{0, 0, 400, 0}, two{0, 0, 400, 0};
    DrawText(dc, "First", -1, &one, DT_CALCRECT);
    DrawText(dc, text.c_str(), -1, &two, DT_CALCRECT);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(two.bottom, 2 * one.bottom);
}

// The last argument comes back as ReferenceValue. The count is 1 after two equal calls, which also
// shows that the painting caused by ShowBar is not part of StripPaints. A new reference adds one,
// and so does clearing the text.
TEST_F(HelpBarTest, TheSameReferenceTwiceRepaintsOnce) {
    UseHelpData({{"M20", "Opens a library"}, {"M21", "Closes it"}});
    ShowBar();
    bar->ShowObjectReference(HelpReferenceMenu, 20, 0, 0, 0, 7);
    bar->ShowObjectReference(HelpReferenceMenu, 20, 0, 0, 0, 7);
    EXPECT_EQ(bar->StripPaints(), 1);
    EXPECT_EQ(bar->ShownText(), "Opens a library");
    EXPECT_EQ(bar->ReferenceValue(), 7);
    bar->ShowObjectReference(HelpReferenceMenu, 21, 0, 0, 0, 8);
    EXPECT_EQ(bar->StripPaints(), 2);
    // A reference without a text clears the bar.
    bar->ShowObjectReference(HelpReferenceMenu, 22, 0, 0, 0, 9);
    EXPECT_EQ(bar->ShownText(), "");
    EXPECT_EQ(bar->StripPaints(), 3);
}

// ShowBar is not called here, so the bar stays disabled. The strip must not be painted, but the
// text is still looked up and kept, and the button strip is updated once.
TEST_F(HelpBarTest, WithTheBarDisabledTheTextGoesToTheButtonStrip) {
    UseHelpData({{"M20", "Opens a library"}});
    int32_t before = bar->ButtonStripUpdates();
    bar->ShowObjectReference(HelpReferenceMenu, 20, 0, 0, 0, 0);
    EXPECT_EQ(bar->StripPaints(), 0);
    EXPECT_EQ(bar->ButtonStripUpdates(), before + 1);
    EXPECT_EQ(bar->ShownText(), "Opens a library");
}

// The strip is part of the window's frame and not a child window, so showing it takes its height
// from the bottom of the client area, and hit tests there are answered by the main window.
TEST_F(HelpBarTest, TheStripShortensTheClientAreaAndAnswersItsHitCodes) {
    RECT before{}, after{};
    GetClientRect(m_main, &before);
    ShowBar();
    GetClientRect(m_main, &after);
    EXPECT_EQ(after.bottom, before.bottom - bar->Height());
    EXPECT_GT(bar->Height(), 8);

    // The points are in client coordinates: two lie halfway down the strip, just below the client
    // area, and one lies 5 pixels above it. WM_NCHITTEST expects screen coordinates, hence the
    // conversion.
    POINT left{after.left + 20, after.bottom + bar->Height() / 2};
    POINT corner{after.right - 3, after.bottom + bar->Height() / 2};
    POINT inside{after.left + 20, after.bottom - 5};
    for (POINT* p : {&left, &corner, &inside})
        ClientToScreen(m_main, p);
    auto hit = [&](POINT p) { return SendMessage(m_main, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)); };
    EXPECT_EQ(hit(left), HTBORDER);
    EXPECT_EQ(hit(corner), HTBOTTOMRIGHT);
    EXPECT_EQ(hit(inside), HTCLIENT);

    // Hidden again, the client area takes the strip back.
    bar->SetEnabled(false);
    bar->ApplyVisibility();
    GetClientRect(m_main, &after);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(hit(left), HTCLIENT);
}

// The corner answers HTBOTTOMRIGHT, so a press there starts the window's normal sizing. The size
// must grow by exactly the distance dragged, 40 and 30, while the left edge stays.
TEST_F(HelpBarTest, APressOnTheStripsCornerSizesTheMainWindow) {
    ShowBar();
    RECT before{}, client{};
    GetWindowRect(m_main, &before);
    GetClientRect(m_main, &client);
    POINT corner{client.right - 3, client.bottom + bar->Height() / 2};
    ClientToScreen(m_main, &corner);
    // The whole drag is injected before Pump, so that the sizing finds the move and the release
    // that ends it.
    InjectMouseMove(corner.x, corner.y);
    InjectMouseButton(MouseLeft, true, corner.x, corner.y);
    InjectMouseMove(corner.x + 40, corner.y + 30);
    InjectMouseButton(MouseLeft, false, corner.x + 40, corner.y + 30);
    Pump();
    RECT after{};
    GetWindowRect(m_main, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left + 40);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top + 30);
    EXPECT_EQ(after.left, before.left);
    // The strip is painted again at the new bottom.
    RECT strip = bar->StripRect();
    GetClientRect(m_main, &client);
    EXPECT_EQ(strip.bottom - strip.top, bar->Height());
}

TEST_F(HelpBarTest, TheStripWithATextMatchesItsReferencePicture) {
    UseHelpData({{"M20", "Opens a library and runs its start-up method"}});
    ShowBar();
    bar->ShowObjectReference(HelpReferenceMenu, 20, 0, 0, 0, 0);
    Pump();
    RECT outer{};
    GetWindowRect(m_main, &outer);
    RECT strip = bar->StripRect();
    // StripRect counts from the window's outer corner, while the picture is compared in screen
    // coordinates, so the window's position is added.
    OffsetRect(&strip, outer.left, outer.top);
    ExpectLikeReference("help_bar_strip", strip);
}

TEST_F(HelpBarTest, ThePopupTipHasItsShadowAndEndsAtAKey) {
    POINT at{300, 200};
    InjectMouseMove(at.x, at.y);
    Pump();
    RECT tip{};
    bool shown = false;
    // ShowHelpPopup does not return until the tip is closed, so the checks must be scripted
    // beforehand and run inside it. The step stores the tip's rectangle for the checks after the
    // call, and its Escape key is what lets the call return.
    dialog_test::Script({[&] {
        HWND popup = GetActiveWindow();
        ASSERT_NE(popup, nullptr);
        shown = IsWindowVisible(popup);
        GetWindowRect(popup, &tip);
        ExpectLikeReference("help_popup_tip", tip);
        dialog_test::Key(VK_ESCAPE);
    }});
    std::string text = "Opens a library and runs its start-up method";
    ShowHelpPopup(&text);
    EXPECT_TRUE(shown);
    // The tip opens 10 pixels left of and above the mouse, so with the mouse at 300, 200 its
    // corner is at 290, 190.
    EXPECT_EQ(tip.left, at.x - 10);
    EXPECT_EQ(tip.top, at.y - 10);
    EXPECT_FALSE(dialog_test::RunNextStep()); // the step ran inside the tip
}

// Context help end to end: the help key switches context-help mode on,
// the reference of the object clicked opens the help window at the topic
// its context maps to.
class ContextHelpTest : public HelpBarTest {
protected:
    // The main help file lies in the program's folder (beside the test).
    void SetUp() override {
        HelpBarTest::SetUp();
        // The key states come from the window manager, as at start-up.
        ConnectKeyboardQueries();
    }
    // The one main help file of the program's folder serves the tests
    // that run at the same time in other processes one after another: a
    // test that writes it, or needs it absent, holds its lock until the end.
    void HoldMainHelp() {
        String255 path;
        GetHelpFilePath(nullptr, HelpFileMain, path);
        m_file = path.CText();
        m_lock = ::open((m_file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(m_lock, 0);
        ASSERT_EQ(::flock(m_lock, LOCK_EX), 0);
    }
    // The bar notes the help files when it is made.
    void RemakeBar() {
        m_record->m_helpBar = std::make_unique<HelpBar>();
        bar = m_record->m_helpBar.get();
    }
    // The order matters: the lock comes before the write, and the file is closed before the bar is
    // remade, so that the new bar finds it complete. The topics are appended to the header line
    // that starts the file.
    void WriteMainHelp(const std::string& topics) {
        HoldMainHelp();
        std::FILE* file = std::fopen(m_file.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::string text = "ZERVAHELP 1\n" + topics;
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        RemakeBar();
    }
    // The bar goes before its help file. The file is removed while the lock is still held, so the
    // next process to get the lock finds no file left over; closing the descriptor then releases
    // the lock. A test that never called HoldMainHelp has an empty m_file and -1 in m_lock, and
    // skips both steps.
    void TearDown() override {
        InstallKeyboardDefaults();
        HelpBarTest::TearDown();
        if (!m_file.empty())
            std::remove(m_file.c_str());
        if (m_lock >= 0)
            ::close(m_lock);
    }
    // Runs the event at once, without the message queue, so its effects can be checked right after
    // the call.
    static void Deliver(int32_t code, uint32_t keyCode, int16_t value = 0) {
        WindowMessageAction event(code, value, NoPoint, keyCode);
        event.Run();
    }
    std::string m_file;
    int m_lock = -1;
};

TEST_F(ContextHelpTest, ShiftF1ThenADialogControlOpensTheHelpWindowAtItsTopic) {
    char topic[200];
    // The topic is named by its context in decimal: 1930 * 32768 + 5 is 63242245. Dialog 1930
    // keeps its control numbers in the mapping, so the click must arrive at exactly this topic.
    std::snprintf(topic, sizeof topic,
                  "topic %u\ntitle Window layouts\ntext\nHow a window is laid out.\nend\n", D(1930, 5));
    WriteMainHelp(topic);
    ASSERT_TRUE(bar->HasMainHelp());

    KeyCode shiftF1{};
    MakeSpecialKeyCode(shiftF1, HelpKeyNumber, true, false, false);
    Deliver(WindowEventKey, shiftF1.code);
    EXPECT_TRUE(bar->IsContextHelpMode());
    EXPECT_FALSE(bar->IsPopupMode());

    // The window object under the click hands over its reference.
    bar->ShowObjectReference(HelpReferenceDialog, 1930, 5, 0, 0, 0);
    HWND help = FindHelpWindow(m_file.c_str());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(HelpWindowContext(help), D(1930, 5));

    // The click itself ends the mode.
    Deliver(WindowEventHelpClick, 0);
    EXPECT_FALSE(bar->IsContextHelpMode());
    // Closes the help window before TearDown removes the file it shows.
    WinHelp(m_main, m_file.c_str(), HELP_QUIT, 0);
}

TEST_F(ContextHelpTest, TheHelpKeyNeedsAHelpFile) {
    KeyCode shiftF1{};
    MakeSpecialKeyCode(shiftF1, HelpKeyNumber, true, false, false);
    // Takes the lock without writing a file. The bar from SetUp was made before the lock was held
    // and may have noted a file of another process, so it is made again now that the file is known
    // to be absent.
    HoldMainHelp();
    RemakeBar();
    ASSERT_FALSE(bar->HasMainHelp() || bar->HasSecondHelp());
    Deliver(WindowEventKey, shiftF1.code);
    EXPECT_FALSE(bar->IsContextHelpMode());
}

TEST_F(ContextHelpTest, F1AsksHelpForTheReferenceOnShowAndInAMenuGivesCode57) {
    WriteMainHelp("topic 1\ntitle Contents\ntext\nContents.\nend\n");
    // Set after WriteMainHelp, because that call replaces the bar and with it the data source.
    UseHelpData({{"M20", "Opens a library"}});
    bar->ShowObjectReference(HelpReferenceMenu, 20, 0, 0, 0, 0);
    KeyCode f1{};
    MakeSpecialKeyCode(f1, HelpKeyNumber, false, false, false);
    int32_t before = SystemEventsRun();
    Deliver(WindowEventKey, f1.code);
    // Two events ran: the key itself and the object help it raised, which is the last one.
    EXPECT_EQ(SystemEventsRun(), before + 2);
    EXPECT_EQ(LastSystemEventCode(), WindowEventHelpObject);

    // A menu line selected, then idle in the menu with F1 down.
    Deliver(WindowEventMenuSelectKey, 0, 7205);
    InjectKey(VK_F1, 0, true);
    Pump();
    before = SystemEventsRun();
    Deliver(WindowEventMenuIdle, f1.code);
    EXPECT_EQ(SystemEventsRun(), before + 2);
    EXPECT_EQ(LastSystemEventCode(), WindowEventHelpMenuCommand);
    InjectKey(VK_F1, 0, false);
    Pump();
    // Nothing is pending any more: idle again gives no help.
    before = SystemEventsRun();
    Deliver(WindowEventMenuIdle, f1.code);
    // One event is the idle event itself; no help event follows it, although the same key code is
    // passed.
    EXPECT_EQ(SystemEventsRun(), before + 1);
}

// Topic 29052 uses its plain menu context, 0xD0000000 + 29052 * 8192 = 0xDE2F8000. Topic 29059 is
// an exception: its own context would be 0xDE306000, but it opens 0xDE304001, the context of 29058
// plus 1.
TEST_F(ContextHelpTest, HelpTopicsOfTheHelpMenu) {
    WriteMainHelp("topic 0xDE2F8000\ntitle Second topic\ntext\nx\nend\ntopic 0xDE304001\ntitle "
                  "Fifty-nine\ntext\ny\nend\n");
    bar->ShowHelpTopic(29052);
    HWND help = FindHelpWindow(m_file.c_str());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(HelpWindowContext(help), 0xDE2F8000u);
    bar->ShowHelpTopic(29059);
    EXPECT_EQ(HelpWindowContext(FindHelpWindow(m_file.c_str())), 0xDE304001u);
    WinHelp(m_main, m_file.c_str(), HELP_QUIT, 0);
}

// The strip in a real SDL2 window; skipped where no display server can be
// opened (ctest runs it under Xvfb).
class SdlHelpBarTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here still leads to TearDown, so the members start as null and
    // show it how far the setup came.
    void SetUp() override {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "no display server";
        setenv("ZERVA_DISPLAY", "sdl", 1);
        bool opened = false;
        // OpenDisplay may come back with another kind of display, which does not count as success.
        // Each try closes the current display first, and with waits of 200 ms between five tries
        // this adds at most 800 ms of sleeping.
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            CloseDisplay();
            opened = OpenDisplay() == DisplayKind::Sdl;
        }
        if (!opened)
            GTEST_SKIP() << "SDL could not open a window";
        GraphicsSettings() = DrawingSettings();
        GraphicsSettings().threeDLook = true;
        // The previous library is kept so that TearDown can put it back. The resources and window
        // classes are in place before the window is created.
        m_library = LoadLibrary(ZERVA_BIN_DIR "/zervares.so");
        m_previousLibrary = ResourceLibrary();
        SetResourceLibrary(m_library);
        ResetMainLoopState();
        ASSERT_TRUE(RegisterWindowClasses(nullptr));
        m_main = CreateWindowEx(0, MainWindowClassName, "Zerva 7", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                                0, 640, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_main, nullptr);
        SetMainLoopWindow(m_main);
        ShowWindow(m_main, SW_SHOWNORMAL);
        m_record = std::make_unique<ApplicationRecord>(&m_status);
        m_record->m_mainWindow = m_main;
        m_record->m_helpBar = std::make_unique<HelpBar>();
    }
    void TearDown() override {
        // The record and its bar go before the window they refer to. Messages left by the
        // destruction are then handled, and a pending quit message is taken so that it cannot end
        // the loop of a later test.
        m_record.reset();
        if (m_main != nullptr)
            DestroyWindow(m_main);
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
        int code;
        TakeQuitMessage(code);
        ResetMainLoopState();
        if (m_library != nullptr) {
            // The old library is put back before this one is freed, so that the current resource
            // library never points at an unloaded module.
            SetResourceLibrary(m_previousLibrary);
            FreeLibrary(m_library);
        }
        GraphicsSettings() = DrawingSettings();
        // Later tests in this process get the headless display again: the variable is set first,
        // then the SDL display is closed.
        setenv("ZERVA_DISPLAY", "headless", 1);
        CloseDisplay();
    }
    // A real desktop sends its events late, so one empty queue does not mean the window is
    // settled. It makes 20 rounds, each waiting up to 25 ms for a display event, about half a
    // second when nothing comes. The drain after the loop handles an event injected in the last
    // round, before the screen is presented.
    void Settle() {
        MSG message;
        for (int round = 0; round < 20; ++round) {
            while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&message);
            DisplayEvent event;
            if (WaitDisplayEvent(event, 25))
                InjectDisplayEvent(event);
        }
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
        PresentScreen();
    }

    HWND m_main = nullptr;
    HMODULE m_library = nullptr;
    ModuleRecord* m_previousLibrary = nullptr;
    int16_t m_status = 0;
    std::unique_ptr<ApplicationRecord> m_record;
};

TEST_F(SdlHelpBarTest, TheStripLiesInsideTheRealWindowBelowTheClientArea) {
    HelpBar* bar = m_record->m_helpBar.get();
    bar->SetHelpDataSource(std::make_unique<FakeHelpData>(
        std::map<std::string, std::string>{{"M20", "Opens a library and runs its start-up method"}}));
    bar->SetEnabled(true);
    bar->ApplyVisibility();
    bar->ShowObjectReference(HelpReferenceMenu, 20, 0, 0, 0, 0);
    Settle();
    // The frame the desktop draws is not ours, but the strip is: a repaint
    // of the frame paints it again.
    int32_t painted = bar->ButtonStripUpdates();
    // RDW_UPDATENOW paints before the call returns, so the counter can be compared without
    // handling messages first.
    RedrawWindow(m_main, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_GT(bar->ButtonStripUpdates(), painted);
    Settle();
    std::string path = reference_picture::OutputPath("help_bar_strip_sdl.png");
    ASSERT_TRUE(SaveMainWindowCapture(path.c_str()));
    cairo_surface_t* capture = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(capture), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(capture);
    int width = cairo_image_surface_get_width(capture), height = cairo_image_surface_get_height(capture);
    // Rows are found by the stride, which is in bytes and may be larger than the width needs. The
    // mask removes the top byte, leaving 0xRRGGBB.
    auto pixel = [&](int x, int y) {
        const unsigned char* row = cairo_image_surface_get_data(capture) +
                                   static_cast<size_t>(y) * cairo_image_surface_get_stride(capture);
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    };
    // The window shows the client area with the strip below it, at the
    // bottom of what the desktop's frame holds.
    RECT client{};
    GetClientRect(m_main, &client);
    POINT origin{0, 0};
    ClientToScreen(m_main, &origin);
    RECT outer{};
    GetWindowRect(m_main, &outer);
    EXPECT_GE(height, client.bottom + bar->Height());
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // A COLORREF holds red in its lowest byte, while the picture's pixels hold blue there, so the
    // channels are put in the other order: RGB(1, 2, 3) is 0x030201 as a COLORREF and 0x010203
    // here.
    uint32_t faceRgb = static_cast<uint32_t>(GetRValue(face) << 16 | GetGValue(face) << 8 | GetBValue(face));
    // Measured up from the bottom of the capture. The first sample lies two rows above that
    // bottom, inside the strip; the second lies three rows above the strip and must differ, which
    // proves the strip ends where the client area begins.
    int stripTop = height - bar->Height();
    EXPECT_EQ(pixel(width / 2, stripTop + bar->Height() - 2), faceRgb);
    EXPECT_NE(pixel(width / 2, stripTop - 3), faceRgb); // the client area's background
    cairo_surface_destroy(capture);
}

} // namespace
