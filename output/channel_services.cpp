#include "output/channel_services.h"

#include "core/host/output_channels.h"
#include "output/channels.h"

void InstallOutputChannelServices() {
    OutputChannels().channelPath = GetChannelPath;
}
