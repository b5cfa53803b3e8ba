/*
 * Takes the settings a class stores and spreads them over the run settings of a report. Flags
 * become 0 or 1, strings and references are copied, and the stored entries are packed into the
 * sort fields from level 1 upwards, with sortCount telling how many are filled.
 */
#include "output/report_class_settings.h"

#include "output/report_instance.h"
#include "shell/native_windows/class_objects.h"
#include "windows/class_properties.h"

namespace {

// The "#" variable that stands for a class variable or a local.
constexpr int16_t HashUnnamed = 240;

} // namespace

void ReadClassLineSettings(ClassObjectIterator& it, ReportRunSettings& out) {
    ReportClassSettings settings;
    ReadClassSettings(it, settings);
    out.classAddress.Copy(it.GetClassAddress());
    out.leftMargin = settings.values[0];
    out.topMargin = settings.values[1];
    out.bottomMargin = settings.values[2];
    out.recordSpacing = settings.values[3];
    out.repeatCount = settings.values[4];
    out.multiColumn = settings.flag6 != 0 ? 1 : 0;
    out.columnCount = settings.value7;
    out.columnWidth = settings.value8;
    out.exportMode = settings.flag9 != 0 ? 1 : 0;
    out.exportType = settings.value10;
    out.noTotals = settings.flag11 != 0 ? 1 : 0;
    out.printFromList = settings.flag12 != 0 ? 1 : 0;
    out.mainFile.CopyFrom(settings.first);
    out.reportList.CopyFrom(settings.second);
    out.unused = settings.flag15;
    out.horizontalPaging = settings.flag16;
    int16_t count = 0;
    // Levels count from 1. All are cleared first, so those beyond sortCount keep no reference from
    // an earlier read.
    for (int n = 1; n <= ReportSortLevels; ++n)
        out.sortFields[n].reference.Clear();
    for (const ReportSettingEntry& entry : settings.entries) {
        VariableReference reference;
        reference.Init();
        reference.CopyFrom(entry.reference);
        // An entry without a reference takes no level: with entries 1 and 3 set and 2 unset, entry
        // 3 becomes level 2.
        if (reference.IsUnset()) {
            reference.Clear();
            continue;
        }
        if (IsHashGroup(reference.m_group)) {
            reference.m_group = GroupHashVariables;
        } else if (reference.m_group == GroupClassVariables || reference.m_group == GroupMethodLocals) {
            // The copy is emptied before it is set up again, and the class address then says whose
            // variable the group and field mean.
            reference.Clear();
            reference.Init();
            reference.SetAddress(it.GetClassAddress());
            reference.m_group = GroupHashVariables;
            reference.m_field = HashUnnamed;
        }
        ReportSortField& field = out.sortFields[++count];
        field.reference.CopyFrom(reference);
        reference.Clear();
        field.descending = entry.flags[0];
        field.upperCase = entry.flags[1];
        field.newPage = entry.flags[2];
        field.subtotal = entry.flags[3];
        field.calculation = nullptr;
    }
    out.sortCount = count;
}
