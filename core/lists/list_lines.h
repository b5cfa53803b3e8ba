// The cancel poll of long list operations.
//
// SelectLines asks the pump of long operations whether the user stopped it
// before every line whose number is a multiple of 256. The poll is the
// shell's PollForCancel unless replaced (tests count and stop it).
#pragma once

// Replaces the poll (null restores PollForCancel); answers the previous one.
bool (*SetListCancelPoll(bool (*poll)(bool)))(bool);
