/*
 * Keeps the channel service table in a static constructed on first use.
 */
#include "core/host/output_channels.h"

OutputChannelServices& OutputChannels() {
    static OutputChannelServices services;
    return services;
}
