// Until the data facade owns them, start and stop open and close the data
// environment and keep its context; the main session comes with the facade.
#include "shell/app/data_management.h"

#include "data/files/storage_manager.h"

namespace {
DataContext* currentContext = nullptr;
} // namespace

int16_t StartDataManagement() {
    DataContext* context = nullptr;
    int16_t error = OpenDataEnvironment(context);
    currentContext = error == 0 ? context : nullptr;
    return error;
}

void StopDataManagement() {
    if (currentContext != nullptr)
        CloseDataEnvironment(currentContext);
    currentContext = nullptr;
}

DataContext* CurrentDataContext() {
    return currentContext;
}
