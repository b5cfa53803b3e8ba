// The connection of SQL sessions to their access module, and the one gate
// through which every request reaches the module.
//
// A connection links one or more sessions to one loaded module. The gate,
// SqlConnection::CallModule, sends a request only while the module is ready,
// and before the connection is started only the requests of the start (21,
// 24, 28, 30 and 31) and request 0; it packs the request block, runs the
// module's "sqlmain" inside an external call frame of its own and answers
// the low 16 bits of the module's 32-bit result. The module's context word
// is kept only after a request that answered 0. A request refused by the
// gate makes no call and no frame and answers -1. The gate is re-entrant:
// the module may call the program back during a request, and the program
// may send further requests from there (the type table entries, request 28,
// from inside request 21).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_module_loader.h"

struct ItemAddress;

// A module as the connections that started it share it: the loaded library,
// the name it was started under, and the module's own context word.
struct SqlModuleRecord {
    SqlModule library;
    std::string name;
    SqlWord contextWord = 0;
    // The answer to request 24; 0 until then.
    int16_t interfaceVersion = 0;
};

// The size of the log-on texts, terminator included.
constexpr int32_t SqlConnectTextSize = 256;

// The callback handed to the module in every request block. Its requests
// are answered elsewhere; without them it answers -1.
int16_t SqlModuleCallback(SqlWord request, SqlWord record);

class SqlConnection {
public:
    SqlConnection();
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Sends the request (its low byte is the code) with the argument word;
    // the module's signed 16-bit result, or -1 when the gate refuses.
    int16_t CallModule(int32_t request, SqlWord argument);

    // The error number of a module result, kept as the last error.
    int16_t SetResultCode(int16_t result, int16_t& error);
    // The same without a connection.
    static int16_t ResultCodeOf(int16_t result, int16_t& error);

    bool Equals(const SqlConnection& other) const;

    // The module in use; null before one is loaded or shared.
    std::shared_ptr<SqlModuleRecord> module;
    bool started = false;
    bool connected = false;
    uint8_t commitMode = 1;
    // Nonzero once a module is loaded or shared for the connection.
    int32_t moduleReady = 0;
    int16_t lastError = 0;
    // 1 when request 31 answered above 0, 2 otherwise; 0 until asked.
    int16_t longValueMode = 0;
    std::string shortName;
    // The method context recorded by the frames of the module calls.
    const ItemAddress* callContext = nullptr;
};

// Calls the entry with the request code, the address of the session's module
// word and the block; 0 without a call when there is no entry.
int32_t CallSqlMain(int32_t code, SqlWord* sessionWord, SqlRequestBlock* block, SqlMainFunction entry);
