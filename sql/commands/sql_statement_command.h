// Command 473: runs the SQL statement stored in the line's parameter 0 in
// the current SQL session.
//
// The command flag becomes whether the statement ran; a statement without a
// result is no error, any other failure is reported as a data error.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

int16_t ExecuteSqlStatementCommand(CommandLine& line, const ItemAddress& address);
