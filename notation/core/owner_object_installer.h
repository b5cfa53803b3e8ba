// The installation of what a variable reference asks of its owner object.
//
// A reference holds its chain of notation items through the services of
// data/context/owner_object_access.h. InstallOwnerObjectAccess puts the
// notation's functions into them; the application calls it at start-up
// (InstallApplicationHost), and so does every test program through it.
#pragma once

void InstallOwnerObjectAccess();
