// The clipboard commands of the method language: cut (351), copy (352),
// paste (353), clear (354) and the test whether pasting is possible (355),
// on the variable or field the command names, or without one on the field
// that has the focus.
//
// A reference's data type decides how its value travels: a picture (27) as
// a picture (clipboard kind 18), a list (29) or a boolean (22) not at all
// but as a link for DDE, binary (28) neither, every other type as text
// (kind 16). A copy of a value that travels also puts the link ("Link": the
// DDE service name, the library's topic and the variable's name, each
// ending in a NUL) on the clipboard. The commands set the method's flag
// when they start and clear it on every failure. A paste reads the
// clipboard before it changes the variable, so that a clipboard that cannot
// be read leaves the variable as it was. Without a reference, a focused data
// field lends the reference it shows; any other focused object is sent the
// copy (10), paste (11) or clear (12) event to do its own.
#pragma once

#include <cstdint>

class CommandLine;
class VariableReference;
struct ItemAddress;

// The commands.
constexpr uint16_t CommandClipboardCut = 351;
constexpr uint16_t CommandClipboardCopy = 352;
constexpr uint16_t CommandClipboardPaste = 353;
constexpr uint16_t CommandClipboardClear = 354;
constexpr uint16_t CommandClipboardTest = 355;

// The command handler of 351 to 355; always 0.
int16_t ExecuteClipboardCommands(CommandLine& line, const ItemAddress& address);

// The clipboard kind a reference's value travels as (16 or 18), and
// whether it can be linked; false when it does not travel (or names
// nothing).
bool GetClipboardTransferType(const VariableReference& reference, int32_t& kind, bool& linkable);
// The steps of the commands, on a reference that may name nothing.
void ClipboardCopyValue(VariableReference& reference, const ItemAddress& address, bool cut);
void ClipboardPasteValue(VariableReference& reference, const ItemAddress& address, bool notify,
                         bool allWindows);
void ClearReferencedValue(VariableReference& reference, bool notify, bool allWindows);
void TestClipboardPaste(VariableReference& reference);
// A reference that names nothing: true when the command was handled here
// (the focused object was sent the event, or nothing has the focus, or a
// focused data field shows nothing); false when the reference now names
// what the focused data field shows.
bool UseFocusedFieldReference(int32_t eventType, VariableReference& reference);
