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
//      (REFERENCES/query_road_destination.png), File,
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

#include <chrono>
#include <cstdio>
#include <string>

#include "probe_driver.h"
#include "probe_pictures.h"

namespace {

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
// The destination dialog's File button.
constexpr Place FileButton{250, 64};
// The query window's buttons.
constexpr Place LayoutButton{101, 56};
constexpr Place PreviewButton{164, 56};
constexpr Place PrintToButton{293, 56};

} // namespace

int main(int argc, char** argv) {
    RoadProbe probe("query_road_probe");
    if (int failed = probe.Start(argc, argv))
        return failed;
    const std::string& references = probe.references;
    const std::string& screenshots = probe.screenshots;
    MainWindowDriver driver(probe.display, probe.window);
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
        return probe.Fail("after ITEMS.QRY opened: " + why);

    // 2. The preview: the screen report of the run.
    driver.Click(PreviewButton);
    if (!expect("query_road_preview", 30))
        return probe.Fail("after Preview: " + why);
    // 3. The layout.
    driver.Click(LayoutButton);
    if (!expect("query_road_layout", 20))
        return probe.Fail("after Layout: " + why);

    // 4. The page settings: a left margin of 1.
    driver.Click(SqlMenuTitle);
    driver.Click(PageSettingsLine);
    if (!expect("query_road_page_settings", 20))
        return probe.Fail("after Page settings: " + why);
    driver.Click(LeftMarginEntry);
    driver.Key(XK_End);
    for (int i = 0; i < 6; ++i)
        driver.Key(XK_BackSpace);
    driver.Type("1");
    if (!expect("query_road_left_margin", 20))
        return probe.Fail("after the left margin typed: " + why);
    driver.Click(PageSettingsOk);

    // 5. Print to: the destination dialog.
    driver.Click(PrintToButton);
    Pause(2000);
    if (!expect("query_road_destination", 20))
        return probe.Fail("after Print to: " + why);
    driver.Click(FileButton);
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
        return probe.Fail("after Close query: " + why);
    driver.Click(SaveNoButton);
    driver.Settle();

    // 7. Closing the main window ends the program.

    return probe.End();
}
