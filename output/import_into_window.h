// Importing a record into the fields of a window.
//
// The import source of the method commands (CurrentImport) hands its next
// record to the window in front a value at a time: the window's current
// field takes the value of the current column, and the next field that
// takes the focus the next one, until the record has no more values. The
// step then tells the window to accept the record (as OK) or, when the
// source had no record left, to cancel it; the source is moved on to the
// next record once the window is done with this one.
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
// the record's values; the state ends as ImportStepAccept when values came,
// ImportStepCancel when none did. With the state accept or cancel the
// source finishes its record; a failure sets the source's error flag, so
// that later records of the window are cancelled.
void ImportIntoWindowStep(WindowInstance* window, int16_t& state);

// Command 94's record: the source's record starts again at its first
// column with its error flag cleared, the window is put in its import mode
// and its first field that takes the focus asks for the values, then the
// record is finished and the window goes back to its mode. True when the
// window accepted the record.
bool ImportRecordIntoWindow(WindowInstance& window);
