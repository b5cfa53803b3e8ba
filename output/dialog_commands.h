// The command actions that open the built-in dialog windows, the commands
// of the Window menu's window lines and the actions that choose the files
// of the channels: the windows' command dispatch hands them here through
// the command host (core/host/command_host.h).
#pragma once

#include <cstdint>

// Command actions.
constexpr int32_t DialogActionShowAbout = 10;        // the application's about method or the About window
constexpr int32_t DialogActionAboutSplash = 11;      // the About window in splash mode, at start-up
constexpr int32_t DialogActionAccessLevel = 30;      // the access level window of the current library
constexpr int32_t DialogActionInsertFromFile = 65;   // a text or picture from a file into the focused field
constexpr int32_t DialogActionNothing = 80;          // does nothing (and is no unknown command)
constexpr int32_t DialogActionDestination = 90;      // the report destination window
constexpr int32_t DialogActionChooseOutputFile = 91; // the output file channel, chosen in a save dialog
constexpr int32_t DialogActionChooseInputFile = 92;  // the input file channel, chosen in an open dialog
constexpr int32_t DialogActionPortSetup = 93;        // the port dialog, without an owner
constexpr int32_t DialogActionTextPageSetup = 94;    // the text page setup of the current destination
constexpr int32_t DialogActionFontTables = 630;      // the font tables of the current library

// The main file chooser of the current library.
constexpr int32_t DialogActionMainFileChooser = 5010;

// Carries out the command when it is one of these: true, its result in
// result; false for any other command.
bool RunDialogCommand(int32_t command, int32_t value, int16_t& result);
