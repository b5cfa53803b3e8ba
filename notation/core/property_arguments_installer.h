// Installs the notation's argument taking as the property arguments of
// window objects (core/host/property_arguments.h).
#pragma once

void InstallPropertyArgumentServices();
