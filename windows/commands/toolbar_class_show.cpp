#include "windows/commands/toolbar_class_show.h"

#include <algorithm>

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
    int32_t count = std::min(GetToolbarClassItemCount(handle), GetToolbarClassItemLineCount(handle));
    for (int32_t n = 1; n <= count; ++n) {
        ToolbarItem item;
        item.Init();
        ReadToolbarClassItem(handle, n, item);
        items->WriteItem(0, item);
    }
    return items;
}

ToolbarPanel* ShowToolbarClassOf(ToolbarHost& host, ItemHandle& handle, Library* library, int16_t side) {
    ToolbarClassHead head;
    std::unique_ptr<ToolbarItemList> items = ReadToolbarClass(handle, head, false);
    ToolbarPanel* panel = host.ShowToolbarClass(head, std::move(items), library, side);
    if (panel != nullptr)
        panel->m_classItem = handle.Item();
    return panel;
}
