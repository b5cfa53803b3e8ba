// Command numbers that the method language's own code knows by number: the
// lines that declare variables, the switch block, the lines that only carry
// text. Every other command is known to the command table alone.
#pragma once

#include <cstdint>

// Declaring lines: a parameter (a local variable that takes a call's
// value by its position; required when declared before the end of the
// parameters), a local variable, a class variable and a library variable;
// the line that ends the parameters.
constexpr uint16_t CommandDeclareParameter = 360;
constexpr uint16_t CommandDeclareLocal = 361;
constexpr uint16_t CommandDeclareClassVariable = 362;
constexpr uint16_t CommandDeclareLibraryVariable = 452;
constexpr uint16_t CommandEndOfParameters = 368;

// The switch block.
constexpr uint16_t CommandSwitch = 174;
constexpr uint16_t CommandCase = 175;
constexpr uint16_t CommandDefault = 176;
constexpr uint16_t CommandEndSwitch = 177;

// The line that names a match text (options 1 and 2 weigh it), and the two
// comment lines that may stand before it.
constexpr uint16_t CommandMatchLine = 147;
constexpr uint16_t CommandCommentA = 79;
constexpr uint16_t CommandCommentB = 145;

// Reversal blocks.
constexpr uint16_t CommandBeginReversal = 10;
constexpr uint16_t CommandEndReversal = 11;

// If blocks: the flag true, the flag false, a calculation, the user asked
// to stop; the else-ifs of the first three, the else and the end.
constexpr uint16_t CommandIfFlagTrue = 20;
constexpr uint16_t CommandIfFlagFalse = 21;
constexpr uint16_t CommandIfCalculation = 22;
constexpr uint16_t CommandIfCancelled = 38;
constexpr uint16_t CommandElseIfFlagTrue = 23;
constexpr uint16_t CommandElseIfFlagFalse = 24;
constexpr uint16_t CommandElseIfCalculation = 25;
constexpr uint16_t CommandElse = 26;
constexpr uint16_t CommandEndIf = 27;

// Loops: repeat and its untils (the last one never ends the loop), while
// and its end, leaving and continuing, the two fors and their end.
constexpr uint16_t CommandRepeat = 28;
constexpr uint16_t CommandUntilFlagTrue = 29;
constexpr uint16_t CommandUntilFlagFalse = 30;
constexpr uint16_t CommandUntilCalculation = 31;
constexpr uint16_t CommandUntilNever = 14;
constexpr uint16_t CommandWhileFlagTrue = 32;
constexpr uint16_t CommandWhileFlagFalse = 33;
constexpr uint16_t CommandWhileCalculation = 34;
constexpr uint16_t CommandEndWhile = 35;
constexpr uint16_t CommandBreak = 36;
constexpr uint16_t CommandNextIteration = 37;
constexpr uint16_t CommandBreakSwitch = 178;
constexpr uint16_t CommandForNumber = 169;
constexpr uint16_t CommandForListLines = 171;
constexpr uint16_t CommandEndFor = 172;

// Assignment, the class-variable commands, calls, endings and messages.
constexpr uint16_t CommandAssign = 1;
constexpr uint16_t CommandNotationAssign = 421;
constexpr uint16_t CommandClearClassVariables = 365;
constexpr uint16_t CommandMarkClassVariablesChanged = 366;
constexpr uint16_t CommandMarkClassVariablesUnchanged = 367;
constexpr uint16_t CommandCall = 40;
constexpr uint16_t CommandCallReturning = 76;
constexpr uint16_t CommandQuitMethod = 41;
constexpr uint16_t CommandQuitMethodFlagTrue = 42;
constexpr uint16_t CommandQuitMethodFlagFalse = 43;
constexpr uint16_t CommandQuitAllMethods = 44;
constexpr uint16_t CommandQuitIfCancelled = 45;
constexpr uint16_t CommandDoNothing = 46;
constexpr uint16_t CommandQuitProgram = 47;
constexpr uint16_t CommandClearMethodQueue = 48;
constexpr uint16_t CommandQuitWithCallers = 49;
constexpr uint16_t CommandQuitWithCallersAlso = 349;
constexpr uint16_t CommandReturnValue = 77;
constexpr uint16_t CommandAllowCaching = 226;
constexpr uint16_t CommandOkMessage = 140;
constexpr uint16_t CommandYesNoQuestion = 141;
constexpr uint16_t CommandNoYesQuestion = 142;
constexpr uint16_t CommandWorkingMessage = 143;
constexpr uint16_t CommandBeep = 144;
constexpr uint16_t CommandCloseWorkingMessage = 146;
constexpr uint16_t CommandRefreshWorkingMessage = 225;

