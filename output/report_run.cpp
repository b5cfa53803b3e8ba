#include "output/report_run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/host/report_host.h"
#include "core/host/user_dialogs.h"
#include "core/lists/list_handle.h"
#include "core/lists/list_walker.h"
#include "core/rows/list_object.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/context/method_access.h"
#include "data/context/stored_calculation.h"
#include "data/search/search_block.h"
#include "data/search/search_facade.h"
#include "data/search/selection.h"
#include "data/search/sort_fields.h"
#include "output/channels.h"
#include "output/import_export_format.h"
#include "output/report_fields.h"
#include "output/report_instance.h"
#include "output/screen_report_views.h"
#include "shell/native_windows/class_objects.h"
#include "shell/printer/printer_device.h"
#include "windows/object_descriptor.h"

namespace {

// Sort values are compared in their first 70 characters.
constexpr int32_t SortValueLimit = 70;
// The end of a selection.
constexpr int16_t NoMoreRecords = 22;
// Working messages of a whole run by destination.
constexpr int32_t WorkingScreen = 9105;
constexpr int32_t WorkingFile = 9103;
constexpr int32_t WorkingClipboard = 9104;
constexpr int32_t WorkingDdeServer = 24014;
constexpr int32_t WorkingPrinter = 9102;
constexpr int32_t OutOfMemory = 1109;
constexpr int32_t UserBreak = 3;

void ShowError(int16_t error) {
    if (error >= 100)
        UserDialogs().messageBox(true, false, MessageBoxOk, true, error, nullptr);
}

ReportInstance* CurrentReport() {
    OutputJob* job = CurrentOutputJob();
    return job != nullptr && job->jobKind == OutputJobReport ? dynamic_cast<ReportInstance*>(job) : nullptr;
}

bool IsDataFileClassGroup(int32_t group) {
    return (group >= 1 && group <= GroupLastFileClass) ||
           (group >= GroupFirstLibraryFileClass && group <= 1073737727);
}

} // namespace

// ---------------------------------------------------------------------------
// Records

void ReportInstance::SortValueText(int16_t level, CountedString& out) {
    FullValueCell value;
    PeekReportField(m_levels[level].reference, m_levels[level].way, value);
    // A text goes straight into out; any other value is formatted first.
    if (value.Type() == TypeCharacter) {
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        value.GetBytes(bytes, length);
        if (length > 0) {
            out.SetBytes(bytes, std::min(length, SortValueLimit));
            value.Release();
            if (m_levels[level].upperCase != 0)
                out.UpperCase();
            return;
        }
    }
    String255 text;
    if (value.Type() == TypeEmpty)
        text.Init(255);
    else
        value.FormatText(text, false);
    value.Release();
    if (text.IsEmpty())
        LoadResourceText(TextNullValue, text);
    if (text.Length() > SortValueLimit)
        text.SetLength(SortValueLimit);
    if (m_levels[level].upperCase != 0)
        text.UpperCase();
    out.Copy(text);
}

void ReportInstance::EvaluateCalculatedFields(int16_t section, bool firstOnly) {
    ClassObjectIterator& it = *m_objects;
    int32_t first = firstOnly ? m_recordCalculationIndex : m_sections[section].firstObject;
    int32_t last = firstOnly ? m_recordCalculationIndex
                             : std::min<int32_t>(m_sections[section].lastObject, it.FieldCount());
    for (int32_t index = first; index <= last; ++index) {
        const ReportObject& object = Object(static_cast<int16_t>(index));
        if (object.type != ObjectTypeEntry || !object.descriptor.on.Test(ReportOptionCalculated) ||
            object.descriptor.variable.IsUnset())
            continue;
        FullValueCell value;
        MethodAccess().evaluateParameterToCell(CurrentDataSession(), m_dataAddress, object.textKind,
                                               object.text.empty() ? nullptr : object.text.data(),
                                               static_cast<int32_t>(object.text.size()), value);
        VariableReference variable;
        variable.Init();
        variable.CopyFrom(object.descriptor.variable);
        SetReportVariable(variable, value);
        variable.Clear();
        value.Release();
    }
}

