/*
 * Answers a single action by filling the caller's structure from GetSystemMetrics and from one
 * scheme font in two weights.
 */
#include "platform/gui/system_parameters.h"

#include <cstring>

#include "platform/draw/system_metrics.h"

namespace platform {

namespace {

// The fonts of the classic scheme: 8-point "MS Sans Serif" (11 pixels at 96
// pixels per inch), bold in captions.
LOGFONT SchemeFont(int32_t weight) {
    LOGFONT font{};
    // A negative height asks for the height of the characters, not of the cell: 8 points at 96
    // pixels per inch are 8 * 96 / 72 = 10.67, rounded to 11.
    font.lfHeight = -11;
    font.lfWeight = weight;
    font.lfCharSet = ANSI_CHARSET;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // The copy leaves the last byte alone, so the zeroed structure supplies the terminator.
    std::strncpy(font.lfFaceName, "MS Sans Serif", sizeof font.lfFaceName - 1);
    return font;
}

} // namespace

bool SystemParametersInfo(uint32_t action, uint32_t, void* data, uint32_t) {
    if (action != SPI_GETNONCLIENTMETRICS || !data)
        return false;
    auto* metrics = static_cast<NONCLIENTMETRICS*>(data);
    // The caller has to set cbSize beforehand; a mismatch is refused before the first field is
    // written, so the structure stays as it was.
    if (metrics->cbSize != sizeof(NONCLIENTMETRICS))
        return false;
    metrics->iBorderWidth = 1;
    metrics->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    metrics->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    metrics->iCaptionWidth = GetSystemMetrics(SM_CXSIZE);
    metrics->iCaptionHeight = GetSystemMetrics(SM_CYSIZE);
    metrics->lfCaptionFont = SchemeFont(FW_BOLD);
    metrics->iSmCaptionWidth = GetSystemMetrics(SM_CXSMSIZE);
    metrics->iSmCaptionHeight = GetSystemMetrics(SM_CYSMSIZE);
    metrics->lfSmCaptionFont = SchemeFont(FW_BOLD);
    metrics->iMenuWidth = GetSystemMetrics(SM_CXMENUSIZE);
    metrics->iMenuHeight = GetSystemMetrics(SM_CYMENUSIZE);
    metrics->lfMenuFont = SchemeFont(FW_NORMAL);
    metrics->lfStatusFont = SchemeFont(FW_NORMAL);
    metrics->lfMessageFont = SchemeFont(FW_NORMAL);
    return true;
}

} // namespace platform
