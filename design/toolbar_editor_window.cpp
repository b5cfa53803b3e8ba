#include "design/toolbar_editor_window.h"

#include <memory>
#include <vector>

#include "library/store/toolbar_item.h"
#include "method/store/toolbar_class_storage.h"
#include "shell/native_windows/native_window.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"

namespace {

std::unique_ptr<ToolbarItemList> ItemsOf(ClassMethodTable& component) {
    auto items = std::make_unique<ToolbarItemList>(false);
    for (const ToolbarItem& item : ReadToolbarClassItems(component))
        items->WriteItem(0, item);
    return items;
}

} // namespace

ToolbarEditorWindow::ToolbarEditorWindow(ClassMethodTable& component, Library* library, Rect rect,
                                         int16_t& error)
    : ToolbarClassEditor(ItemsOf(component), library, rect), m_library(library) {
    error = m_component.CopyFrom(component);
}

void ToolbarEditorWindow::SaveItems() {
    m_saveOnClose = 0;
    ToolbarPanel* panel = Panel();
    if (panel == nullptr || !m_component.IsOpen())
        return;
    std::vector<ToolbarItem> items;
    ToolbarItemList& list = panel->Items();
    for (int32_t row = 1; row <= list.RowCount(); ++row) {
        ToolbarItem item;
        item.Init();
        list.ReadItem(row, item);
        items.push_back(item);
    }
    WriteToolbarClassItems(m_component, items);
    m_component.Save(true);
}

void ToolbarEditorWindow::CloseWindow() {
    if (m_nativeWindow != nullptr && NativeWindow::Exists(m_nativeWindow) && !m_nativeWindow->m_closed)
        m_nativeWindow->Close(false);
}

void ToolbarEditorWindow::OnActivate(bool active) {
    if (active)
        return;
    if (m_saveOnClose != 0)
        SaveItems();
    CloseWindow();
}

void ToolbarEditorWindow::ApplyDesign() {
    SaveItems();
    ToolbarClassEditor::ApplyDesign();
}

void ToolbarEditorWindow::DiscardDesign() {
    m_saveOnClose = 0;
    ToolbarClassEditor::DiscardDesign();
}
