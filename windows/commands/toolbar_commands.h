// The toolbar commands of the method language: a dock area of the main
// window shown with its button size or hidden, and the toolbar a menu or
// window class describes installed in a dock area, removed, or redrawn.
//
// The toolbar of a class is found by the class's name, looked up from the
// running method's class as a menu class or, failing that, a window class;
// a name of nothing is told by name (the error text of the name), and an
// empty name ends the command with 8114. Installing takes a dock area after
// a slash ("Tools/3"): a number other than 0, or the shown name of one of
// the dock-area constants 450 to 454; none (or 0) is the area the toolbar
// itself names. A toolbar of no items is not installed. Every command but
// hiding and showing ends a drag in progress first.
#pragma once

#include <cstdint>

class CommandLine;
class CountedString;
struct ItemAddress;

int16_t ExecuteToolbarCommands(CommandLine& line, const ItemAddress& address);

// The class name and dock area of an install's parameter text: the text
// before the first slash and the area after it (0 when there is none or it
// names no area).
int16_t SplitToolbarPlace(const CountedString& text, CountedString& name);
