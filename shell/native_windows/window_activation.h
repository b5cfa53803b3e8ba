// Activation, tool windows, minimising and restoring, closing, and the
// default handling of window messages.
//
// The program's windows are children of one main window, so the window
// manager does not track which of them is active; the program does. The
// captions are kept in step with the front window; the tool windows of the
// current window object show while a window of theirs is in front. Closing
// marks a window (every search and walk skips it at once);
// DeleteClosedWindows, the main loop's first step, frees the marked ones.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"
#include "platform/gui/gui_types.h"
#include "shell/drawing/geometry.h"

class ActionResult;
class NativeWindow;
class VisualObject;
class WindowMessageAction;

// Keeps the captions and the current window object in step with the top
// window; after any change of front window, visibility or activation.
void SyncActiveWindow();
// Tool-window slots 1 and 2: the window (or none) of an owner window.
void SetCurrentToolWindow(NativeWindow* window, NativeWindow* ownerWindow);
void SetSecondToolWindow(NativeWindow* window, NativeWindow* ownerWindow);
NativeWindow* CurrentToolWindow();
NativeWindow* SecondToolWindow();
// Whether tool-window slot 1 is being switched.
bool IsSwitchingToolWindow();

// Closes every window of both layers.
void CloseAllWindows();
// Closes (and frees) every window with the transient flag.
void CloseTransientWindows();
// "*": the reference owner's windows, "/": every other owner's, "0": all;
// 1 when a query window refused to close, else 0.
int16_t CloseWindowsByCommand(char command);
// Frees the closed windows, both layers; false during an external call or
// when none was closed. The main loop's first step.
bool DeleteClosedWindows();

// Brings the window to front and hands it a copy of the message.
void DeliverWindowMessage(WindowMessageAction& action, NativeWindow* window, ActionResult& result);
// The system cursor of a hit-test code.
void SetStandardCursor(int32_t hitCode);
// Depth first through the container's children: the first object of the
// kind code (the container itself when it is of that kind).
VisualObject* FindObjectOfKind(VisualObject* container, int16_t kindCode);
// Adds or removes the sizing frame of a window whose kind word has one.
void SetSizingFrame(NativeWindow* window, bool on);
void AddSizingFrame(platform::HWND window);
// Whether the object's window shows the size box: the 3-D look, a sizing
// frame and both scroll bars of the object.
bool ShowsSizeBox(const VisualObject* object);
// Draws the size grip in the bottom-right corner of the object's window:
// on the window itself (dc null) 3 pixels inside its content, or into a
// paint's context at the given rectangle 1 pixel further out.
void DrawSizeBox(VisualObject* object, Rect area, bool erase, platform::HDC paintDc);
