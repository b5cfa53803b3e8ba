/*
 * Answers a module's requests by number from one state shared by the whole program. A message set
 * by request 8, or left by an unserved request, stays pending until another replaces it; request 7
 * reads it without clearing it.
 */
#include "sql/sql_module_callback.h"

#include "core/text/resource_text.h"

namespace {

int16_t GiveErrorText(SqlErrorTextRecord* record) {
    SqlCallbackState& state = SqlCallbacks();
    // A negative number is made positive and stored back: -8851 becomes 8851.
    if (state.pendingMessage < 0)
        state.pendingMessage = static_cast<int16_t>(-state.pendingMessage);
    int16_t number = state.pendingMessage;
    state.errorText = ResourceTextString(number != 0 ? number : TextSqlNoPendingMessage);
    if (record != nullptr) {
        // The pointer leads into the shared state, so the next request 7 replaces the text behind
        // it.
        record->text = state.errorText.c_str();
        record->number = number;
    }
    return 0;
}

} // namespace

SqlCallbackState& SqlCallbacks() {
    static SqlCallbackState state;
    return state;
}

int16_t SqlModuleCallback(SqlWord requestWord, SqlWord record) {
    // The low half is read as signed: 0xFFFF becomes -1 and answers 0.
    auto request = static_cast<int16_t>(requestWord & 0xFFFF);
    if (request < 0 || request > SqlCallbackLastRequest)
        return 0;
    switch (request) {
    case SqlCallbackErrorText:
        return GiveErrorText(reinterpret_cast<SqlErrorTextRecord*>(record));
    case SqlCallbackSetMessage:
        if (record != 0)
            SqlCallbacks().pendingMessage = reinterpret_cast<const SqlMessageRecord*>(record)->number;
        return 0;
    case 12:
    case 17:
        return 0;
    default:
        break;
    }
    // The service of the request is not given.
    SqlCallbacks().pendingMessage = ErrorSqlCallbackNotServed;
    return -1;
}
