/*
 * Maps command numbers to report actions and readies the context menu for the state of its view.
 * The menu is opened first, because the checking and enabling act on the instance that gives.
 */
#include "output/screen_report_menus.h"

#include "output/output_job.h"
#include "output/screen_report_painting.h"
#include "shell/native_windows/installed_menus.h"

ScreenReportCommand DecodeScreenReportCommand(int32_t command) {
    // 2903 and 5003 both leave 3 and open a preview; a negative number leaves 0 or less and so
    // gives None.
    switch (command % 100) {
    case 1:
        return ScreenReportCommand::PrintCurrentPage;
    case 2:
        return ScreenReportCommand::PrintAllPages;
    case 3:
        return ScreenReportCommand::OpenPreview;
    case 4:
        return ScreenReportCommand::SwitchPageMode;
    default:
        return ScreenReportCommand::None;
    }
}

uint16_t PrepareScreenReportMenu(const ScreenReportView& view, uint16_t held) {
    if (!view.shown || view.job == nullptr)
        return 0;
    const bool preview = view.layout.preview;
    InstalledMenuTable& menus = InstalledMenus();
    uint16_t instance =
        menus.OpenBuiltIn(held, preview ? ScreenReportPreviewMenuNumber : ScreenReportMenuNumber,
                          preview ? TextScreenReportPreviewMenuTitle : TextScreenReportMenuTitle);
    if (instance == 0)
        return 0;
    if (!preview)
        menus.CheckLine(instance, CommandSwitchPageMode, view.layout.pageMode);
    menus.EnableLine(instance, CommandPrintAllPages, view.job->complete);
    return instance;
}
