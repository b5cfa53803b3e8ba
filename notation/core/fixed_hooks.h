// Hooks that answer fixed values where the program would tell a DDE server
// about events or ask it for an answer, and the two command handlers that
// only clear the command flag. Each keeps its caller's behaviour as if no
// DDE server took part.
#pragma once

#include <cstdint>

#include "method/command_table.h"

// Commands 125 to 136: the command flag becomes 0; success.
int16_t ExecuteClearFlagCommandGroup1(CommandLine& line, const ItemAddress& address);
// Commands 138, 139, 148, 149 and 150: the same.
int16_t ExecuteClearFlagCommandGroup2(CommandLine& line, const ItemAddress& address);
// The SQL layer's: the command flag becomes 0; answers 0.
int16_t ClearCommandFlag();

class DrawingPort;
class VariableReference;
class VisualObject;
struct Rect;

// Whether the reference is in one of the advise lists of the current
// library's DDE session: in the first (the client links) it is a hot link;
// found only in the second (the server links), not hot. False, and not hot,
// without a session.
bool IsReferenceDdeLinked(bool& hot, const VariableReference& reference);

// The frame that marks a field whose data is linked by DDE: drawn 4 pixels
// outside the field, clipped to the piece being painted; white or black
// (against a black back colour) for a hot link, light grey or white for a
// server link. A field that shows no data is never framed.
void DrawDdeLinkFrame(DrawingPort& port, const Rect& piece, VisualObject& field);
// Invalidates the frame of a field whose data is linked.
void MarkDdeLinkedWindow(VisualObject& field);
// Invalidates the ring from the field's rectangle to 5 pixels outside it,
// so that the frame is painted or taken away; nothing for an unset
// reference.
void InvalidateDdeLinkFrame(VisualObject& field, const VariableReference& reference);

// The answer of the print name hook and of the channel close hook.
int16_t PrintNameHook();
int16_t DdeChannelCloseHook();
// The answers of the built-in commands 130 to 133 and 1912.
int16_t CommandHookOne();
int32_t CommandHookError();
