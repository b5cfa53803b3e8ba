// An SQL text given to the current session by a method line.
//
// While the text runs the registry says an SQL command is running and whose
// scope its names belong to, the session's separators stand in for the
// program's, and the calls of the module record the method as their caller;
// guards put all of it back however the run ends, an error or the unwind of
// a fatal error included. A text is first offered as a keyword statement;
// one that is not is prepared as statement text (appended to the session's
// statement). The two steps are slots of SqlTextSteps(), so that a test can
// put its own in; a third evaluates a text parameter for the session services.
#pragma once

#include <cstdint>
#include <string>

class SqlSession;
struct ItemAddress;

struct SqlTextStepTable {
    // Runs the text as a keyword statement: true with its result when it
    // was one, false when it declines the text.
    bool (*keywordStatement)(SqlSession& session, const std::string& text, int16_t& result);
    // Prepares the text as statement text: its result.
    int16_t (*prepareStatement)(SqlSession& session, const std::string& text);
    // A text parameter in the caller's scope: the text with each bracketed
    // calculation replaced by its value.
    std::string (*evaluateText)(const ItemAddress& caller, const std::string& text);
};

// The steps; until the statement building is installed
// (sql/commands/sql_statement_building.h) each is the fatal error that
// names it.
SqlTextStepTable& SqlTextSteps();

// Runs the text in the current session: 0 without a current session or for
// an empty text, else the result of the step that took it.
int16_t RunSqlTextCommand(const ItemAddress& caller, const char* text, int32_t length);
