#include "core/host/headless_host.h"

#include "core/host/output_channels.h"
#include "core/memory/counted_string.h"

namespace {

// No channel is open without the output subsystem.
void NoChannelPath(int16_t, CountedString& out, bool) {
    out.SetLength(0);
}

} // namespace

void InstallHeadlessHost() {
    OutputChannels().channelPath = NoChannelPath;
}
