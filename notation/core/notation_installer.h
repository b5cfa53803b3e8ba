// The notation's installer: what the notation puts in place before any path
// is read or any item made. It registers the notation's item kinds and
// installs the object operations of value cells (the chains that cells
// hold). The application's host installer calls it first thing; StartNotation
// calls it again with the rest of the notation's start-up, which is harmless.
#pragma once

void InstallNotation();
