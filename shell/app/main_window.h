// The main window: the frame of class "J4" that holds every other window of
// the program, and the other window classes registered with it. Its
// procedure turns a close request into the program's shutdown, ends the main
// loop when it is destroyed, answers the end of the desktop session and
// serves the private message 1424.
//
// Message 1424 reaches the main window only from inside the program: a
// second start of the program talks through the instance channel, which
// accepts nothing but a file name to open or a request to come to the front
// and turns the name into request 14 with an atom. Requests that pass
// memory addresses (4, 5, 6 and 10) serve a host window that embeds the
// program; since the program cannot be embedded here, they answer 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/host/screen_values.h"
#include "platform/gui/gui_types.h"

class NativeWindow;
class PendingAction;
class VisualObject;

// The private message of the main window (the user-message base plus 400);
// wParam selects the request.
constexpr platform::UINT MessagePrivate = 0x0400 + 400;
// Requests of message 1424.
constexpr platform::WPARAM PrivateOpenLibrary = 1;    // lParam: the file name
constexpr platform::WPARAM PrivateCloseLibrary = 2;   // lParam: the file name
constexpr platform::WPARAM PrivateHostBackground = 3; // lParam: colour, -1 none
constexpr platform::WPARAM PrivateProcessId = 7;
constexpr platform::WPARAM PrivateNoticeStarted = 8;    // to the host
constexpr platform::WPARAM PrivateNoticeDestroyed = 11; // to the host
constexpr platform::WPARAM PrivateAbandonOperation = 12;
constexpr platform::WPARAM PrivateOpenNamedLibrary = 14; // lParam: an atom

// The forwarder that UI component libraries call back through.
int32_t UiComponentCallbackEntry(int32_t request, void* data);

// The event hooks' query message.
constexpr platform::UINT MessageEventHookQuery = 1124;

// Resource texts of the end of the desktop session: refused because the
// program is busy, and refused because the settings say so.
constexpr int32_t TextSessionEndBusy = 19004;
constexpr int32_t TextSessionEndRefused = 19005;

// The other window classes of the program and the dialog object's window
// long (DialogObjectOffset) are in core/host/screen_values.h.

// Registers the window classes; false when one of them failed.
bool RegisterWindowClasses(platform::HINSTANCE instance);
// The main window's class alone (kept for callers that need only it).
bool RegisterMainWindowClass(platform::HINSTANCE instance);

// The message the wheel mouse sends where the system has no wheel message
// of its own (registered on the first systems of the 3-D look only; 0 when
// not registered).
platform::UINT WheelRollMessage();

// The common prelude of the main window's and the document windows'
// procedures: while a DDE call or a print band is in progress the main
// window ignores WM_CLOSE and document windows answer everything but
// painting, creation and destruction with 0; then external components'
// message handlers may take the message. True when the message was
// answered (result set).
bool RunWindowPrelude(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                      platform::LPARAM lParam, bool mainWindow, platform::LRESULT& result);

// The actions of menu messages, shared with the document windows; null
// when the message makes none.
std::unique_ptr<PendingAction> MenuCommandAction(uint16_t command, platform::LPARAM control);
std::unique_ptr<PendingAction> MenuSelectAction(platform::WPARAM itemAndFlags, platform::LPARAM menu);
std::unique_ptr<PendingAction> MenuIdleAction(platform::HWND window, platform::WPARAM reason,
                                              platform::LPARAM owner);

// The main window's class procedure: MainWindowProc.
platform::LRESULT MainWindowClassProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                      platform::LPARAM lParam);
// The top child of a window; when that child has the identifier 0, its
// owner when the owner is minimised, else null.
platform::HWND TopChildOrIconicOwner(platform::HWND window);

platform::LRESULT MainWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
// The procedure of document windows and toolbars: DocumentWindowProc
// (document_window.h).
platform::LRESULT DocumentWindowClassProc(platform::HWND window, platform::UINT message,
                                          platform::WPARAM wParam, platform::LPARAM lParam);
platform::LRESULT ScrollWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam);
platform::LRESULT FileDialogWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                       platform::LPARAM lParam);

// The WM_SETCURSOR helper of the frames: the given shape in the client
// area, the sizing arrows on the frame; answers 1 when it set a cursor.
platform::LRESULT SetFrameCursor(int32_t shape, platform::HWND window, platform::UINT message,
                                 platform::WPARAM wParam, int32_t hitCode);

// Whether the main window's destruction has begun (shutdown then does not
// destroy it again).
bool IsMainWindowBeingDestroyed();
// Whether the desktop session is ending (WM_ENDSESSION came).
bool IsSessionEnding();

// Opens a library by name (message 1424, wParam 1 and 14) and runs its
// start-up item unless Alt is held; answers the open result.
int16_t OpenHandedOverLibrary(const std::string& name);
// The names handed over so far, in order.
const std::vector<std::string>& HandedOverLibraries();

// The host's background colour (message 1424, wParam 3); -1 for none.
int32_t HostBackgroundColour();
