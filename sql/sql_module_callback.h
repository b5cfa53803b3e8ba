// The callback through which an SQL access module uses the program during
// a request.
//
// Every request block carries the callback's address. Its requests are
// numbered 0 to 17 (the low 16 bits of the first argument); any other
// number answers 0. The module learns why a request failed from the
// pending message, which request 7 gives with its text and request 8 sets.
// Requests 12 and 17 answer 0. The services behind the other requests (the
// program's classes, fields and indexes, its file lists and its
// statements) are not given by this program yet: each answers -1 and
// leaves the pending message 8851.
#pragma once

#include <cstdint>
#include <string>

#include "sql/modules/protocol/sql_module_protocol.h"

// A callback request this program does not serve.
constexpr int16_t ErrorSqlCallbackNotServed = 8851;
// The text given for a pending message of 0.
constexpr int16_t TextSqlNoPendingMessage = 8800;

// The callback's state: the pending message and the text request 7 gave.
struct SqlCallbackState {
    int16_t pendingMessage = 0;
    std::string errorText;
};

SqlCallbackState& SqlCallbacks();

// The callback handed to the module in every request block.
int16_t SqlModuleCallback(SqlWord request, SqlWord record);
