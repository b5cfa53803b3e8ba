// Method command 356: opens a query window on a new query made from a
// template of the query templates library.
//
// The parameter names the template, by its description (its name when it
// has none), letters compared in upper case. Text after a "/" names an SQL
// session, and the query reads from it; without it (or with nothing after
// the "/") the query reads the program's own data files. The command's flag
// tells whether a window opened.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

constexpr uint16_t CommandOpenQueryFromTemplate = 356;

int16_t OpenQueryCommand(CommandLine& line, const ItemAddress& address);
