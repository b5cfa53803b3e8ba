// The resource table that every module of the program exports.
//
// The program, its resource library and each component library carry their
// texts, dialog templates, images and named binary resources as one constant
// table made by the resource compiler. A shared module exports it under the
// C name ZervaResourceSymbol; the program's own table is linked into it
// directly. The table is plain data without constructors, so it can be read
// as soon as the module is mapped.
//
// Entries are sorted by type name (byte order) and then by number, so a
// lookup is a binary search. Each entry's bytes by type:
//
//   type      bytes
//   STRING    the text in Windows-1252, no terminator
//   DIALOG    a dialog template (dialog_template.h)
//   BITMAP    a PNG image
//   ICON      a PNG image
//   CURSOR    hot spot x and y (two 16-bit little-endian words), then a PNG image
//   other     the named resource's bytes as they stand ("CHARCONV", "PLIST", "J7INF")
#pragma once

#include <cstdint>

extern "C" {

struct ZervaResource {
    const char* type;           // type name, upper case
    uint32_t id;                // resource number
    uint32_t size;              // byte count
    const unsigned char* bytes; // the contents
};

struct ZervaResourceTable {
    uint32_t magic;   // ZervaResourceMagic
    uint32_t version; // ZervaResourceVersion
    uint32_t count;   // number of entries
    const ZervaResource* entries;
};

} // extern "C"

// The exported name of the table in a shared module.
#define ZERVA_RESOURCE_SYMBOL "zerva_resources"

// 'ZRES' and the layout version of the table above.
constexpr uint32_t ZervaResourceMagic = 0x5A524553;
constexpr uint32_t ZervaResourceVersion = 1;
