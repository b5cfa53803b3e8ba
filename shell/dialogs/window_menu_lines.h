// The lines of the Window menu: one for each listed window, front to back.
//
// A listed window is a live native window that is visible, has a title and
// is not the window list dialog itself. Its title is its private title copy
// when it has one, else its caption, else (for the windows of kinds 400, 500
// and 700) the name of the class whose object it shows. The first nine
// listed windows get the commands 8500 to 8508 and the lines "&1 title" to
// "&9 title", the front window's checked; with ten or more, one line more
// (text 202, command 8509) opens the window list dialog, which lists them
// all. Choosing a line brings its window to the front.
#pragma once

#include <cstdint>
#include <vector>

class CountedString;
class NativeWindow;

// The commands of the window lines, and the line that opens the list.
constexpr int32_t FirstWindowMenuCommand = 8500;
constexpr int32_t LastWindowMenuCommand = 8520;
constexpr int32_t WindowListMenuCommand = 8509;
// The window kind (and template) of the window list dialog.
constexpr int32_t WindowListDialogKind = 6004;
// The window lines shown in the menu before the list line takes over.
constexpr int32_t WindowMenuLineLimit = 9;
// Resource text of the line that opens the window list.
constexpr int32_t TextMoreWindowsLine = 202;

// The title under which a window is listed (empty: not listed).
void GetWindowListTitle(NativeWindow* window, CountedString& out);
// The listed windows, front to back.
std::vector<NativeWindow*> ListedWindows();
// Appends the window lines to the installed menu; true when no window was
// listed.
bool FillWindowMenu(uint16_t menuInstance);
// Brings the n-th listed window (n = command - 8499, from 1) to the front;
// 1 after the warning beep when there is no such window, else 0. The list
// line (8509) from the menu, not from the list, is left to the caller,
// which opens the window list dialog instead.
int16_t ActivateListedWindow(int32_t command);
