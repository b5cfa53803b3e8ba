// Installs the window host (core/host/window_host.h): the field factory
// builds a window's fields, the method language makes the contexts and the
// event records that a window's events post.
#pragma once

void InstallWindowHost();
