// The registration of what the field subsystem gives the notation: the
// class objects of window and report classes behind the class member items,
// and the open windows and their fields.
// The application's host installer calls RegisterFieldItems once at
// start-up, after the notation's own kinds.
#pragma once

void RegisterFieldItems();
