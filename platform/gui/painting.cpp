/*
 * Keeps record of what each window still has to paint and hands out the device contexts to paint
 * it with. Invalidation works in screen coordinates: RedrawWindow and InvalidateScreenRegion pass
 * areas down to AddUpdate, which stores them in the window's update region in client coordinates.
 * FindWindowToPaint picks a window with work pending, BeginPaint takes its update region as the
 * clip, and EndPaint closes the paint. VisibleRegion supplies the clipping for painting and
 * scrolling alike. A window procedure may destroy its window, so code that goes on using a window
 * after calling its procedure looks the handle up again.
 */
#include "platform/gui/painting.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/display/display.h"
#include "platform/draw/device_context.h"
#include "platform/draw/drawing.h"
#include "platform/draw/system_metrics.h"
#include "platform/gui/child_walk.h"
#include "platform/gui/messages.h"
#include "platform/gui/rect_functions.h"
#include "platform/gui/region_ops.h"
#include "platform/gui/window_manager.h"

namespace platform {

namespace gui {

namespace {

// Any one of the three is enough: a client area to repaint, a frame to redraw, or a paint asked
// for without any area.
bool HasPaintPending(const Window* window) {
    return window->update || window->frameNeeded || window->internalPaint;
}

// The client rectangle is relative to the window's top left, so a window without a frame has a
// client area from 0, 0 to its full width and height.
bool HasFrame(const Window* window) {
    return window->client.left != 0 || window->client.top != 0 || window->client.right != window->Width() ||
           window->client.bottom != window->Height();
}

// Adds a region of its own (screen coordinates) to the window's update
// region; the region is moved into client coordinates where it is.
void AddUpdate(Window* window, OwnedRegion local, bool erase) {
    POINT origin = ClientOrigin(window);
    // With the client origin at 110, 60 a screen point 120, 70 becomes 10, 10.
    local.Offset(-origin.x, -origin.y);
    RECT client{0, 0, window->client.right - window->client.left, window->client.bottom - window->client.top};
    local.Intersect(client);
    // An empty region is not stored, because a non-null update region by itself means that a paint
    // is pending.
    if (local.IsEmpty())
        return;
    // The first region is handed over and belongs to the window from here on; later ones are
    // merged into it.
    if (!window->update)
        window->update = local.Release();
    else
        CombineRgn(window->update, window->update, local.Get(), RGN_OR);
    // The flag is only ever switched on here. A later invalidation without erasing does not cancel
    // an erase already asked for.
    if (erase)
        window->eraseNeeded = true;
}

// Adds region (screen coordinates) to the window's update region.
void AddUpdate(Window* window, HRGN screenRegion, bool erase) {
    // Copied first, because the other overload moves and clips the region it is given, and this
    // one belongs to the caller.
    OwnedRegion local;
    CombineRgn(local.Get(), screenRegion, nullptr, RGN_COPY);
    AddUpdate(window, std::move(local), erase);
}

void SubtractUpdate(Window* window, HRGN clientRegion) {
    if (!window->update)
        return;
    CombineRgn(window->update, window->update, clientRegion, RGN_DIFF);
    // An emptied region is deleted and the pointer cleared, since HasPaintPending and
    // GetUpdateRect take any non-null region as work to do.
    if (RegionKind(window->update) == NULLREGION) {
        DeleteObject(reinterpret_cast<HGDIOBJ>(window->update));
        window->update = nullptr;
    }
}

// The part of the desktop that shows: its rectangle less those of the visible top-level windows.
OwnedRegion DesktopArea() {
    Window& desktop = Desktop();
    OwnedRegion area(desktop.rect);
    ForEachChild(&desktop, [&](Window* top) {
        if (top->IsVisibleFlag())
            area.Subtract(ScreenWindowRect(top));
    });
    return area;
}

// Walks down the window tree, marking in each window what region uncovers of it. Region and box
// stay in screen coordinates all the way. A skipped or hidden window returns before the recursion,
// so its children are left out as well.
void InvalidateIn(Window* window, HRGN region, RECT regionBox, const Window* skip) {
    if (window == skip || !window->IsVisibleFlag())
        return;
    // The desktop keeps no update region here: its share is painted at once.
    if (window == &Desktop()) {
        OwnedRegion part = DesktopArea();
        part.Intersect(region);
        PaintDesktop(part.Get());
    } else {
        RECT bounds = ScreenWindowRect(window);
        RECT common;
        // Children show only inside their parent, so a window that misses the box ends the walk
        // for its whole subtree.
        if (!IntersectRect(&common, &bounds, &regionBox))
            return;
        // Frame included and children cut out, so each window is marked just for pixels it shows
        // itself.
        OwnedRegion own(VisibleRegion(window, true, true));
        own.Intersect(region);
        if (!own.IsEmpty()) {
            // The frame part is looked at only where there is a frame.
            if (HasFrame(window)) {
                OwnedRegion framePart = own.Copy();
                framePart.Subtract(ScreenClientRect(window));
                if (!framePart.IsEmpty())
                    window->frameNeeded = true;
            }
            own.Intersect(ScreenClientRect(window));
            if (!own.IsEmpty())
                AddUpdate(window, std::move(own), true);
        }
    }
    ForEachChild(window, [&](Window* child) { InvalidateIn(child, region, regionBox, skip); });
}

void ValidateIn(Window* window, HRGN screenRegion, bool children) {
    POINT origin = ClientOrigin(window);
    OwnedRegion local;
    // Each window needs the region in its own client coordinates, so a copy is moved and the
    // screen region goes on to the children unchanged.
    CombineRgn(local.Get(), screenRegion, nullptr, RGN_COPY);
    local.Offset(-origin.x, -origin.y);
    SubtractUpdate(window, local.Get());
    if (children)
        ForEachChild(window, [&](Window* child) { ValidateIn(child, screenRegion, true); });
}

// Paints the window before its children. It works with handles because WM_PAINT may destroy the
// window or any child still to come.
void UpdateNow(HWND handle, bool children) {
    Window* window = FindWindow(handle);
    if (!window)
        return;
    if (NeedsPaint(window))
        CallProcedure(window, WM_PAINT, 0, 0);
    if (!children || !(window = FindWindow(handle)))
        return;
    ForEachChildHandle(window, [](HWND child) { UpdateNow(child, true); });
}

// The area a RedrawWindow call names, in screen coordinates.
OwnedRegion NamedArea(Window* window, const RECT* rect, HRGN region, bool frame) {
    // A region takes precedence over a rectangle, and both are in client coordinates. The frame
    // flag matters only when neither is given and the whole window or client area is meant.
    POINT origin = ClientOrigin(window);
    if (region) {
        OwnedRegion area;
        CombineRgn(area.Get(), region, nullptr, RGN_COPY);
        area.Offset(origin.x, origin.y);
        return area;
    }
    if (rect) {
        RECT r = *rect;
        OffsetRect(&r, origin.x, origin.y);
        return OwnedRegion(r);
    }
    return OwnedRegion(frame ? ScreenWindowRect(window) : ScreenClientRect(window));
}

} // namespace

namespace {

// Whether two rectangles meet: IntersectRect's test without its result.
bool Meets(const RECT& rect, const RECT& box) {
    // The comparison is strict, so rectangles that merely touch do not meet: for 0 to 10 and 10 to
    // 20 the larger left, 10, is not less than the smaller right, 10.
    return std::max(rect.left, box.left) < std::min(rect.right, box.right) &&
           std::max(rect.top, box.top) < std::min(rect.bottom, box.bottom);
}

RECT Moved(RECT rect, POINT by) {
    return RECT{rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

} // namespace

// Returns a new region in screen coordinates that the caller owns. A window that cannot be seen
// yields an empty region, not null.
HRGN VisibleRegion(const Window* window, bool withFrame, bool clipChildren) {
    if (!IsReallyVisible(window))
        return CreateRectRgn(0, 0, 0, 0);
    Window* desktop = &Desktop();
    if (window == desktop)
        return DesktopArea().Release();
    // The window's rectangle within its ancestors' client areas: one
    // rectangle, so one region is made for it.
    RECT shownRect = withFrame ? ScreenWindowRect(window) : ScreenClientRect(window);
    for (const Window* ancestor = window->parent; ancestor; ancestor = ancestor->parent) {
        RECT limit = ancestor == desktop ? desktop->rect : ScreenClientRect(ancestor);
        IntersectRect(&shownRect, &shownRect, &limit);
    }
    OwnedRegion region(shownRect);
    // Windows that do not meet what is left cost no region work.
    RECT box = region.Box();
    // Climbs from the window to the desktop, because a window in front of any ancestor covers this
    // one too. At each level the walk runs from the front and stops at the window's own branch.
    for (const Window* level = window; level->parent; level = level->parent) {
        POINT origin = level->parent == desktop ? POINT{0, 0} : ClientOrigin(level->parent);
        // The siblings' rectangles are in the parent's client coordinates:
        // the box is compared in them.
        RECT local = Moved(box, POINT{-origin.x, -origin.y});
        ForEachChild(level->parent, [&](const Window* sibling) {
            if (sibling == level)
                return false; // the siblings behind it do not cover it
            if (!sibling->IsVisibleFlag() || !Meets(sibling->rect, local))
                return true;
            region.Subtract(Moved(sibling->rect, origin));
            // The box shrinks with every cut, so more of the remaining siblings fail the cheap
            // test and need no region work.
            box = region.Box();
            local = Moved(box, POINT{-origin.x, -origin.y});
            return true;
        });
    }
    if (clipChildren) {
        // The children that meet what is left, taken out in one step.
        POINT origin = ClientOrigin(window);
        std::vector<RECT> shown;
        ForEachChild(window, [&](const Window* child) {
            if (!child->IsVisibleFlag())
                return;
            RECT rect = child->rect;
            OffsetRect(&rect, origin.x, origin.y);
            RECT part;
            if (IntersectRect(&part, &rect, &box))
                shown.push_back(part);
        });
        // A single child is subtracted directly; several are first joined into one region, so the
        // subtraction runs once instead of once per child.
        if (shown.size() == 1) {
            region.Subtract(shown.front());
        } else if (!shown.empty()) {
            OwnedRegion children(CreateRectsRgn(shown.data(), static_cast<int>(shown.size())));
            region.Subtract(children.Get());
        }
    }
    return region.Release();
}

void InvalidateScreenRegion(HRGN region, const Window* skip) {
    RECT box{0, 0, 0, 0};
    // The bounding box gives InvalidateIn a cheap way to pass over windows that the region cannot
    // touch.
    if (GetRgnBox(region, &box) == NULLREGION)
        return;
    InvalidateIn(&Desktop(), region, box, skip);
}

// Marks the full client area of the window and of its visible children without working out what is
// covered. Nothing is drawn over other windows, since BeginPaint clips to the visible region.
void InvalidateWholeWindow(Window* window) {
    if (!window->IsVisibleFlag())
        return;
    if (HasFrame(window))
        window->frameNeeded = true;
    AddUpdate(window, OwnedRegion(ScreenClientRect(window)), true);
    ForEachChild(window, [](Window* child) { InvalidateWholeWindow(child); });
}

void PaintDesktop(HRGN region) {
    if (RegionKind(region) == NULLREGION || RegionKind(region) == ERROR_REGION)
        return;
    // The region becomes the clip, so filling its bounding box below colours just the region's own
    // shape. The origin 0, 0 keeps the drawing in screen coordinates.
    HDC dc = CreateScreenViewDC(0, 0, region, nullptr);
    RECT box;
    GetRgnBox(region, &box);
    FillRect(dc, &box, GetSysColorBrush(COLOR_BACKGROUND));
    DeleteDC(dc);
}

// Drops a paint in progress and all pending work without calling the window procedure, and frees
// the handles that the window holds.
void ForgetUpdate(Window* window) {
    if (window->paintDc)
        DeleteDC(window->paintDc);
    window->paintDc = nullptr;
    window->inPaint = false;
    if (window->update)
        DeleteObject(reinterpret_cast<HGDIOBJ>(window->update));
    window->update = nullptr;
    window->frameNeeded = window->eraseNeeded = window->internalPaint = false;
}

// Looks at the window's own visible flag, not at its ancestors'. The search below never descends
// into a hidden window, so it needs no such check.
bool NeedsPaint(const Window* window) {
    if (!window->IsVisibleFlag())
        return false;
    return HasPaintPending(window);
}

namespace {

// The first window at or below a visible root that needs painting, each
// window before its children. A child without children of its own is looked
// at in the walk itself: most windows are such.
Window* FindWindowToPaintBelow(Window* root, const Window* desktop) {
    // The desktop itself is never the answer, as it is painted directly when it is invalidated.
    if (root != desktop && HasPaintPending(root))
        return root;
    Window* found = nullptr;
    ForEachChild(root, [&](Window* child) {
        if (!child->IsVisibleFlag())
            return true;
        if (child->children.empty())
            found = HasPaintPending(child) ? child : nullptr;
        else
            found = FindWindowToPaintBelow(child, desktop);
        // Returning false stops the walk at the first window found.
        return found == nullptr;
    });
    return found;
}

} // namespace

Window* FindWindowToPaint(Window* root) {
    // The root's own visibility is tested here because the recursive search tests only the
    // children it meets.
    return root->IsVisibleFlag() ? FindWindowToPaintBelow(root, &Desktop()) : nullptr;
}

// Moves the pixels of a screen region by dx, dy in two passes: all blocks are read into memory
// before any is written. A region may have several rectangles, and writing one could destroy the
// source of another.
void CopyScreenPixels(HRGN region, int dx, int dy) {
    Framebuffer& fb = ScreenFramebuffer();
    if (!fb.pixels)
        return;
    int count = GetRegionRects(region, nullptr, 0);
    if (count <= 0)
        return;
    std::vector<RECT> rects(static_cast<size_t>(count));
    GetRegionRects(region, rects.data(), count);
    struct Block {
        RECT target;
        std::vector<uint32_t> pixels;
    };
    std::vector<Block> blocks;
    RECT bounds{0, 0, fb.width, fb.height};
    for (RECT r : rects) {
        // From screen coordinates to framebuffer coordinates.
        OffsetRect(&r, -fb.originX, -fb.originY);
        RECT target = r;
        OffsetRect(&target, dx, dy);
        // Both the source and the target must lie on the framebuffer.
        RECT source;
        if (!IntersectRect(&source, &r, &bounds))
            continue;
        RECT moved = source;
        OffsetRect(&moved, dx, dy);
        if (!IntersectRect(&target, &moved, &bounds))
            continue;
        // The source is derived again from the clipped target so that both have the same size. On
        // a framebuffer 100 wide, a source of 90 to 110 moved by 5 is cut to 90 to 100, its target
        // to 95 to 100, and the source then to 90 to 95.
        source = target;
        OffsetRect(&source, -dx, -dy);
        Block block{target, {}};
        int width = target.right - target.left;
        block.pixels.resize(static_cast<size_t>(width) * (target.bottom - target.top));
        for (int y = source.top; y < source.bottom; ++y)
            std::memcpy(&block.pixels[static_cast<size_t>(y - source.top) * width],
                        &fb.pixels[static_cast<size_t>(y) * fb.stride + source.left],
                        sizeof(uint32_t) * width);
        blocks.push_back(std::move(block));
    }
    // The second pass starts only after all sources have been saved.
    for (const Block& block : blocks) {
        int width = block.target.right - block.target.left;
        for (int y = block.target.top; y < block.target.bottom; ++y)
            std::memcpy(&fb.pixels[static_cast<size_t>(y) * fb.stride + block.target.left],
                        &block.pixels[static_cast<size_t>(y - block.target.top) * width],
                        sizeof(uint32_t) * width);
        MarkScreenChanged(block.target.left, block.target.top, block.target.right, block.target.bottom);
    }
}

// Closes a paint that never reached EndPaint. The update region that BeginPaint took is not put
// back.
void AbandonPaint(HWND handle) {
    Window* window = FindWindow(handle);
    if (!window || !window->inPaint)
        return;
    if (window->paintDc)
        DeleteDC(window->paintDc);
    window->paintDc = nullptr;
    window->inPaint = false;
    CaretShowAfterPaint(window);
}

void PaintFrameIfNeeded(Window* window) {
    if (!window->frameNeeded)
        return;
    // Cleared before the call, so a frame invalidated by the procedure during WM_NCPAINT stays
    // marked for the next paint.
    window->frameNeeded = false;
    // The desktop draws the main window's frame, but what lies between it
    // and the client area (the menu bar, room the window kept for itself)
    // is ours: the window paints it on WM_NCPAINT.
    if (!HasFrame(window))
        return;
    CallProcedure(window, WM_NCPAINT, 1, 0);
}

} // namespace gui

using gui::OwnedRegion;
using gui::Window;

// Opens a paint in a fixed order: caret hidden, frame painted, update region taken, device context
// made, background erased. Taking the update region is what ends the pending state; a procedure
// that never calls BeginPaint leaves it standing.
HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
    Window* window = gui::FindWindow(handle);
    if (!window || !paint)
        return nullptr;
    if (window->inPaint)
        gui::AbandonPaint(handle); // a second BeginPaint without EndPaint
    gui::CaretHideForPaint(window);
    window->inPaint = true;
    gui::PaintFrameIfNeeded(window);
    // WM_NCPAINT has run the window procedure, which may have destroyed the window.
    if (!(window = gui::FindWindow(handle)))
        return nullptr;
    POINT origin = gui::ClientOrigin(window);
    OwnedRegion clip(gui::VisibleRegion(window, false, true));
    RECT box{0, 0, 0, 0};
    if (window->update) {
        // The update region goes with the paint: it is moved to the screen
        // where it is, not copied.
        OwnedRegion update(window->update);
        // The local object owns the region now. Clearing the pointer keeps it from being freed
        // twice and lets new invalidations start a fresh region.
        window->update = nullptr;
        // The box is taken before the move to the screen, so rcPaint is in client coordinates.
        GetRgnBox(update.Get(), &box);
        update.Offset(origin.x, origin.y);
        clip.Intersect(update.Get());
    } else {
        // With no update region the clip is empty: the caller still gets a device context, but
        // drawing on it shows nothing.
        clip.Intersect(RECT{0, 0, 0, 0});
    }
    // The flags are cleared before WM_ERASEBKGND is sent, so that whatever the procedure
    // invalidates meanwhile is kept for the next paint.
    window->internalPaint = false;
    bool erase = window->eraseNeeded;
    window->eraseNeeded = false;
    HDC dc = CreateScreenViewDC(origin.x, origin.y, clip.Get(), handle);
    // Stored before the erase call, so that the paint can be closed and its device context freed
    // even if the procedure never returns normally.
    window->paintDc = dc;
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = box;
    paint->fErase = erase ? 1 : 0;
    // fErase stays 1 when the procedure answers zero, which tells the program that the background
    // is still to be erased.
    if (erase && gui::CallProcedure(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0))
        paint->fErase = 0;
    return dc;
}

bool EndPaint(HWND handle, const PAINTSTRUCT* paint) {
    Window* window = gui::FindWindow(handle);
    // The window was destroyed while painting, so the caller's structure is the only place left to
    // find the device context.
    if (!window) {
        if (paint && paint->hdc)
            DeleteDC(paint->hdc);
        return false;
    }
    if (!window->inPaint)
        return false;
    // While the window exists, the device context kept by BeginPaint is the one freed; the
    // structure is not read.
    if (window->paintDc)
        DeleteDC(window->paintDc);
    window->paintDc = nullptr;
    window->inPaint = false;
    gui::CaretShowAfterPaint(window);
    return true;
}

HDC GetDC(HWND handle) {
    if (!handle)
        return CreateScreenDC();
    Window* window = gui::FindWindow(handle);
    if (!window)
        return nullptr;
    POINT origin = gui::ClientOrigin(window);
    // The clip is worked out at the time of the call and leaves out the child windows.
    OwnedRegion visible(gui::VisibleRegion(window, false, true));
    return CreateScreenViewDC(origin.x, origin.y, visible.Get(), handle);
}

HDC GetWindowDC(HWND handle) {
    if (!handle)
        return CreateScreenDC();
    Window* window = gui::FindWindow(handle);
    if (!window)
        return nullptr;
    // The origin is the window's top left corner, and the clip takes in the client area as well as
    // the frame. A caller drawing just the frame has to exclude the client area itself.
    POINT origin = gui::WindowOrigin(window);
    OwnedRegion visible(gui::VisibleRegion(window, true, true));
    return CreateScreenViewDC(origin.x, origin.y, visible.Get(), handle);
}

int ReleaseDC(HWND, HDC dc) {
    if (!dc)
        return 0;
    DeleteDC(dc);
    return 1;
}

// Works in three steps: invalidate, validate, then paint at once if asked. The order lets a single
// call combine them. A null handle means the desktop.
bool RedrawWindow(HWND handle, const RECT* rect, HRGN region, UINT flags) {
    Window* window = handle ? gui::FindWindow(handle) : &gui::Desktop();
    if (!window)
        return false;
    bool children = (flags & RDW_ALLCHILDREN) != 0;
    if (flags & RDW_INVALIDATE) {
        if (window == &gui::Desktop()) {
            OwnedRegion area = gui::NamedArea(window, rect, region, true);
            gui::InvalidateScreenRegion(area.Get(), nullptr);
        } else {
            OwnedRegion area = gui::NamedArea(window, rect, region, (flags & RDW_FRAME) != 0);
            if (children) {
                area.Intersect(gui::ScreenWindowRect(window));
                // Each window in the tree works out its own visible part, so the area needs no
                // further clipping here.
                gui::InvalidateIn(window, area.Get(), area.Box(), nullptr);
            } else {
                // Children are not cut out here, so an area under a child may enter the update
                // region. BeginPaint's clip keeps the drawing off the child.
                OwnedRegion shown(gui::VisibleRegion(window, true, false));
                area.Intersect(shown.Get());
                OwnedRegion clientPart = area.Copy();
                clientPart.Intersect(gui::ScreenClientRect(window));
                if (!clientPart.IsEmpty())
                    gui::AddUpdate(window, std::move(clientPart), (flags & RDW_ERASE) != 0);
                if ((flags & RDW_FRAME) && gui::HasFrame(window)) {
                    area.Subtract(gui::ScreenClientRect(window));
                    // With neither a rectangle nor a region the whole window is meant, and the
                    // frame is marked even if no part of it shows now.
                    if (!area.IsEmpty() || (!rect && !region))
                        window->frameNeeded = true;
                }
            }
            if (flags & RDW_INTERNALPAINT)
                window->internalPaint = true;
        }
    }
    if (flags & RDW_VALIDATE) {
        OwnedRegion area = gui::NamedArea(window, rect, region, false);
        gui::ValidateIn(window, area.Get(), children);
        if (flags & RDW_NOFRAME)
            window->frameNeeded = false;
        if (flags & RDW_NOERASE)
            window->eraseNeeded = false;
        if (flags & RDW_NOINTERNALPAINT)
            window->internalPaint = false;
    }
    // Immediate painting includes the frame, as BeginPaint paints it first, so RDW_ERASENOW counts
    // only without RDW_UPDATENOW.
    if (flags & RDW_UPDATENOW) {
        gui::UpdateNow(window->handle, children);
    } else if (flags & RDW_ERASENOW) {
        gui::PaintFrameIfNeeded(window);
    }
    return true;
}

bool InvalidateRect(HWND window, const RECT* rect, bool erase) {
    // Without RDW_ALLCHILDREN just this window is marked. A null rectangle means its whole client
    // area.
    return RedrawWindow(window, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool InvalidateRgn(HWND window, HRGN region, bool erase) {
    return RedrawWindow(window, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

bool ValidateRect(HWND window, const RECT* rect) {
    return RedrawWindow(window, rect, nullptr, RDW_VALIDATE);
}

bool ValidateRgn(HWND window, HRGN region) {
    return RedrawWindow(window, nullptr, region, RDW_VALIDATE);
}

namespace {

// Erases the background ahead of the paint. The eraseNeeded flag is cleared, so the next
// BeginPaint does not erase again unless something new is invalidated.
void EraseNow(Window* window) {
    if (!window->eraseNeeded || !window->update)
        return;
    window->eraseNeeded = false;
    HWND handle = window->handle;
    POINT origin = gui::ClientOrigin(window);
    OwnedRegion clip(gui::VisibleRegion(window, false, true));
    OwnedRegion update;
    // A copy is moved to the screen, because the window's own update region must remain for
    // BeginPaint to take.
    CombineRgn(update.Get(), window->update, nullptr, RGN_COPY);
    update.Offset(origin.x, origin.y);
    clip.Intersect(update.Get());
    HDC dc = CreateScreenViewDC(origin.x, origin.y, clip.Get(), handle);
    gui::CallProcedure(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    DeleteDC(dc);
}

} // namespace

bool GetUpdateRect(HWND handle, RECT* rect, bool erase) {
    Window* window = gui::FindWindow(handle);
    if (!window)
        return false;
    if (erase)
        EraseNow(window);
    // The erase may have run the window procedure, so the window is looked up again.
    if (!(window = gui::FindWindow(handle)))
        return false;
    // In client coordinates, and empty when nothing is waiting.
    RECT box{0, 0, 0, 0};
    if (window->update)
        GetRgnBox(window->update, &box);
    if (rect)
        *rect = box;
    return window->update != nullptr;
}

int GetUpdateRgn(HWND handle, HRGN region, bool erase) {
    Window* window = gui::FindWindow(handle);
    if (!window || !region)
        return ERROR_REGION;
    if (erase)
        EraseNow(window);
    if (!(window = gui::FindWindow(handle)))
        return ERROR_REGION;
    if (!window->update) {
        // The caller's region is emptied, so it does not keep old contents when nothing is
        // waiting.
        SetRectRgn(region, 0, 0, 0, 0);
        return NULLREGION;
    }
    return CombineRgn(region, window->update, nullptr, RGN_COPY);
}

bool UpdateWindow(HWND handle) {
    Window* window = gui::FindWindow(handle);
    if (!window)
        return false;
    // Sends WM_PAINT directly instead of waiting for the message loop, and sends nothing if no
    // paint is pending. Children are left alone.
    gui::UpdateNow(handle, false);
    return true;
}

// Copies what can be moved on the screen and reports the rest as exposed. With a visible area of
// rows 0 to 100 and dy of -10, rows 10 to 100 are copied to 0 to 90 and rows 90 to 100 are
// exposed.
int ScrollWindowEx(HWND handle, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* updateRect, UINT flags) {
    Window* window = gui::FindWindow(handle);
    if (!window)
        return ERROR_REGION;
    POINT origin = gui::ClientOrigin(window);
    RECT area{0, 0, window->client.right - window->client.left, window->client.bottom - window->client.top};
    if (scroll)
        IntersectRect(&area, &area, scroll);
    if (clip)
        IntersectRect(&area, &area, clip);
    OffsetRect(&area, origin.x, origin.y);
    bool withChildren = (flags & SW_SCROLLCHILDREN) != 0;
    // Hidden before the copy, so that the caret's image is not moved along with the pixels.
    gui::CaretHideForPaint(window);
    // Children are cut out unless they scroll too; otherwise their pixels would move while the
    // windows stayed.
    OwnedRegion visible(gui::VisibleRegion(window, false, !withChildren));
    visible.Intersect(area);
    OwnedRegion moved = visible.Copy();
    moved.Offset(dx, dy);
    // Keeps just the targets that are visible themselves. Moving them back gives the source, so
    // covered pixels are neither read nor overwritten.
    moved.Intersect(visible.Get());
    OwnedRegion source = moved.Copy();
    source.Offset(-dx, -dy);
    gui::CopyScreenPixels(source.Get(), dx, dy);
    OwnedRegion exposed = visible.Copy();
    // This includes targets whose source was covered by another window, as there were no pixels to
    // copy for them.
    exposed.Subtract(moved.Get());
    // What was waiting to be painted moves with the pixels.
    if (window->update) {
        OwnedRegion inArea(area);
        inArea.Offset(-origin.x, -origin.y);
        OwnedRegion shifted;
        // The part inside the scrolled area is taken out before it is subtracted from the update
        // region, then shifted, clipped to the area and merged back. An update outside the area
        // stays where it is.
        CombineRgn(shifted.Get(), window->update, inArea.Get(), RGN_AND);
        CombineRgn(window->update, window->update, inArea.Get(), RGN_DIFF);
        shifted.Offset(dx, dy);
        shifted.Intersect(inArea.Get());
        CombineRgn(window->update, window->update, shifted.Get(), RGN_OR);
    }
    // Without SW_INVALIDATE nothing is marked for repainting, and the caller learns the exposed
    // area from update and updateRect.
    if (flags & SW_INVALIDATE)
        gui::AddUpdate(window, exposed.Get(), (flags & SW_ERASE) != 0);
    if (withChildren) {
        RECT local = area;
        OffsetRect(&local, -origin.x, -origin.y);
        // Handles are collected first, because each WM_MOVE runs a procedure that may change the
        // list of children or destroy some of them.
        std::vector<HWND> moving;
        gui::ForEachChild(window, [&](const Window* child) {
            RECT common;
            if (IntersectRect(&common, &child->rect, &local))
                moving.push_back(child->handle);
        });
        for (HWND child : moving) {
            Window* c = gui::FindWindow(child);
            if (!c)
                continue;
            // The rectangle is changed directly, since the child's pixels were already moved with
            // the copy.
            OffsetRect(&c->rect, dx, dy);
            // WM_MOVE carries the top left of the child's client area in the parent's client
            // coordinates, so the frame offset is added.
            gui::CallProcedure(c, WM_MOVE, 0,
                               MAKELPARAM(c->rect.left + c->client.left, c->rect.top + c->client.top));
        }
    }
    if ((window = gui::FindWindow(handle)))
        gui::CaretShowAfterPaint(window);
    exposed.Offset(-origin.x, -origin.y);
    if (update)
        CombineRgn(update, exposed.Get(), nullptr, RGN_COPY);
    if (updateRect)
        *updateRect = exposed.Box();
    // Any exposed area is answered as COMPLEXREGION, even when it is a single rectangle.
    return exposed.IsEmpty() ? NULLREGION : COMPLEXREGION;
}

// Children move along only when no scroll rectangle is given, that is, when the whole client area
// scrolls.
bool ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip) {
    return ScrollWindowEx(window, dx, dy, scroll, clip, nullptr, nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR_REGION;
}

} // namespace platform
