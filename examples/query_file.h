// The query files of the example: each "<name>.query" text describes a query
// over the example's ITEMS, written as the query file "<name>.QRY" beside the
// library. Its lines (blank lines and lines from "#" on are skipped):
//
//   column <field> <heading> [sort <position>] [at-least <value>]
//   template <name>
//
// A column line adds the field of ITEMS as a column with its heading, at
// the sort position (1 the first) and with the condition that its value is
// at least the value. The template line names the report class of the query
// templates library (the file named by resource text 22027 in the templates
// folder) whose layout the query's result report is generated from.
#pragma once

#include <string>

// Writes the query file of the text into the folder. 0, else a message in
// message (with the text's line when line is above 0).
int WriteExampleQueryFile(const std::string& text, const std::string& folder, const std::string& templatesFolder,
                          int& line, std::string& message);
