// The window parts road, driven as a user drives it: starts the program on
// the X server that DISPLAY names with a library whose start-up method
// opens the window ENTRY with its menu bar, its toolbar and its button
// strip, then through XTest:
//
//   1. the window shows its three parts, the strip's count pane the count
//      of items (REFERENCES/window_parts_open.png);
//   2. the pointer rests on the toolbar's Find: its tip shows, and the
//      help pane the help line of the method it runs
//      (window_parts_tip.png);
//   3. 42 typed into the ID field and the toolbar's Find clicked: the
//      item 42 shows, as the window's own Find button shows it
//      (window_parts_found.png);
//   4. the pointer on the window's Find button: the help pane shows the
//      help line of its method (window_parts_help.png);
//   5. the menu bar's title Road pressed, the pointer down to its line
//      Mark and let go: the line's method writes the empty third pane,
//      the count pane keeps its count (window_parts_marked.png);
//   6. Cancel closes the window, and the main window is asked to close as
//      the desktop asks: the program ends with exit code 0.
//
//   window_parts_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS
//
// The points are measured from the main window's top left corner; the
// pictures compared are the part of the main window ENTRY takes. The
// pictures taken go to SCREENSHOTS (when one never matches, or there is no
// reference, it is the picture to look at, or to take as the reference).
// Exits 0 when all went well, 1 with a message on standard error otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "main_window_x11.h"
#include "probe_driver.h"
#include "probe_pictures.h"
#include "xtest_program.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "window_parts_road_probe: %s\n", what.c_str());
    return 1;
}

// In the main window, from its top left corner.
constexpr Place IdField{180, 127};
constexpr Place NameField{250, 157};
constexpr Place ToolbarFind{59, 81};
constexpr Place FindButton{355, 226};
constexpr Place CancelButton{263, 226};
constexpr Place RoadTitle{59, 57};
constexpr Place MarkLine{75, 77};
// The part of the main window ENTRY takes.
constexpr int WindowPartLeft = 30, WindowPartTop = 24, WindowPartWidth = 410, WindowPartHeight = 290;

Picture WindowPart(const Picture& picture) {
    return CropPicture(picture, WindowPartLeft, WindowPartTop, WindowPartWidth, WindowPartHeight);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return Fail("usage: window_parts_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS");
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
    MainWindowDriver driver(display, window, WindowPart);
    std::string why;
    auto expect = [&](const char* picture, int seconds) {
        bool matched = driver.WaitForPicture(references + "/" + picture, screenshots + "/" + picture, seconds, why);
        if (!matched)
            driver.Save(screenshots + "/window_parts_screen.png");
        return matched;
    };

    // 1. The window with its parts, the count of items in the strip.
    if (!expect("window_parts_open.png", 60))
        return stop(why);
    driver.Focus();

    // 2. The tip of the toolbar's Find.
    driver.MoveTo(ToolbarFind);
    if (!expect("window_parts_tip.png", 10))
        return stop("resting on the toolbar's Find: " + why);

    // 3. The toolbar's Find finds the item of the ID typed.
    driver.Click(IdField);
    driver.Type("42");
    driver.Click(ToolbarFind);
    // (A field without a help line empties the help pane.)
    driver.MoveTo(NameField);
    if (!expect("window_parts_found.png", 10))
        return stop("after the toolbar's Find: " + why);

    // 4. The help pane shows the help line of the button under the pointer.
    driver.MoveTo(FindButton);
    if (!expect("window_parts_help.png", 10))
        return stop("on the Find button: " + why);

    // 5. The menu class's line writes the third pane.
    driver.Click(RoadTitle, 1, false);
    Pause(500);
    driver.MoveTo(MarkLine);
    driver.Release();
    driver.MoveTo(Place{ToolbarFind.x, WindowPartTop + WindowPartHeight + 40});
    if (!expect("window_parts_marked.png", 10))
        return stop("after the line Mark: " + why);

    // 6. Cancel closes the window; closing the main window ends the program.
    driver.Click(CancelButton);
    driver.Settle();
    RequestClose(display, window);
    int code = WaitForExit(child, std::chrono::seconds(20));
    XCloseDisplay(display);
    if (code != 0)
        return Fail("the program ended with exit code " + std::to_string(code));
    return 0;
}
