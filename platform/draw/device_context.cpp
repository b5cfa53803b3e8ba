// Temporary bodies; replaced by the drawing layer proper.
#include "platform/draw/device_context.h"

namespace platform {

HDC CreateScreenViewDC(int, int, HRGN, void*) {
    return {};
}
void SetScreenViewDC(HDC, int, int, HRGN) {}
HDC CreateScreenDC() {
    return {};
}
void* WindowFromDC(HDC) {
    return {};
}
bool IsScreenDC(HDC) {
    return {};
}
HDC CreateCompatibleDC(HDC) {
    return {};
}
BOOL DeleteDC(HDC) {
    return {};
}
int GetDeviceCaps(HDC, int) {
    return {};
}
int SaveDC(HDC) {
    return {};
}
BOOL RestoreDC(HDC, int) {
    return {};
}
HGDIOBJ SelectObject(HDC, HGDIOBJ) {
    return {};
}
HGDIOBJ GetCurrentObject(HDC, int) {
    return {};
}
HPALETTE SelectPalette(HDC, HPALETTE, BOOL) {
    return {};
}
UINT RealizePalette(HDC) {
    return {};
}
COLORREF SetTextColor(HDC, COLORREF) {
    return {};
}
COLORREF GetTextColor(HDC) {
    return {};
}
COLORREF SetBkColor(HDC, COLORREF) {
    return {};
}
COLORREF GetBkColor(HDC) {
    return {};
}
int SetBkMode(HDC, int) {
    return {};
}
int GetBkMode(HDC) {
    return {};
}
int SetROP2(HDC, int) {
    return {};
}
int GetROP2(HDC) {
    return {};
}
BOOL SetBrushOrgEx(HDC, int, int, POINT*) {
    return {};
}
int SetMapMode(HDC, int) {
    return {};
}
int GetMapMode(HDC) {
    return {};
}
BOOL SetViewportOrgEx(HDC, int, int, POINT*) {
    return {};
}
BOOL GetViewportOrgEx(HDC, POINT*) {
    return {};
}
BOOL OffsetViewportOrgEx(HDC, int, int, POINT*) {
    return {};
}
BOOL SetWindowOrgEx(HDC, int, int, POINT*) {
    return {};
}
BOOL GetWindowOrgEx(HDC, POINT*) {
    return {};
}
BOOL SetViewportExtEx(HDC, int, int, SIZE*) {
    return {};
}
BOOL SetWindowExtEx(HDC, int, int, SIZE*) {
    return {};
}
BOOL LPtoDP(HDC, POINT*, int) {
    return {};
}
BOOL DPtoLP(HDC, POINT*, int) {
    return {};
}
int SelectClipRgn(HDC, HRGN) {
    return {};
}
int ExtSelectClipRgn(HDC, HRGN, int) {
    return {};
}
int IntersectClipRect(HDC, int, int, int, int) {
    return {};
}
int ExcludeClipRect(HDC, int, int, int, int) {
    return {};
}
int OffsetClipRgn(HDC, int, int) {
    return {};
}
int GetClipBox(HDC, RECT*) {
    return {};
}
int GetClipRgn(HDC, HRGN) {
    return {};
}
BOOL PtVisible(HDC, int, int) {
    return {};
}
BOOL RectVisible(HDC, const RECT*) {
    return {};
}

} // namespace platform