void ReportInstance::PrintRecord() {
    if (m_recordCalculationIndex != 0)
        EvaluateCalculatedFields(SectionRecord, true);
    if (exportMode) {
        ++recordCount;
        int16_t error = ExportRecord();
        if (error != 0) {
            ShowError(error);
            stopped = true;
            complete = false;
        }
        return;
    }
    bool subtotalled = false;
    for (int16_t level = 1; level <= m_levelCount; ++level) {
        ReportSortLevel& entry = m_levels[level];
        if (entry.reference.IsUnset())
            continue;
        String255 text;
        SortValueText(level, text);
        bool same = recordCount > 0 && text.Compare(entry.previous) == 0;
        if (!same) {
            entry.previous.InitCopy(80, text);
            if (recordCount > 0 && !subtotalled) {
                int16_t printed = 0;
                PrintSubtotals(static_cast<int16_t>(SectionTotals - level), printed);
                FlushPages();
                subtotalled = true;
            }
        }
        entry.unchanged = same;
    }
    ++recordCount;
    if (m_headingsDue) {
        for (int16_t level = 1; level <= m_levelCount; ++level)
            m_levels[level].unchanged = false;
        EndColumnRow();
        PrintSection(SectionRecordHeading);
        FlushPages();
        for (int16_t level = 1; level <= ReportSortLevels; ++level) {
            bool due = recordCount == 1 || (m_levelsSubtotalled & (1u << level)) != 0;
            if (due && m_sections[SectionPageFooter + level].present) {
                PrintSection(static_cast<int16_t>(SectionPageFooter + level));
                FlushPages();
            }
        }
        m_levelsSubtotalled = 0;
        m_headingsDue = false;
    }
    if (repeatCount <= 0) {
        EvaluateCalculatedFields(SectionRecord, false);
    } else {
        for (int16_t n = 0; n < repeatCount && !stopped; ++n) {
            PrintSection(SectionRecord);
            FlushPages();
        }
    }
    for (ValueColumn& column : m_valueColumns)
        GetReportField(column.source, column.way, *column.previous);
    AccumulateTotals();
}

void ReportInstance::AddInto(Accumulator& into, const Accumulator& value, int16_t kind) {
    if (!value.set)
        return;
    if (!into.set) {
        into = value;
        return;
    }
    into.decimals = std::max(into.decimals, value.decimals);
    switch (kind) {
    case TotalMinimum:
        into.value = std::min(into.value, value.value);
        break;
    case TotalMaximum:
        into.value = std::max(into.value, value.value);
        break;
    default:
        into.value += value.value;
        break;
    }
}

void ReportInstance::AccumulateTotals() {
    if (m_totalsRows < 1)
        return;
    for (size_t c = 0; c < m_totalColumns.size(); ++c) {
        TotalColumn& column = m_totalColumns[c];
        if (column.kind == TotalRecordCount) {
            AddInto(column.rows[1], Accumulator{true, 1, 0}, TotalSum);
            continue;
        }
        if (column.source.IsUnset())
            continue; // the count column of an average: added with its sum
        FullValueCell value;
        GetReportField(column.source, column.way, value);
        bool empty = value.Type() == TypeEmpty || value.IsEmpty();
        Accumulator add;
        if (!empty) {
            double number = 0;
            int16_t decimals = 0;
            bool ok = false;
            if (value.Type() != TypeNumber && value.Type() != TypeInteger)
                value.ConvertToNumber(SubtypeFloating);
            value.GetNumber(number, decimals, ok);
            add = Accumulator{true, number, decimals};
        }
        value.Release();
        if (!add.set)
            continue;
        if (column.kind == TotalCount) {
            AddInto(column.rows[1], Accumulator{true, 1, 0}, TotalSum);
        } else {
            AddInto(column.rows[1], add, column.kind);
            if (column.kind == TotalAverage && column.countColumn >= 0)
                AddInto(m_totalColumns[static_cast<size_t>(column.countColumn)].rows[1],
                        Accumulator{true, 1, 0}, TotalSum);
        }
    }
}

void ReportInstance::CarryTotals(int32_t fromRow, int32_t toRow) {
    for (TotalColumn& column : m_totalColumns) {
        if (toRow < static_cast<int32_t>(column.rows.size()))
            AddInto(column.rows[static_cast<size_t>(toRow)], column.rows[static_cast<size_t>(fromRow)],
                    column.kind == TotalMinimum || column.kind == TotalMaximum ? column.kind : TotalSum);
        column.rows[static_cast<size_t>(fromRow)] = Accumulator();
    }
}

