/*
 * Turns a stored toolbar class into a panel on screen. The stored header fills a head, the stored
 * items fill a new list, and the host is given both and answers with the panel. The panel is then
 * marked with the item it was read from.
 */
#include "windows/commands/toolbar_class_show.h"

#include "library/store/item_handle.h"
#include "library/store/toolbar_item.h"
#include "method/store/toolbar_class_storage.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"

std::unique_ptr<ToolbarItemList> ReadToolbarClass(ItemHandle& handle, ToolbarClassHead& head,
                                                  bool largeButtons) {
    ToolbarClassHeader header;
    ReadToolbarClassHeader(handle, header);
    head.number = header.number;
    head.name.Copy(header.name);
    head.canFloat = header.canFloat;
    head.tips = header.tips;
    auto items = std::make_unique<ToolbarItemList>(largeButtons);
    for (const ToolbarItem& item : ReadToolbarClassItems(handle))
        items->WriteItem(0, item);
    return items;
}

ToolbarPanel* ShowToolbarClassOf(ToolbarHost& host, ItemHandle& handle, Library* library, int16_t side) {
    ToolbarClassHead head;
    std::unique_ptr<ToolbarItemList> items = ReadToolbarClass(handle, head, false);
    // The list moves to the host here, so items must not be used afterwards; a null answer leaves
    // no panel to mark.
    ToolbarPanel* panel = host.ShowToolbarClass(head, std::move(items), library, side);
    if (panel != nullptr)
        panel->m_classItem = handle.Item();
    return panel;
}
