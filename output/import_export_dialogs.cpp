/*
 * Runs an export or import on a file the user picks, and edits or fills the column set such a run
 * works from. Both run functions make a format for the set's type, give it the option and the
 * columns, open it on the chosen file and hand it to RunExport or RunImport. The export checks its
 * columns before the file dialog, the import after the file's header has been read. The editing
 * functions recount columnCount and move sortColumn along with its column. The filling functions
 * set columnCount before they look for a sort column, because that search stops at the count.
 */
#include "output/import_export_dialogs.h"

#include <cstdio>
#include <memory>

#include "core/memory/counted_string.h"
#include "core/rows/record_definition.h"
#include "data/context/data_context.h"
#include "data/context/data_facade.h"
#include "data/context/data_session.h"
#include "library/manage/open_libraries.h"
#include "output/channels.h"
#include "output/import_export_format.h"
#include "output/report_class_settings.h"
#include "output/report_instance.h"
#include "shell/dialogs/import_export_file_dialogs.h"
#include "shell/native_windows/class_objects.h"
#include "windows/object_descriptor.h"

int16_t ExportColumnsToChosenFile(const ColumnSet& columns, const ImportExportRunSettings& settings) {
    // Validate rewrites columnCount and sortColumn, so it works on a copy and the caller's set
    // stays as it was. The copy is on the heap because a set holds 401 column references besides
    // the main file.
    auto set = std::make_unique<ColumnSet>();
    set->CopyFrom(columns);
    // The check and the making of the format come before the dialog, so a set that cannot be
    // exported is refused before the user has to choose a file.
    if (int16_t code = set->Validate(OptionExport); code != 0)
        return code;
    std::unique_ptr<ImportExportFormat> format;
    if (int16_t code = CreateImportExportFormat(format, set->formatType); code != 0)
        return code;
    int32_t type = set->formatType;
    format->SetOptions(OptionExport, set.get());
    return ExportToFileWithDialog(type, [&](DiskFile& file) -> int16_t {
        // With closeFile false the format detaches its copy of the file record when it is
        // destroyed, so the handle stays open for the code that passed it in.
        if (int16_t code = format->Open(ChannelOutputFile, file, false); code != 0)
            return code;
        return RunExport(*format, settings);
    });
}

int16_t ImportColumnsFromChosenFile(ColumnSet& columns, int32_t option, bool anyFile,
                                    const ImportExportRunSettings& settings) {
    int32_t type = columns.formatType;
    return ImportFromFileWithDialog(type, anyFile, [&](DiskFile& file) -> int16_t {
        // Made inside the callback, so each call starts with a new format that carries nothing
        // over from a header read before.
        std::unique_ptr<ImportExportFormat> format;
        if (int16_t code = CreateImportExportFormat(format, type); code != 0)
            return code;
        // This must come before ReadHeader: the caller's columns are the starting set, and they
        // stay in force when the header names none.
        format->SetOptions(option, &columns);
        if (int16_t code = format->Open(ChannelInputFile, file, false); code != 0)
            return code;
        ItemAddress library;
        library.m_library = LibraryState().Current();
        if (int16_t code = format->ReadHeader(library); code != 0)
            return code;
        // Names found in the file fill the columns.
        columns.CopyFrom(format->Columns());
        columns.formatType = type;
        // The format's own set is checked because RunImport works with that one. The caller's set
        // was copied before this, so it keeps the names read from the file even when the check
        // fails, and it does not get the column count that Validate works out.
        if (int16_t code = format->Columns().Validate(option); code != 0)
            return code;
        return RunImport(*format, settings);
    });
}

// ---- The column set the dialogs edit ----

