// Window and class styles, show commands, placement flags, hit-test codes and
// system commands, with their customary values.
//
// Styles are stored in the window exactly as the program passes them, so a
// style the window manager does not act on is still answered by
// GetWindowLong.
#pragma once

#include <cstdint>

namespace platform {

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
// An unsigned type is needed here: this is the top bit, and as a signed 32-bit value it would be
// negative.
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
// CreateWindowEx leaves this bit, WS_MINIMIZE and WS_MAXIMIZE out of the style it first stores,
// and uses them at its end to choose the ShowWindow command.
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
// Both bits of WS_BORDER and WS_DLGFRAME: 0x00800000 | 0x00400000 = 0x00C00000. A test for a
// caption must compare the masked style with WS_CAPTION itself, since a window with a border alone
// also gives a non-zero result.
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
// Shares 0x00020000 with WS_GROUP, as WS_MAXIMIZEBOX shares 0x00010000 with WS_TABSTOP. The bit
// alone does not tell which is meant; the kind of window does: controls use the group and tab
// stop, captioned windows the boxes.
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
// Comes to 0x00CF0000. WS_OVERLAPPED is zero and adds nothing, so no mask can test for it; a
// window counts as overlapped when neither WS_CHILD nor WS_POPUP is set.
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Comes to 0x80880000. It holds WS_BORDER without WS_DLGFRAME, so the full caption test in
// CreateWindowEx does not match it.
constexpr uint32_t WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Extended window styles.
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t WS_EX_CONTEXTHELP = 0x00000400;
constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;

// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;
constexpr uint32_t CS_OWNDC = 0x0020;
constexpr uint32_t CS_CLASSDC = 0x0040;
constexpr uint32_t CS_PARENTDC = 0x0080;
constexpr uint32_t CS_NOCLOSE = 0x0200;
constexpr uint32_t CS_SAVEBITS = 0x0800;
constexpr uint32_t CS_GLOBALCLASS = 0x4000;

// The position and size that CreateWindowEx fills in itself.
constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

// ShowWindow commands.
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;
// A second name for the value 1, as SW_MAXIMIZE is for 3; a switch cannot have a case for both
// names.
constexpr int32_t SW_NORMAL = 1;
constexpr int32_t SW_SHOWMINIMIZED = 2;
constexpr int32_t SW_SHOWMAXIMIZED = 3;
constexpr int32_t SW_MAXIMIZE = 3;
constexpr int32_t SW_SHOWNOACTIVATE = 4;
constexpr int32_t SW_SHOW = 5;
constexpr int32_t SW_MINIMIZE = 6;
constexpr int32_t SW_SHOWMINNOACTIVE = 7;
constexpr int32_t SW_SHOWNA = 8;
constexpr int32_t SW_RESTORE = 9;
constexpr int32_t SW_SHOWDEFAULT = 10;

// SetWindowPos flags.
constexpr uint32_t SWP_NOSIZE = 0x0001;
// The SWP_NO flags take parts out of a request. Combined with SWP_NOSIZE, SWP_NOZORDER and
// SWP_NOACTIVATE this leaves a call that just shows or hides, which is how DestroyWindow and
// SetParent use it.
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOREDRAW = 0x0008;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
constexpr uint32_t SWP_NOCOPYBITS = 0x0100;
constexpr uint32_t SWP_NOOWNERZORDER = 0x0200;
constexpr uint32_t SWP_NOSENDCHANGING = 0x0400;

// GetWindow relations.
constexpr uint32_t GW_HWNDFIRST = 0;
constexpr uint32_t GW_HWNDLAST = 1;
constexpr uint32_t GW_HWNDNEXT = 2;
constexpr uint32_t GW_HWNDPREV = 3;
constexpr uint32_t GW_OWNER = 4;
constexpr uint32_t GW_CHILD = 5;

// Window long indexes; non-negative indexes address the window extra bytes.
constexpr int32_t GWL_WNDPROC = -4;
constexpr int32_t GWL_HINSTANCE = -6;
constexpr int32_t GWL_HWNDPARENT = -8;
constexpr int32_t GWL_STYLE = -16;
constexpr int32_t GWL_EXSTYLE = -20;
constexpr int32_t GWL_USERDATA = -21;
constexpr int32_t GWL_ID = -12;

// Class long indexes.
constexpr int32_t GCL_MENUNAME = -8;
// These numbers overlap the window long indexes: -12 is GCL_HCURSOR here but GWL_ID there, and -16
// is GCL_HMODULE here but GWL_STYLE there. Both sets are plain int32_t, so the compiler does not
// catch an index from the wrong one.
constexpr int32_t GCL_HBRBACKGROUND = -10;
constexpr int32_t GCL_HCURSOR = -12;
constexpr int32_t GCL_HICON = -14;
constexpr int32_t GCL_HMODULE = -16;
constexpr int32_t GCL_CBWNDEXTRA = -18;
constexpr int32_t GCL_CBCLSEXTRA = -20;
constexpr int32_t GCL_WNDPROC = -24;
constexpr int32_t GCL_STYLE = -26;
constexpr int32_t GCL_HICONSM = -34;

// Hit-test codes answered by WM_NCHITTEST.
constexpr int32_t HTERROR = -2;
constexpr int32_t HTTRANSPARENT = -1;
constexpr int32_t HTNOWHERE = 0;
constexpr int32_t HTCLIENT = 1;
constexpr int32_t HTCAPTION = 2;
constexpr int32_t HTSYSMENU = 3;
constexpr int32_t HTGROWBOX = 4;
// Same value as HTGROWBOX; HTREDUCE and HTZOOM likewise repeat the codes of the two buttons.
constexpr int32_t HTSIZE = 4;
constexpr int32_t HTMENU = 5;
constexpr int32_t HTHSCROLL = 6;
constexpr int32_t HTVSCROLL = 7;
constexpr int32_t HTMINBUTTON = 8;
constexpr int32_t HTREDUCE = 8;
constexpr int32_t HTMAXBUTTON = 9;
constexpr int32_t HTZOOM = 9;
// The eight sizing edges and corners run without a gap from here to HTBOTTOMRIGHT, 10 to 17, so
// one range test covers them.
constexpr int32_t HTLEFT = 10;
constexpr int32_t HTRIGHT = 11;
constexpr int32_t HTTOP = 12;
constexpr int32_t HTTOPLEFT = 13;
constexpr int32_t HTTOPRIGHT = 14;
constexpr int32_t HTBOTTOM = 15;
constexpr int32_t HTBOTTOMLEFT = 16;
constexpr int32_t HTBOTTOMRIGHT = 17;
constexpr int32_t HTBORDER = 18;
constexpr int32_t HTCLOSE = 20;
constexpr int32_t HTHELP = 21;

// System commands (wParam of WM_SYSCOMMAND; the low four bits are the
// system's own and are masked off before comparing).
constexpr uint32_t SC_SIZE = 0xF000;
// With the low four bits masked off, a wParam of 0xF012 becomes 0xF012 & 0xFFF0 = 0xF010 and
// matches this command; compared unmasked it would not.
constexpr uint32_t SC_MOVE = 0xF010;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_NEXTWINDOW = 0xF040;
constexpr uint32_t SC_PREVWINDOW = 0xF050;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_VSCROLL = 0xF070;
constexpr uint32_t SC_HSCROLL = 0xF080;
constexpr uint32_t SC_MOUSEMENU = 0xF090;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_RESTORE = 0xF120;
constexpr uint32_t SC_TASKLIST = 0xF130;
constexpr uint32_t SC_CONTEXTHELP = 0xF180;

} // namespace platform
