// The editors of a design window's parts: the menu-list editor (dialog
// 6002) and the strip settings editor (dialog 6003), small modeless dialogs
// laid out from their templates whose controls became our fields. Each
// edits the class of the design window that opened it and writes its
// settings into the class and the design window at once.
//
// Applied once: OK (or closing the window) sets "apply on close" and
// closes; the settings are applied in the closing step, so a dialog that
// loses the activation while it closes never applies a second time. Cancel
// clears the flag and applies nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "fields/builtin_dialog.h"

class ClassObjectIterator;
class ContainerObject;

constexpr int32_t MenuListEditorKind = 6002;
constexpr int32_t StripSettingsEditorKind = 6003;

// The fields of the menu-list editor.
constexpr int32_t FieldLibraryMenus = 1;
constexpr int32_t FieldInstalledMenus = 2;
constexpr int32_t FieldAddMenu = 3;
constexpr int32_t FieldRemoveMenu = 4;
constexpr int32_t FieldMenuUp = 5;
constexpr int32_t FieldMenuDown = 6;
constexpr int32_t FieldRevertMenus = 7;
// At most this many menus on a bar.
constexpr int32_t MaximumBarMenus = 24;

// The fields of the strip settings editor.
constexpr int32_t FieldPaneCount = 1;
constexpr int32_t FieldHelpPane = 2;
constexpr int32_t FieldStripFont = 3;
constexpr int32_t FieldStripFontSize = 4;
constexpr int32_t FieldRevertStrip = 5;
constexpr int32_t MaximumStripPanes = 20;
// The first of the size texts, and the size a text that is no number gives.
constexpr int32_t FirstStripSizeText = 28141;
constexpr int32_t FallbackStripFontSize = 6;

class PartEditor : public BuiltInDialog {
public:
    ContainerObject* DesignWindow() const { return m_designWindow; }
    bool AppliesOnClose() const { return m_applyOnClose != 0; }
    // Applies the settings to the class and the design window.
    virtual void Apply() = 0;
    // The activation hides the current tool window.
    void OnActivate(bool active) override;

protected:
    PartEditor(int32_t kind, ContainerObject* designWindow, Library* library);
    // The closing step applies the settings when apply on close is set,
    // then clears it.
    void Closing(bool store) override;
    bool OpenClass(ClassObjectIterator*& out);

    ContainerObject* m_designWindow;
    uint32_t m_designSerial;
    uint8_t m_applyOnClose = 1;
    int32_t m_classItem = 0;
};

class MenuListEditor : public PartEditor {
public:
    MenuListEditor(ContainerObject* designWindow, Library* library);
    // List 2 refilled from the class's menu list.
    void LoadInstalledMenus();
    void Apply() override;
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;
    void OnActivate(bool active) override;

private:
    void AddCurrentMenu();
    void RemoveCurrentMenu();
    void MoveCurrentMenu(int32_t by);
};

class StripSettingsEditor : public PartEditor {
public:
    StripSettingsEditor(ContainerObject* designWindow, Library* library);
    void FillSizeList();
    void LoadSettings();
    void Apply() override;
    void HandleDialogEvent(DialogEvent event, int32_t identifier) override;

    int32_t PaneCount() const { return m_paneCount; }
    int32_t HelpPane() const { return m_helpPane; }
    // The sizes the size list offers, in order.
    const std::vector<int32_t>& Sizes() const { return m_sizes; }

protected:
    // OK applies, and closes only when both numbers are numbers.
    bool Ok() override;

private:
    // The accepted texts of fields 1 and 2, kept within their limits.
    void AcceptPaneCount();
    void AcceptHelpPane();
    void ShowNumber(int32_t field, int32_t value);

    int32_t m_paneCount = 0;
    int32_t m_helpPane = 0;
    std::vector<int32_t> m_sizes;
    // The font number plus one of each line of the font list.
    std::vector<int32_t> m_fontTags;
    bool m_applied = false;
};

// The services the design window's parts open the editors through.
void OpenMenuListEditor(ContainerObject& designWindow);
void OpenStripSettingsEditor(ContainerObject& designWindow);
