// ToolbarHost: the program's one toolbar host, made at start-up. It owns
// the six dock parts (1 top, 2 bottom, 3 left, 4 right, 5 the drag window,
// 6 the tip window), keeps the list of dock parts shown and the list of
// floating toolbars, places the docks around the main window's client
// area, moves the other windows out of their way, shows toolbar classes as
// panels and removes them, ends drags and shows the tip of the control
// under a resting pointer.
//
// The main rect is the main window's client Rect grown by one pixel on
// every side. The top and bottom docks span its width; the left and right
// docks sit between them. Showing the top or left dock moves every other
// window down or right by its thickness; hiding it moves them back.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/memory/counted_string.h"
#include "shell/native_windows/toolbar_host.h"

class Library;
class ToolbarItemList;
class ToolbarPanel;
class ToolbarPart;

// What a toolbar class's header says of its toolbar.
struct ToolbarClassHead {
    // The side it shows on when none is asked for.
    int16_t number = 1;
    String255 name;
    uint8_t canFloat = 0;
    uint8_t tips = 0;
};

// At most this many toolbars float at once.
constexpr int32_t MaxFloatingToolbars = 20;
constexpr int32_t DockPartCount = 6;
// The hover ticks a pointer rests on a control before its tip shows.
constexpr int32_t TipDelayTicks = 5;

class ToolbarHost : public ToolbarHostBase {
public:
    ToolbarHost();
    // Destroys the floating toolbars and the dock parts with their windows.
    ~ToolbarHost() override;

    void CreateDockParts();
    void ResetMainRect();
    Rect MainRect() const { return m_mainRect; }
    ToolbarPart* ToolbarAt(int16_t side) const;

    void ShowToolbar(int16_t side);
    void HideToolbar(int16_t side);
    void PlaceDockedToolbars(int16_t sideShown, bool measureOnly, bool repaint);
    // Moves every other live window of the program by dx, dy (only those
    // whose Rect changes are moved).
    void MoveOtherWindows(int16_t dx, int16_t dy);

    void HideAll();
    void ShowAll();
    // False when the list is full: the toolbar stays where it was.
    bool AddFloating(ToolbarPart* part);
    bool RemoveFloating(ToolbarPart* part);
    int32_t FloatingCount() const { return m_floatingCount; }
    ToolbarPart* FloatingAt(int32_t index) const;
    int32_t ShownCount() const { return m_shownCount; }
    ToolbarPart* ShownAt(int32_t index) const;
    bool HasFloating() const { return m_floatingCount > 0; }
    ToolbarPart* FindShownByWindow(platform::HWND window, int32_t& index, bool visibleOnly) const;
    ToolbarPart* FindFloatingByWindow(platform::HWND window, int32_t& index, bool visibleOnly) const;
    bool IsShownToolbarWindow(platform::HWND window) const;
    bool IsFloatingToolbarWindow(platform::HWND window) const;
    // The native window of the first entry of each list, or null.
    NativeWindow* FirstShownWindow() const;
    NativeWindow* FirstFloatingWindow() const;
    // The toolbar of the window goes to the end of its list.
    void MoveShownToEnd(platform::HWND window);
    void MoveFloatingToEnd(platform::HWND window);
    ToolbarPart* FindDockPartAt(Point point) const;
    bool FindPanelByKey(int32_t key, ToolbarPart*& part, ToolbarPanel*& panel) const;
    bool FindPanelByName(const CountedString& name, ToolbarPart*& part, ToolbarPanel*& panel) const;

    // Shows the items of a toolbar class on a side (0: the header's);
    // a panel of the same name already shown goes first. The panel made,
    // or null when the side has no part.
    ToolbarPanel* ShowToolbarClass(const ToolbarClassHead& head, std::unique_ptr<ToolbarItemList> items,
                                   Library* library, int16_t side);
    // Removes the panel of the class name wherever it is.
    void RemoveToolbarClass(const CountedString& name);
    void RefreshToolbarControls(const CountedString& name, bool fieldsOnly);
    // Every panel shown or floating that was made from the class takes the
    // text as its name (a floating one as its window's title too); the
    // number of panels renamed.
    int32_t FindToolbarControl(Library* library, int32_t classItem, const CountedString& text);
    void RemoveLibraryToolbars(Library* library) override;
    void EndDrag();
    // Deletes a floating part: out of the list, its window and it destroyed.
    void DeleteFloatingPart(ToolbarPart* part);

    // --- Tips ---
    void TipTick();
    void ShowTip(Point point);
    void HideTip();
    const CountedString& TipText() const { return m_tipText; }
    VisualObject* TipControl() const { return m_tipControl; }
    int32_t IdleTicks() const { return m_idleTicks; }

    // --- What the shell's services ask ---
    void DragOutlineRect(VisualObject* toolbar, Rect& out, Point point, Rect start, int16_t dx, int16_t dy,
                         int16_t& thickness) override;
    ToolbarDock* DockAreaAt(Point point) override;
    void DockToolbar(ToolbarDock* dock, VisualObject* toolbar, Rect rect) override;
    void AddFloatingWindow(ToolbarDock* frame) override;
    void RemoveFloatingWindow(ToolbarDock* frame) override;
    void CheckHover() override { TipTick(); }
    ToolbarDock* PlaceOf(VisualObject* toolbar) override;
    ToolbarDock* MakeFloatingFrame(VisualObject* toolbar, Rect rect) override;
    void SetFloatingRect(VisualObject* toolbar, Rect rect) override;
    int16_t TopToolbarHeight() const override;
    int16_t LeftToolbarWidth() const override;
    void ExcludeToolbars(Rect& rect) const override;
    void ShrinkByDocks(Rect& rect) const override;
    bool AnyDockedWindowShown() const override;
    bool IsDockedWindow(platform::HWND window) const override;
    void PlaceDocks() override;
    void MainWindowSized(bool minimised) override;

    bool IconsAvailable() const { return m_iconsAvailable != 0; }
    // The object a drag shows in the drag window and its home.
    VisualObject* m_draggedObject = nullptr;
    VisualObject* m_dragHome = nullptr;

private:
    bool IsShownListed(const ToolbarPart* part) const;
    void UpdateListedWindows();
    void RemoveShown(const ToolbarPart* part);

    std::array<ToolbarPart*, DockPartCount> m_shown{};
    int16_t m_shownCount = 0;
    std::array<ToolbarPart*, MaxFloatingToolbars> m_floating{};
    int16_t m_floatingCount = 0;
    Rect m_mainRect{0, 0, 0, 0};
    std::array<ToolbarPart*, DockPartCount> m_docks{};
    CountedText<80> m_tipText;
    VisualObject* m_tipControl = nullptr;
    int32_t m_idleTicks = 0;
    uint8_t m_iconsAvailable = 0;
    // Whether the main window is minimised (the toolbars are hidden).
    bool m_mainMinimised = false;
};

// The program's host (null before start-up made it and after it ended).
ToolbarHost* ProgramToolbarHost();
// Start-up: makes the host with its dock parts and installs it; the end
// of the program destroys it.
void CreateToolbarGlobals();
void DestroyToolbarGlobals();
