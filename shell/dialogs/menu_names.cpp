/*
 * Builds menu names for display and turns typed names back into menus, with the null or non-null
 * library pointer deciding between built-in menus and a library's classes. ResolveMenuName finds a
 * built-in menu by generating each candidate with GetBuiltInMenuName and comparing, so listing and
 * resolving share one spelling. The two Next functions keep their place in a MenuNameIteration
 * that the caller passes back until the answer is false.
 */
#include "shell/dialogs/menu_names.h"

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "data/context/variable_reference.h"
#include "library/store/library.h"
#include "notation/core/chain_references.h"
#include "shell/native_windows/installed_menus.h"

void GetBuiltInMenuName(int32_t menuNumber, CountedString& out) {
    out.SetLength(0);
    if (menuNumber < FirstNamedBuiltInMenu || menuNumber > LastNamedBuiltInMenu)
        return;
    String255 title;
    LoadResourceText(BuiltInMenuTextId(menuNumber), title);
    // Positions count from 1 and the loop stops after one deletion: "&File" becomes "File", while
    // a second "&" in a title stays.
    for (int32_t i = 1; i <= title.Length(); ++i)
        if (title.At(i) == '&') {
            title.Delete(i, 1);
            break;
        }
    out.AssignCText("*");
    out.Append(title);
}

void GetClassNameText(Library* library, int32_t item, CountedString& out) {
    out.SetLength(0);
    if (library != nullptr)
        library->GetItemName(item, out);
}

void GetMenuTitleText(Library* library, int32_t itemOrMenu, CountedString& out) {
    if (library != nullptr)
        GetClassNameText(library, itemOrMenu, out);
    else
        GetBuiltInMenuName(itemOrMenu, out);
}

bool ResolveMenuName(const ItemAddress& context, const CountedString& name, Library* library,
                     Library*& outLibrary, int32_t& outMenu) {
    outLibrary = nullptr;
    outMenu = 0;
    if (name.IsEmpty())
        return false;
    // The star settles the kind of name: a starred name without a match fails here and is not
    // looked up in the library.
    if (name.At(1) == '*') {
        for (int32_t menu = FirstNamedBuiltInMenu; menu <= LastNamedBuiltInMenu; ++menu) {
            String255 builtIn;
            GetBuiltInMenuName(menu, builtIn);
            // Equal lengths are required first, so the byte comparison stays inside both texts and
            // a mere beginning such as "*Fi" does not match "*File".
            if (builtIn.Length() == name.Length() &&
                CompareBytesNoCase(builtIn.Text(), name.Text(), name.Length()) == 0) {
                outMenu = menu;
                return true;
            }
        }
        return false;
    }
    if (library == nullptr)
        return false;
    int32_t item = 0, type = 0;
    if (!library->FindItem(name, item, type, true, false)) {
        Library* found = library;
        int32_t method = -1;
        item = 0;
        type = 0;
        if (!ResolveClassByNotation(found, item, context, name.Text(), name.Length(), library, type, method,
                                    nullptr))
            return false;
        library = found;
    }
    if (type != ClassTypeMenu)
        return false;
    outLibrary = library;
    outMenu = item;
    return true;
}

bool NextMenuName(Library* library, MenuNameIteration& state, CountedString& out, bool listUnprotected,
                  bool listAll) {
    if (!state.started) {
        state.library = library;
        // The built-in walk counts up before it uses the number, so it starts one lower: 101
        // becomes 102 on the first call. The library is taken from the state afterwards, so a
        // different one passed in mid-walk has no effect.
        state.number = state.library != nullptr ? 0 : FirstNamedBuiltInMenu - 1;
        state.started = true;
    }
    if (state.library != nullptr) {
        if (state.library->FindItemOfType(state.number, ClassTypeMenu, &out, listUnprotected, listAll))
            return true;
    } else if (++state.number <= LastNamedBuiltInMenu) {
        GetBuiltInMenuName(state.number, out);
        return true;
    }
    // Clearing makes the state reusable: the next call starts a new walk from the beginning.
    state.Clear();
    out.SetLength(0);
    return false;
}

bool NextWindowClassName(Library* library, MenuNameIteration& state, CountedString& out) {
    if (!state.started) {
        state.library = library;
        state.number = 0;
        state.started = true;
    }
    if (state.library != nullptr &&
        state.library->FindItemOfType(state.number, ClassTypeWindow, &out, true, false))
        return true;
    state.Clear();
    out.SetLength(0);
    return false;
}
