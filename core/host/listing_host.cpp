/*
 * Keeps the one table of listing services, built at the first call.
 */
#include "core/host/listing_host.h"

ListingHostServices& ListingHost() {
    static ListingHostServices services;
    return services;
}
