#include "core/host/program_menus.h"

namespace {

int32_t heldMenuReferences = 0;

} // namespace

ProgramMenuServices& ProgramMenus() {
    static ProgramMenuServices table;
    return table;
}

void MenuRef::Hold(int16_t menuNumber) {
    if (m_menuNumber == 0 && menuNumber != 0)
        ++heldMenuReferences;
    else if (m_menuNumber != 0 && menuNumber == 0)
        --heldMenuReferences;
    m_menuNumber = menuNumber;
}

void MenuRef::Release() {
    Hold(0);
}

int32_t MenuRef::HeldReferences() {
    return heldMenuReferences;
}

void MenuRef::RemoveFromMenuBar() {
    ProgramMenus().removeFromMenuBar(m_menuNumber);
}

bool MenuRef::OpenBuiltIn(int16_t menuNumber) {
    if (!ProgramMenus().builtInExists(menuNumber))
        return false;
    Hold(menuNumber);
    return true;
}

void MenuRef::PlaceOnMenuBar(int16_t orderKey) {
    ProgramMenus().placeOnMenuBar(m_menuNumber, orderKey);
}

bool MenuRef::Find(int16_t menuNumber) {
    bool found = ProgramMenus().isOnMenuBar(menuNumber);
    Hold(found ? menuNumber : 0);
    return found;
}

int16_t MenuRef::BarPosition() const {
    return ProgramMenus().barPosition(m_menuNumber);
}

void MenuRef::GetLineText(int32_t command, CountedString& out) const {
    ProgramMenus().lineText(m_menuNumber, command, out);
}

void MenuRef::Rebuild() {
    ProgramMenus().rebuild(m_menuNumber);
}

bool MenuRef::OpenNamed(Library* library, int32_t classItem, bool create) {
    int16_t number = ProgramMenus().openNamed(library, classItem, create);
    Hold(number);
    return number != 0;
}

bool MenuRef::FindByCommand(int32_t command) {
    int16_t number = ProgramMenus().findByCommand(command);
    Hold(number);
    return number != 0;
}

void MenuRef::SetTitle(int32_t command, const CountedString& text) {
    ProgramMenus().setTitle(m_menuNumber, command, text);
}

int16_t MenuRef::OrderKey() const {
    return ProgramMenus().orderKey(m_menuNumber);
}
