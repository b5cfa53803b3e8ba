/*
 * Fills a window's menu bar from the list stored with its class, opening a menu for each usable
 * line and handing it to the bar. The iterator supplies both the properties row that holds the
 * list and the class address that names are resolved from. Lines that name no menu are passed
 * over, and construction methods are queued rather than run here.
 */
#include "windows/commands/class_menus_install.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "core/host/action_queue.h"
#include "core/host/program_menus.h"
#include "core/rows/list_object.h"
#include "core/values/value_cell.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "method/run/execution_context.h"
#include "method/run/installed_menus.h"
#include "method/text/class_names.h"
#include "shell/native_windows/class_objects.h"
#include "windows/window_menu_bar.h"

namespace {

constexpr int16_t ColumnOptions = 19;
constexpr int16_t ColumnMenuList = 24;
constexpr uint32_t OptionMenuList = 1u << 7;
// A built-in menu's line: "*" and its number.
constexpr char BuiltInMark = '*';

std::string LineText(ListObject& list, int32_t line) {
    FullValueCell cell;
    list.GetCellValue(line, 1, TypeAsStored, 0, cell, false);
    String255 text;
    cell.FormatText(text, false);
    return std::string(reinterpret_cast<const char*>(text.Text()), static_cast<size_t>(text.Length()));
}

} // namespace

void InstallClassMenus(ClassObjectIterator& iterator, WindowMenuBar& bar) {
    bar.ClearTitles();
    ListObject* row = iterator.PropertiesRow(false);
    // The bar is already empty at this point, so a class without a row or with the bit off ends up
    // with no titles: options of 127 stop here, 128 go on.
    if (row == nullptr || (static_cast<uint32_t>(row->GetColumnInteger(ColumnOptions)) & OptionMenuList) == 0)
        return;
    ValueCell* cell = row->ColumnCell(ColumnMenuList, false);
    if (cell == nullptr || cell->Type() != TypeList)
        return;
    auto* list = static_cast<ListObject*>(cell->GetList(false));
    if (list == nullptr)
        return;
    Library* library = iterator.GetClassAddress().m_library;
    for (int32_t line = 1; line <= list->LineCount() && bar.TitleCount() < MaxMenuBarTitles; ++line) {
        std::string text = LineText(*list, line);
        MenuRef menu;
        // A lone "*" fails the size test and is looked up as a class name instead.
        if (text.size() > 1 && text[0] == BuiltInMark) {
            char* end = nullptr;
            long number = std::strtol(text.c_str() + 1, &end, 10);
            // The number must run to the end of the line and be above zero: "*12" opens menu 12,
            // while "*12a" and "*0" add nothing.
            if (end != nullptr && *end == 0 && number > 0 && menu.OpenBuiltIn(static_cast<int32_t>(number)))
                bar.AddMenu(menu, nullptr, static_cast<int32_t>(number));
            menu.Release();
            continue;
        }
        ResolvedClass found;
        int16_t number = 0;
        ItemAddress address = iterator.GetClassAddress();
        if (ResolveClassName(String255(text.c_str()), library, 0, address, found, number, false, false,
                             MenuClassKind, MenuClassKind) != 0 ||
            found.library == nullptr)
            continue;
        // This and the open state are read before OpenNamed, so that the test for queuing the
        // construction method sees the menu as it was before this call opened it.
        const bool installed = TestMenuInstalled(found.library, found.classItem);
        MenuRef existing;
        // Found when the reference names an instance afterwards.
        existing.FindByClass(found.library, found.classItem);
        const bool open = existing.IsSet();
        existing.Release();
        if (menu.OpenNamed(found.library, found.classItem))
            bar.AddMenu(menu, found.library, found.classItem);
        menu.Release();
        if (!installed && !open)
            if (ActionQueue* methods = QueueEntry(QueueEntryMethods))
                methods->Append(std::make_unique<ExecutionContext>(found.library, found.classItem, 0));
    }
    bar.m_growsWidth = 1;
}