namespace {

// The highest column in use, the set's column count while it is edited.
int16_t HighestColumnInUse(const ColumnSet& columns) {
    // Searching from the top lets gaps count: with only columns 1 and 5 in use the answer is 5,
    // not 2.
    for (int16_t i = ColumnSetMaxColumns; i >= 1; --i)
        if (columns.InUse(i))
            return i;
    return 0;
}

VariableReference FieldOf(const ItemAddress& library, int32_t group, int16_t field) {
    VariableReference reference;
    reference.Init();
    reference.SetAddress(library);
    reference.m_group = group;
    reference.m_field = field;
    return reference;
}

// Whether the group code names a file class (of the data file's own
// numbers, of a library or made at run time), not a set of variables.
bool IsFileClassGroup(int32_t group) {
    return (group > GroupUnset && group <= GroupLastFileClass) ||
           (group >= GroupFirstLibraryFileClass && group <= GroupLastRuntimeFileClass);
}

// The sort column: the first column whose field is indexed and matches the
// main file class.
void SetSortColumnOfFilledSet(ColumnSet& columns, DataSession* session) {
    columns.sortColumn = 0;
    if (session == nullptr || columns.mainFile.IsUnset())
        return;
    for (int16_t i = 1; i <= columns.columnCount; ++i) {
        if (!columns.InUse(i))
            continue;
        // The index question below reads the record buffer of the field's file class, so the
        // buffer has to exist first. FirstIndexedField keeps the same order.
        MakeRecordBuffer(session, columns.columns[i], false);
        if (IsIndexedFieldMatching(session, columns.columns[i], columns.mainFile)) {
            columns.sortColumn = i;
            return;
        }
    }
}

// The lowest numbered field of the file class that is indexed, 0 for none.
int16_t FirstIndexedField(DataSession* session, const ItemAddress& library, int32_t group, int16_t count) {
    if (session == nullptr)
        return 0;
    for (int16_t n = 1; n <= count; ++n) {
        VariableReference field = FieldOf(library, group, n);
        MakeRecordBuffer(session, field, false);
        if (IsIndexedField(session, field))
            return n;
    }
    return 0;
}

} // namespace

bool GetColumnListLine(const ColumnSet& columns, int16_t column, bool withClassPrefix, bool markSort,
                       CountedString& out) {
    char number[16];
    // The longest int16_t takes six characters, so with the tab, the mark and the closing zero the
    // text fits the 16 bytes.
    std::snprintf(number, sizeof number, "%d\t%c", column,
                  markSort && column == columns.sortColumn ? '*' : ' ');
    out.AssignCText(number);
    // An empty or out of range column still gives a line, holding just the number and the mark, so
    // the list can show gaps.
    if (column < 1 || column > ColumnSetMaxColumns || !columns.InUse(column))
        return true;
    String255 name;
    CurrentDataContext()->GetReferenceName(columns.columns[column], withClassPrefix, false, name);
    String255 unknown("#???");
    if (FindSubstring(unknown, name) != 0) {
        // The number and mark are already in the line, so they are removed to keep the promise
        // that false comes with an empty line.
        out.SetLength(0);
        return false;
    }
    out.Append(name);
    return true;
}

void InsertColumn(ColumnSet& columns, int16_t column) {
    if (column < 1 || column > ColumnSetMaxColumns)
        return;
    // Runs downwards so that each column is copied before it is overwritten. Inserting at 3 with
    // columns 1 to 5 in use copies 5 to 6, 4 to 5 and 3 to 4, then empties 3; a sort column of 4
    // becomes 5 and the count 6.
    for (int16_t i = ColumnSetMaxColumns; i > column; --i)
        columns.columns[i].CopyFrom(columns.columns[i - 1]);
    columns.columns[column].Reset();
    if (columns.sortColumn >= column)
        columns.sortColumn = columns.sortColumn == ColumnSetMaxColumns ? 0 : columns.sortColumn + 1;
    columns.columnCount = HighestColumnInUse(columns);
}

void DeleteColumn(ColumnSet& columns, int16_t column) {
    if (column < 1 || column > ColumnSetMaxColumns)
        return;
    // Runs upwards, the reverse of InsertColumn, for the same reason. Deleting column 3 of 5
    // copies 4 to 3 and 5 to 4, and the empty column 6 clears 5, so the count becomes 4.
    for (int16_t i = column; i < ColumnSetMaxColumns; ++i)
        columns.columns[i].CopyFrom(columns.columns[i + 1]);
    columns.columns[ColumnSetMaxColumns].Reset();
    if (columns.sortColumn == column)
        columns.sortColumn = 0;
    else if (columns.sortColumn > column)
        --columns.sortColumn;
    columns.columnCount = HighestColumnInUse(columns);
}

