/*
 * Makes the one table at the first call; callers share it.
 */
#include "method/run/method_window_services.h"

MethodWindowServiceTable& MethodWindowServices() {
    static MethodWindowServiceTable services;
    return services;
}
