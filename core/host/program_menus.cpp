/*
 * Turns calls on a menu reference into calls on the service table, passing the instance number
 * held. Opening and finding store the number the service answers, and the other operations skip
 * the service when the number is 0. Every change of the number goes through Hold, which keeps the
 * program-wide count of held references in step.
 */
#include "core/host/program_menus.h"

#include "core/memory/counted_string.h"

namespace {

int32_t heldMenuReferences = 0;

} // namespace

ProgramMenuServices& ProgramMenus() {
    static ProgramMenuServices table;
    return table;
}

// Only a change between 0 and non-zero moves the count: 0 to 5 adds one, 5 to 0 takes one off, 5
// to 7 leaves it alone.
void MenuRef::Hold(uint16_t instance) {
    if (m_instance == 0 && instance != 0)
        ++heldMenuReferences;
    else if (m_instance != 0 && instance == 0)
        --heldMenuReferences;
    m_instance = instance;
}

int32_t MenuRef::HeldReferences() {
    return heldMenuReferences;
}

bool MenuRef::Find(int32_t menuNumber) {
    // The service has already settled the references of the old and new instance, so the answer is
    // only stored; releasing the old number here would drop it twice.
    Hold(ProgramMenus().find(m_instance, menuNumber));
    return m_instance != 0;
}

bool MenuRef::FindByClass(Library* library, int32_t classItem) {
    Hold(ProgramMenus().findByClass(m_instance, library, classItem));
    return m_instance != 0;
}

bool MenuRef::OpenBuiltIn(int32_t menuNumber, int32_t titleTextId) {
    Hold(ProgramMenus().openBuiltIn(m_instance, menuNumber, titleTextId));
    return m_instance != 0;
}

bool MenuRef::OpenNamed(Library* library, int32_t classItem) {
    Hold(ProgramMenus().openNamed(m_instance, library, classItem));
    return m_instance != 0;
}

bool MenuRef::FindBuiltInWithCommand(int32_t command) {
    Hold(ProgramMenus().findBuiltInWithCommand(m_instance, command));
    return m_instance != 0;
}

void MenuRef::Release(bool rebuild) {
    if (m_instance == 0)
        return;
    uint16_t instance = m_instance;
    // Cleared before the service runs, so this object no longer names the instance while it is
    // being released; the local copy carries the number.
    Hold(0);
    ProgramMenus().release(instance, rebuild);
}

void MenuRef::Assign(MenuRef& other) {
    // Without this test, assigning a reference to itself would release its instance and leave it
    // at 0.
    if (&other == this)
        return;
    Release();
    // The reference moves without a service call: the count goes up here and down again on the
    // next line.
    Hold(other.m_instance);
    other.Hold(0);
}

bool MenuRef::IsSameAndRelease(MenuRef& other) {
    // Compared before the release sets the other to 0; two empty references count as the same.
    bool same = m_instance == other.m_instance;
    other.Release();
    return same;
}

void MenuRef::PlaceOnMenuBar(int16_t position) {
    if (m_instance != 0)
        ProgramMenus().placeOnMenuBar(m_instance, position);
}

int16_t MenuRef::BarPosition() const {
    return m_instance != 0 ? ProgramMenus().barPosition(m_instance) : 0;
}

void MenuRef::Rebuild() {
    if (m_instance != 0)
        ProgramMenus().rebuild(m_instance);
}

std::unique_ptr<PendingAction> MenuRef::PopUp(platform::HWND window, const platform::RECT& anchor,
                                              int32_t highlighted, uint32_t modifiers) const {
    if (m_instance == 0)
        return nullptr;
    return ProgramMenus().popUp(m_instance, window, anchor, highlighted, modifiers);
}

void MenuRef::GetLineText(int32_t command, CountedString& out, bool title) const {
    if (m_instance == 0) {
        // Empties the caller's text, so nothing from an earlier use remains.
        out.SetLength(0);
        return;
    }
    ProgramMenus().lineText(m_instance, command, out, title);
}

void MenuRef::SetTitle(int32_t command, const CountedString& text, bool title) {
    if (m_instance != 0)
        ProgramMenus().setTitle(m_instance, command, text, title);
}

void MenuRef::CheckLine(int32_t command, bool check) {
    if (m_instance != 0)
        ProgramMenus().checkLine(m_instance, command, check);
}

bool MenuRef::IsLineChecked(int32_t command) const {
    return m_instance != 0 && ProgramMenus().isLineChecked(m_instance, command);
}

void MenuRef::EnableLine(int32_t command, bool enable) {
    if (m_instance != 0)
        ProgramMenus().enableLine(m_instance, command, enable);
}

std::unique_ptr<PendingAction> MenuRef::HandleCommand(uint32_t key) const {
    if (m_instance == 0)
        return nullptr;
    return ProgramMenus().handleCommand(m_instance, key);
}

bool MenuRef::IsLineEnabled(int32_t command) const {
    return m_instance != 0 && ProgramMenus().isLineEnabled(m_instance, command);
}
