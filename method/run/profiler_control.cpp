#include "method/run/profiler_control.h"

#include "core/host/listing_host.h"
#include "core/host/user_dialogs.h"
#include "core/text/profiler.h"
#include "core/values/value_cell.h"

namespace {

// Codes that answer 1 and change nothing: 2012 tells that the profiler is
// there; 2010 and 2011 stand for a check of the library and one of the data
// file, which are not run here.
constexpr int32_t ProfilerCodeLibraryCheck = 2010;
constexpr int32_t ProfilerCodeDataCheck = 2011;
constexpr int32_t ProfilerCodePresent = 2012;

} // namespace

int16_t ProfilerControl(int32_t code, ValueCell& out) {
    out.SetInteger(1);
    Profiler& profiler = Profiler::Instance();
    switch (code) {
    case ProfilerCodeOff:
        profiler.Off();
        return 0;
    case ProfilerCodeReset:
        profiler.Reset();
        return 0;
    case ProfilerCodeOn:
        profiler.On();
        return 0;
    case ProfilerCodeReport: {
        int16_t error = ListingHost().printProfilerReport();
        if (error >= 100) {
            ShowOkMessage(error, nullptr);
            return 0;
        }
        return error;
    }
    case ProfilerCodeLibraryCheck:
    case ProfilerCodeDataCheck:
    case ProfilerCodePresent:
        return 0;
    default:
        out.SetInteger(0);
        return 0;
    }
}
