/*
 * Texts live in one map ordered by atom number, built at its first use and shared by the four
 * functions. Adding looks the text up first, then either raises the count of the entry it finds or
 * makes one with a count of 1. The deletion that brings the count to zero erases the entry.
 */
#include "platform/base/atoms.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>

namespace platform {
namespace {

constexpr ATOM FirstAtom = 0xC000;
constexpr size_t MaximumAtomLength = 255;

struct AtomEntry {
    std::string text;
    uint32_t uses;
};

std::map<ATOM, AtomEntry>& AtomTable() {
    static std::map<ATOM, AtomEntry> table;
    return table;
}

} // namespace

ATOM GlobalFindAtom(const char* text) {
    if (text == nullptr)
        return 0;
    for (const auto& [atom, entry] : AtomTable())
        if (strcasecmp(entry.text.c_str(), text) == 0)
            return atom;
    return 0;
}

ATOM GlobalAddAtom(const char* text) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > MaximumAtomLength)
        return 0;
    auto& table = AtomTable();
    if (ATOM found = GlobalFindAtom(text)) {
        ++table[found].uses;
        return found;
    }
    // The lowest free number, so that numbers are reused as atoms go.
    uint32_t atom = FirstAtom;
    // Keys ascend, so the first one that differs from the counter marks a gap: with 0xC000 and
    // 0xC002 taken, it stops at 0xC001.
    for (const auto& entry : table) {
        if (entry.first != atom)
            break;
        ++atom;
    }
    // A full table leaves the counter at 0x10000, which its 32 bits hold where an ATOM would wrap
    // to 0.
    if (atom > 0xFFFF)
        return 0;
    table[static_cast<ATOM>(atom)] = AtomEntry{text, 1};
    return static_cast<ATOM>(atom);
}

uint32_t GlobalGetAtomName(ATOM atom, char* buffer, int32_t size) {
    auto found = AtomTable().find(atom);
    if (found == AtomTable().end() || buffer == nullptr || size <= 0)
        return 0;
    size_t count = std::min(found->second.text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, found->second.text.data(), count);
    buffer[count] = '\0';
    return static_cast<uint32_t>(count);
}

ATOM GlobalDeleteAtom(ATOM atom) {
    auto found = AtomTable().find(atom);
    if (found == AtomTable().end())
        return atom;
    if (--found->second.uses == 0)
        AtomTable().erase(found);
    return 0;
}

} // namespace platform
