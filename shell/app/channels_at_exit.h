// The program's channels at its end.
//
// Lines written to the output file wait in the channel's buffer until it
// fills or the channel closes. However the program ends (the quit command,
// the main window closed, the desktop session ending, a termination signal,
// the main loop left by a fatal error), the channels that hold files (the
// output file, the input file and the port) are closed on the way out, so
// that the buffered output reaches its file; when that last write fails,
// the user is told, with the file's name.
#pragma once

// Closes the output-file, input-file and port channels; shows the error of
// the output file's last write when it failed. Closing channels that are
// closed does nothing, so every way out may call it.
void CloseChannelsAtExit();
