/*
 * One table, built at the first call, shared by every caller.
 */
#include "library/manage/run_time_access.h"

RunTimeAccessTable& RunTimeAccess() {
    static RunTimeAccessTable table;
    return table;
}
