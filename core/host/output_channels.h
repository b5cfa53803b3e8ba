// What the lower layers read of the output channels.
//
// The channels (the output file, the input file, the port) belong to the
// output subsystem; the method language's system information tells the
// paths they are open on. The output subsystem installs this service
// (InstallOutputChannelServices, output/channel_services.h) from the
// application's installation; the headless host's stand-in answers an empty
// path, as for a channel that is not open.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;

struct OutputChannelServices {
    // The path of the channel of the kind (output/channels.h), or its folder
    // only; empty when the channel is not open on a file.
    Service<void(int16_t kind, CountedString& out, bool folderOnly)> channelPath{"OutputChannels()",
                                                                                 "channelPath"};
};

OutputChannelServices& OutputChannels();
