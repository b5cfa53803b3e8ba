/*
 * Closes the channels on the way out and reports a failed close in a message box, adding the
 * output file's path when there is one.
 */
#include "shell/app/channels_at_exit.h"

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "output/channels.h"
#include "output/output_errors.h"
#include "shell/app/program_message_box.h"

void CloseChannelsAtExit() {
    // The name goes with the file: it is taken before the close.
    String255 path;
    GetChannelPath(ChannelOutputFile, path, false);
    int16_t error = CloseAllChannels();
    if (error == 0)
        return;
    String255 message;
    // The close status doubles as the number of the message text.
    LoadResourceText(error, message);
    if (!path.IsEmpty()) {
        message.Append(String255("//"));
        message.Append(path);
    }
    ShowMessageBox(false, false, MessageBoxOk, false, error, &message);
}
