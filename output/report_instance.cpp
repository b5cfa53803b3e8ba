#include "output/report_instance.h"

#include "core/values/value_cell.h"
#include "shell/native_windows/class_objects.h"

ReportRunSettings::ReportRunSettings() {
    mainFile.Init();
    reportList.Init();
    for (ReportSortField& field : sortFields)
        field.reference.Init();
}

ReportRunSettings::~ReportRunSettings() {
    mainFile.Clear();
    reportList.Clear();
    for (ReportSortField& field : sortFields)
        field.reference.Clear();
}

void ReportRunSettings::Reset() {
    ReportRunSettings defaults;
    CopyFrom(defaults);
}

void ReportRunSettings::CopyFrom(const ReportRunSettings& other) {
    classAddress.Copy(other.classAddress);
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
    sortCount = other.sortCount;
    for (int n = 0; n <= ReportSortLevels; ++n) {
        sortFields[n].reference.CopyFrom(other.sortFields[n].reference);
        sortFields[n].upperCase = other.sortFields[n].upperCase;
        sortFields[n].newPage = other.sortFields[n].newPage;
        sortFields[n].subtotal = other.sortFields[n].subtotal;
        sortFields[n].calculation = other.sortFields[n].calculation;
    }
    mainFile.CopyFrom(other.mainFile);
    reportList.CopyFrom(other.reportList);
    printFromList = other.printFromList;
    noTotals = other.noTotals;
    continueOption = other.continueOption;
    quiet = other.quiet;
    pageMode = other.pageMode;
    popupMenu = other.popupMenu;
    outputWindowField = other.outputWindowField;
    outputWindowSerial = other.outputWindowSerial;
    placed = other.placed;
    cascade = other.cascade;
    centre = other.centre;
    for (int n = 0; n < 4; ++n)
        placement[n] = other.placement[n];
    unused = other.unused;
    horizontalPaging = other.horizontalPaging;
}

ReportRunSettings& CurrentReportRunSettings() {
    static ReportRunSettings settings;
    return settings;
}

ReportInstance::ReportInstance(const ItemAddress*, int32_t destination, const ReportRunSettings&,
                               const VariableReference&, int16_t& error, void*) {
    m_mainFile.Init();
    for (ReportSortLevel& level : m_levels)
        level.reference.Init();
    Init(OutputJobReport, destination, error);
}

ReportInstance::~ReportInstance() {
    m_mainFile.Clear();
    for (ReportSortLevel& level : m_levels)
        level.reference.Clear();
}

int16_t ReportInstance::Finish(bool& deleteJob) {
    return OutputJob::Finish(deleteJob);
}
