/*
 * Copies the records of a column set's main file class out through a format object, and reads such
 * records back in. Export steps through a selection and hands the format one value per column.
 * Import fills the record buffers column by column, looks up keyed records as their key values
 * arrive, and then writes. The small scope classes change process-wide settings and put them back
 * on each way out, early returns included. Both runs switch to the secondary session before they
 * ask for the current session, because buffers, selection and writes belong to that one.
 */
#include "output/import_export_runs.h"

#include <vector>

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/rows/field_types.h"
#include "core/rows/list_object.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/text/tick_count.h"
#include "core/values/value_cell.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "data/search/selection.h"
#include "output/import_export_errors.h"
#include "output/import_export_format.h"

namespace {

// The working message advances and the pump turns every this many records.
constexpr int32_t ProgressStep = 20;
// Passed to IdleWait on every pass of both record loops; a true return there ends the run with
// ErrorCancelled.
constexpr int32_t PumpTicks = 20;
// Write errors the user may pass over.
constexpr int16_t ErrorDuplicateKey = 1279;
constexpr int16_t ErrorRecordLocked = 1280;

void CountText(int32_t count, CountedString& out) {
    IntegerToText(count, out);
}

// The decimal separator set to the standard decimal point for a run.
class DecimalPointScope {
public:
    // SetNumberSeparators takes both separators at once, so the thousands separator is read here
    // merely to be handed back unchanged.
    DecimalPointScope() : m_saved(DecimalSeparator()), m_thousands(ThousandsSeparator()) {
        SetNumberSeparators(StandardDecimalPoint(), m_thousands);
    }
    ~DecimalPointScope() { SetNumberSeparators(m_saved, m_thousands); }
    DecimalPointScope(const DecimalPointScope&) = delete;
    DecimalPointScope& operator=(const DecimalPointScope&) = delete;

private:
    uint8_t m_saved;
    uint8_t m_thousands;
};

// The secondary session current for a run, the main one again after it.
class SecondarySessionScope {
public:
    SecondarySessionScope() : m_code(SwitchToSecondarySession()) {}
    // Runs even when the switch gave an error code, so a caller must test Code() itself before it
    // works in the session.
    ~SecondarySessionScope() { SwitchToMainSession(); }
    SecondarySessionScope(const SecondarySessionScope&) = delete;
    SecondarySessionScope& operator=(const SecondarySessionScope&) = delete;
    int16_t Code() const { return m_code; }

private:
    int16_t m_code;
};

// Keeps the working message on screen for the life of the scope. The destructor closes it, so an
// early return cannot leave it standing.
class WorkingMessageScope {
public:
    explicit WorkingMessageScope(int32_t number) {
        UserDialogs().showWorkingMessage(false, false, true, true, number, nullptr);
    }
    ~WorkingMessageScope() { UserDialogs().closeWorkingMessage(); }
    WorkingMessageScope(const WorkingMessageScope&) = delete;
    WorkingMessageScope& operator=(const WorkingMessageScope&) = delete;
};

// The notification of changed variables off while an imported value is
// stored.
class NotificationOff {
public:
    NotificationOff() : m_saved(VariableChangeNotification()) { SetVariableChangeNotification(false); }
    // Puts back the saved state instead of plain true, so notification that was already off stays
    // off.
    ~NotificationOff() { SetVariableChangeNotification(m_saved); }
    NotificationOff(const NotificationOff&) = delete;
    NotificationOff& operator=(const NotificationOff&) = delete;

private:
    bool m_saved;
};

// Makes a reference to the whole record a column belongs to: the column's reference with field 0.
// Such references can be compared with the main file reference and given to ClearRecord.
void RecordOf(const VariableReference& column, VariableReference& out) {
    out.Reset();
    out.Assign(column);
    out.m_field = 0;
}

} // namespace

