// The context menu and commands of a screen report window.
//
// A shown report window offers a context menu: built-in menu 900, or 901
// in a preview. Its lines print the page in view or every stored page,
// open a preview of the job, and switch between continuous and page mode.
// The commands are told apart by their number modulo 100, so that a menu
// class of an application may run them with commands of its own range.
#pragma once

#include <cstdint>

struct ScreenReportView;

constexpr int32_t ScreenReportMenuNumber = 900;
constexpr int32_t ScreenReportPreviewMenuNumber = 901;
constexpr int32_t TextScreenReportMenuTitle = 9200;
constexpr int32_t TextScreenReportPreviewMenuTitle = 9220;

// The lines' commands.
constexpr int32_t CommandPrintCurrentPage = 2901;
constexpr int32_t CommandPrintAllPages = 2902;
constexpr int32_t CommandOpenPreview = 2903;
constexpr int32_t CommandSwitchPageMode = 2904;

enum class ScreenReportCommand { None, PrintCurrentPage, PrintAllPages, OpenPreview, SwitchPageMode };

// What a command does in a report window, by its number modulo 100.
ScreenReportCommand DecodeScreenReportCommand(int32_t command);

// Opens the window's context menu (held: the instance the window holds, 0
// for none) and answers the instance; 0 when the window is not shown. The
// page mode line is checked by the mode (not in a preview); printing all
// pages is possible once the job is complete.
uint16_t PrepareScreenReportMenu(const ScreenReportView& view, uint16_t held);
