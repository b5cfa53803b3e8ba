// The class objects of window and report classes as notation reaches them:
// the installation of what the class member items ask of the class's object
// rows (their idents, places and properties), and the objects groups 151
// and 152 of a window or report class.
//
// Each request opens the class through a class object iterator and closes
// it before it answers; a change is saved with the class.
#pragma once

// Installs ClassObjectAccess (notation/items/class_object_access.h).
void InstallClassObjectItemAccess();
