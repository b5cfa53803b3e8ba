/*
 * Writes one set of three fixed answers either into the live service table or into a private table
 * that is built once, on first use.
 */
#include "data/context/context_stand_ins.h"

#include "core/memory/counted_string.h"
#include "data/data_errors.h"

namespace {

void InstallStandIns(DataContextServiceTable& table) {
    table.defineVariable = [](DataContext*, const ItemAddress&, int32_t, int32_t, int32_t,
                              const CountedString&, void*, void*, void*) { return DataNotFound; };
    table.convertPicture = [](ValueCell&) { return false; };
    // The length is set to 0 so that earlier text in the caller's string does not remain as the
    // answer.
    table.fieldName = [](const ItemAddress&, int32_t, int16_t, CountedString& out) { out.SetLength(0); };
}

} // namespace

void InstallContextStandIns() {
    InstallStandIns(DataContextServices());
}

const DataContextServiceTable& ContextStandIns() {
    static const DataContextServiceTable standIns = [] {
        DataContextServiceTable table;
        InstallStandIns(table);
        return table;
    }();
    return standIns;
}
