// The menu line reader: each input is a list of menu line texts, one a line
// (cut to 255 characters). Each is split as a built-in menu's text (with a
// command) and as a menu class's method name (without), and added to one
// menu; what was read must be sound: a command of at most nine digits, a
// submenu only where the command names it, a text within its storage, and
// shown positions that rise one by one up to 255 with item ids unique to
// the menu's instance. A walk through the menu's commands ends.
#include <cstdint>
#include <set>
#include <vector>

#include "core/memory/counted_string.h"
#include "reader_support.h"
#include "shell/app/application_host.h"
#include "shell/native_windows/installed_menus.h"
#include "core/text/menu_line_text.h"

namespace {

void CheckParts(const MenuLineParts& parts, const CountedString& text, bool withCommand) {
    if (parts.command < 0 || parts.command > 999999999)
        __builtin_trap();
    if (!withCommand && (parts.command != 0 || parts.submenuTextId != 0))
        __builtin_trap();
    if (parts.submenuTextId != 0 && parts.submenuTextId != parts.command)
        __builtin_trap();
    if (text.Length() > text.Capacity())
        __builtin_trap();
}

void CheckMenu(const InstalledMenu& menu) {
    std::set<uint16_t> ids;
    int expected = 1;
    for (const MenuLine& line : menu.lines) {
        if (line.position == 0)
            continue;
        if (line.position != expected++ || line.instance != menu.instance)
            __builtin_trap();
        if (!ids.insert(line.ItemId()).second || (line.ItemId() >> 8) != menu.instance)
            __builtin_trap();
    }
    if (expected - 1 > 255)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallApplicationHost();
    reader_fuzz::StartLibraries();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    InstalledMenuTable& table = InstalledMenus();
    String255 title("Fuzz");
    uint16_t instance = table.Create(0, 5999, title, 0);
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && bytes[end] != '\n')
            ++end;
        String255 text;
        text.SetBytes(bytes + at, static_cast<int32_t>(end - at > 255 ? 255 : end - at));
        String255 copy(text);
        MenuLineParts parts = ParseMenuLineText(text, true);
        CheckParts(parts, text, true);
        MenuLineParts named = ParseMenuLineText(copy, false);
        CheckParts(named, copy, false);
        bool hidden = parts.command != 0 && text.IsEmpty();
        int16_t before = table.Instance(instance)->LineCount();
        int16_t line = table.AddLine(instance, parts.command, text, parts.shortcut.code, true, false, hidden);
        if (line != 0 && line != before + 1)
            __builtin_trap();
        if (parts.shortcut.code != 0 && table.HandleCommand(instance, parts.shortcut.code) == nullptr &&
            parts.command != 0 && line != 0 && table.Instance(instance)->Line(line)->IsUsable())
            __builtin_trap();
        at = end + 1;
    }
    CheckMenu(*table.Instance(instance));
    // The walk through the commands ends, each command once.
    int32_t command = 0;
    std::set<int32_t> walked;
    while (table.NextLineCommand(instance, command))
        if (!walked.insert(command).second)
            __builtin_trap();
    table.Release(instance, false);
    if (table.Instance(instance) != nullptr)
        __builtin_trap();
    return 0;
}
