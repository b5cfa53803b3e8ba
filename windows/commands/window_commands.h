// The window commands built so far: closing window instances (12 all, 15
// all but the front-most, 186 the front one, 185 the one of a named class),
// testing whether a window of a named class is open (249), showing the
// data of the fields again (220 every field of the front window, or of
// every window with option 1; 221 a range of fields of the front window;
// 222 the fields bound to a range of variables; 223 the list fields),
// setting and removing the front window's event method (86, 88), setting its title (296) and
// its window option (397), testing a
// field of the front window (246 enabled, 247 shown), and changing the
// stored states of a range of its fields: hide (286), show (287), disable
// (297) and enable (298).
//
// A range is given by its first and last field number (order numbers, or
// field idents from 1000); a first number of 0 means 1, a last number of 0
// the first; it stops at 500 and at the class's field count. Inside a
// reversal block the states of the whole range are saved before they
// change, and the end of the block writes back each one that differs.
#pragma once

#include <cstdint>

#include "method/command_table.h"
// IsListLikeField, which the list commands take their fields by.
#include "windows/window_fields.h"

class VisualObject;
class WindowInstance;

constexpr uint16_t CommandCloseAllWindows = 12;
constexpr uint16_t CommandCloseOtherWindows = 15;
constexpr uint16_t CommandSetEventMethod = 86;
constexpr uint16_t CommandRemoveEventMethod = 88;
constexpr uint16_t CommandCloseWindowOfClass = 185;
constexpr uint16_t CommandCloseFrontWindow = 186;
constexpr uint16_t CommandWindowOpen = 249;
constexpr uint16_t CommandRedrawAll = 220;
constexpr uint16_t CommandRedrawRange = 221;
constexpr uint16_t CommandRedrawVariables = 222;
constexpr uint16_t CommandRedrawLists = 223;
constexpr uint16_t CommandSetWindowTitle = 296;
constexpr uint16_t CommandSetWindowOption = 397;
constexpr uint16_t CommandFieldEnabled = 246;
constexpr uint16_t CommandFieldShown = 247;
constexpr uint16_t CommandHideFields = 286;
constexpr uint16_t CommandShowFields = 287;
constexpr uint16_t CommandDisableFields = 297;
constexpr uint16_t CommandEnableFields = 298;
// A command that redraws a range of fields of the front window found none.
constexpr int16_t ErrorNoWindowToRedraw = 8133;
// A command that works on the fields of the front window found none.
constexpr int16_t ErrorNoWindowForFields = 8128;
// Command 296 found no window in front.
constexpr int16_t ErrorNoWindowToTitle = 8121;
// The two variables of command 222 are not of the same group and file.
constexpr int16_t ErrorVariablesOfTwoGroups = 8125;
// The largest range of fields a command takes.
constexpr int32_t MaximumFieldRange = 500;

// Commands 286, 287, 297 and 298: 0, or 8128 without a front window
// instance, or the error of saving the states for a reversal block.
int16_t ExecuteFieldStateCommands(CommandLine& line, const ItemAddress& address);
// Commands 12, 15 and 186.
int16_t ExecuteCloseWindowCommands(CommandLine& line, const ItemAddress& address);
// Commands 185 and 249 (the flag: a window of the class is open); 8114
// when the parameter names no window class.
int16_t ExecuteWindowOfClassCommands(CommandLine& line, const ItemAddress& address);
// Commands 220 and 221 (8133 without a front window).
int16_t ExecuteRedrawCommands(CommandLine& line, const ItemAddress& address);
// Commands 246 and 247: the application's flag tells whether the field of
// the front window is enabled (shown); false without the window or field.
int16_t ExecuteFieldTestCommands(CommandLine& line, const ItemAddress& address);
// Command 88; inside a reversal block the old event method is saved first.
int16_t ExecuteRemoveEventMethodCommand(CommandLine& line, const ItemAddress& address);
// Command 86: the method parameter 0 names becomes the front window's
// event method (nothing named: none); 8123 for a method that cannot be
// one, or the error of the name. Saved first inside a reversal block.
int16_t ExecuteSetEventMethodCommand(CommandLine& line, const ItemAddress& address);
// Command 296: parameter 0 becomes the title of the front window's
// working copy and, evaluated, its caption; 8121 without a front window.
// Inside a reversal block the old title is saved first.
int16_t ExecuteSetWindowTitleCommand(CommandLine& line, const ItemAddress& address);
// Command 222: redraws the fields bound to the variable, or to the
// variables from the first to the second of the same group (8125 when
// they are not), in the front window or, with option 1, in every window.
int16_t ExecuteRedrawVariablesCommand(CommandLine& line, const ItemAddress& address);
// Command 223: redraws the list-like fields bound to the current list (every
// one with option 2) of the front window or, with option 1, of every
// window; with option 3 they draw their lines again without reading their
// data.
int16_t ExecuteRedrawListsCommand(CommandLine& line, const ItemAddress& address);

// Command 397: option 2 becomes the program's palette switch, and option 1
// the front window's column-16 option in its working copy and its native
// window.
int16_t ExecuteSetWindowOptionCommand(CommandLine& line, const ItemAddress& address);

// The order numbers of the range from first to last in the window, as the
// commands form it; false when it holds no field.
bool FormFieldRange(WindowInstance& window, int32_t first, int32_t last, int32_t& from, int32_t& to);
