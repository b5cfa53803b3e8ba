// The settings of the current report and the current report destination.
//
// The report settings (ReportRunSettings, output/report_instance.h) are the
// one program-wide record of what the next report run prints and how: the
// report class, margins, columns, repeat count and record spacing, the
// export mode, the sort levels, the main file or the list whose lines are
// printed, and the screen options of a report shown in a window. Making a
// report class current loads its settings line into them; the report
// commands change single fields; a report run reads them.
//
// The report destination is where that run goes: its type (the channel
// kinds of output/channels.h: 0 printer, 1 screen, 2 file, 3 port, 4
// clipboard, 5 DDE, 7 preview) and, for the character destinations, the
// page settings word (bits 0 to 9 the page length in lines, 0 for
// continuous output; bit 10 a form feed after each page; bits 16 to 31 the
// line width, 0 for 301). CheckDestinationMenuItem sets the type: the file
// and the port take their page settings word from the settings record
// (offsets 120 and 124), and the screen options a destination command set
// for the previous destination are cleared.
#pragma once

#include <cstdint>

#include "output/report_instance.h"
#include "output/screen_report_window.h"

class Library;

// The bits of a destination's page settings word.
constexpr uint32_t PageSettingsLengthMask = 0x3FF;
constexpr uint32_t PageSettingsFormFeed = 0x400;
constexpr int32_t PageSettingsWidthShift = 16;
// The settings record's page settings words of the file and the port.
constexpr int32_t SettingsFilePageWordOffset = 120;
constexpr int32_t SettingsPortPageWordOffset = 124;
// The report destination menu, whose marks follow the destination.
constexpr int32_t ReportDestinationMenu = 114;
// A placement coordinate that keeps its default.
constexpr int16_t PlacementDefault = -32767;

// The report settings' class: the library and item of the report class;
// false (and null, 0) when none is current.
bool GetReportClass(const ReportRunSettings& settings, Library*& library, int32_t& item);
// Before a report is printed from the class tools: continue as given, the
// popup menu on, quiet, page mode, placement and the output window field
// cleared.
void ResetScreenOptions(ReportRunSettings& settings, bool continueOption);
// What choosing a destination clears: the title, the continue, quiet and
// page mode options, the placement and the output window field.
void ClearDestinationOptions(ReportRunSettings& settings);

// The window placement of the settings' screen options (a coordinate of
// -32767 is not given; left and top must both be given to move the window).
ScreenReportPlacement ScreenPlacementOf(const ReportRunSettings& settings);

// The report destination record.
struct ReportDestination {
    int32_t type = 0;
    uint32_t pageSettings = 0;
};
ReportDestination& CurrentReportDestination();

// Makes the type the current report destination (see above) and rebuilds
// the report destination menu when it is open, so that its marks follow.
void CheckDestinationMenuItem(int16_t destination);

// Makes the report class current and loads its settings line into the
// report settings; a null library clears the current class.
void SetCurrentClassAndLoadSettings(Library* library, int32_t classItem);

// The report settings' services to the lower layers (core/host/report_host.h).
void InstallReportHostServices();
