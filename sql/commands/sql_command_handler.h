// The SQL commands of the method language: one handler for the family
// that works on the current SQL session, and one for the statement
// commands that build (97), build afresh (495, in the session its
// calculation names) or build and run (478) a statement from their SQL
// text.
//
// A command works on the current session; without one it takes the newest
// session, or opens the default session (text 8700) when there is none.
// While it runs, the registry says an SQL command is running and in whose
// scope its names resolve, and the session's separators stand in for the
// program's; guards restore all of it on every way out. The outcome sets
// the method's test flag: a failed module call (1) and a module that cannot
// be loaded (-6) only clear it, with error 8908 or 8739 recorded; other
// errors are the method's data errors.
#pragma once

#include <cstdint>

class CommandLine;
struct ItemAddress;

// The command numbers of the handlers.
constexpr uint16_t CommandSqlStartSession = 231;
constexpr uint16_t CommandSqlDataSource = 232;
constexpr uint16_t CommandSqlUserName = 233;
constexpr uint16_t CommandSqlPassword = 234;
constexpr uint16_t CommandSqlFetchFileName = 235;
constexpr uint16_t CommandSqlDeleteFetchFile = 236;
constexpr uint16_t CommandSqlOpenFetchFile = 237;
constexpr uint16_t CommandSqlCloseFetchFile = 238;
constexpr uint16_t CommandSqlLogOn = 239;
constexpr uint16_t CommandSqlLogOff = 370;
constexpr uint16_t CommandSqlResetStatement = 371;
constexpr uint16_t CommandSqlRunStatement = 373;
constexpr uint16_t CommandSqlCloseSessions = 374;
constexpr uint16_t CommandSqlFetchIntoFile = 375;
constexpr uint16_t CommandSqlResetStatements = 376;
constexpr uint16_t CommandSqlFetchIntoList = 377;
constexpr uint16_t CommandSqlBindColumns = 378;
constexpr uint16_t CommandSqlFetchRow = 379;
constexpr uint16_t CommandSqlOpenSession = 410;
constexpr uint16_t CommandSqlCommit = 411;
constexpr uint16_t CommandSqlRollback = 412;
constexpr uint16_t CommandSqlCommitMode = 413;
constexpr uint16_t CommandSqlListSessions = 414;
constexpr uint16_t CommandSqlTables = 415;
constexpr uint16_t CommandSqlTableColumns = 416;
constexpr uint16_t CommandSqlClassDefinition = 417;
constexpr uint16_t CommandSqlCommitModeAgain = 418;
constexpr uint16_t CommandSqlPrefixedText = 470;
constexpr uint16_t CommandSqlBatchRows = 471;
constexpr uint16_t CommandSqlUseSession = 474;
constexpr uint16_t CommandSqlStatementFromVariable = 475;
constexpr uint16_t CommandSqlStatementIntoVariable = 476;
constexpr uint16_t CommandSqlModuleList = 477;
constexpr uint16_t CommandSqlCharacterTables = 479;
constexpr uint16_t CommandSqlExecute = 492;
constexpr uint16_t CommandSqlSeparators = 493;
constexpr uint16_t CommandSqlTypeScheme = 494;
constexpr uint16_t CommandSqlFetchRowLast = 1801;
constexpr uint16_t CommandSqlListConnectionSessions = 1802;
constexpr uint16_t CommandSqlCloseNamed = 1803;
constexpr uint16_t CommandSqlFetchRowPrior = 1804;
constexpr uint16_t CommandSqlFetchRowFirst = 1812;
constexpr uint16_t CommandSqlRunNamed = 1813;
constexpr uint16_t CommandSqlFetchRowNext = 1814;
constexpr uint16_t CommandSqlBuildStatement = 97;
constexpr uint16_t CommandSqlBuildAndRun = 478;
constexpr uint16_t CommandSqlBuildInSession = 495;

// A module that cannot be loaded: the method goes on with a false flag.
constexpr int16_t ErrorSqlModuleNotLoaded = 8739;
// The default session's name.
constexpr int32_t TextSqlDefaultSession = 8700;
// The prefix of the text command 470 hands to the module's rewriting.
constexpr int32_t TextSqlServerPrefix = 3738;

int16_t ExecuteSqlCommands(CommandLine& line, const ItemAddress& caller);
int16_t ExecuteAccessModuleCommands(CommandLine& line, const ItemAddress& caller);
