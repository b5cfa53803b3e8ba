// The answers of the row services while the part that owns them is absent.
//
// A core runs without the data engine, without the method language and
// without search conditions (a tool, a test of the rows): a row then meets
// no data file, no reference and no evaluator. Each stand-in answers as for
// such an absent object: nothing made (null), nothing found (false, 0, an
// empty text), nothing done. The program installs them first of all, and
// each part installs its real operations over them exactly when it did
// before (the definitions when the first record definition is made, the
// record buffers when the data engine makes its first slot).
//
// Only the services that a row calls while the part may be absent have a
// stand-in; a call of any other one before its part is installed is a fault
// of the start-up and stays fatal.
#pragma once

#include "core/rows/row_services.h"

// Installs the stand-ins into the table (the others are left as they are).
void InstallRowStandIns(RowServiceTable& table);
// Installs them into RowServices().
void InstallRowStandIns();

// A table holding the stand-ins alone, for a test that takes one real
// service out and puts its stand-in back.
const RowServiceTable& RowStandIns();

// Whether the part that owns the service installed its own function there
// (neither nobody nor the stand-in did): the question of a part that
// installs its operations once, when they are first needed.
template <typename Signature>
bool InstalledByItsPart(const Service<Signature>& installed, const Service<Signature>& standIn) {
    return installed.Installation() != nullptr && installed.Installation() != standIn.Installation();
}
