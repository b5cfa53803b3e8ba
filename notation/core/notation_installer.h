// The notation's installer: what the notation puts in place before any path
// is read or any item made, the registration of its item kinds. The
// application's host installer calls it first thing; StartNotation calls it
// again with the rest of the notation's start-up (the path characters and
// the object operations of value cells), which is harmless.
#pragma once

void InstallNotation();
