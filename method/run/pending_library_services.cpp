#include "method/run/pending_library_services.h"

#include "core/memory/counted_string.h"
#include "core/memory/fatal_error.h"

namespace {

// Text 1214 with the service's name: what shows when a command reaches a
// service the program was built without.
constexpr int32_t MessageServiceMissing = 1214;

// Without a recovery point FatalError returns (the program is quitting);
// the caller then gets the message number as its error.
int16_t Missing(const char* name) {
    String255 text(name);
    FatalError(MessageServiceMissing, &text);
    return MessageServiceMissing;
}

} // namespace

namespace library_services {

int16_t OpenDataFileCommand(ApplicationRecord*, OpenDataFile*&, const CountedString&, const CountedString*,
                            bool, bool, const CountedString*) {
    return Missing("OpenDataFileCommand");
}

void CloseDataFile(ApplicationRecord*, OpenDataFile*) {
    Missing("CloseDataFile");
}

void MakeCurrent(ApplicationRecord*, OpenDataFile*, bool) {
    Missing("OpenDataFiles::MakeCurrent");
}

OpenDataFile* FindByName(ApplicationRecord*, const CountedString&) {
    Missing("OpenDataFiles::FindByName");
    return nullptr;
}

int16_t ManageClass(const ItemAddress&, int16_t, const CountedString*, int32_t*, bool) {
    return Missing("ManageClass");
}

int16_t BuildSearchClassCondition(Library*, int32_t, const ItemAddress&, int16_t, MemoryBlock&) {
    return Missing("LineItemReader::BuildCondition");
}

} // namespace library_services
