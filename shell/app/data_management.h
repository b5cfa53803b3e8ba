// The start and stop of data management, as start-up and shutdown call
// them: the storage manager and the current data context come into being
// with the application layer and go at the shutdown event. The data facade
// takes these over (with the main session); this header and its source then
// go.
#pragma once

#include <cstdint>

class DataContext;

// Makes the storage manager and the current data context; 0, or the error
// of the step that failed, after which nothing of it is kept.
int16_t StartDataManagement();
// Ends the current data context (and with the last one the storage
// manager); the current context is then none.
void StopDataManagement();
// The current data context; null outside the two.
DataContext* CurrentDataContext();
