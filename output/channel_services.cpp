/*
 * Fills the lower layers' service slots with this layer's channel path and output count functions,
 * so they need not include its headers.
 */
#include "output/channel_services.h"

#include "core/host/output_channels.h"
#include "output/channels.h"
#include "output/output_job.h"

void InstallOutputChannelServices() {
    OutputChannels().channelPath = GetChannelPath;
    OutputChannels().pageNumber = CurrentOutputPageNumber;
    OutputChannels().recordCount = CurrentOutputRecordCount;
    OutputChannels().setRecordCount = SetCurrentOutputRecordCount;
}