void ReportInstance::SetTotalledVariables(int32_t row) {
    for (TotalColumn& column : m_totalColumns) {
        if (column.source.IsUnset() || column.kind == TotalRecordCount)
            continue;
        const Accumulator& total = column.rows[static_cast<size_t>(row)];
        FullValueCell value;
        double number = total.value;
        int16_t decimals = total.decimals;
        if (column.kind == TotalAverage && column.countColumn >= 0) {
            const Accumulator& count = m_totalColumns[static_cast<size_t>(column.countColumn)].rows[row];
            number = count.value != 0 ? total.value / count.value : 0;
        }
        if (column.kind == TotalRecordCount || column.kind == TotalCount)
            value.SetInteger(static_cast<int32_t>(number));
        else
            value.SetNumber(number, column.floating ? SubtypeFloating : static_cast<uint8_t>(decimals));
        SetReportVariable(column.source, value);
        value.Release();
    }
}

void ReportInstance::PrintSubtotals(int16_t lastSection, int16_t& levelsPrinted) {
    levelsPrinted = 0;
    bool rowEnded = false;
    bool pageBreakDue = false;
    for (int16_t r = SectionFirstSubtotal; r <= lastSection && r <= SectionTotals; ++r) {
        const ReportSection& section = m_sections[r];
        if (!section.present || section.totalsRow == 0)
            continue;
        if (!rowEnded) {
            EndColumnRow();
            rowEnded = true;
        }
        for (ValueColumn& column : m_valueColumns) {
            GetReportVariable(column.source, TypeAsStored, SubtypeNotGiven, *column.saved);
            SetReportVariable(column.source, *column.previous);
        }
        SetTotalledVariables(section.totalsRow);
        int16_t level = static_cast<int16_t>(SectionTotals - r);
        if (r <= SectionLastSubtotal)
            ReferToSortField(level);
        // The record count of the group, while its subtotal prints.
        int32_t records = recordCount;
        recordCount = static_cast<int32_t>(m_totalColumns[0].rows[section.totalsRow].value);
        PrintSection(r);
        recordCount = records;
        if (r <= SectionLastSubtotal) {
            m_levelsSubtotalled |= 1u << level;
            ++levelsPrinted;
            for (ValueColumn& column : m_valueColumns)
                SetReportVariable(column.source, *column.saved);
            CarryTotals(section.totalsRow, section.totalsRow + 1);
            if (level <= m_levelCount && m_levels[level].newPage != 0)
                pageBreakDue = true;
        }
    }
    if (pageBreakDue || lastSection == SectionTotals)
        PrintSection(SectionPageFooter);
    if (pageBreakDue && lastSection != SectionTotals) {
        EndColumnRow();
        EndPage();
    }
}

void ReportInstance::EndReport() {
    complete = true;
    if (stopped || (pageNumber == 0 && recordCount == 0 && !exportMode))
        return;
    if (exportMode) {
        int16_t error = EndExport();
        ShowError(error);
    } else {
        int16_t printed = 0;
        PrintSubtotals(SectionTotals, printed);
    }
    EndColumnRow();
    EndPage();
    FlushPages();
    if (type != OutputToScreen)
        return;
    if (documentOpen) {
        PrinterOutput::Close(*this);
        UserDialogs().closeWorkingMessage();
    }
    if (CountScreenReportViews(*this) > 0 && storedPages > 0) {
        UpdateScreenReportViews(*this);
        // The run stays until its windows stop it, unless it continues.
        if (!continueOption) {
            while (!stopped && CountScreenReportViews(*this) > 0)
                if (UserDialogs().pollForCancel(false))
                    stopped = true;
            m_endAfterWait = true;
        }
    }
}

// ---------------------------------------------------------------------------
// Export

namespace {

// The object kind of a picture field.
constexpr int16_t ObjectTypePictureField = 6;

// While values are exported numbers take the export decimal point; the
// separators of the program come back after.
class ExportSeparatorScope {
public:
    ExportSeparatorScope() : m_decimal(DecimalSeparator()), m_thousands(ThousandsSeparator()) {
        SetNumberSeparators(StandardDecimalPoint(), m_thousands);
    }
    ~ExportSeparatorScope() { SetNumberSeparators(m_decimal, m_thousands); }
    ExportSeparatorScope(const ExportSeparatorScope&) = delete;
    ExportSeparatorScope& operator=(const ExportSeparatorScope&) = delete;

private:
    uint8_t m_decimal;
    uint8_t m_thousands;
};

} // namespace

