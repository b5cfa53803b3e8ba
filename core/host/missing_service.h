// The name of the first service of a list that nobody installed.
//
// Each interface of this folder answers FirstMissingHostService
// (core/host/host.h) for its own services through FirstMissing: the first of
// the services given that has no installation, named "group.name", or null
// when every one is installed.
#pragma once

// Writes "group.name" into a buffer that lives until the next call and
// gives it.
const char* MissingServiceName(const char* group, const char* name);

template <typename... Services> const char* FirstMissing(const Services&... services) {
    const char* missing = nullptr;
    // Left to right, stopping at the first service without an installation.
    ((missing == nullptr && !services.Installed()
          ? (missing = MissingServiceName(services.Group(), services.Name()))
          : missing),
     ...);
    return missing;
}
