// The toolbar editor: the toolbar class editor's window over the toolbar of
// a class. It shows the class's items in its design panel (window kind
// 5000), edited there by the mouse, and writes them back to the class as
// items 1 to n with the count n:
//
//   - the panel's default or close request: the items are written once and
//     the window closes;
//   - the panel's cancel: the window closes and nothing is written, not
//     even when it then stops being the active window;
//   - the window stops being the active one (the user clicks elsewhere)
//     while nothing was cancelled: the items are written and it closes.
//
// It keeps a copy of the opener's accessor of the class's toolbar, and the
// library that was current when it was opened.
#pragma once

#include <cstdint>

#include "fields/toolbar_design_editor.h"
#include "method/store/class_method_table.h"

class Library;

class ToolbarEditorWindow : public ToolbarClassEditor {
public:
    // The items of the class the accessor has open, shown along the top of
    // the Rect; error receives 0 or what kept the accessor from being
    // copied (the editor then has no items and writes none).
    ToolbarEditorWindow(ClassMethodTable& component, Library* library, Rect rect, int16_t& error);

    bool BelongsToLibrary(Library* library) const override { return library == m_library; }
    // Losing the front: the items are written back unless cancelled, and
    // the window closes.
    void OnActivate(bool active) override;
    void ApplyDesign() override;
    void DiscardDesign() override;

    // Every item of the panel, in order, as the class's items 1 to n, then
    // the count n; the class is saved. Nothing more is written on close.
    void SaveItems();

    bool SavesOnClose() const { return m_saveOnClose != 0; }

private:
    void CloseWindow();

    ClassMethodTable m_component;
    Library* m_library;
    uint8_t m_saveOnClose = 1;
};
