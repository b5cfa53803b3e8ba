// A report class made from a layout text: the example's tool reads each
// "<name>.report" file beside the method texts into the report class of the
// name, object by object, the way a developer lays one out.
//
// One object or setting a line; blank lines and lines starting with "#" are
// skipped. Lines, columns and widths count characters of the text
// destinations (a line is a line of text, a column a tenth of an inch):
//
//   main <file field>                  the report's main file
//   sort <variable> [subtotal]         the next sort level
//   marker <line> <section> [on-every-page]
//   text <line> <column> <width> <text to the end of the line>
//   field <line> <column> <width> <variable> [right] [totalled]
//   calculated <line> <column> <width> <variable> [right] [hidden] = <calculation>
//
// A section is one of heading, page-header, group-heading-<level>, record,
// subtotal-<level>, totals, page-footer and end. A variable is a file field
// (ITEMS:ID) or a "#" variable (#10, #C, #E). A calculated field evaluates
// its calculation into its variable for each record; as the class's first
// object, its variable a sort level, it gives that level its values.
#pragma once

#include <string>

class Library;

// Reads the layout text at path into a new report class of the name. 0 on
// success; otherwise the error (or -1 for a line the reader cannot take),
// with line the text's line at fault (0 when none) and message what is
// wrong with it.
int ReadReportLayout(Library* library, const std::string& name, const std::string& path, int& line,
                     std::string& message);
