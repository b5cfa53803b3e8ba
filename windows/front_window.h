// The front-most window instance of the application.
//
// Commands that work on the window in front (entering data, closing it)
// ask for its owner object here. Window instances register nowhere yet, so
// no window instance is ever in front.
#pragma once

class WindowInstance;

// The owner object of the front-most application window, or null.
WindowInstance* FrontWindowObject();