bool FillColumnsFromFileClass(ColumnSet& columns, const ItemAddress& library, int32_t group) {
    DataContext* context = CurrentDataContext();
    RecordDefinition* definitions = nullptr;
    // Comes before Clear, so a file class without a definition leaves the set unchanged.
    if (!context->GetFieldDefinitions(library, group, definitions) || definitions == nullptr)
        return false;
    columns.Clear();
    columns.mainFile.CopyFrom(FieldOf(library, group, 0));
    DataSession* session = CurrentDataSession();
    int16_t count = definitions->FieldCount();
    int16_t used = 0;
    // Fields past column 400 are dropped silently here, so the field loop below needs no limit of
    // its own.
    auto add = [&](int32_t fileClass, int16_t field) {
        if (used < ColumnSetMaxColumns)
            columns.columns[++used].CopyFrom(FieldOf(library, fileClass, field));
    };
    // An updating import takes the first column of the main file class as its key and requires it
    // to be indexed, so the indexed field goes into column 1. The loop below then skips it to
    // avoid a second column for the same field.
    int16_t first = FirstIndexedField(session, library, group, count);
    if (first != 0)
        add(group, first);
    for (int16_t n = 1; n <= count; ++n) {
        String255 name;
        definitions->FieldName(n, name);
        if (n != first && !name.IsEmpty())
            add(group, n);
    }
    if (session != nullptr) {
        int32_t connected = 0;
        // The connected variable carries the position from one call to the next, which is why a
        // class without a definition can simply be skipped. A class found here gives at most one
        // column, its first indexed field.
        while (used < ColumnSetMaxColumns && session->NextConnectedFileClass(columns.mainFile, connected) &&
               connected != 0) {
            RecordDefinition* other = nullptr;
            if (!context->GetFieldDefinitions(library, connected, other) || other == nullptr)
                continue;
            if (int16_t key = FirstIndexedField(session, library, connected, other->FieldCount()); key != 0)
                add(connected, key);
        }
    }
    columns.columnCount = used;
    SetSortColumnOfFilledSet(columns, session);
    return true;
}

// A report that cannot be opened is refused before the set is touched. After that the set is
// rebuilt in one pass over the objects, with inRecordSection remembering which section the current
// object belongs to.
bool FillColumnsFromReport(ColumnSet& columns, Library* library, int32_t item) {
    int16_t error = 0;
    ClassObjectIterator it(library, item, true, &error);
    if (error != 0)
        return false;
    ReportRunSettings settings;
    settings.Reset();
    ReadClassLineSettings(it, settings);
    columns.Clear();
    // Clear leaves the main file alone, so it is reset here; otherwise a report without one would
    // keep that of the previous set.
    columns.mainFile.Reset();
    if (!settings.mainFile.IsUnset())
        columns.mainFile.CopyFrom(settings.mainFile);
    DataContext* context = CurrentDataContext();
    bool inRecordSection = false;
    int16_t used = 0;
    int32_t count = it.FieldCount();
    for (int16_t index = 1; index <= count && used < ColumnSetMaxColumns; ++index) {
        it.SeekIndex(index);
        ObjectDescriptor descriptor;
        it.GetObjectDescriptor(descriptor, false);
        if (descriptor.type == ObjectTypeSection) {
            if (descriptor.section[0] != SectionPositionMarker)
                inRecordSection = descriptor.section[0] == SectionRecord;
            continue;
        }
        VariableReference& variable = descriptor.variable;
        // Field number 0 stands for the record as a whole, not for a value that could fill a
        // column.
        if (!inRecordSection || variable.IsUnset() || variable.m_field == 0)
            continue;
        if (!IsFileClassGroup(variable.m_group) ||
            context->FindFileClassEntry(variable, variable.m_group) == nullptr)
            continue;
        columns.columns[++used].CopyFrom(variable);
    }
    columns.columnCount = used;
    SetSortColumnOfFilledSet(columns, CurrentDataSession());
    settings.Reset();
    return true;
}
