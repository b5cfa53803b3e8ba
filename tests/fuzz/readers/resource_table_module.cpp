// A module whose resource table the resource table harness fills: the table
// is writable here, so that each input can become the table the module
// exports.
#include "platform/modules/resource_table.h"

extern "C" {
__attribute__((visibility("default")))
ZervaResourceTable zerva_resources = {ZervaResourceMagic, ZervaResourceVersion, 0, nullptr};
}
