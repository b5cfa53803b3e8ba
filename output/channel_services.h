// The output channels' service to the lower layers: the path a channel is
// open on (core/host/output_channels.h), installed by the application.
#pragma once

void InstallOutputChannelServices();