int16_t ReportInstance::StartExport() {
    std::unique_ptr<ImportExportFormat> format;
    if (int16_t error = CreateImportExportFormat(format, exportType); error != 0)
        return error;
    format->SetOptions(OptionExport, nullptr);
    auto kind = static_cast<int16_t>(type);
    if (int16_t error = format->Open(kind, ChannelFile(kind), false); error != 0)
        return error;
    m_exportObjects.clear();
    const ReportSection& record = m_sections[SectionRecord];
    if (record.present) {
        ColumnSet& columns = format->Columns();
        int32_t last = std::min<int32_t>(record.lastObject, m_objects->FieldCount());
        for (int32_t index = record.firstObject; index <= last; ++index) {
            const ReportObject& object = Object(static_cast<int16_t>(index));
            bool exported = object.type == ObjectTypeEntry || object.type == ObjectTypePictureField;
            if (!exported || object.descriptor.on.Test(ReportOptionHidden))
                continue;
            if (m_exportObjects.size() >= static_cast<size_t>(ColumnSetMaxColumns))
                break;
            m_exportObjects.push_back(static_cast<int16_t>(index));
            columns.columns[m_exportObjects.size()].CopyFrom(object.descriptor.variable);
        }
        columns.columnCount = static_cast<int16_t>(m_exportObjects.size());
        if (int16_t error = format->WriteHeader(); error != 0)
            return error;
    }
    m_exporter = std::move(format);
    return 0;
}

int16_t ReportInstance::ExportRecord() {
    if (!m_exporter) {
        if (int16_t error = StartExport(); error != 0)
            return error;
    }
    ClassObjectIterator& it = *m_objects;
    int16_t column = 0;
    for (int16_t index : m_exportObjects) {
        if (stopped)
            break;
        if (DataSession* session = CurrentDataSession(); session != nullptr && session->StopRequested()) {
            // The record is left unended: what was written of it stays.
            stopped = true;
            complete = false;
            return 0;
        }
        const ReportObject& object = Object(index);
        it.SeekIndex(index);
        // The value is worked out and written with the export decimal point.
        std::optional<ExportSeparatorScope> separators(std::in_place);
        FullValueCell value;
        if (object.type == ObjectTypePictureField) {
            if (object.descriptor.on.Test(ReportOptionCalculated)) {
                MethodAccess().evaluateParameterToCell(CurrentDataSession(), m_dataAddress, object.textKind,
                                                       object.text.empty() ? nullptr : object.text.data(),
                                                       static_cast<int32_t>(object.text.size()), value);
            } else {
                VariableReference variable;
                variable.Init();
                variable.CopyFrom(object.descriptor.variable);
                GetReportVariable(variable, TypeAsStored, SubtypeNotGiven, value);
                variable.Clear();
            }
        } else {
            bool styled = false;
            uint32_t colour = 0;
            EvaluateReportField(*this, it, object.descriptor, true, value, styled, colour);
        }
        int16_t error = m_exporter->WriteValue(++column, value);
        value.Release();
        separators.reset();
        if (error != 0)
            return error;
        if (UserDialogs().pollForCancel(false))
            return UserBreak;
    }
    if (int16_t error = m_exporter->EndRecord(); error != 0)
        return error;
    if (type == OutputToDde)
        return PokeDdeChannel(static_cast<int16_t>(type), exportType);
    return 0;
}

int16_t ReportInstance::EndExport() {
    if (!m_exporter)
        return 0;
    int16_t error = m_exporter->EndExport();
    m_exporter.reset();
    return error;
}

// ---------------------------------------------------------------------------
// The operations of the report commands

bool StartReport(const ItemAddress* dataAddress, int32_t destination, ReportRunSettings& settings,
                 const VariableReference& mainFile, void* ownerObject, int16_t* errorOut) {
    StopCurrentOutput(false);
    void* owner = destination == OutputToScreen || destination == OutputToPreview ? ownerObject : nullptr;
    int16_t error = 0;
    // The job list owns the job from here; Finish or a stop deletes it.
    auto* job = new ReportInstance(dataAddress, destination, settings, mainFile, error, owner);
    settings.outputWindowField = nullptr;
    settings.outputWindowSerial = 0;
    if (errorOut != nullptr)
        *errorOut = error;
    if (error != 0) {
        delete job;
        ShowError(error);
        return false;
    }
    SetPendingOutputJob(job);
    return true;
}

