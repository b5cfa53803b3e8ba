// The settings of the current report and the current report destination.
//
// ReportSettings is the one program-wide record of what the next report
// run prints and how: the report class, margins, columns, repeat count and
// record spacing, the export mode, the sort levels, the main file or the
// list whose lines are printed, and the screen options of a report shown
// in a window. Making a report class current loads its settings line into
// it; the report commands change single fields; a report run reads it.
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

#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"

class Library;

// Sort levels: level n is entry n of the sort field table, 1 the outermost;
// entry 0 is not used.
constexpr int16_t ReportSortLevels = 9;
// The bits of a destination's page settings word.
constexpr uint32_t PageSettingsLengthMask = 0x3FF;
constexpr uint32_t PageSettingsFormFeed = 0x400;
constexpr int32_t PageSettingsWidthShift = 16;
// The settings record's page settings words of the file and the port.
constexpr int32_t SettingsFilePageWordOffset = 120;
constexpr int32_t SettingsPortPageWordOffset = 124;
// The report destination menu, whose marks follow the destination.
constexpr int32_t ReportDestinationMenu = 114;

struct ReportSortField {
    VariableReference field;
    // Values are compared in upper case.
    bool upperCase = false;
    // A change of the value starts a new page.
    bool newPage = false;
    // A change of the value prints the level's subtotals.
    bool subtotal = false;
    // The stored calculation sorted by, while a report runs (0: none).
    int32_t calculation = 0;
};

// Where a screen report window goes: placed at the rectangle (a coordinate
// of -32767 keeps the default), cascaded or centred.
struct ReportPlacement {
    bool placed = false;
    bool cascade = false;
    bool centre = false;
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};

class ReportSettings {
public:
    // Empty: every field 0, both references unset.
    ReportSettings();
    ~ReportSettings();
    ReportSettings(const ReportSettings&) = delete;
    ReportSettings& operator=(const ReportSettings&) = delete;

    // The defaults of a fresh data environment: column count 1, repeat
    // count 1, popup menu on, every other field 0 or empty.
    void Reset();
    // Before a report is printed from the class tools: continue as given,
    // the popup menu on, quiet, page mode, placement and the output window
    // field cleared.
    void ResetScreenOptions(bool continueOption);
    // What choosing a destination clears: the title, the continue, quiet
    // and page mode options, the placement and the output window field.
    void ClearDestinationOptions();
    // Copies every field (references by Assign).
    void CopyFrom(const ReportSettings& other);
    // Whether a report class is current.
    bool HasClass() const { return classLibrary != nullptr && classItem != 0; }

    // The report class.
    Library* classLibrary = nullptr;
    int32_t classItem = 0;
    // The title of the screen report window.
    String255 title;
    // Thousandths of an inch.
    int16_t leftMargin = 0;
    int16_t topMargin = 0;
    int16_t bottomMargin = 0;
    bool multiColumn = false;
    int16_t columnCount = 0;
    int16_t columnWidth = 0;
    bool exportMode = false;
    int16_t recordSpacing = 0;
    // Times the record section is printed per record (0: not printed).
    int16_t repeatCount = 0;
    // The export format (texts 10001, ... name them).
    int16_t exportType = 0;
    int16_t sortFieldCount = 0;
    ReportSortField sortFields[ReportSortLevels + 1];
    // The file class whose records are printed, and the list whose lines
    // are (unset: the current list).
    VariableReference mainFile;
    VariableReference reportList;
    bool printFromList = false;
    // Subtotal and total sections are ignored.
    bool noTotals = false;
    // Screen options.
    bool continueOption = false;
    bool quiet = false;
    bool pageMode = false;
    bool popupMenu = false;
    // A window field that receives screen output (one use): its object and
    // its window's serial.
    int32_t outputFieldObject = 0;
    int32_t outputFieldWindow = 0;
    ReportPlacement placement;
    // Pages wider than the paper are printed in pieces across.
    bool horizontalPaging = false;
};

// The report destination record.
struct ReportDestination {
    int32_t type = 0;
    uint32_t pageSettings = 0;
};

// The program's report settings and report destination.
ReportSettings& CurrentReportSettings();
ReportDestination& CurrentReportDestination();

// Makes the type the current report destination (see above) and rebuilds
// the report destination menu when it is open, so that its marks follow.
void CheckDestinationMenuItem(int16_t destination);

// Makes the report class current and loads its settings line into the
// report settings; a null library clears the current class.
void SetCurrentClassAndLoadSettings(Library* library, int32_t classItem);

// The report settings' services to the lower layers (core/host/report_host.h).
void InstallReportHostServices();
