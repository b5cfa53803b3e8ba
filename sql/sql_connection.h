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

#include "core/memory/live_objects.h"
#include "sql/modules/protocol/sql_module_protocol.h"
#include "sql/sql_module_loader.h"
#include "sql/sql_type_table.h"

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

    // Sends every entry of the type table with request 28 and the scheme;
    // the first error (mapped) ends the walk and is returned.
    int16_t SendTypeTable(int16_t scheme);
    // Applies the type scheme of the command code to the table and sends it.
    int16_t ApplyTypeScheme(int16_t code, const std::string& text);

    // The log-on texts, kept zero-terminated (at most 255 characters). The
    // password's bytes are zeroed whenever it is replaced and when the
    // connection is closed or destroyed.
    void SetDataSourceName(const std::string& text);
    void SetUserName(const std::string& text);
    void SetPassword(const char* text, size_t length);
    const char* DataSourceName() const { return m_dataSource; }
    const char* UserName() const { return m_userName; }
    const char* Password() const { return m_password; }
    void ForgetPassword();

    // When the module is used by no other connection: request 22 and the
    // module freed. Always: the module dropped, not started, not ready.
    int16_t Close();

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
    // The method context recorded by the frames of the module calls; set
    // for a command through SqlCallContextScope.
    const ItemAddress* callContext = nullptr;
    SqlTypeTable typeTable;

    // The connection's serial number, by which a scope that outlives it
    // finds that it has gone.
    LiveObjectId LiveId() const { return m_live.Id(); }
    // The connection of a serial number while it is open, else null.
    static SqlConnection* Find(LiveObjectId id);

private:
    LiveObjectEntry m_live{this, LiveObjectKind::Other, LiveObjectLookup::ByNumber};
    char m_dataSource[SqlConnectTextSize] = {};
    char m_userName[SqlConnectTextSize] = {};
    char m_password[SqlConnectTextSize] = {};
};

// Sets the connection's call context for the length of a scope (nothing
// without a connection). The command run in the scope may close its own
// session and destroy the connection with it, so the scope holds the
// connection's serial number, not its address, and puts the previous
// context back only into a connection that is still open.
class SqlCallContextScope {
public:
    SqlCallContextScope(SqlConnection* connection, const ItemAddress* context);
    ~SqlCallContextScope();
    SqlCallContextScope(const SqlCallContextScope&) = delete;
    SqlCallContextScope& operator=(const SqlCallContextScope&) = delete;

private:
    LiveObjectId m_connection = 0;
    const ItemAddress* m_previous = nullptr;
};

// Zeroes bytes so that the compiler keeps the stores.
void ZeroSecret(void* bytes, size_t count);

// Calls the entry with the request code, the address of the session's module
// word and the block; 0 without a call when there is no entry.
int32_t CallSqlMain(int32_t code, SqlWord* sessionWord, SqlRequestBlock* block, SqlMainFunction entry);