namespace {

// Prints the current record into the run: true while output goes on. The
// job must be the current output; an event run by a poll meanwhile may
// have ended it.
bool PrintRecordInto(ReportInstance& job) {
    OutputJobHold hold(&job);
    job.PrintRecord();
    if (&job != CurrentOutputJob())
        return false;
    job.FlushPages();
    if (job.stopped) {
        // Finished but kept: the end of the run answers its channel's error
        // and deletes it.
        bool deleteJob = false;
        job.Finish(deleteJob);
        SetPendingOutputJob(&job);
        return false;
    }
    return true;
}

// Ends the run of the job: true when it was not stopped before. A job that
// is no longer the current output (stopped, or ended by another run that
// an event started) is only let go.
bool EndRun(ReportInstance& job, int16_t* errorOut) {
    OutputJobHold hold(&job);
    if (&job != CurrentOutputJob()) {
        if (errorOut != nullptr)
            *errorOut = job.channelError;
        if (job.type != OutputToScreen || !job.finished)
            hold.DeleteAfter();
        else if (PendingOutputJob() == &job)
            SetPendingOutputJob(nullptr);
        return false;
    }
    bool wasStopped = job.stopped;
    job.EndReport();
    // A screen run that waited for its windows ends with them.
    bool deleteJob = job.EndsAfterWait();
    int16_t error = job.Finish(deleteJob);
    if (errorOut != nullptr)
        *errorOut = error;
    if (deleteJob)
        hold.DeleteAfter();
    return !wasStopped;
}

} // namespace

bool PrintRecordCommand() {
    ReportInstance* job = CurrentReport();
    return job != nullptr && PrintRecordInto(*job);
}

bool EndReportCommand(int16_t* errorOut) {
    if (errorOut != nullptr)
        *errorOut = 0;
    if (ReportInstance* job = CurrentReport())
        return EndRun(*job, errorOut);
    if (OutputJob* pending = PendingOutputJob(); pending != nullptr) {
        if (errorOut != nullptr)
            *errorOut = pending->channelError;
        if (pending->type != OutputToScreen || !pending->finished)
            DeleteOutputJob(pending);
        else
            SetPendingOutputJob(nullptr);
    }
    return false;
}

