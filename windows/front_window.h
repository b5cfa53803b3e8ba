// The front-most window instance of the application.
//
// Commands that work on the window in front (entering data, closing it)
// ask for its owner object here: the window instance that owns the
// front-most document window, when the owner of that window is one.
#pragma once

class WindowInstance;

// The owner object of the front-most application window, or null.
WindowInstance* FrontWindowObject();
