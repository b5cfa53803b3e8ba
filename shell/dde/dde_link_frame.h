// The frame of a field whose data is linked by DDE.
//
// A field that shows a variable the current library's DDE session advises
// on is marked by a frame around it: a hot link (one of the client links)
// and a server link are drawn in different colours, and the ring around the
// field is invalidated when a link comes or goes so that the frame is
// painted or taken away. Without a session nothing is linked and nothing is
// drawn.
#pragma once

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
