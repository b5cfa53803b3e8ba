// The registration of the item kinds of the windows subsystem.
//
// The kinds of items that stand for the windows' objects (today the toolbar
// of a class and its items) register their makers with the notation's
// registry of item kinds from here; the application's host installer calls
// RegisterWindowItems once at start-up, after the notation's own kinds.
#pragma once

void RegisterWindowItems();
