// Installs what class management asks of the windows
// (library/manage/class_management.h): the editor requests, the new-class
// dialog and the list of recently opened classes.
#pragma once

void InstallClassManagementServices();
