// What the OK buttons of the export and import dialogs do: the column set
// checked, a format of its type made, the file chosen in a file dialog, and
// the export or import run on it. The dialog windows themselves (the
// export dialog, the import format and import dialogs, the class list) are
// built on these, and on the editing of the column set they share: the
// lines of their column lists, a column inserted or deleted with the sort
// column moving along, and a set filled from a file class.
#pragma once

#include <cstdint>

#include "output/import_export_runs.h"

class CountedString;
class Library;
struct ColumnSet;
struct ItemAddress;

// Checks the set for export, asks for the file to write and exports the
// set's records into it with a format of the set's type: 0, 1 when the user
// cancelled, or the error of the check (the run's errors are shown and the
// file asked for again).
int16_t ExportColumnsToChosenFile(const ColumnSet& columns, const ImportExportRunSettings& settings);
// Asks for the file to read (the format's files, or any file with
// anyFile), reads the file's header into the columns (a file that names its
// columns fills them), checks them for the option (1 inserts, 2 updates by
// key) and imports: 0, 1 when cancelled, or the error of the check.
int16_t ImportColumnsFromChosenFile(ColumnSet& columns, int32_t option, bool anyFile,
                                    const ImportExportRunSettings& settings);

// The line of a column in the column lists of the dialogs: the column's
// number, a tab, an asterisk when the column is the sort column (with
// markSort) or a blank, then the name of the column's variable (with its
// file class's name before it when asked). False, with the line empty, when
// the column names a variable whose name cannot be found: such lines are
// left out of the list.
bool GetColumnListLine(const ColumnSet& columns, int16_t column, bool withClassPrefix, bool markSort,
                       CountedString& out);
// Inserts an empty column at the column (1 to 400): the columns from it
// move up by one and the last falls off; a sort column at or after it moves
// with it, and one that would pass 400 is dropped.
void InsertColumn(ColumnSet& columns, int16_t column);
// Deletes the column: the columns after it move down by one and column 400
// becomes empty; the sort column is dropped when it was that column and
// moves down when it was after it.
void DeleteColumn(ColumnSet& columns, int16_t column);
// Clears the set and fills it from the file class (group) of the library:
// the file class becomes the main file class, its first indexed field
// (the lowest numbered) is column 1, every other field with a name follows
// in the order of the definition, then the first indexed field of each file
// class connected to it; at most 400 columns. The sort column becomes the
// first column whose field is indexed and matches the main file class.
// False when the file class has no definition.
bool FillColumnsFromFileClass(ColumnSet& columns, const ItemAddress& library, int32_t group);
// Clears the set and fills it from the report class (item) of the library:
// walking the report's objects in order, the fields in its record section
// (from its marker up to the next marker of another section; position
// markers do not end it) whose variable is a field of a file class become
// the columns, at most 400; the report's main file, when it has one,
// becomes the main file class. The sort column as for a file class. False
// when the report cannot be read.
bool FillColumnsFromReport(ColumnSet& columns, Library* library, int32_t item);
