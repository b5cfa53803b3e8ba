// The catalogue of external functions.
//
// The scan adds the visible entries of the function libraries (and the "="
// functions of object libraries) to one growable block of the program,
// which the catalogue window reads. Each item:
//
//   OFFSET SIZE DESCRIPTION
//   0      1    length n
//   1      n    the text: "group~name" for a library's first entry ("~name"
//                when it has no group), the name (or "group~name" when it
//                names a group of its own) for later ones
//
// A library whose first entry begins with "~" is hidden: none of its
// entries are catalogued until the next library's first entry. The first
// entry of a library is its first entry string; a "*" string ahead of it
// does not count, so a hidden library never hides the next one.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/memory_block.h"

class ComponentCatalogue {
public:
    // Adds the entry text (first: the library's first entry) and changes it
    // in place: blanks trimmed, the "~" of a hidden library removed and,
    // for a visible entry, the group and its "~" removed.
    void AddEntry(std::string& text, bool firstOfLibrary);

    // The items, as the catalogue window reads them.
    const MemoryBlock& Block() const { return m_block; }
    // The items' bytes (tests, the fuzz harness).
    std::string Bytes() const;
    void Clear();

private:
    void Append(const std::string& item);

    MemoryBlock m_block;
    bool m_hidden = false;
};