// Returns 0 after a complete export, otherwise what ReportDataError makes of the code. The loop
// has no success exit of its own: ReadEndOfData is its normal end and is replaced by the code of
// EndExport.
int16_t RunExport(ImportExportFormat& format, const ImportExportRunSettings& settings) {
    ColumnSet& columns = format.Columns();
    MemoryBlock searchCopy;
    MemoryBlock* search = nullptr;
    // The selection is given a copy, not the caller's block. A failed copy returns before any
    // separator, message or session has been changed.
    if (columns.useCurrentSearch != 0 && settings.search != nullptr) {
        if (!searchCopy.CopyFrom(*settings.search))
            return static_cast<int16_t>(ErrorOutOfMemory);
        search = &searchCopy;
    }
    int16_t result = 0;
    int32_t written = 0;
    {
        // The order of the scopes matters at the closing brace: the main session comes back first,
        // then the message closes, then the separators return. The selection is deleted before all
        // of that, while its session is still current.
        DecimalPointScope decimals;
        WorkingMessageScope working(MessageExporting);
        SecondarySessionScope secondary;
        DataSession* session = CurrentDataSession();
        // Stays null, which asks for no particular order, unless the sort column is in use, has an
        // index and belongs to the main file. A sortColumn of 0 means none was chosen.
        const VariableReference* sort = nullptr;
        MakeRecordBuffer(session, columns.mainFile, true);
        for (int16_t column = 1; column <= columns.columnCount; ++column)
            if (columns.InUse(column))
                MakeRecordBuffer(session, columns.columns[column], true);
        if (columns.sortColumn > 0 && columns.InUse(columns.sortColumn) &&
            IsIndexedFieldMatching(session, columns.columns[columns.sortColumn], columns.mainFile))
            sort = &columns.columns[columns.sortColumn];
        Selection* selection = nullptr;
        result = secondary.Code();
        if (result == 0)
            result =
                CreateSelectionForReference(false, columns.mainFile, sort, false, search, nullptr, selection);
        if (result == 0)
            result = format.WriteHeader();
        if (result == 0) {
            int16_t step = StepFirst;
            FullValueCell value;
            for (;;) {
                // A nonzero code ends the loop, be it the end of the selection or an error; the
                // lines below the loop tell them apart.
                int16_t code = StepSelection(session, selection, step);
                step = StepNext;
                if (code != 0) {
                    result = code;
                    break;
                }
                // Tested before the record is written, so a cancelled run never leaves half a
                // record in the output.
                if (IdleWait(true, PumpTicks)) {
                    result = ErrorCancelled;
                    break;
                }
                // Stops at the first value the format refuses. A column not in use still yields an
                // empty character value, so that later columns keep their place: with columns 1
                // and 3 used and columnCount 3, each record has three values, the second one
                // empty.
                for (int16_t column = 1; column <= columns.columnCount && code == 0; ++column) {
                    if (columns.InUse(column))
                        GetVariableValue(columns.columns[column], TypeAsStored, SubtypeNotGiven, value, true);
                    else
                        value.SetEmptyOfType(TypeCharacter, 0);
                    code = format.WriteValue(column, value);
                }
                if (code == 0)
                    code = format.EndRecord();
                if (code != 0) {
                    result = code;
                    break;
                }
                // Counts a record once EndRecord has accepted it. The message moves on at 20, 40,
                // 60 and so on.
                ++written;
                if (written % ProgressStep == 0)
                    UserDialogs().setWorkingMessageProgress(0, ProgressStep, true);
            }
            // A cancelled export is finished through EndExport like a complete one. ErrorCancelled
            // is put back afterwards unless EndExport gave an error of its own, which then takes
            // precedence. Other errors skip both EndExport and the count.
            if (result == ReadEndOfData || result == ErrorCancelled) {
                bool cancelled = result == ErrorCancelled;
                result = format.EndExport();
                if (result == 0 && cancelled)
                    result = ErrorCancelled;
                String255 count;
                CountText(written, count);
                ShowOkMessage(cancelled ? MessageExportCancelled : MessageExported, &count);
            }
        }
        DeleteSelection(selection);
    }
    return result == 0 ? 0 : ReportDataError(result);
}

