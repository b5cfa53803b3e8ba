// The application's toolbar services (core/host/toolbar_services.h): the
// controls of toolbar items made by the field classes, and the methods of
// toolbar items resolved by the method language.
#pragma once

void InstallToolbarServices();
