/*
 * Replaces the contents of a window's toolbar part with one panel built from a class's toolbar
 * description. The class is read into a head and an item list first; the list moves into the
 * panel, which is then measured, linked and realised. A null answer leaves the part's current
 * children in place.
 */
#include "windows/commands/class_toolbar_install.h"

#include <memory>

#include "method/store/class_method_table.h"
#include "shell/native_windows/toolbar_drag.h"
#include "windows/commands/toolbar_class_show.h"
#include "windows/container_object.h"
#include "windows/toolbar_host.h"
#include "windows/toolbar_item_list.h"
#include "windows/toolbar_panel.h"
#include "windows/toolbar_part.h"
#include "windows/window_parts.h"

ToolbarPanel* InstallClassToolbar(ContainerObject& window, Library* library, int32_t classItem, bool design) {
    auto* part = static_cast<ToolbarPart*>(window.m_toolbarPart);
    if (part == nullptr || (window.m_toolbarSetting & ToolbarSettingSideMask) == 0)
        return nullptr;
    int16_t error = 0;
    ClassMethodTable table(library, classItem, error);
    if (error != 0)
        return nullptr;
    ToolbarClassHead head;
    std::unique_ptr<ToolbarItemList> items = ReadToolbarClass(table, head, part->LargeButtons());
    // Unlinking makes the next child the first one, so the loop ends once the part is empty.
    while (VisualObject* old = part->FirstChild()) {
        part->UnlinkChild(old);
        delete old;
    }
    // The panel lies at the start of the part (which shares the window's
    // coordinates).
    auto* panel =
        new ToolbarPanel(std::move(items), WindowPartPanelIdent, part, Rect{}, design, library, &window);
    // The panel is made with an empty rectangle because its size is asked of the panel itself, for
    // the part's side.
    panel->SetRect(panel->Extent(part->Side()));
    panel->SetName(head.name);
    panel->m_classItem = classItem;
    if (design)
        panel->SetAllDisabled(true);
    part->LinkChild(panel, nullptr);
    panel->SetParent(part);
    part->Realise();
    part->m_deferRuns = 1;
    if (!design) {
        panel->m_tips = head.tips != 0 ? 1 : 0;
        if (panel->m_tips != 0)
            StartHoverTimer();
    }
    return panel;
}
