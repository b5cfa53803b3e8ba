// The toolbar editor: the window (kind and dialog template 5000) that edits
// the toolbar of a class. Along its top the class's items show in a design
// panel, edited there by the mouse (toolbar design editing); below it the
// item palette, and the fields of the toolbar and of the panel's current
// item:
//
//   3   the toolbar's name, which the shown panels of the toolbar take
//       (an empty name is refused: the stored one, or the class's name,
//       comes back)
//   80  its number (the dock area it is installed in), from text 3286
//   84  option A (it can float), 8 option B (it shows tips; the preview
//       shows them too)
//   4, 5, 7  the item's first, second and third texts (columns 3, 4, 9);
//       5 is for kinds 2 to 4
//   6   the data name of a list field (kind 5): it must name a list, a
//       "#" list or a list variable of the library (else 3285 and the
//       name is kept); its own name is stored
//   10  the method reference: a number from 1 to 500 becomes a method of
//       the edited class; any other text stays as typed
//   86 to 89  the item's kind, 2 to 5, with its default width (3289, and
//       nothing changed, when the toolbar would no longer fit the window)
//   92 to 94  option bits 0 to 2 of the item (93 for kind 3, 94 for kind 4)
//   100 undo (and redo): the item list exchanged with its undo copy
//   2   the palette: its first lines the separator (3287) and the list
//       field (3288), then a divider; a line dragged onto the preview
//       inserts its item, a double click gives the current item the icon
//       of its line
//
// The header's settings are written to the class at once; the items only
// as the editor goes: by OK, by the panel's default or close request, or
// when another window comes to the front; its Cancel (or the panel's)
// writes none of them. The items are written as items 1 to n, then the
// count n.
#pragma once

#include <cstdint>

#include "fields/builtin_dialog.h"
#include "method/store/class_method_table.h"
#include "windows/toolbar_design.h"

class ItemPalette;
class Library;
class ToolbarPanel;
class ToolbarPart;

// The window kind and template number (the container's kind is the same).
constexpr int32_t ToolbarEditorKind = ToolbarClassEditorKind;

// The fields of template 5000.
constexpr int32_t ToolbarFieldPalette = 2;
constexpr int32_t ToolbarFieldName = 3;
constexpr int32_t ToolbarFieldFirstText = 4;
constexpr int32_t ToolbarFieldSecondText = 5;
constexpr int32_t ToolbarFieldDataName = 6;
constexpr int32_t ToolbarFieldThirdText = 7;
constexpr int32_t ToolbarFieldOptionB = 8;
constexpr int32_t ToolbarFieldMethod = 10;
constexpr int32_t ToolbarFieldPreview = 57;
constexpr int32_t ToolbarFieldNumber = 80;
constexpr int32_t ToolbarFieldOptionA = 84;
constexpr int32_t ToolbarFieldFirstKind = 86; // 86 to 89: kinds 2 to 5
constexpr int32_t ToolbarFieldFirstBit = 92;  // 92 to 94: option bits 0 to 2
constexpr int32_t ToolbarFieldUndo = 100;
// The captions of fields 5, 6, 10 and 7.
constexpr int32_t ToolbarCaptionSecondText = 929;
constexpr int32_t ToolbarCaptionDataName = 930;
constexpr int32_t ToolbarCaptionMethod = 932;
constexpr int32_t ToolbarCaptionThirdText = 934;

// A list field's data name that names no list.
constexpr int16_t ErrorToolbarDataNameNoList = 3285;
// The numbers a toolbar can have, separated by "+".
constexpr int32_t TextToolbarNumbers = 3286;

class ToolbarEditorWindow : public BuiltInDialog, public ToolbarDesignOwner {
public:
    // Opens the editor over the toolbar of the class the accessor has open
    // (a copy of the accessor is kept); null when the window cannot be
    // made.
    static ToolbarEditorWindow* Open(const ClassMethodTable& component, Library* library);

    ToolbarPanel* Panel() const;
    ItemPalette* Palette() const { return m_palette; }
    // The panel's current item, 0 when none.
    int32_t CurrentItem() const;

    void DesignRowSelected(int32_t row) override;
    void ApplyDesign() override { CloseDialog(true); }
    void DiscardDesign() override { CloseDialog(false); }
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    // Losing the front closes the editor, writing the items unless it was
    // cancelled.
    void OnActivate(bool active) override;

    // Every item of the panel, in order, as the class's items, and the
    // class saved.
    void SaveItems();

protected:
    void Closing(bool store) override;

private:
    ToolbarEditorWindow(const ClassMethodTable& component, Library* library);
    // The preview and the palette in place of their placeholders, the
    // header and the items shown.
    void Build();
    void FillPalette();
    void ShowHeader();
    void ShowDetails();
    // The preview shows tips (the hover timer then runs) or none.
    void ShowTips(bool tips);
    void AcceptName();
    void AcceptItemText(int32_t field);
    void AcceptMethod();
    void AcceptDataName();
    // The name, trimmed, names a list variable: true, with the name as
    // the variable's own.
    bool ListVariableName(CountedString& name);
    void ChooseKind(int16_t kind);
    void Rebuild();
    void SaveHeader() { m_component.Save(true); }

    ClassMethodTable m_component;
    ToolbarPart* m_part = nullptr;
    ItemPalette* m_palette = nullptr;
};
