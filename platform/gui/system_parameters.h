// System-wide parameters: the metrics and fonts of the non-client area.
//
// SystemParametersInfo answers SPI_GETNONCLIENTMETRICS with the fonts the
// window manager draws captions, menus, the status line and messages in,
// and the sizes of scroll bars, captions and menu bars; the same values
// GetSystemMetrics gives.
#pragma once

#include <cstdint>

#include "platform/draw/gdi_types.h"

namespace platform {

constexpr uint32_t SPI_GETNONCLIENTMETRICS = 0x0029;

struct NONCLIENTMETRICS {
    uint32_t cbSize = sizeof(NONCLIENTMETRICS);
    int32_t iBorderWidth = 0;
    int32_t iScrollWidth = 0;
    int32_t iScrollHeight = 0;
    int32_t iCaptionWidth = 0;
    int32_t iCaptionHeight = 0;
    LOGFONT lfCaptionFont{};
    int32_t iSmCaptionWidth = 0;
    int32_t iSmCaptionHeight = 0;
    LOGFONT lfSmCaptionFont{};
    int32_t iMenuWidth = 0;
    int32_t iMenuHeight = 0;
    LOGFONT lfMenuFont{};
    LOGFONT lfStatusFont{};
    LOGFONT lfMessageFont{};
};

// Fills data for the action; false for an action it does not know or a
// structure of the wrong size. Settings are never written.
bool SystemParametersInfo(uint32_t action, uint32_t parameter, void* data, uint32_t winIni);

} // namespace platform
