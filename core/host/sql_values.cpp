/*
 * Holds the process-wide table of SQL services and can fill it for a program without sessions.
 * Those answers report success with empty character values, whatever code is asked for.
 */
#include "core/host/sql_values.h"

#include "core/host/missing_service.h"

#include "core/values/value_cell.h"
#include "core/values/value_types.h"

SqlValueServices& SqlValues() {
    static SqlValueServices services;
    return services;
}

const char* FirstMissingSqlValue() {
    const SqlValueServices& s = SqlValues();
    return FirstMissing(s.attribute, s.connectionInfo, s.nameListText, s.qualifiedNamesDefault,
                        s.setQualifiedNamesDefault);
}

void InstallSqlValueStandIns() {
    SqlValueServices& s = SqlValues();
    s.attribute = [](int16_t, ValueCell& out) {
        out.SetEmptyOfType(TypeCharacter, 0);
        return int16_t{0};
    };
    s.connectionInfo = [](ValueCell& value) { value.SetEmptyOfType(TypeCharacter, 0); };
    s.nameListText = [](int16_t, const ItemAddress&, ValueCell& value) {
        value.SetEmptyOfType(TypeCharacter, 0);
    };
    // Static, so that both lambdas below share it without a capture and it outlives this call;
    // installing again keeps the value last set.
    static uint8_t namesDefault = 0;
    s.qualifiedNamesDefault = [] { return namesDefault; };
    s.setQualifiedNamesDefault = [](uint8_t value) { namesDefault = value; };
}