namespace {

int32_t WorkingMessageOf(int32_t destination) {
    return destination == OutputToScreen || destination == OutputToPreview ? WorkingScreen
           : destination == OutputToFile                                   ? WorkingFile
           : destination == OutputToClipboard                              ? WorkingClipboard
           : destination == OutputToDdeServer                              ? WorkingDdeServer
                                                                           : WorkingPrinter;
}

// The records of a whole run are selected and read in the secondary data
// session, so that the main session's records stay as the method left them.
// A run inside a secondary session already (one started while a list is
// built) uses it and leaves it for its owner.
class SecondarySessionScope {
public:
    int16_t Enter() {
        m_before = CurrentDataSession();
        if (DataSession* secondary = SecondaryDataSession(); secondary != nullptr) {
            SetCurrentDataSession(secondary);
            m_entered = Entered::Existing;
            return 0;
        }
        int16_t error = SwitchToSecondarySession();
        if (error == 0)
            m_entered = Entered::Made;
        return error;
    }
    ~SecondarySessionScope() {
        if (m_entered == Entered::Made)
            SwitchToMainSession();
        else if (m_entered == Entered::Existing)
            SetCurrentDataSession(m_before);
    }

private:
    enum class Entered { No, Existing, Made };
    Entered m_entered = Entered::No;
    DataSession* m_before = nullptr;
};

// The sort fields of the settings as a sort of the data engine; the
// references are the list's own and freed with it.
struct ReportSort {
    SortFieldList list;
    explicit ReportSort(const ReportRunSettings& settings) {
        list.count = std::clamp<int16_t>(settings.sortCount, 0, SortFieldLimit);
        for (int16_t n = 1; n <= list.count; ++n) {
            list.fields[n].reference.CopyFrom(settings.sortFields[n].reference);
            list.fields[n].descending = settings.sortFields[n].descending;
            list.fields[n].foldCase = settings.sortFields[n].upperCase;
            list.fields[n].calculation = settings.sortFields[n].calculation;
        }
    }
    ~ReportSort() {
        for (int16_t n = 1; n <= list.count; ++n)
            list.fields[n].reference.Clear();
    }
    ReportSort(const ReportSort&) = delete;
    ReportSort& operator=(const ReportSort&) = delete;
};

// When the class's first object is a calculated field whose variable is a
// sort field, that level sorts by the calculation (made here, freed with
// the object): sorted as values of the field's type. 0, or the error of
// reading the class.
int16_t TakeRecordCalculationAsSortKey(Library* classLibrary, int32_t classItem, const ItemAddress& scope,
                                       SortFieldList& sort, std::unique_ptr<StoredCalculation>& out) {
    int16_t classError = 0;
    ClassObjectIterator it(classLibrary, classItem, true, &classError);
    if (classError != 0)
        return classError;
    ObjectDescriptor first;
    if (it.FieldCount() < 1 || !it.SeekIndex(1) || it.GetObjectDescriptor(first, false) != 0 ||
        first.type != ObjectTypeEntry || !first.on.Test(ReportOptionCalculated) || first.variable.IsUnset())
        return 0;
    for (int16_t n = 1; n <= sort.count; ++n) {
        if (!sort.fields[n].reference.Equals(first.variable, false))
            continue;
        uint8_t kind = 0;
        const uint8_t* bytes = nullptr;
        int32_t length = 0;
        it.GetObjectText(kind, bytes, length);
        FullValueCell probe;
        GetReportVariable(first.variable, TypeAsStored, SubtypeNotGiven, probe);
        int32_t type = probe.Type() == TypeEmpty ? CalculationStoredType : probe.Type();
        uint8_t subtype = probe.Type() == TypeEmpty ? CalculationDefaultSubtype : probe.Subtype();
        probe.Release();
        out = std::make_unique<StoredCalculation>();
        out->Set(scope, kind, bytes, length, type, subtype, 0);
        sort.fields[n].calculation = out.get();
        break;
    }
    return 0;
}

// Where the records of a run come from: a first record, then the next,
// each 0 while one is current, 22 at the end, or an error. While a record
// prints it is the current one of its session or list.
//
// A source is pending while its run lasts. A whole run started meanwhile
// (by an event a poll of this run let through) ends this run's output and
// releases the pending sources: each gives up its records at once, or when
// the step it is in returns, and answers the end from then on.
class ReportRecords {
public:
    ReportRecords() : m_outer(Innermost()) { Innermost() = this; }
    virtual ~ReportRecords() { Innermost() = m_outer; }
    ReportRecords(const ReportRecords&) = delete;
    ReportRecords& operator=(const ReportRecords&) = delete;

    int16_t First() {
        int16_t result = 0;
        {
            Busy busy(*this);
            result = FirstRecord();
        }
        return Stepped(result);
    }
    int16_t Next() {
        if (m_released)
            return Stepped(NoMoreRecords);
        int16_t result = 0;
        {
            Busy busy(*this);
            result = NextRecord();
        }
        return Stepped(result);
    }

    // Releases every pending source.
    static void ReleasePending() {
        for (ReportRecords* source = Innermost(); source != nullptr; source = source->m_outer) {
            source->m_released = true;
            if (!source->m_busy)
                source->Stepped(0);
        }
    }

protected:
    virtual int16_t FirstRecord() = 0;
    virtual int16_t NextRecord() = 0;
    // Frees what the source holds of its records.
    virtual void Release() = 0;

private:
    static ReportRecords*& Innermost() {
        static ReportRecords* innermost = nullptr;
        return innermost;
    }
    // Marks the source as in a step, which a release must not pull the
    // records from under.
    class Busy {
    public:
        explicit Busy(ReportRecords& source) : m_source(source) { m_source.m_busy = true; }
        ~Busy() { m_source.m_busy = false; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        ReportRecords& m_source;
    };
    // The step's result, or the end once the source is released.
    int16_t Stepped(int16_t result) {
        if (!m_released)
            return result;
        if (!m_freed) {
            m_freed = true;
            Release();
        }
        return NoMoreRecords;
    }

