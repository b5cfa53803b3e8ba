// The two character tables of an SQL session: the outgoing table, through
// which statement text passes before it is sent to the module, and the
// incoming table, through which every text value fetched from the server
// passes. Both are loaded together from two files of the character table
// folder, named by the name the method gives followed by the suffixes of
// texts 8715 (outgoing) and 8716 (incoming); a session without tables
// passes text on as it is.
#pragma once

#include <string>

class SqlSession;
class ValueCell;

// The file name suffixes of the outgoing and the incoming table.
constexpr int32_t TextSqlOutgoingTableSuffix = 8715;
constexpr int32_t TextSqlIncomingTableSuffix = 8716;

// Loads both tables of the session from the files of the name: false when
// both loaded; true when either failed, both dropped then.
bool LoadSqlCharacterTables(SqlSession& session, const std::string& name);
void DropSqlCharacterTables(SqlSession& session);

// The session's incoming table applied to a fetched value's text; nothing
// for a value that is no text or a session without the table.
void TranslateSqlIncomingValue(const SqlSession& session, ValueCell& value);
// The session's outgoing table applied to statement text, the program's
// bind markers ("@[", 255, the number, "]") left as they are.
void TranslateSqlOutgoingText(const SqlSession& session, std::string& text);
