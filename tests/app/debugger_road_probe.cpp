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
//   4. a right press on TOTAL of line 4, held to the value popup's "Stop on
//      change", the breakpoint taken off through the line popup, Go: the
//      watch stops the method at 5 when TOTAL becomes 3, which its value
//      window shows in front of the editor (REFERENCES/debugger_road_watch.png);
//   5. 100 typed over the 3 and Tab: TOTAL is 100, as the value window's
//      own popup (a right press on its name) shows
//      (REFERENCES/debugger_road_stored.png), where "Stop on change" takes
//      the watch off; the editor brought to front, Go: the method runs to
//      its end and its message shows 103
//      (REFERENCES/debugger_road_message.png), which OK closes;
//   6. the main window is asked to close as the desktop asks: the program
//      ends with exit code 0.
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
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "probe_driver.h"
#include "probe_pictures.h"

namespace {

// In the main window, from its top left corner.
constexpr Place LibraryMenuTitle{20, 10};
constexpr Place DebugMethodsLine{56, 252};
constexpr Place StartMenuTitle{260, 10};
constexpr Place SumLine{280, 48};
// The method editor's line 4, on its command and on its TOTAL, with the
// items of the popups a right press there opens.
constexpr Place LineFourCommand{195, 119};
constexpr Place BreakpointItem{240, 130};
constexpr Place LineFourTotal{250, 119};
constexpr Place StopOnChangeItem{307, 202};
// The value window's name, and the item of the popup a right press there
// opens.
constexpr Place ValueWindowName{30, 58};
constexpr Place ValueWindowStopOnChangeItem{87, 141};
// The part of the editor's title the value window leaves free.
constexpr Place EditorTitle{550, 32};
constexpr Place GoButton{217, 428};
constexpr Place StepOverButton{313, 428};
// The value window's entry, right of its text.
constexpr Place ValueEntry{300, 80};
// The OK button of the method's message.
constexpr Place MessageOk{200, 686};

// The main window's driver with the press held while the hand moves to a
// popup's item.
class Driver : public MainWindowDriver {
public:
    using MainWindowDriver::MainWindowDriver;

    // A right press at the point, held while the hand moves to the popup's
    // item, released there.
    void Choose(Place press, Place item) {
        Press(press, item);
        Release(3);
    }
    // The press held at the popup's item.
    void Press(Place press, Place item) {
        Click(press, 3, false);
        Pause(800);
        int x = 0, y = 0;
        RootPoint(item, x, y);
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
        Pause(300);
    }
};

} // namespace

int main(int argc, char** argv) {
    RoadProbe probe("debugger_road_probe");
    if (int failed = probe.Start(argc, argv))
        return failed;
    const std::string& references = probe.references;
    const std::string& screenshots = probe.screenshots;
    Driver driver(probe.display, probe.window);
    driver.Settle();
    driver.Save(screenshots + "/debugger_road_start.png");
    std::string why;
    // 1. The debugger on, then Sum: the stop at its break line.
    driver.Click(LibraryMenuTitle);
    driver.Click(DebugMethodsLine);
    driver.Click(StartMenuTitle);
    driver.Click(SumLine);
    if (!driver.WaitForPicture(references + "/debugger_road_break.png",
                               screenshots + "/debugger_road_break.png", 20, why))
        return probe.Fail("after Sum: " + why);

    // 2. A breakpoint on line 4 from its line popup, then Go: the stop at 4.
    driver.Choose(LineFourCommand, BreakpointItem);
    driver.Click(GoButton);
    if (!driver.WaitForPicture(references + "/debugger_road_line4.png",
                               screenshots + "/debugger_road_line4.png", 20, why))
        return probe.Fail("after Go to the breakpoint: " + why);

    // 3. Step over: the stop at 5.
    driver.Click(StepOverButton);
    if (!driver.WaitForPicture(references + "/debugger_road_step.png",
                               screenshots + "/debugger_road_step.png", 20, why))
        return probe.Fail("after Step over: " + why);

    // 4. A watch on TOTAL, the breakpoint off, Go: the watch's stop.
    driver.Choose(LineFourTotal, StopOnChangeItem);
    driver.Choose(LineFourCommand, BreakpointItem);
    driver.Click(GoButton);
    if (!driver.WaitForPicture(references + "/debugger_road_watch.png",
                               screenshots + "/debugger_road_watch.png", 20, why))
        return probe.Fail("after Go to the watch: " + why);

    // 5. 100 for the 3, the watch off, Go: the message of the sum.
    driver.Click(ValueEntry);
    driver.Key(XK_BackSpace);
    driver.Type("100");
    driver.Key(XK_Tab);
    driver.Press(ValueWindowName, ValueWindowStopOnChangeItem);
    bool stored = driver.WaitForPicture(references + "/debugger_road_stored.png",
                                        screenshots + "/debugger_road_stored.png", 20, why);
    driver.Release(3);
    if (!stored)
        return probe.Fail("after 100 typed: " + why);
    driver.Click(EditorTitle);
    driver.Click(GoButton);
    if (!driver.WaitForPicture(references + "/debugger_road_message.png",
                               screenshots + "/debugger_road_message.png", 20, why))
        return probe.Fail("after Go to the end: " + why);
    driver.Click(MessageOk);
    driver.Settle();

    // 6. Closing the main window ends the program.
    return probe.End();
}
