// The objects of UI components and the clipboard: a copy hands the object
// to its library, which puts it there or gives the data and the format to
// put; a paste finds the first
// registered component whose clipboard format is there and has its library
// make the object, from the clipboard's data in that format when the
// component takes it.
#pragma once

#include <cstdint>

class MemoryBlock;
class UiComponentRegistry;
class UiComponentNode;

// ClipboardComponentMade, ClipboardNoComponent or ClipboardComponentNotMade
// (core/host/clipboard_transfers.h); the object into the block. The
// program's registry when none is given.
int16_t PasteComponentObject(MemoryBlock& out, bool restricted, UiComponentRegistry* registry = nullptr);
// Puts the object on the open clipboard through its owner's library
// (message 5): true when the library put it there itself, or filled a block
// that went on as the format it named.
bool PutComponentObjectOnClipboard(const uint8_t* object, int32_t length,
                                   UiComponentRegistry* registry = nullptr);
// Has the node's library make an object from the data (a file's contents
// when fromFile is set) into the block; whether it made one. stored tells
// whether the library stored it itself.
bool MakeComponentObject(UiComponentRegistry& registry, UiComponentNode& node, const uint8_t* data,
                         uint32_t length, bool fromFile, MemoryBlock& out, bool& stored);
