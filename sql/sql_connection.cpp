/*
 * Carries requests from a connection to its database module and turns the module's results into
 * error codes. Requests go through CallModule, which checks the connection's state, builds a
 * request block around the context word kept in the module record and the active session, and
 * calls the module's entry function. SetResultCode then maps the result and keeps it in lastError.
 * Several connections may share one module record, so Close unloads the library only when no other
 * connection with a session still uses it.
 */
#include "sql/sql_connection.h"

#include <algorithm>
#include <cstring>

#include "core/core_errors.h"
#include "core/host/program_state.h"
#include "sql/module_callback.h"
#include "sql/sql_errors.h"
#include "sql/sql_sessions.h"

namespace {

// The requests that pass the gate before the connection is started.
bool PassesBeforeStart(uint8_t code) {
    switch (code) {
    case SqlRequestStart:
    case SqlRequestInterfaceVersion:
    case SqlRequestTypeTableEntry:
    case 30:
    case SqlRequestLongValueMode:
        return true;
    default:
        return false;
    }
}

} // namespace

SqlConnection::SqlConnection() = default;

SqlConnection::~SqlConnection() {
    Close();
    ForgetPassword();
}

SqlConnection* SqlConnection::Find(LiveObjectId id) {
    return static_cast<SqlConnection*>(FindLiveObject(id, LiveObjectKind::Other));
}

// Scopes nest, each putting back the context it found. The connection is kept by its live id, not
// its pointer, because it may be gone by the time the scope ends; the destructor then restores
// nothing.
SqlCallContextScope::SqlCallContextScope(SqlConnection* connection, const ItemAddress* context) {
    if (connection == nullptr)
        return;
    m_connection = connection->LiveId();
    m_previous = connection->callContext;
    connection->callContext = context;
}

SqlCallContextScope::~SqlCallContextScope() {
    if (SqlConnection* connection = SqlConnection::Find(m_connection))
        connection->callContext = m_previous;
}

void ZeroSecret(void* bytes, size_t count) {
    // Writing through volatile keeps the compiler from dropping the stores when the memory is not
    // read again.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        p[i] = 0;
}

namespace {

void StoreText(char (&field)[SqlConnectTextSize], const char* text, size_t length) {
    // Clearing the whole field first leaves no tail of a longer earlier value and guarantees a
    // closing zero, since at most SqlConnectTextSize - 1 bytes are copied; longer text is cut.
    ZeroSecret(field, sizeof field);
    size_t count = std::min(length, sizeof field - 1);
    if (count > 0)
        std::memcpy(field, text, count);
}

} // namespace

void SqlConnection::SetDataSourceName(const std::string& text) {
    StoreText(m_dataSource, text.data(), text.size());
}

void SqlConnection::SetUserName(const std::string& text) {
    StoreText(m_userName, text.data(), text.size());
}

void SqlConnection::SetPassword(const char* text, size_t length) {
    StoreText(m_password, text, length);
}

void SqlConnection::ForgetPassword() {
    ZeroSecret(m_password, sizeof m_password);
}

int16_t SqlConnection::SendTypeTable(int16_t scheme) {
    for (int32_t i = 1; i <= typeTable.Count(); ++i) {
        // The record lives on the stack, so its address holds only during the call. The first
        // error ends the loop, with the earlier entries already sent.
        SqlTypeTableRecord record{scheme, typeTable.EntryAt(i)};
        int16_t error = 0;
        SetResultCode(CallModule(SqlRequestTypeTableEntry, reinterpret_cast<SqlWord>(&record)), error);
        if (error != 0)
            return error;
    }
    return 0;
}

int16_t SqlConnection::ApplyTypeScheme(int16_t code, const std::string& text) {
    int16_t scheme = 1;
    if (int16_t error = typeTable.ApplyScheme(code, text, scheme); error != 0)
        return error;
    return SendTypeTable(scheme);
}

int16_t SqlConnection::Close() {
    // The data file the module opened as the file list goes with it.
    SqlCallbacks().CloseFileList(this);
    if (module != nullptr) {
        bool shared = false;
        // Connections are found through their sessions, and this connection's own sessions do not
        // count as sharing.
        for (SqlSession* s = NextSqlSession(nullptr); s != nullptr; s = NextSqlSession(s))
            if (s->connection != nullptr && s->connection != this && s->connection->module == module)
                shared = true;
        if (!shared) {
            // This has to come before the resets below, as CallModule refuses a connection with no
            // module or with moduleReady 0.
            CallModule(SqlRequestPrepareUnload, 0);
            module->library.Unload(true);
        }
    }
    module.reset();
    started = false;
    moduleReady = 0;
    ForgetPassword();
    return 0;
}

int32_t CallSqlMain(int32_t code, SqlWord* sessionWord, SqlRequestBlock* block, SqlMainFunction entry) {
    if (entry == nullptr)
        return 0;
    return entry(static_cast<SqlWord>(code & 0xFFFF), sessionWord, block, 0, 0);
}

int16_t SqlConnection::CallModule(int32_t request, SqlWord argument) {
    if (moduleReady == 0)
        return -1;
    // Only the low byte counts: request 0x11F is handled as 31.
    uint8_t code = static_cast<uint8_t>(request & 0xFF);
    if (code != SqlRequestOpenSession && !started && !PassesBeforeStart(code))
        return -1;
    if (module == nullptr)
        return -1;
    // The record stays alive for the call even when a callback closes the
    // connection meanwhile.
    std::shared_ptr<SqlModuleRecord> record = module;
    SqlSession* session = SqlSessions().active;
    SqlRequestBlock block{record->contextWord, reinterpret_cast<SqlWord>(session), argument,
                          SqlModuleCallback};
    SqlMainFunction entry = record->library.Entry();
    // When the frame cannot be pushed the module is not called, so there is nothing to pop.
    if (!ProgramState().externals.pushModuleCallFrame(callContext))
        return -1;
    int32_t result = CallSqlMain(code, session != nullptr ? &session->moduleWord : nullptr, &block, entry);
    ProgramState().externals.popModuleCallFrame();
    // A new context word is kept only after a result of 0; a failed call leaves the record's word
    // as it was for the next call.
    if (result == 0 && block.contextWord != record->contextWord)
        record->contextWord = block.contextWord;
    // The low 16 bits are read as signed, so 0xFFFF comes back as -1.
    return static_cast<int16_t>(result & 0xFFFF);
}

// Results from -9000 to -1000 are negated, so -8910 gives error 8910, while an unlisted one such
// as -5 passes unchanged.
int16_t SqlConnection::ResultCodeOf(int16_t result, int16_t& error) {
    if (result >= 0)
        error = result;
    else if (result == -1)
        error = 1;
    else if (result == -2) {
        error = 1;
        ProgramState().application.setErrorCodeAndText(ErrorSqlModuleCancelled, nullptr);
    } else if (result == -3)
        error = static_cast<int16_t>(ErrorOutOfMemory);
    else if (result == -7)
        error = ErrorSqlModuleRefused;
    else if (result >= -9000 && result <= -1000)
        error = static_cast<int16_t>(-result);
    else
        error = result;
    return error;
}

int16_t SqlConnection::SetResultCode(int16_t result, int16_t& error) {
    ResultCodeOf(result, error);
    // Success is stored too, so a 0 clears the previous error.
    lastError = error;
    return error;
}

bool SqlConnection::Equals(const SqlConnection& other) const {
    return started == other.started && connected == other.connected && commitMode == other.commitMode &&
           moduleReady == other.moduleReady && lastError == other.lastError && shortName == other.shortName;
}