// Returns 0 when the input ran out normally. Codes of 100 and above are returned without a count
// message; below that the user is told how many records were written.
int16_t RunImport(ImportExportFormat& format, const ImportExportRunSettings& settings) {
    ColumnSet& columns = format.Columns();
    const bool insert = format.Option() == OptionImportInsert;
    const int16_t count = columns.columnCount;
    // What to do with the record of each column: 0 nothing, 1 clear it before the value is stored,
    // 2 look it up by index after the value is stored. Entry 0 is unused, as columns count from 1.
    // For an update with A.Key (indexed), A.Name and B.Code (not indexed), where A is the main
    // file, the kinds are 2, 0, 1.
    std::vector<uint8_t> kinds(static_cast<size_t>(count) + 1, 0);
    std::vector<FieldType> types(static_cast<size_t>(count) + 1);
    std::vector<HeldReference> records(static_cast<size_t>(count) + 1);

    int16_t result = 0;
    int32_t written = 0;
    bool cancelled = false;
    WorkingMessageScope working(insert ? MessageImportingNew : MessageImportingUpdates);
    SecondarySessionScope secondary;
    DataSession* session = CurrentDataSession();
    if (secondary.Code() != 0)
        return ReportDataError(secondary.Code());
    MakeRecordBuffer(session, columns.mainFile, true);
    for (int16_t i = 1; i <= count; ++i) {
        if (!columns.InUse(i)) {
            // A column not in use is still read, to move past its value in the input, so its cell
            // needs a type as well.
            types[i].valueType = TypeCharacter;
            continue;
        }
        RecordOf(columns.columns[i], records[i].reference);
        MakeRecordBuffer(session, columns.columns[i], true);
        session->GetFieldType(columns.columns[i], types[i]);
        // New records have nothing to be looked up by, so on insert the main file's columns keep
        // kind 0; the main record is cleared at the start of each pass anyway.
        if (insert && records[i].reference.Equals(columns.mainFile, false))
            continue;
        uint8_t kind = 1;
        // A record is cleared or looked up once per pass, so a column gets a kind only when no
        // earlier column of the same record has one.
        for (int16_t j = 1; j < i; ++j)
            if (kinds[j] != 0 && records[j].reference.Equals(records[i].reference, false))
                kind = 0;
        if (kind == 1 && IsIndexedField(session, columns.columns[i]))
            kind = 2;
        kinds[i] = kind;
    }

    // The main file's data file is used by this run alone meanwhile.
    OpenDataFile* link = nullptr;
    uint8_t linkFlag = 0;
    GetFileClassDataFile(columns.mainFile, columns.mainFile.m_group, link, linkFlag);
    if (link == nullptr)
        link = GetCurrentDataFile();
    // Becomes true only if the data file was multi-user and really changed, so a file that was
    // single-user before the run is left that way after it.
    bool switched = false;
    if (link != nullptr && IsDataFileMultiUser(link) && SetDataFileMultiUser(link, false) == 0)
        switched = !IsDataFileMultiUser(link);

    bool failed = false;
    // The buffers start empty: the lock takes only the records they hold.
    session->ClearRecord(columns.mainFile);
    for (int16_t i = 1; i <= count; ++i)
        if (columns.InUse(i))
            session->ClearRecord(records[i].reference);
    // An error here skips the loop but not the closing steps below it.
    result = session->LockDataFiles(settings.waitForLocks);
    FullValueCell cell;
    while (result == 0) {
        if (IdleWait(true, PumpTicks)) {
            result = ErrorCancelled;
            break;
        }
        // Empties the main record on each pass, so that a short input record does not inherit
        // values from the one before.
        session->ClearRecord(columns.mainFile);
        bool skip = false;
        int16_t columnsCode = 0;
        bool firstFailed = false;
        for (int16_t i = 1; i <= count; ++i) {
            cell.SetEmptyOfType(types[i].valueType, types[i].subtype);
            int16_t code = format.ReadValue(i, cell);
            if (code != 0) {
                // Column 1 failing means there is no record to write, and the import ends. If the
                // end of the record comes at a later column, the rest stay as they are and the
                // record is still written.
                firstFailed = i == 1;
                columnsCode = code == ReadEndOfRecord ? 0 : code;
                break;
            }
            if (!columns.InUse(i))
                continue;
            // Must come before the store, or a connected record would keep the previous pass's
            // values.
            if (kinds[i] == 1)
                session->ClearRecord(records[i].reference);
            {
                NotificationOff quiet;
                SetVariableValue(columns.columns[i], cell, true);
            }
            if (kinds[i] != 2)
                continue;
            // The value just stored is the search key. As this is the first column of its record,
            // values of later columns are stored after the lookup, into the record it found.
            if (session->FindByIndex(columns.columns[i], settings.waitForLocks, nullptr, false) ==
                DataFoundEqual)
                continue;
            // Happens on update only, since insert gives the main file's columns no kind 2. A yes
            // passes over this record, but its remaining columns are still read to keep the input
            // in step. A connected record that isn't found is just cleared, without a question.
            if (records[i].reference.Equals(columns.mainFile, false)) {
                String255 key;
                cell.FormatText(key, false);
                if (!AskYesNo(MessageKeyNotFound, &key)) {
                    result = ErrorCancelled;
                    break;
                }
                skip = true;
            }
            session->ClearRecord(records[i].reference);
        }
        if (result != 0)
            break;
        // Ends the loop without writing. ReadEndOfData at column 1 is the normal end and leaves
        // result 0; at column 3, say, it lets the record through, and the test at the bottom of
        // the loop stops the run.
        if ((columnsCode != 0 && columnsCode != ReadEndOfData) || firstFailed) {
            if (columnsCode != ReadEndOfData)
                result = columnsCode;
            break;
        }
        // ReadEndOfData from here is kept until after the write, so the last record of the input
        // is not lost.
        int16_t finish = format.FinishRecord();
        if (finish != 0 && finish != ReadEndOfData) {
            result = finish;
            break;
        }
        if (!skip) {
            int16_t code = session->WriteRecords(insert, &columns.mainFile, settings.waitForLocks);
            if (code == 0) {
                ++written;
                if (written % ProgressStep == 0)
                    UserDialogs().setWorkingMessageProgress(0, ProgressStep, true);
            } else if (code == ErrorDuplicateKey || code == ErrorRecordLocked) {
                String255 text;
                // The error code is also the number of the text that explains it.
                LoadResourceText(code, text);
                if (!AskYesNo(MessageRecordNotWritten, &text)) {
                    result = ErrorCancelled;
                    break;
                }
            } else {
                result = ReportDataError(code);
                // Makes EndCurrentUpdate below receive false. A cancelled run does not set it and
                // ends its update like a normal one.
                failed = true;
                // The run must not pass for a success, even if ReportDataError turns the code into
                // 0.
                if (result == 0)
                    result = code;
                break;
            }
        }
        if (finish == ReadEndOfData || columnsCode == ReadEndOfData)
            break;
    }
    // Taken before result can be replaced by the code of EndCurrentUpdate, so the message still
    // tells a cancelled run from a complete one.
    cancelled = result == ErrorCancelled;
    int16_t end = EndCurrentUpdate(!failed, false);
    // An error of 100 or above is kept as the first cause; 0 or a cancel gives way to the code
    // from ending the update.
    if (end != 0 && result < 100)
        result = end;
    if (switched)
        SetDataFileMultiUser(link, true);
    if (result < 100) {
        String255 text;
        CountText(written, text);
        ShowOkMessage(cancelled ? MessageImportCancelled : MessageImported, &text);
    }
    return result;
}
