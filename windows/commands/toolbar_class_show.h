// Showing a toolbar class of a library: its header and items read from the
// class store into a ToolbarItemList, and the list shown by the toolbar
// host as a panel.
//
// The header's count says how many items the class has; the stored item
// list may hold fewer lines (the count is what writers set after them), and
// a damaged count may be any 32-bit value. At most the list's lines are
// read, and a negative count reads none.
#pragma once

#include <cstdint>
#include <memory>

class ItemHandle;
class Library;
class ToolbarHost;
class ToolbarItemList;
class ToolbarPanel;
struct ToolbarClassHead;

// The header into head and the items into a new list of the button size.
std::unique_ptr<ToolbarItemList> ReadToolbarClass(ItemHandle& handle, ToolbarClassHead& head,
                                                  bool largeButtons);
// Shows the class on the side (0: the header's); the panel, or null.
ToolbarPanel* ShowToolbarClassOf(ToolbarHost& host, ItemHandle& handle, Library* library, int16_t side);