    ReportRecords* m_outer;
    bool m_busy = false;
    bool m_released = false;
    bool m_freed = false;
};

// A sorted selection of the main file's records in the current session.
class FileRecords final : public ReportRecords {
public:
    FileRecords(VariableReference& mainFile, MemoryBlock* search, const SortFieldList& sort)
        : m_mainFile(mainFile), m_search(search), m_sort(sort) {}
    ~FileRecords() override { Release(); }

private:
    int16_t FirstRecord() override {
        m_session = CurrentDataSession();
        // The session reads the records into a buffer of its own, not into
        // the one of the main session that it would otherwise share.
        ListObject* buffer = nullptr;
        m_session->GetRecordBuffer(m_mainFile, m_mainFile.m_dataFile, m_mainFile.GetGroup(), buffer, false,
                                   true, false);
        int16_t error =
            CreateSelectionForReference(false, m_mainFile, nullptr, false, m_search, &m_sort, m_selection);
        return error != 0 ? error : StepSelection(m_session, m_selection, StepFirst);
    }
    int16_t NextRecord() override { return StepSelection(m_session, m_selection, StepNext); }
    void Release() override {
        DeleteSelection(m_selection);
        m_selection = nullptr;
    }

    VariableReference& m_mainFile;
    MemoryBlock* m_search;
    const SortFieldList& m_sort;
    DataSession* m_session = nullptr;
    Selection* m_selection = nullptr;
};

// The lines of a list that pass the search, in the order of the sort
// fields (equal lines in list order), each made the list's current line and
// the line its column variables read while it prints.
class ListRecords final : public ReportRecords {
public:
    ListRecords(ListHandle& list, MemoryBlock* search, const SortFieldList& sort)
        : m_list(list), m_search(search), m_sort(sort), m_restoreLine(list.CurrentLine()) {}
    ~ListRecords() override {
        m_scope.End();
        if (m_list.IsValid())
            m_list.SetCurrentLine(m_restoreLine);
    }

private:
    int16_t FirstRecord() override {
        int16_t error = Order();
        if (error != 0)
            return error;
        m_at = 0;
        return Show();
    }
    int16_t NextRecord() override {
        ++m_at;
        return Show();
    }
    void Release() override {
        m_scope.End();
        m_lines.clear();
    }

    struct Line {
        int32_t number = 0;
        std::vector<std::unique_ptr<FullValueCell>> keys;
    };

    void MakeCurrent(int32_t line) {
        m_list.SetCurrentLine(line);
        m_scope.Set(m_list.List(), line, 0);
    }
    int16_t Show() {
        if (m_at >= m_lines.size() || !m_list.IsValid() || m_lines[m_at].number > m_list.LineCount())
            return NoMoreRecords;
        MakeCurrent(m_lines[m_at].number);
        return 0;
    }
    void KeyOf(int16_t level, FullValueCell& out) {
        const SortField& field = m_sort.fields[level];
        if (field.calculation != nullptr)
            field.calculation->Evaluate(CurrentDataSession(), out);
        else
            GetReportVariable(const_cast<VariableReference&>(field.reference), TypeAsStored, SubtypeNotGiven,
                              out);
        if (out.Kind() > 3)
            out.MakeIndependent();
        if (field.foldCase != 0 && out.Type() == TypeCharacter) {
            String255 text;
            out.FormatText(text, false);
            text.UpperCase();
            out.Release();
            out.SetData(TypeCharacter, text.Text(), text.Length(), 0);
        }
    }
    int16_t Order() {
        int32_t count = m_list.LineCount();
        for (int32_t number = 1; number <= count; ++number) {
            MakeCurrent(number);
            if (m_search != nullptr) {
                int16_t tested = TestSearchCondition(CurrentDataSession(), *m_search);
                if (tested == 1)
                    continue;
                if (tested != 0)
                    return tested;
            }
            Line line;
            line.number = number;
            for (int16_t level = 1; level <= m_sort.count; ++level) {
                line.keys.push_back(std::make_unique<FullValueCell>());
                KeyOf(level, *line.keys.back());
            }
            m_lines.push_back(std::move(line));
        }
        m_scope.End();
        std::stable_sort(m_lines.begin(), m_lines.end(), [this](const Line& a, const Line& b) {
            for (int16_t level = 1; level <= m_sort.count; ++level) {
                size_t k = static_cast<size_t>(level - 1);
                int order = a.keys[k]->Compare(*b.keys[k]);
                if (order != 0)
                    return m_sort.fields[level].descending != 0 ? order > 0 : order < 0;
            }
            return false;
        });
        return 0;
    }

