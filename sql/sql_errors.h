// The error numbers of the SQL sessions, of their module calls and of the
// statement text built from SQL texts.
#pragma once

#include <cstdint>

// A session name is empty or longer than 15 characters.
constexpr int16_t ErrorSqlSessionNameLength = 8728;
// A session name holds a character names may not have.
constexpr int16_t ErrorSqlSessionNameCharacter = 8731;
// The session named does not exist (and had to).
constexpr int16_t ErrorSqlSessionMissing = 8907;
// The module answered -7.
constexpr int16_t ErrorSqlModuleRefused = 8742;
// The application error a module answer of -2 sets.
constexpr int16_t ErrorSqlModuleCancelled = 8748;

// A bracketed calculation or a bind variable of an SQL text that cannot be
// replaced, or substitution that never ends.
constexpr int16_t ErrorSqlSubstitution = 8721;
// A bind variable "@[" without its "]".
constexpr int16_t ErrorSqlBindUnclosed = 5072;
// A repeated comparison character, or a WHERE directive without ">".
constexpr int16_t ErrorSqlWhereDirective = 8734;
// The suffixes of a directive's names: not /N, /NN or /Q; in the wrong
// directive; after no name; a range whose ends are no fields; a list line
// naming no variable; a range over two file classes.
constexpr int16_t ErrorSqlSuffixUnknown = 8751;
constexpr int16_t ErrorSqlSuffixMisplaced = 8752;
constexpr int16_t ErrorSqlSuffixWithoutName = 8753;
constexpr int16_t ErrorSqlRangeEnds = 8754;
constexpr int16_t ErrorSqlListLineName = 8755;
constexpr int16_t ErrorSqlRangeClasses = 8724;
// The words of keyword statements: a commit mode, the sessions to close,
// the statements to end.
constexpr int16_t ErrorSqlCommitModeWord = 8722;
constexpr int16_t ErrorSqlCloseWord = 8723;
constexpr int16_t ErrorSqlEndWord = 8729;
// A command that needs one of the session scope constants got none of them
// (and operation 45 without a connection).
constexpr int16_t ErrorSqlScope = 8750;
