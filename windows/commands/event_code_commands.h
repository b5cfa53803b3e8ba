// The commands that steer the event a window reports and the events queued
// for a window.
//
// Commands 340 to 348 set the application's event code value, which the
// window reports in place of an event's own code: 340 and 348 stay on the
// field (1; while data is entered the whole text of the current entry
// field is selected first), 341 to 344 the next, previous, first and last
// field (4 to 7), 345 a field by name or number (1000 plus its order
// number, 1 when no open window has it), 347 a built-in command by name
// (its number above 11000). Command 398 queues an update event for the
// open window of a class (or for none) and the refresh of the menus, 408
// a close event for it.
#pragma once

#include <cstdint>

#include "method/command_table.h"

constexpr uint16_t CommandStayOnField = 340;
constexpr uint16_t CommandNextField = 341;
constexpr uint16_t CommandPreviousField = 342;
constexpr uint16_t CommandFirstField = 343;
constexpr uint16_t CommandLastField = 344;
constexpr uint16_t CommandGoToField = 345;
constexpr uint16_t CommandRestoreFieldMove = 346;
constexpr uint16_t CommandGoToCommand = 347;
constexpr uint16_t CommandKeepField = 348;
constexpr uint16_t CommandQueueWindowUpdate = 398;
constexpr uint16_t CommandQueueWindowClose = 408;
// Event code values.
constexpr int32_t EventCodeStay = 1;
constexpr int32_t EventCodeFieldBase = 1000;
// The name of 347 gives no built-in command.
constexpr int16_t ErrorNoCommandNumber = 8179;
// The queued events: their internal type and sub type.
constexpr int32_t WindowUpdateEventType = 16;
constexpr int32_t WindowUpdateEventSubType = 42;
constexpr int32_t WindowCloseEventType = 20;
constexpr int32_t WindowCloseEventSubType = 35;
// The kind code of an entry field.
constexpr int32_t EntryFieldKindCode = 1025;

// Commands 340 to 345, 347 and 348.
int16_t ExecuteWindowCommandGroup340(CommandLine& line, const ItemAddress& address);
// Commands 398 and 408.
int16_t ExecuteWindowCommandGroup398(CommandLine& line, const ItemAddress& address);
