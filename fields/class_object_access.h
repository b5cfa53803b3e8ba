// The class store's access to the objects of window and report classes: the
// iterator of the window objects, opened as the item handle through which
// the store reads and renumbers the references a class holds (so that the
// purge of library variables and class transfers count those of the
// objects). InstallClassObjectAccess puts it into the class store's table;
// InstallApplicationHost calls it.
#pragma once

void InstallClassObjectAccess();