// Command actions the endings post or look for: quitting the program, and
// the action of a key's own event, which goes with the methods a quit with
// callers ends while the current event is a key's (event code 15).
constexpr int32_t CommandActionQuitProgram = 9;
constexpr int32_t CommandActionKeyEvent = 8002;
constexpr int32_t EventCodeKey = 15;

// Lookup tables: define one, remove one.
constexpr uint16_t CommandDefineLookupTable = 167;
constexpr uint16_t CommandRemoveLookupTable = 168;

// System commands: choosing and setting up the printer, running programs,
// testing files and programs, the main window's title and show state, and
// the shell's option switch.
constexpr uint16_t CommandSelectPrinter = 50;
constexpr uint16_t CommandRunProgram = 59;
constexpr uint16_t CommandSystemNothing = 71;
constexpr uint16_t CommandPrinterSetup = 219;
constexpr uint16_t CommandFileExists = 250;
constexpr uint16_t CommandProgramRunning = 251;
constexpr uint16_t CommandOtherWindowInFront = 252;
constexpr uint16_t CommandSetMainWindowTitle = 291;
constexpr uint16_t CommandSystemNothingAlso = 293;
constexpr uint16_t CommandSetShellOption = 299;
constexpr uint16_t CommandMaximiseMainWindow = 320;
constexpr uint16_t CommandRestoreMainWindow = 321;
constexpr uint16_t CommandRunProgramNormal = 322;
constexpr uint16_t CommandRunProgramMaximised = 323;
constexpr uint16_t CommandRunProgramMinimised = 324;
constexpr uint16_t CommandMinimiseMainWindow = 325;
// ---- Record commands of the main file ----
constexpr uint16_t CommandFirstRecord = 60;
constexpr uint16_t CommandLastRecord = 61;
constexpr uint16_t CommandFindByValue = 62;
constexpr uint16_t CommandEnterData = 63;
constexpr uint16_t CommandFindByIndex = 64;
constexpr uint16_t CommandNextRecord = 65;
constexpr uint16_t CommandPreviousRecord = 66;
constexpr uint16_t CommandLoadConnected = 68;
constexpr uint16_t CommandPrepareEdit = 80;
constexpr uint16_t CommandPrepareInsert = 81;
constexpr uint16_t CommandPrepareInsertKeeping = 82;
constexpr uint16_t CommandCancelPrepare = 102;
constexpr uint16_t CommandUpdate = 85;
constexpr uint16_t CommandUpdateIfFlag = 87;
constexpr uint16_t CommandDeleteAsking = 100;
constexpr uint16_t CommandDelete = 101;
constexpr uint16_t CommandClearMainFile = 120;
constexpr uint16_t CommandClearMainAndConnected = 121;
constexpr uint16_t CommandClearAllFiles = 122;
constexpr uint16_t CommandClearNamedFiles = 123;
constexpr uint16_t CommandClearRange = 124;
// The code of the reversal record that cancels a preparation.
constexpr int32_t ReversalCancelPrepare = 80;

