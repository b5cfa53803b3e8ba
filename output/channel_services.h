// The output channels' services to the lower layers: the path a channel is
// open on and the counts of the current output job
// (core/host/output_channels.h), installed by the application.
#pragma once

void InstallOutputChannelServices();
