// The notation's installer: what the notation puts in place before any path
// is read or any item made, the registration of its item kinds. The
// application's host installer calls it first thing, before StartNotation
// puts in the rest of the notation's start-up (the path characters and the
// object operations of value cells). It names every item kind, so only the
// application calls it: nothing in the notation's core reaches it.
#pragma once

void InstallNotation();
