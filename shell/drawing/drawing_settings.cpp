/*
 * Holds the one settings object, built on the first call.
 */
#include "shell/drawing/drawing_settings.h"

DrawingSettings& GraphicsSettings() {
    static DrawingSettings settings;
    return settings;
}
