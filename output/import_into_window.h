// Importing a record into the fields of a window.
//
// Command 94 hands the next record of the import source of the method
// commands (CurrentImport) to the window in front. The command holds its
// method in an import and export wait and puts the window into its import
// mode; the window's current field asks for the value of the current
// column, and each field that takes the focus after it the next one, until
// the record has no more values. A value is stored as the field's own
// rules would keep it: in capitals for a field that types in capitals, and
// a look-up field whose value finds no record of its file leaves that
// file's record empty. Where methods could run for a field (the library's
// hook method, a window with an event method of its own, a field with a
// method), the import moves on by a next-field event, so that those methods
// run before the next value; the close of the event cycle that follows
// hands the wait to the import again, and the field then current asks.
//
// Once the record has no more values the wait ends as OK (some values
// came) or Cancel (none did, the source has ended); the source is moved on
// to its next record when the wait ends, whatever ended it.
#pragma once

#include <cstdint>

class WindowInstance;

// What the step is told and tells the window.
constexpr int16_t ImportStepFieldAsks = 1;
constexpr int16_t ImportStepAccept = 6;
constexpr int16_t ImportStepCancel = 7;
constexpr int16_t ImportStepAcceptLater = 11;

// One step of the import into the window (null: the window is gone). With
// state ImportStepFieldAsks the current field and the fields after it take
// the record's values; the state ends as ImportStepAccept when values came
// and the record has no more, ImportStepCancel when none did, and stays
// ImportStepFieldAsks when the import moves on by a next-field event. With
// the state accept or cancel the source finishes its record; a failure sets
// the source's error flag, so that later records of the window are
// cancelled.
void ImportIntoWindowStep(WindowInstance* window, int16_t& state);

// The window side of command 94, once its wait is queued: the source's
// record starts again at its first column with its error flag cleared, the
// window goes into its import mode and its first field that takes the focus
// asks for the values.
void BeginImportIntoWindow(WindowInstance& window);

// The import and export wait is told the result a close of the event cycle
// hands it (window: the window in front). OK and Cancel finish the record;
// another result lets the field that asks now take the next values, and
// becomes OK or Cancel once the record has no more.
void ImportExportWait(WindowInstance* window, int32_t& code);
