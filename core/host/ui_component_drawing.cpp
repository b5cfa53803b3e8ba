/*
 * Creates the one service table on first call and hands every caller that same instance.
 */
#include "core/host/ui_component_drawing.h"

UiComponentDrawingServices& UiComponentDrawing() {
    static UiComponentDrawingServices services;
    return services;
}
