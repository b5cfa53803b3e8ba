// The services of other parts of the program that start-up, shutdown and
// the main window call.
//
// Each entry has the interface its owner gives it. Until the owner is built
// the body here is the least one that start-up and shutdown need: nothing
// is open, nothing is found, and a request that changes nothing answers as
// a clean run would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/host/program_menus.h"
#include "core/memory/memory_block.h"
#include "platform/gui/gui_types.h"
#include "shell/events/event_hooks.h"
#include "shell/native_windows/help_bar.h"

class Library;
class ApplicationRecord;

// --- Library file and class store ---

// Closes an open library (null: every open one, with quiet also those
// marked to stay open). Answers 0.
int16_t CloseLibrary(Library* library, bool quiet);
// Asks for a library to be opened by file name: it opens at once once the
// start-up libraries were taken up, else the request waits in the pending
// list (answer 0). The error of the open, else 0.
int16_t OpenLibrary(const char* fileName, bool readWrite);
// The names OpenLibrary was asked to open, in order.
const std::vector<std::string>& LibrariesAskedToOpen();
// Runs the start-up item of the library the last request opened; a request
// still waiting is marked to run it when it opens.
void RunLibraryStartupItem();
// Closes the open library whose file name, compared in capitals, is the
// name; true when one was closed.
bool CloseLibraryNamed(const char* fileName);

// The library code's colour map: fills count colours of the program's
// palette (entries past 255 are -1).
void FillLibraryColourMap(uint32_t* colours, int count);

// --- Window objects, containers, toolbars and menus ---

// The installed menus are shell/native_windows/installed_menus.h; MenuRef
// (core/host/program_menus.h) reaches them. What tests and the stop of the
// menus read and do:
// The bar positions of the menu-class instances on the bar, in bar order.
std::vector<int16_t> PlacedMenuClassKeys();
// Takes every menu-class instance off the bar; those nothing holds go.
void RemoveMenuClassInstances();
// The built-in menus on the menu bar, in bar order; and how often callers
// asked a menu to be rebuilt.
std::vector<int16_t> InstalledStandardMenus();
int32_t StandardMenuRebuilds();
// Takes every built-in menu off the bar (tests, and the stop of the
// menus); those nothing holds go.
void RemoveStandardMenus();

// The global window objects, the icon store and the toolbar host, made at
// start-up; the toolbar host makes its six toolbars against the client
// rectangle of the main window.
int16_t CreateGlobalWindowObjects(platform::HWND mainWindow);
void DeleteIconStore();
void DestroyToolbarHost();
// The layout width of the window objects, set from the measured dialog unit.
void SetWindowLayoutWidth(int32_t width);
int32_t WindowLayoutWidth();
// The menu globals, released by the platform layer's stop.
void ReleaseMenuGlobals();

// --- Help bar ---

// The help bar is shell/native_windows/help_bar.h.

// --- UI event notification ---

// The event hook manager (shell/events/event_hooks.h): the process's manager
// is CurrentEventHookManager().

// --- Development environment system events ---

// The design layer's system-event step is HandleDesignEvent
// (shell/events/design_events.h).
// The global object of the design surface, deleted at shutdown.
void DeleteDesignSurfaceGlobal();

// --- Method language ---

// Whether the debugger is on and asks, with this message of a dialog, to
// break into the running method (the break keys).
bool DebuggerBreakRequested(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                            platform::LPARAM lParam);
// The debugger's sight of the messages the main loop takes: in waiting mode
// it shows the error it holds or stops at a break the message is, and takes
// the message then (true); it remembers a break among the messages it is
// asked to note, for the next line of the running method.
bool DebuggerTakesMessage(const platform::MSG& message);
void NoteDebuggerWindow(const platform::MSG& message);
// The run layer's system-event step and stop step.
void ProcessQueuedEvent(int16_t code, bool& handled);
void ReleaseRunState();
// The library layer's stop step: removes and frees every record of the
// registered handler list.
void ReleaseHandlerList();

// The tables of command names are freed after the main loop by
// FreeCommandNameTables (method/text/method_line_parser.h).
// The run layer's cycle state: the state byte of the run state (1 while
// the program is in the middle of an event cycle).
int16_t RunCycleState();

// --- Printer device ---

void SetUpPrinterDevice();
void ReleasePrinterDevice();

// --- External component host ---

// The component host is externals/host/external_manager.h; the entry
// components call back is HostCallback (externals/host/host_callback.h).
// Subsystem 11's start-up objects.
void CreateExternalStartupObjects();
void ReleaseExternalStartupObjects();
// The registry of UI component libraries, made by the control libraries'
// start (it publishes the callback entry and discovers the libraries).
void CreateUiComponentRegistry();
void DeleteUiComponentRegistry();

// --- Data management ---

// The file layer's switch: while set, the settings writer reports no file
// error.
extern uint8_t IgnoreFileErrors;
// The global memory of data management, freed after the main loop.
void FreeDataManagementGlobals();
