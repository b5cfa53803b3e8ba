// What running methods ask of the parts of the program that come later:
// the window instances, the installed-menu manager, the external entries,
// DDE and the clipboard (the installed menus and the library hooks are
// method/run/installed_menus.h's, the report settings
// core/host/report_host.h's).
//
// Each answers here as a program without those parts would: no window is in
// front, nothing is told or reset. The window instances' hand-over of reversal records is a hook the window
// layer installs; without it, the records of a context run when it ends, as for a window that has closed, so
// no change is ever silently kept.
#pragma once

#include <cstdint>
#include <memory>

#include "core/memory/live_objects.h"
#include "method/run/installed_menus.h"

class ReversalBlock;

// The kind of the front window: 0 when none is in front; 700 an application
// window instance. The window layer installs the taker; 0 without one.
constexpr int32_t WindowKindApplicationInstance = 700;
int32_t FrontWindowKind();
using FrontWindowKindTaker = int32_t (*)();
void SetFrontWindowKindTaker(FrontWindowKindTaker taker);
// Whether the front window instance has its enter-data flag set.
bool FrontWindowEntersData();
// The window instances apply the current run mode (each takes its computed
// mode, and a record loaded or gone since it last looked wakes or puts to
// sleep the buttons that wait for one). The window layer installs the
// applier; without one there is no window instance to tell.
void ApplyRunModeToWindowInstances();
using RunModeApplier = void (*)();
// Installs the applier; answers the one it replaces.
RunModeApplier SetRunModeApplier(RunModeApplier applier);
void NotifyAllWindows(int32_t code, int32_t value);

// Installed menus and the standard menus.
// (RebuildStandardMenus, RebuildInstalledMenus and the library hooks are
// method/run/installed_menus.h's.)
void TellInstalledMenuManager(int32_t code);
// The component host releases the libraries its calls loaded (at library
// close and at the end of the run).
void ReleaseExternalLibraries();
void ResetCurrentSearch();
// Whether the external component state keeps the event cycle open.
bool ExternalStateForbidsClose();
void PollDdeServer();
void RunPendingClipboardAction();
// The method editor that made a context is told that it ended.
void NotifyMethodEditorContextEnded(void* editor);

// Reversal records of a window instance's method: the window layer installs
// the taker; it answers whether it took the block (the window instance with
// that id is open and now owns it).
using ReversalBlockTaker = bool (*)(LiveObjectId window, std::unique_ptr<ReversalBlock>& block);
void SetReversalBlockTaker(ReversalBlockTaker taker);
bool HandOverReversalBlock(LiveObjectId window, std::unique_ptr<ReversalBlock>& block);
