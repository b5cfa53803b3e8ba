// The installation of the shell's windows into the method language.
//
// Running methods close the transient windows, and the end of an event
// cycle re-posts its event, through the services of
// method/run/method_window_services.h. InstallMethodWindowServices puts the
// shell's functions into them; the application calls it at start-up
// (InstallApplicationHost), and so does every test program through it.
#pragma once

#include <cstdint>
#include <memory>

class PendingAction;

// The event an event cycle ended with, posted at the head of the main action
// queue (of the running queue while one runs) with the skip flag, so that
// running it carries it out next (a field left by Tab moves to the next
// field before any input queued behind it is taken) without delivering it
// to the fields again; an
// item that is not an event goes wrapped in one of type 43, none makes one
// of type 0; with recode the event takes the code; one of type 0 is
// dropped.
void RepostCycleEvent(std::unique_ptr<PendingAction> item, int32_t code, bool recode);

void InstallMethodWindowServices();
