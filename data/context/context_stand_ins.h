// The answers of the data context's services while the part that owns them
// is absent.
//
// Data management runs without the method language (a tool, a test of the
// data engine), without a picture converter and before the data facade
// starts. The stand-ins answer then: no variable is defined (22, not
// found), no picture is converted (it is kept as it is), a field has no
// name. The program installs them first of all (InstallApplicationHost);
// each part installs its own over them when it starts.
#pragma once

#include "data/context/context_services.h"

// Installs the stand-ins into DataContextServices().
void InstallContextStandIns();

// A table holding the stand-ins alone, for a test that takes a real
// service out and puts its stand-in back.
const DataContextServiceTable& ContextStandIns();
