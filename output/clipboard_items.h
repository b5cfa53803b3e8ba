// Classes carried between libraries as the clipboard carries them: a block
// holding one class's packed content, prepared in the library it comes from
// and adapted to the library it goes to.
//
// Building fills the class's transfer columns: the file classes of its
// library that it refers to, and the library variables it uses. Inserting
// maps those file classes by name to the receiving library's (with the
// remap flag), adds the carried variables to its "#LIBVARS" and renumbers
// the class to them; the transfer columns are emptied again. Only single
// classes are carried this way; the clipboard's lists of several items come
// with the reports subsystem.
#pragma once

#include <cstdint>

class Library;
class MemoryBlock;

// kind is the class type. 0 and the block rewritten, or the error (the
// block then unchanged); 1 for an empty block or one that holds no class
// content.
int16_t BuildClipboardItems(int32_t kind, Library* library, MemoryBlock& block);
int16_t InsertClipboardItems(int32_t kind, Library* library, MemoryBlock& block, bool remap);
