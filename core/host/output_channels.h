// What the lower layers read of the output channels.
//
// The channels (the output file, the input file, the port) and the output
// jobs belong to the output subsystem; the method language's system
// information tells the paths the channels are open on, and its "#"
// variables 61 and 62 the page number and the record count of the current
// output job (of the last one after it ended; 62 can be assigned). The
// output subsystem installs these services (InstallOutputChannelServices,
// output/channel_services.h) from the application's installation; the
// headless host's stand-ins answer an empty path, as for a channel that is
// not open, and 0 for the counts, as before any output.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class CountedString;

struct OutputChannelServices {
    // The path of the channel of the kind (output/channels.h), or its folder
    // only; empty when the channel is not open on a file.
    Service<void(int16_t kind, CountedString& out, bool folderOnly)> channelPath{"OutputChannels()",
                                                                                 "channelPath"};
    Service<int32_t()> pageNumber{"OutputChannels()", "pageNumber"};
    Service<int32_t()> recordCount{"OutputChannels()", "recordCount"};
    Service<void(int32_t count)> setRecordCount{"OutputChannels()", "setRecordCount"};
};

OutputChannelServices& OutputChannels();
