/*
 * Turns a system event code into calls on the services and changes to the built-in menus.
 * HandleDesignEvent picks the branch, and the helpers work from the DesignState passed in and the
 * services it fetched from one program-wide slot. SetDebugWanted changes only the state: its
 * caller has to pass the returned code on to HandleDesignEvent before the debugger or the menus
 * follow.
 */
#include "shell/events/design_events.h"

#include "core/host/program_menus.h"

namespace {

// The slot doesn't own installed, so an installed object has to stay alive until it is replaced or
// null is set.
struct ServicesSlot {
    DesignEventServices own;
    DesignEventServices* installed = nullptr;
};

ServicesSlot& Slot() {
    static ServicesSlot slot;
    return slot;
}

// A menu reference that is released whatever the step does.
class HeldMenu {
public:
    HeldMenu() = default;
    ~HeldMenu() { m_menu.Release(); }
    HeldMenu(const HeldMenu&) = delete;
    HeldMenu& operator=(const HeldMenu&) = delete;
    MenuRef* operator->() { return &m_menu; }

private:
    MenuRef m_menu;
};

void StopDebuggerWhenOn(DesignEventServices& services) {
    if (services.DebuggerOn())
        services.StopDebugger();
}

void RebuildWhenInstalled(int16_t menuNumber) {
    HeldMenu menu;
    if (menu->Find(menuNumber))
        menu->Rebuild();
}

void ApplicationStarts(DesignState& state, DesignEventServices& services) {
    if (!state.noDebugger) {
        if (state.debugContext) {
            services.StartDebugger(state.debugContext.get());
            if (!state.noPause)
                services.DebuggerEnterPause(false);
        }
        services.StartFindReplace();
        // The debugger's menu goes on the bar only while there is no current class; MenusChanged
        // takes it off again by the same test.
        if (!state.HasGlobalClass()) {
            HeldMenu menu;
            if (menu->OpenBuiltIn(DesignMenuDebugger))
                menu->PlaceOnMenuBar(DesignMenuDebugger);
        }
    }
    RebuildWhenInstalled(DesignMenuClasses);
}

// Debugging needs both the wanted flag and a context; with either missing, a running debugger is
// stopped.
void MenusChanged(DesignState& state, DesignEventServices& services) {
    bool debugging = state.debugWanted && state.debugContext;
    if (debugging)
        services.StartDebugger(state.debugContext.get());
    else
        StopDebuggerWhenOn(services);
    {
        HeldMenu menu;
        if (menu->Find(DesignMenuDebugger)) {
            // The order of the tests matters: ContextHasEnded is reached only when debugging is
            // true, so the context it gets is not null.
            bool remove =
                !debugging || services.ContextHasEnded(state.debugContext.get()) || state.HasGlobalClass();
            if (remove)
                menu->PlaceOnMenuBar(0);
            else
                menu->Rebuild();
        }
    }
    // These three menus follow debugWanted alone. With the flag set but no context, the debugger's
    // menu leaves the bar while these are still rebuilt.
    for (int16_t number : {DesignMenuDebugWatch, DesignMenuDebugBreak, DesignMenuDebugOptions}) {
        HeldMenu menu;
        if (!menu->Find(number))
            continue;
        if (state.debugWanted)
            menu->Rebuild();
        else
            menu->PlaceOnMenuBar(0);
    }
}

} // namespace

DesignEventServices& TheDesignEventServices() {
    ServicesSlot& slot = Slot();
    return slot.installed != nullptr ? *slot.installed : slot.own;
}

void SetDesignEventServices(DesignEventServices* services) {
    Slot().installed = services;
}

// Turning the debugger off keeps the context, so wanting it again for the same library reuses it.
// A context of library A is replaced, and thereby destroyed, when B is asked for.
int16_t SetDebugWanted(DesignState& state, bool wanted, Library* library) {
    state.debugWanted = wanted;
    if (wanted && (!state.debugContext || state.debugContext->GetLibrary() != library))
        state.debugContext = std::make_unique<ExecutionContext>(library, 0, 0);
    return wanted ? DesignEventDebugWanted : DesignEventMenusChanged;
}

void HandleDesignEvent(DesignState& state, int16_t code, bool& handled) {
    if (handled)
        return;
    DesignEventServices& services = TheDesignEventServices();
    switch (code) {
    case DesignEventStartup:
        services.ClearDebuggerFlag();
        break;
    case DesignEventApplicationStarts:
        ApplicationStarts(state, services);
        break;
    case DesignEventApplicationClosing:
        StopDebuggerWhenOn(services);
        services.EndFindReplace();
        services.UpdateRecentClasses(0);
        break;
    case DesignEventMenusChanged:
    case DesignEventRebuildMenus:
        MenusChanged(state, services);
        break;
    case DesignEventResetMenus:
        StopDebuggerWhenOn(services);
        for (int16_t number :
             {DesignMenuDebugger, DesignMenuDebugWatch, DesignMenuDebugBreak, DesignMenuDebugOptions})
            RebuildWhenInstalled(number);
        break;
    case DesignEventApplicationCloses:
        StopDebuggerWhenOn(services);
        services.CloseDesignWindows();
        break;
    case DesignEventDebugWanted:
        // Only starts the debugger; with the flag off or no context nothing happens, and stopping
        // is left to the other events.
        if (state.debugWanted && state.debugContext)
            services.StartDebugger(state.debugContext.get());
        break;
    default:
        break;
    }
}
