// The query road, driven as a user drives it: starts the program on the X
// server that DISPLAY names with a library whose start-up method fills its
// data file and leaves the program waiting, with the query file ITEMS.QRY
// in the folder, then clicks and types through XTest:
//
//   1. the SQL menu's "Open query...", ITEMS.QRY typed into its file
//      dialog, Enter: the query window shows its query
//      (REFERENCES/query_road_query.png);
//   2. the window's Preview: the query runs into the screen report
//      (REFERENCES/query_road_preview.png);
//   3. the window's Layout: the result report's layout
//      (REFERENCES/query_road_layout.png);
//   4. the SQL menu's "Page settings..." (REFERENCES/query_road_page_settings.png):
//      1 typed for the left margin (REFERENCES/query_road_left_margin.png), OK;
//   5. the window's Print to: the destination dialog
//      (REFERENCES/query_road_destination.png), File (clicked twice: the
//      first click shows the dialog again a step down and right),
//      road-query.txt typed for the file, Enter: the query runs into that
//      file in the dialog's first form, DIF;
//   6. the SQL menu's "Close query": the question whether to save the
//      changes (REFERENCES/query_road_save_prompt.png), No;
//   7. the main window is asked to close as the desktop asks: the program
//      ends with exit code 0.
//
//   query_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS
//
// The points clicked are the places of the menu titles, the menu lines and
// the buttons of the query window and the dialogs in the main window,
// measured from its top left corner. Each picture is the whole main window
// at the stop; the pictures taken go to SCREENSHOTS (when one never
// matches, or there is no reference, it is the picture to look at, or to
// take as the reference). Exits 0 when all went well, 1 with a message on
// standard error otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

#include "main_window_x11.h"
#include "probe_driver.h"
#include "probe_pictures.h"
#include "xtest_program.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "query_road_probe: %s\n", what.c_str());
    return 1;
}

// In the main window, from its top left corner.
constexpr Place SqlMenuTitle{226, 10};
constexpr Place OpenQueryLine{250, 48};
constexpr Place PrintQueryToLine{250, 84};
constexpr Place PageSettingsLine{250, 128};
constexpr Place CloseQueryLine{250, 146};
// The No of the question whether to save the query's changes.
constexpr Place SaveNoButton{634, 520};
// The page settings dialog's left margin and OK.
constexpr Place LeftMarginEntry{160, 65};
constexpr Place PageSettingsOk{280, 233};
// The destination dialog's File button; the first click on the dialog
// shows it again one step down and right, where File is clicked.
constexpr Place FileButton{250, 64};
constexpr Place ShownAgainFileButton{253, 86};
// The query window's buttons.
constexpr Place LayoutButton{101, 56};
constexpr Place PreviewButton{164, 56};
constexpr Place PrintToButton{293, 56};

class Driver : public MainWindowDriver {
public:
    using MainWindowDriver::MainWindowDriver;

    void Key(KeySym symbol, bool shifted = false) {
        KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
        KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
        XSync(m_display, False);
        Pause(60);
    }
    // Letters (capitals with the shift key), digits, '.' and '-'.
    void Type(const std::string& text) {
        for (char c : text) {
            if (std::isupper(static_cast<unsigned char>(c)))
                Key(XK_a + (c - 'A'), true);
            else if (std::islower(static_cast<unsigned char>(c)))
                Key(XK_a + (c - 'a'));
            else if (std::isdigit(static_cast<unsigned char>(c)))
                Key(XK_0 + (c - '0'));
            else if (c == '.')
                Key(XK_period);
            else if (c == '-')
                Key(XK_minus);
        }
        Pause(300);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return Fail("usage: query_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS");
    const std::string references = argv[3];
    const std::string screenshots = argv[4];
    Display* display = nullptr;
    pid_t child = 0;
    if (const char* failed = StartProbedProgram(argv[1], argv[2], display, child))
        return Fail(failed);
    auto stop = [&](const std::string& what) {
        StopProbedProgram(display, child);
        return Fail(what);
    };
    Window window = WaitForMainWindow(display, 30);
    if (window == 0)
        return stop("the main window did not appear");
    Driver driver(display, window);
    driver.Settle();
    driver.Save(screenshots + "/query_road_start.png");
    std::string why;
    auto expect = [&](const char* name, int seconds) {
        driver.Settle();
        return driver.WaitForPicture(references + "/" + name + ".png", screenshots + "/" + name + ".png",
                                     seconds, why);
    };
    // 1. The query file opened through the SQL menu.
    driver.Click(SqlMenuTitle);
    driver.Click(OpenQueryLine);
    driver.Settle();
    driver.Save(screenshots + "/query_road_open.png");
    driver.Type("ITEMS.QRY");
    driver.Key(XK_Return);
    if (!expect("query_road_query", 20))
        return stop("after ITEMS.QRY opened: " + why);

    // 2. The preview: the screen report of the run.
    driver.Click(PreviewButton);
    if (!expect("query_road_preview", 30))
        return stop("after Preview: " + why);
    // 3. The layout.
    driver.Click(LayoutButton);
    if (!expect("query_road_layout", 20))
        return stop("after Layout: " + why);

    // 4. The page settings: a left margin of 1.
    driver.Click(SqlMenuTitle);
    driver.Click(PageSettingsLine);
    if (!expect("query_road_page_settings", 20))
        return stop("after Page settings: " + why);
    driver.Click(LeftMarginEntry);
    driver.Key(XK_End);
    for (int i = 0; i < 6; ++i)
        driver.Key(XK_BackSpace);
    driver.Type("1");
    if (!expect("query_road_left_margin", 20))
        return stop("after the left margin typed: " + why);
    driver.Click(PageSettingsOk);

    // 5. Print to: the destination dialog.
    driver.Click(PrintToButton);
    Pause(2000);
    if (!expect("query_road_destination", 20))
        return stop("after Print to: " + why);
    driver.Click(FileButton);
    driver.Settle();
    driver.Click(ShownAgainFileButton);
    // The file dialog shows the test's own folder: its picture is kept, not
    // compared.
    driver.Settle();
    driver.Save(screenshots + "/query_road_file.png");
    driver.Type("road-query.txt");
    driver.Key(XK_Return);
    driver.Settle();

    // 6. The window closed, its changes not saved.
    driver.Click(SqlMenuTitle);
    driver.Click(CloseQueryLine);
    if (!expect("query_road_save_prompt", 20))
        return stop("after Close query: " + why);
    driver.Click(SaveNoButton);
    driver.Settle();

    // 7. Closing the main window ends the program.

    RequestClose(display, window);
    int code = WaitForExit(child, std::chrono::seconds(20));
    XCloseDisplay(display);
    if (code != 0)
        return Fail("the program ended with exit code " + std::to_string(code));
    return 0;
}
