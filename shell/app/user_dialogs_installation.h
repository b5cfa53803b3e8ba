// The application's message box, working message and poll for cancel, put
// into the interface through which the lower layers tell the user and ask
// (core/host/user_dialogs.h).
#pragma once

// Installs ShowMessageBox, ShowPlatformMessageBox (also as the box of the
// platform's file dialogs), the working message's operations and
// PollForCancel.
void InstallUserDialogs();