// ---- Data-file, file-class, search and record-state commands ----
constexpr uint16_t CommandPrepareSearch = 13;
constexpr uint16_t CommandSearchByCalculation = 18;
constexpr uint16_t CommandClearSelection = 118;
constexpr uint16_t CommandSetMainFile = 160;
constexpr uint16_t CommandFirstFileClassMode = 161;
constexpr uint16_t CommandLastFileClassMode = 164;
constexpr uint16_t CommandOpenDataFile = 165;
constexpr uint16_t CommandOpenDataFileDialog = 166;
constexpr uint16_t CommandSearchClass = 194;
constexpr uint16_t CommandSearchDialog = 195;
constexpr uint16_t CommandNoSearchClass = 196;
constexpr uint16_t CommandAddNavigation = 204;
constexpr uint16_t CommandClearNavigation = 205;
constexpr uint16_t CommandRecordLoaded = 240;
constexpr uint16_t CommandTestCurrentRecord = 241;
constexpr uint16_t CommandKeyIsNew = 242;
constexpr uint16_t CommandLockDataFiles = 243;
constexpr uint16_t CommandTestCalculation = 254;
constexpr uint16_t CommandCreateDataFile = 422;
constexpr uint16_t CommandCloseDataFile = 423;
constexpr uint16_t CommandMakeDataFileCurrent = 424;
constexpr uint16_t CommandSetDefaultFileOn = 430;
constexpr uint16_t CommandSetDefaultFileOff = 431;
// The toolbar commands: a dock area shown (with its button size) or
// hidden, and the toolbar of a class installed, removed or redrawn.
constexpr uint16_t CommandSetToolbarButtonSize = 1805;
constexpr uint16_t CommandHideToolbar = 1806;
constexpr uint16_t CommandInstallToolbar = 1807;
constexpr uint16_t CommandRemoveToolbar = 1808;
constexpr uint16_t CommandRedrawToolbar = 1809;
constexpr uint16_t CommandConnectClasses = 450;
constexpr uint16_t CommandDropConnectedClasses = 451;
constexpr uint16_t CommandSqlStatement = 473;
// The action a command that gives way posts: data changes become allowed
// again before the line runs again.
constexpr int32_t CommandActionAllowDataChanges = 52;
// The action of the search dialog (195).
constexpr int32_t CommandActionSearchDialog = 1554;

// ---- Current-list commands ----
constexpr uint16_t CommandFirstLineSelection = 104;
constexpr uint16_t CommandLastLineSelection = 112;
constexpr uint16_t CommandTestLineSelected = 113;
constexpr uint16_t CommandFindSelectedLine = 114;
constexpr uint16_t CommandDeleteSelectedLines = 115;
constexpr uint16_t CommandSetCurrentList = 260;
constexpr uint16_t CommandDefineList = 261;
constexpr uint16_t CommandClearList = 262;
constexpr uint16_t CommandLoadLine = 263;
constexpr uint16_t CommandReplaceLine = 264;
constexpr uint16_t CommandAddLine = 265;
constexpr uint16_t CommandInsertLine = 266;
constexpr uint16_t CommandDeleteLine = 267;
constexpr uint16_t CommandEmptyLine = 268;
constexpr uint16_t CommandSetLineCount = 278;

// ---- List filling, transfer, search and sort commands ----
constexpr uint16_t CommandListResourceTexts = 9;
constexpr uint16_t CommandAddListLines = 16;
constexpr uint16_t CommandSwapLists = 17;
constexpr uint16_t CommandSetColumnSources = 74;
constexpr uint16_t CommandCopyListDefinition = 75;
constexpr uint16_t CommandListColumns = 117;
constexpr uint16_t CommandListFields = 119;
constexpr uint16_t CommandBuildListFromFile = 269;
constexpr uint16_t CommandListFileClasses = 270;
constexpr uint16_t CommandListMenuClasses = 274;
constexpr uint16_t CommandListInstalledMenus = 275;
constexpr uint16_t CommandListWindows = 276;
constexpr uint16_t CommandSortList = 277;
constexpr uint16_t CommandSearchList = 279;
constexpr uint16_t CommandListExternals = 330;
