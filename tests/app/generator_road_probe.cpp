// The generator road, driven as a developer drives it: starts the program
// on the X server that DISPLAY names with a library whose start-up method
// only opens the road's data file, then clicks through XTest:
//
//   1. the Design menu's line "New dialog window": the chooser of file
//      classes opens on ITEMS, the library's one file class;
//   2. the chooser's OK: the window generator opens for ITEMS;
//   3. the generator's OK: the class W_ITEMS is made and opened as a
//      window on ITEMS, in the main window's top left corner: that part
//      of the main window must then show REFERENCES/generator_road_window.png
//      (the record buttons live, Edit and Delete waiting for a record, OK
//      and Cancel for data entry);
//   4. Next twice: the window shows the second item, and Edit and Delete
//      are live with a record loaded, REFERENCES/generator_road_next.png;
//   5. with the window still in front, the Design menu's "New report":
//      the chooser's OK on ITEMS, the report generator's columns and OK
//      make the columnar report class C_ITEMS;
//   6. with the window still in front, the Design menu's "New window":
//      the menu generator takes the click on W_ITEMS and its OK places the
//      menu it made on the menu bar, whose title shows at once,
//      REFERENCES/generator_road_bar.png; the window closed, the menu's
//      line "Open W_ITEMS" opens it again, REFERENCES/generator_road_menu.png;
//   7. the menu's line "Print C_ITEMS" prints the columnar report to the
//      printer the start chose: the "PDF file" printer, whose documents go
//      to DOCUMENTS;
//   8. once the document is whole, the main window is asked to close as
//      the desktop asks: the program ends with exit code 0.
//
//   generator_road_probe PROGRAM LIBRARY REFERENCES SCREENSHOTS DOCUMENTS
//
// The points clicked are the places of the menu title, the menu line and
// the two OK buttons in the main window, measured from its top left
// corner. The pictures taken go to SCREENSHOTS (when one never matches, or
// there is no reference, it is the picture to look at, or to take as the
// reference). Exits 0 when all went well, 1 with a message on standard
// error otherwise.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "probe_driver.h"
#include "probe_pictures.h"

namespace {

// In the main window, from its top left corner.
constexpr Place DesignMenuTitle{134, 10};
constexpr Place NewDialogWindowLine{180, 93};
constexpr Place ChooserOk{134, 279};
constexpr Place GeneratorOk{315, 344};
constexpr Place NextButton{452, 62};
constexpr Place WindowCloseBox{482, 30};
constexpr Place NewWindowLine{180, 111};
constexpr Place NewReportLine{180, 129};
constexpr Place ColumnsButton{151, 196};
constexpr Place WindowsListThirdLine{40, 103};
constexpr Place MenuGeneratorOk{314, 343};
constexpr Place MadeMenuTitle{275, 10};
constexpr Place OpenWindowLine{290, 30};
constexpr Place PrintReportLine{290, 56};
// The part of the main window the generated window takes (the main
// window's size follows the settings; the part does not).
constexpr int WindowPartTop = 21, WindowPartWidth = 500, WindowPartHeight = 305;
// The menu bar's titles, from Library to Help.
constexpr int BarWidth = 400, BarHeight = 20;

Picture WindowPart(const Picture& picture) {
    return CropPicture(picture, 0, WindowPartTop, WindowPartWidth, WindowPartHeight);
}

Picture BarPart(const Picture& picture) {
    return CropPicture(picture, 0, 0, BarWidth, BarHeight);
}

// Waits until the folder holds a PDF document written to its end; false
// when none is within the seconds.
bool WaitForDocument(const std::string& folder, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".pdf")
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (text.size() > 16 && text.find("%%EOF", text.size() - 16) != std::string::npos)
                return true;
        }
        Pause(100);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    RoadProbe probe("generator_road_probe");
    if (int failed = probe.StartWith(argc, argv, 1, "DOCUMENTS"))
        return failed;
    const std::string& references = probe.references;
    const std::string& screenshots = probe.screenshots;
    const std::string documents = argv[5];
    Display* display = probe.display;
    Window window = probe.window;
    MainWindowDriver driver(display, window, WindowPart);
    driver.Settle();
    SavePicture(driver.Screen(), (screenshots + "/generator_road_start.png").c_str());

    // 1 and 2. The chooser from the Design menu, and its OK.
    driver.Click(DesignMenuTitle);
    driver.Click(NewDialogWindowLine);
    driver.Settle();
    SavePicture(driver.Screen(), (screenshots + "/generator_road_chooser.png").c_str());
    driver.Click(ChooserOk);
    driver.Settle();
    SavePicture(driver.Screen(), (screenshots + "/generator_road_generator.png").c_str());

    // 3. The generator's OK makes the window class and opens it.
    driver.Click(GeneratorOk);
    std::string why;
    if (!driver.WaitForPicture(references + "/generator_road_window.png",
                               screenshots + "/generator_road_window.png", 20, why))
        return probe.Fail(why);

    // 4. The first Next finds the first item, the second the next one.
    driver.Click(NextButton);
    driver.Click(NextButton);
    if (!driver.WaitForPicture(references + "/generator_road_next.png",
                               screenshots + "/generator_road_next.png", 20, why))
        return probe.Fail(why);

    // 5. With the window in front, the Design menu's "New report": the
    // chooser's OK on ITEMS, the report generator's columns and OK make
    // the report class C_ITEMS.
    driver.Click(DesignMenuTitle);
    driver.Click(NewReportLine);
    driver.Settle();
    SavePicture(driver.Screen(), (screenshots + "/generator_road_report_chooser.png").c_str());
    driver.Click(ChooserOk);
    driver.Settle();
    driver.Click(ColumnsButton);
    driver.Settle();
    SavePicture(driver.Screen(), (screenshots + "/generator_road_report_generator.png").c_str());
    driver.Click(GeneratorOk);
    driver.Settle();

    // 6. With the window in front, the Design menu's "New window" makes a
    // menu of W_ITEMS (the line clicked) and C_ITEMS (the report list's
    // first line), placed on the menu bar, where its title shows before
    // anything else draws the bar; with the window closed, the menu's line
    // "Open W_ITEMS" opens it again on the second item.
    driver.Click(DesignMenuTitle);
    driver.Click(NewWindowLine);
    driver.Settle();
    SavePicture(driver.Screen(), (screenshots + "/generator_road_menu_generator.png").c_str());
    driver.Click(WindowsListThirdLine);
    driver.Click(MenuGeneratorOk);
    MainWindowDriver bar(display, window, BarPart);
    if (!bar.WaitForPicture(references + "/generator_road_bar.png", screenshots + "/generator_road_bar.png",
                            20, why))
        return probe.Fail(why);
    driver.Click(WindowCloseBox);
    driver.Settle();
    driver.Click(MadeMenuTitle);
    driver.Settle();
    SavePicture(driver.Screen(), (screenshots + "/generator_road_made_menu.png").c_str());
    driver.Click(OpenWindowLine);
    if (!driver.WaitForPicture(references + "/generator_road_menu.png",
                               screenshots + "/generator_road_menu.png", 20, why))
        return probe.Fail(why);

    // 7. The menu's line "Print C_ITEMS" prints the report to the printer
    // the start chose, the "PDF file" printer.
    driver.Click(MadeMenuTitle);
    driver.Click(PrintReportLine);
    if (!WaitForDocument(documents, 90))
        return probe.Fail("no whole document reached " + documents);

    // 8. Closing the main window ends the program, once the report is out.
    return probe.End(std::chrono::seconds(90));
}
