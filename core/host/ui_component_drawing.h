// What the drawing code and the command runner reach of the UI component
// libraries: the objects of their components are picture blocks whose
// header names a library instead of one of the program's picture kinds, and
// their library draws them; the commands posted for the components go to
// them first. The component host installs these services; the headless
// host's stand-ins draw nothing and take no command.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class MemoryBlock;
struct Rect;
class PendingAction;
class VariableReference;
class VisualObject;

struct UiComponentDrawingServices {
    // Has the object's library draw it on the device context into the
    // rectangle of the two packed corners (left or x low, top or y high),
    // with the drawing mode word and the two option bytes the picture was
    // drawn with; false when no library took it.
    Service<bool(void* deviceContext, void* window, uint32_t topLeft, uint32_t bottomRight,
                 const uint8_t* object, uint32_t length, uint32_t mode, uint8_t option1, uint8_t option2)>
        drawObject{"UiComponentDrawing()", "drawObject"};
    // The natural size of the object in pixels, its library asked with the
    // flag the size request was given; false when no library answered.
    Service<bool(const uint8_t* object, uint32_t length, bool flag, int32_t& width, int32_t& height)>
        naturalSize{"UiComponentDrawing()", "naturalSize"};
    // A posted command of the components' range (9000 to 9499) with the
    // data of the object holding the focus (null and 0 without one); true
    // when a library took it and the program runs nothing more.
    Service<bool(int32_t command, const uint8_t* object, uint32_t length)> routeCommand{
        "UiComponentDrawing()", "routeCommand"};
    // A window message or event for the object a picture control shows,
    // offered to the object's library first; true when the library took it
    // and the control does nothing more with it.
    Service<bool(PendingAction& action, const uint8_t* object, uint32_t length, VisualObject* focus)>
        offerEvent{"UiComponentDrawing()", "offerEvent"};
    // The object's library told that a variable takes the object (taken) or
    // lets it go; nothing for an object of no library.
    Service<void(bool taken, const MemoryBlock* object, const VariableReference* variable)>
        passObjectReference{"UiComponentDrawing()", "passObjectReference"};
    // Whether two objects are one, their library asked; false for objects
    // of no library.
    Service<bool(const uint8_t* object, uint32_t length, const uint8_t* other, uint32_t otherLength)>
        sameObject{"UiComponentDrawing()", "sameObject"};
    // While a component's object is active in place, the focus the program
    // would set goes to its library (message 13): true then, and the
    // program sets no focus.
    Service<bool()> passFocus{"UiComponentDrawing()", "passFocus"};
    // While a component's object is active in place, its library is told
    // that the application was activated or deactivated (message 14).
    Service<void(bool activated)> notifyActivation{"UiComponentDrawing()", "notifyActivation"};
    // While a component's object is active in place, the background of a
    // document window is painted by the newest library first (message 15),
    // given the object the window's content shows active, or none: true
    // then, with the rectangle (client coordinates) the background leaves
    // to the object, empty when the window shows none.
    Service<bool(VisualObject* content, Rect& kept)> paintActiveObject{"UiComponentDrawing()",
                                                                        "paintActiveObject"};
};

UiComponentDrawingServices& UiComponentDrawing();