    ListHandle& m_list;
    MemoryBlock* m_search;
    const SortFieldList& m_sort;
    int32_t m_restoreLine;
    ListLineScope m_scope;
    std::vector<Line> m_lines;
    size_t m_at = 0;
};

// Starts the run and prints each record while output goes on, with a turn
// for a stop after each: 0, 3 when the user stopped it, the error of a
// step, or the error of the run's channel.
int16_t RunOverRecords(ReportRecords& records, ReportRunSettings& settings, const VariableReference& mainFile,
                       const ItemAddress* dataAddress) {
    int16_t step = records.First();
    if (step == NoMoreRecords)
        return 0;
    if (step != 0)
        return step;
    int16_t result = 0;
    if (!StartReport(dataAddress, settings.destination, settings, mainFile, nullptr, &result))
        return result;
    // The run keeps its own job: an event a poll lets through may end it
    // and start another run, whose job is then the current one.
    auto* job = static_cast<ReportInstance*>(PendingOutputJob());
    OutputJobHold hold(job);
    while (PrintRecordInto(*job)) {
        if (UserDialogs().pollForCancel(false)) {
            job->stopped = true;
            job->complete = false;
            result = UserBreak;
            break;
        }
        step = records.Next();
        if (step != 0) {
            if (step != NoMoreRecords)
                result = step;
            break;
        }
    }
    int16_t channelError = 0;
    EndRun(*job, &channelError);
    return result != 0 ? result : channelError;
}

} // namespace

int16_t PrintReport(Library* classLibrary, int32_t classItem, bool useSearch, ReportRunSettings& settings,
                    const ItemAddress* dataAddress) {
    if (classLibrary == nullptr || classItem <= 0)
        return ErrorNoReportClass;
    StopCurrentOutput(true);
    ReportRecords::ReleasePending();
    ItemAddress classAddress;
    classAddress.SetFromLibraryItem(classLibrary, classItem);
    settings.classAddress.Copy(classAddress);
    // The records: the report list's lines, or the main file's records.
    VariableReference listReference;
    listReference.Init();
    VariableReference mainFile;
    mainFile.Init();
    std::unique_ptr<ListHandle> list;
    if (settings.printFromList != 0) {
        if (!settings.reportList.IsUnset())
            listReference.CopyFrom(settings.reportList);
        else
            ReportMethod().currentList(listReference);
        list = std::make_unique<ListHandle>(&listReference);
        listReference.Clear();
        if (!list->IsValid())
            return ErrorReportListNotList;
    } else {
        mainFile.CopyFrom(settings.mainFile.IsUnset() ? MainFileReference() : settings.mainFile);
        int16_t error = mainFile.IsUnset()                           ? ErrorNoReportMainFile
                        : !IsDataFileClassGroup(mainFile.GetGroup()) ? ErrorReportMainFileNotData
                                                                     : 0;
        if (error != 0) {
            mainFile.Clear();
            return error;
        }
    }
    // The current search, prepared while the main session is current: for
    // a selection over the file, or to test each list line as it stands.
    MemoryBlock search;
    bool searched = false;
    if (useSearch) {
        int16_t answer = ReportMethod().prepareCurrentSearch(list ? 1 : 0, search);
        if (answer != 0 && answer != 1) {
            mainFile.Clear();
            return answer;
        }
        searched = answer == 0;
    }
    ReportSort sort(settings);
    std::unique_ptr<StoredCalculation> recordCalculation;
    if (int16_t error = TakeRecordCalculationAsSortKey(classLibrary, classItem,
                                                       dataAddress != nullptr ? *dataAddress : classAddress,
                                                       sort.list, recordCalculation);
        error != 0) {
        mainFile.Clear();
        return error;
    }
    if (!UserDialogs().isWorkingMessageShown())
        UserDialogs().setWorkingMessageText(WorkingMessageOf(settings.destination), nullptr);
    int16_t result = 0;
    {
        SecondarySessionScope session;
        result = session.Enter();
        if (result == 0) {
            std::unique_ptr<ReportRecords> records;
            if (list)
                records = std::make_unique<ListRecords>(*list, searched ? &search : nullptr, sort.list);
            else
                records = std::make_unique<FileRecords>(mainFile, searched ? &search : nullptr, sort.list);
            result = RunOverRecords(*records, settings, mainFile, dataAddress);
        }
    }
    mainFile.Clear();
    if (recordCalculation)
        recordCalculation->FreeCode();
    UserDialogs().closeWorkingMessage();
    return result;
}
