// The debugger road, driven as a developer drives it: starts the program on
// the X server that DISPLAY names with a library whose start-up method puts
// its menu (with the line Sum) on the bar, then clicks through XTest:
//
//   1. the Library menu's line "Debug methods", then the menu line Sum: the
//      method stops at its break line, 2, and the method editor shows it
//      with the stop's mark (REFERENCES/debugger_road_break.png);
//   2. a right press on the command of line 4, held to the line popup's
//      "Breakpoint", then Go: the stop at line 4
//      (REFERENCES/debugger_road_line4.png);
//   3. Step over: the stop at line 5, the breakpoint's mark on line 4
//      (REFERENCES/debugger_road_step.png);
//   4. the main window is asked to close as the desktop asks: the program
//      ends with exit code 0, the stopped method with it.
//
//   debugger_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS
//
// The points clicked are the places of the menu titles, the menu lines and
// the editor's lines in the main window, measured from its top left corner.
// Each picture is the whole main window at the stop; the pictures taken go
// to SCREENSHOTS (when one never matches, or there is no reference, it is
// the picture to look at, or to take as the reference). Exits 0 when all
// went well, 1 with a message on standard error otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "main_window_x11.h"
#include "probe_pictures.h"
#include "xtest_program.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "debugger_road_probe: %s\n", what.c_str());
    return 1;
}

void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

struct Place {
    int x;
    int y;
};

// In the main window, from its top left corner.
constexpr Place LibraryMenuTitle{20, 10};
constexpr Place DebugMethodsLine{56, 252};
constexpr Place StartMenuTitle{260, 10};
constexpr Place SumLine{280, 48};
// The method editor's line 4, on its command, and the item of the popup a
// right press there opens.
constexpr Place LineFourCommand{195, 119};
constexpr Place BreakpointItem{240, 130};
constexpr Place GoButton{217, 428};
constexpr Place StepOverButton{313, 428};


class Driver {
public:
    Driver(Display* display, Window window) : m_display(display), m_window(window) {}

    // A press of the button (1 left, 3 right) at a point of the main window.
    void Click(Place place, unsigned button = 1, bool release = true) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), place.x, place.y, &x, &y,
                              &child);
        XTestFakeMotionEvent(m_display, -1, x - 20, y - 20, CurrentTime);
        XSync(m_display, False);
        Pause(100);
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
        Pause(100);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XSync(m_display, False);
        if (!release)
            return;
        Pause(200);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
        // Longer than a double click takes: the next click is one of its own.
        Pause(800);
    }
    // A right press at the point, held while the hand moves to the popup's
    // item, released there.
    void Choose(Place press, Place item) {
        Click(press, 3, false);
        Pause(800);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), item.x, item.y, &x, &y, &child);
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
        Pause(300);
        XTestFakeButtonEvent(m_display, 3, False, CurrentTime);
        XSync(m_display, False);
        Pause(800);
    }
    Picture Screen() const { return TakePicture(m_display, m_window); }
    void Save(const std::string& path) const { SavePicture(Screen(), path.c_str()); }
    // Looks until the main window shows the reference, for the seconds at
    // most; the last picture goes to the path.
    bool WaitForPicture(const std::string& reference, const std::string& saved, int seconds,
                        std::string& why) const {
        Picture expected = ReadPicture(reference.c_str());
        Picture picture;
        bool matched = false;
        for (int i = 0; i < seconds * 10 && !matched; ++i) {
            if (i > 0)
                Pause(100);
            picture = Screen();
            matched = Same(picture, expected);
        }
        if (picture.width == 0 || !SavePicture(picture, saved.c_str()))
            why = "the picture could not be taken or saved as " + saved;
        else if (expected.width == 0)
            why = "there is no reference " + reference + "; " + saved + " shows what the window shows";
        else if (!matched)
            why = "the window never showed " + reference + "; " + saved + " shows what it showed";
        return matched;
    }
    // Waits until two pictures half a second apart are the same.
    void Settle() const {
        Picture before = Screen();
        for (int i = 0; i < 40; ++i) {
            Pause(500);
            Picture now = Screen();
            if (Same(now, before))
                return;
            before = now;
        }
    }

private:
    Display* m_display;
    Window m_window;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return Fail("usage: debugger_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS");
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
    driver.Save(screenshots + "/debugger_road_start.png");
    std::string why;
    // 1. The debugger on, then Sum: the stop at its break line.
    driver.Click(LibraryMenuTitle);
    driver.Click(DebugMethodsLine);
    driver.Click(StartMenuTitle);
    driver.Click(SumLine);
    if (!driver.WaitForPicture(references + "/debugger_road_break.png", screenshots + "/debugger_road_break.png",
                               20, why))
        return stop("after Sum: " + why);

    // 2. A breakpoint on line 4 from its line popup, then Go: the stop at 4.
    driver.Choose(LineFourCommand, BreakpointItem);
    driver.Click(GoButton);
    if (!driver.WaitForPicture(references + "/debugger_road_line4.png",
                               screenshots + "/debugger_road_line4.png", 20, why))
        return stop("after Go to the breakpoint: " + why);

    // 3. Step over: the stop at 5.
    driver.Click(StepOverButton);
    if (!driver.WaitForPicture(references + "/debugger_road_step.png", screenshots + "/debugger_road_step.png",
                               20, why))
        return stop("after Step over: " + why);

    // 4. Closing the main window ends the program, the stopped method
    // with it.
    RequestClose(display, window);
    int code = WaitForExit(child, std::chrono::seconds(20));
    XCloseDisplay(display);
    if (code != 0)
        return Fail("the program ended with exit code " + std::to_string(code));
    return 0;
}
