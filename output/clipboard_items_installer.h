// The installation of the clipboard items into the class store.
//
// The class store exports, imports and copies a class's content in its
// clipboard form through the services of library/store/class_store_services.h.
// InstallClipboardItemServices puts the functions of output/clipboard_items.h
// into them; the application calls it at start-up (InstallApplicationHost),
// and so does every test program through it.
#pragma once

void InstallClipboardItemServices();
