// A field's link pasted into a second run of the program, as two users of
// one desktop do it: starts the program (A) on the X server that DISPLAY
// names with the example's library, and when its window ENTRY shows, a
// second run (B) on the library SECOND, whose start-up opens ENTRY too;
// then through XTest:
//
//   1. in A, 42 typed into the ID field and Find: the record 42 shows; a
//      click back into the ID field and Control+C put the field's link on
//      the desktop's clipboard;
//   2. in B, a click into the ID field, then the menu bar's Edit menu: its
//      line "Paste link" usable, "Remove links" grey
//      (REFERENCES/field_link_paste_to_paste.png, the two lines); the line
//      "Paste link": B's ID field shows 42, A's value
//      (field_link_paste_42.png, the field alone);
//   3. in A, 77 typed into the ID field and Find: A's server advises its
//      links after the window's fields are drawn again, and B's field
//      follows with 77 (field_link_paste_77.png);
//   4. in B, the Edit menu, both lines usable now
//      (field_link_paste_to_remove.png); its "Remove links", and a click into the Name
//      field: B's ID field shows its 77 unselected (field_link_paste_kept.png);
//   5. in A, 99 typed and Find: A's field shows 99 (field_link_paste_99.png)
//      while B's keeps 77;
//   6. both main windows are asked to close as the desktop asks: both runs
//      end with exit code 0.
//
//   field_link_paste_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS SECOND
//
// B's main window is moved to the screen's bottom right corner, where it
// leaves A's window ENTRY uncovered.
// The points clicked are measured from a main window's top left corner.
// Exits 0 when all went well, 1 with a message on standard error otherwise
// (the last picture of a field that never matched goes to SCREENSHOTS, and
// pictures of both main windows to SCREENSHOTS/field_link_paste_A.png and
// field_link_paste_B.png).
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>

#include "entry_window_probe.h"
#include "main_window_x11.h"
#include "probe_driver.h"
#include "probe_pictures.h"
#include "tests/support/road_window_layout.h"
#include "xtest_program.h"

namespace {

using namespace test_support;

// The menu bar's Edit title and two lines of its menu.
constexpr Place EditMenuTitle{62, 10};
constexpr Place PasteLinkLine{90, 172};
constexpr Place RemoveLinksLine{90, 190};

// The Edit menu's lines Paste link and Remove links, in a picture of the
// main window with the menu open.
Picture LinkLines(const Picture& picture) {
    return CropPicture(picture, 48, 163, 150, 36);
}

// ENTRY's ID field, in a picture of the main window.
Picture IdField(const Picture& picture) {
    const RoadWindowObject& id = RoadWindowObjects[RoadFieldId - 1];
    return CropPicture(picture, RoadWindowLeft + id.left, MainClientTop + RoadWindowTop + id.top, id.width,
                       id.height);
}

// Replaces what the ID field holds with the digits and finds that record
// (ENTRY's Find button), the field's content first selected whole by a
// click, End and Shift+Home.
void FindById(MainWindowDriver& driver, const std::string& digits) {
    driver.Focus();
    driver.Click(InEntry(RoadFieldId));
    driver.Key(XK_End);
    driver.Key(XK_Home, true);
    driver.Type(digits);
    driver.Click(InEntry(RoadFieldFind));
    driver.Settle();
}

} // namespace

int main(int argc, char** argv) {
    RoadProbe a("field_link_paste_road_probe");
    if (int failed = a.StartWith(argc, argv, 1, "SECOND"))
        return failed;
    RoadProbe b("field_link_paste_road_probe");
    MainWindowDriver inA(a.display, a.window);
    MainWindowDriver fieldOfA(a.display, a.window, IdField);
    auto stop = [&](const std::string& what) {
        inA.Save(a.screenshots + "/field_link_paste_A.png");
        if (b.display != nullptr)
            MainWindowDriver(b.display, b.window).Save(a.screenshots + "/field_link_paste_B.png");
        b.Stop();
        return a.Fail(what);
    };
    if (!WaitForEntry(inA))
        return stop("the window ENTRY did not show in the first run");
    inA.Settle();

    // 1. The link of A's ID field holding 42.
    FindById(inA, "42");
    inA.Click(InEntry(RoadFieldId));
    inA.ControlKey(XK_c);

    // B beside A.
    if (b.StartBeside(a, argv[1], argv[5]) != 0)
        return stop("the second run's main window did not appear");
    XWindowAttributes placeOfB;
    XGetWindowAttributes(b.display, b.window, &placeOfB);
    int screenWidth = DisplayWidth(b.display, DefaultScreen(b.display));
    int screenHeight = DisplayHeight(b.display, DefaultScreen(b.display));
    XMoveWindow(b.display, b.window, screenWidth - placeOfB.width - 2 * placeOfB.border_width,
                screenHeight - placeOfB.height - 2 * placeOfB.border_width);
    XSync(b.display, False);
    MainWindowDriver inB(b.display, b.window);
    MainWindowDriver fieldOfB(b.display, b.window, IdField);
    if (!WaitForEntry(inB))
        return stop("the window ENTRY did not show in the second run");
    inB.Settle();

    std::string why;
    // Whether the driver's part of its window shows REFERENCES/<name>.png
    // within the seconds, the last picture going to SCREENSHOTS/<saved>.png
    // (by default the same name); why tells the step otherwise.
    auto shows = [&](const MainWindowDriver& driver, const std::string& name, int seconds,
                     const std::string& step, const std::string& saved = "") {
        if (driver.WaitForPicture(a.references + "/" + name + ".png",
                                  a.screenshots + "/" + (saved.empty() ? name : saved) + ".png", seconds, why))
            return true;
        why = step + ": " + why;
        return false;
    };
    // B's ID field made current, and B's Edit menu opened over it.
    MainWindowDriver linesOfB(b.display, b.window, LinkLines);
    auto openEditMenuOfB = [&] {
        inB.Focus();
        inB.Click(InEntry(RoadFieldId));
        inB.Click(EditMenuTitle);
    };

    // 2. Paste link into B's ID field.
    openEditMenuOfB();
    if (!shows(linesOfB, "field_link_paste_to_paste", 5, "the Edit menu opened over the ID field"))
        return stop(why);
    inB.Click(PasteLinkLine);
    if (!shows(fieldOfB, "field_link_paste_42", 20, "the link pasted"))
        return stop(why);

    // 3. A's next record: B follows.
    FindById(inA, "77");
    if (!shows(fieldOfB, "field_link_paste_77", 20, "A found 77"))
        return stop(why);

    // 4. Remove links in B.
    openEditMenuOfB();
    if (!shows(linesOfB, "field_link_paste_to_remove", 5, "the Edit menu opened over the linked ID field"))
        return stop(why);
    inB.Click(RemoveLinksLine);
    // B's ID field left for the next: it shows its 77 unselected.
    inB.Click(InEntry(RoadFieldName));
    if (!shows(fieldOfB, "field_link_paste_kept", 20, "the links removed"))
        return stop(why);

    // 5. A's next record: B keeps 77.
    FindById(inA, "99");
    if (!shows(fieldOfA, "field_link_paste_99", 20, "A found 99", "field_link_paste_99_A"))
        return stop(why);
    // Time for an advise that should not come to arrive.
    inB.Settle();
    if (!shows(fieldOfB, "field_link_paste_kept", 1, "the links removed, A found 99", "field_link_paste_removed"))
        return stop(why);

    // 6. Both runs end.
    if (int failed = b.End()) {
        a.Stop();
        return failed;
    }
    return a.End();
}
