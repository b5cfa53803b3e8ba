/*
 * Points the class store's clipboard build and insert services at the functions that do the work.
 */
#include "output/clipboard_items_installer.h"

#include "library/store/class_store_services.h"
#include "output/clipboard_items.h"

void InstallClipboardItemServices() {
    ClipboardItemOperations& clipboard = ClassStoreServices().clipboard;
    clipboard.build = BuildClipboardItems;
    clipboard.insert = InsertClipboardItems;
}
