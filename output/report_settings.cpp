#include "output/report_settings.h"

#include "core/host/program_menus.h"
#include "core/host/program_state.h"
#include "core/host/report_host.h"
#include "library/manage/class_management.h"

namespace {

// The report state of the program: one record of each.
struct ReportState {
    ReportSettings settings;
    ReportDestination destination;
};

ReportState& State() {
    static ReportState state;
    return state;
}

// A 32-bit word of the settings record, little-endian; 0 without a record.
uint32_t SettingsWord(int32_t offset) {
    uint32_t word = 0;
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        if (!ProgramState().settings.settingsByte(offset + i, &byte))
            return 0;
        word |= static_cast<uint32_t>(byte) << (8 * i);
    }
    return word;
}

void ResetCurrentReportSettings() {
    CurrentReportSettings().Reset();
}

} // namespace

ReportSettings::ReportSettings() {
    mainFile.Reset();
    reportList.Reset();
    for (ReportSortField& sort : sortFields)
        sort.field.Reset();
}

ReportSettings::~ReportSettings() {
    mainFile.ClearIfSet();
    reportList.ClearIfSet();
    for (ReportSortField& sort : sortFields)
        sort.field.ClearIfSet();
}

void ReportSettings::Reset() {
    classLibrary = nullptr;
    classItem = 0;
    title.SetLength(0);
    leftMargin = topMargin = bottomMargin = 0;
    multiColumn = false;
    columnCount = 1;
    columnWidth = 0;
    exportMode = false;
    recordSpacing = 0;
    repeatCount = 1;
    exportType = 0;
    sortFieldCount = 0;
    for (ReportSortField& sort : sortFields) {
        sort.field.Clear();
        sort.upperCase = sort.newPage = sort.subtotal = false;
        sort.calculation = 0;
    }
    mainFile.Clear();
    reportList.Clear();
    printFromList = false;
    noTotals = false;
    continueOption = false;
    quiet = false;
    pageMode = false;
    popupMenu = true;
    outputFieldObject = 0;
    outputFieldWindow = 0;
    placement = ReportPlacement{};
    horizontalPaging = false;
}

void ReportSettings::ResetScreenOptions(bool continueOn) {
    continueOption = continueOn;
    popupMenu = true;
    quiet = false;
    pageMode = false;
    placement = ReportPlacement{};
    outputFieldObject = 0;
    outputFieldWindow = 0;
}

void ReportSettings::ClearDestinationOptions() {
    title.SetLength(0);
    continueOption = false;
    quiet = false;
    pageMode = false;
    placement = ReportPlacement{};
    outputFieldObject = 0;
    outputFieldWindow = 0;
}

void ReportSettings::CopyFrom(const ReportSettings& other) {
    if (&other == this)
        return;
    classLibrary = other.classLibrary;
    classItem = other.classItem;
    title.Copy(other.title);
    leftMargin = other.leftMargin;
    topMargin = other.topMargin;
    bottomMargin = other.bottomMargin;
    multiColumn = other.multiColumn;
    columnCount = other.columnCount;
    columnWidth = other.columnWidth;
    exportMode = other.exportMode;
    recordSpacing = other.recordSpacing;
    repeatCount = other.repeatCount;
    exportType = other.exportType;
    sortFieldCount = other.sortFieldCount;
    for (int16_t i = 0; i <= ReportSortLevels; ++i) {
        ReportSortField& sort = sortFields[i];
        const ReportSortField& source = other.sortFields[i];
        sort.field.Clear();
        sort.field.Assign(source.field);
        sort.upperCase = source.upperCase;
        sort.newPage = source.newPage;
        sort.subtotal = source.subtotal;
        sort.calculation = source.calculation;
    }
    mainFile.Clear();
    mainFile.Assign(other.mainFile);
    reportList.Clear();
    reportList.Assign(other.reportList);
    printFromList = other.printFromList;
    noTotals = other.noTotals;
    continueOption = other.continueOption;
    quiet = other.quiet;
    pageMode = other.pageMode;
    popupMenu = other.popupMenu;
    outputFieldObject = other.outputFieldObject;
    outputFieldWindow = other.outputFieldWindow;
    placement = other.placement;
    horizontalPaging = other.horizontalPaging;
}

ReportSettings& CurrentReportSettings() {
    return State().settings;
}

ReportDestination& CurrentReportDestination() {
    return State().destination;
}

void CheckDestinationMenuItem(int16_t destination) {
    ReportDestination& current = CurrentReportDestination();
    current.type = destination;
    if (destination == 2)
        current.pageSettings = SettingsWord(SettingsFilePageWordOffset);
    else if (destination == 3)
        current.pageSettings = SettingsWord(SettingsPortPageWordOffset);
    CurrentReportSettings().ClearDestinationOptions();
    MenuRef menu;
    if (menu.Find(ReportDestinationMenu))
        menu.Rebuild();
    menu.Release();
}

void SetCurrentClassAndLoadSettings(Library* library, int32_t classItem) {
    ReportSettings& settings = CurrentReportSettings();
    if (library == nullptr || classItem == 0) {
        settings.classLibrary = nullptr;
        settings.classItem = 0;
        ClassManagement().currentReport.Clear();
        return;
    }
    settings.classLibrary = library;
    settings.classItem = classItem;
    ClassManagement().currentReport = ClassLocator{library, classItem};
}

void InstallReportHostServices() {
    ReportHost().resetReportSettings = ResetCurrentReportSettings;
    ReportHost().setCurrentClassAndLoadSettings = SetCurrentClassAndLoadSettings;
}
