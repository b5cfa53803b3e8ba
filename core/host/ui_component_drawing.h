// What the drawing code reaches of the UI component libraries: the objects
// of their components are picture blocks whose header names a library
// instead of one of the program's picture kinds, and their library draws
// them. The component host installs these services; the headless host's
// stand-in draws nothing.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

struct UiComponentDrawingServices {
    // Has the object's library draw it on the device context into the
    // rectangle of the two packed corners (left or x low, top or y high),
    // with the drawing mode word and the two option bytes the picture was
    // drawn with; false when no library took it.
    Service<bool(void* deviceContext, void* window, uint32_t topLeft, uint32_t bottomRight,
                 const uint8_t* object, uint32_t length, uint32_t mode, uint8_t option1, uint8_t option2)>
        drawObject{"UiComponentDrawing()", "drawObject"};
};

UiComponentDrawingServices& UiComponentDrawing();
