// The installation of the reference renumbering into the class store.
//
// The class store renumbers the references of a class it transfers or
// whose file classes change through the services of
// library/store/class_store_services.h. InstallReferenceRenumbering puts
// the functions of method/store/reference_renumbering.h into them; the
// application calls it at start-up (InstallApplicationHost), and so does
// every test program through it.
#pragma once

void InstallReferenceRenumbering();
