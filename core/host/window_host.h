// What an application window asks of the layers above it.
//
// A window instance lives in the window layer, but the fields it shows are
// built by the field classes and the methods its events post belong to the
// method language, both above it. It reaches them through this table: the
// field factory building every field of its class, an execution context of
// one of its class's methods and an event record for the method queue, the
// current event information when an event posts nothing, whether there is a
// current record, and the lists of its list-like fields. The
// application installs the table (InstallWindowHost in
// shell/app/window_host_installer.h); without the shell the stand-ins build
// no field, make no context and no record, and answer that there is no
// current record and no list.
#pragma once

#include <cstdint>
#include <memory>

#include "core/host/action_queue.h"
#include "core/memory/service.h"

class ClassObjectIterator;
class ContainerObject;
class CountedString;
class Library;
class MemoryBlock;
class VisualObject;
struct FieldListLine;
struct Rect;
struct ItemAddress;
struct VariableReference;

// One translated event as the methods of the event see it.
struct WindowEvent {
    int32_t kind = 0;
    int32_t code = 0;
    // The field's order number in its window's class (0: the window).
    int32_t fieldNumber = 0;
    // The key code of a key event.
    uint32_t keyCode = 0;
    VisualObject* window = nullptr;
    const CountedString* name = nullptr;
    const VariableReference* variable = nullptr;
    // The delivered action, cloned into the record.
    const PendingAction* item = nullptr;
};

struct WindowHostServices {
    // Builds every field of the iterator's class into the window (see
    // FieldFactory::CreateAllFields): the largest right and bottom edges of
    // the fields and the highest field ident.
    Service<void(ClassObjectIterator& iterator, const ItemAddress& owner, ContainerObject& window,
                 int16_t& maxRight, int16_t& maxBottom, int16_t& maxIdent)>
        buildAllFields{"WindowHost()", "buildAllFields"};
    // An execution context of the class's method, owned by the window of
    // the live-object id; none (out empty) when it cannot be made.
    Service<void(Library* library, int32_t classItem, int16_t method, uint32_t windowId,
                 std::unique_ptr<PendingAction>& out)>
        makeMethodContext{"WindowHost()", "makeMethodContext"};
    // The event record the methods of the event read (out empty: none).
    Service<void(const WindowEvent& event, std::unique_ptr<PendingAction>& out)> makeEventRecord{
        "WindowHost()", "makeEventRecord"};
    // An event that posted nothing becomes the application's current event
    // information, and the application's close-request handling runs.
    Service<void(const WindowEvent& event)> setCurrentEvent{"WindowHost()", "setCurrentEvent"};
    // Whether the library has a hook method that runs for its events, and
    // pushing the hook methods of the open libraries at the head of the
    // method queue.
    Service<bool(Library* library)> hasHookMethod{"WindowHost()", "hasHookMethod"};
    Service<void(Library* library)> queueHookMethods{"WindowHost()", "queueHookMethods"};
    // The mode value of the first saved-state wait in the method queue; 0
    // when none is queued.
    Service<int32_t()> queuedWaitMode{"WindowHost()", "queuedWaitMode"};
    // Whether the application has a current record loaded.
    Service<bool()> hasCurrentRecord{"WindowHost()", "hasCurrentRecord"};
    // The current line of the list a list-like field shows (its list, its
    // current line, the field); false when the field shows no list.
    Service<bool(VisualObject& field, FieldListLine& out)> lineListOf{"WindowHost()", "lineListOf"};
    // A list-like field draws the lines of its list again, keeping what it
    // drew already.
    Service<void(const FieldListLine& line)> notifyListFieldChanged{"WindowHost()", "notifyListFieldChanged"};
    // Builds the one object the iterator stands on into the container the
    // iterator carries as its owner (see FieldFactory::CreateField), its
    // floating edges moved by the window's growth: the field, not yet
    // linked, or null when the object builds none. With rect (the object's
    // rectangle in the class goes there) an object inside a repeating-row
    // field builds none.
    Service<VisualObject*(ClassObjectIterator& iterator, const ItemAddress& owner, int16_t dx, int16_t dy,
                          Rect* rect)>
        buildField{"WindowHost()", "buildField"};
    // Turns a block holding one window class's packed content into
    // class-object clipboard items of the library (see BuildClipboardItems):
    // 0 or the error.
    Service<int16_t(Library* library, MemoryBlock& block)> buildClassClipboardItems{
        "WindowHost()", "buildClassClipboardItems"};
    // An event record holding a copy of the application's current event
    // information, which is then cleared (out empty: none).
    Service<void(std::unique_ptr<PendingAction>& out)> takeCurrentEventRecord{"WindowHost()",
                                                                              "takeCurrentEventRecord"};
    // Whether built-in menu n is installed, and installing or removing it.
    Service<bool(int16_t menu)> menuInstalled{"WindowHost()", "menuInstalled"};
    Service<void(int16_t menu, bool install)> updateInstalledMenu{"WindowHost()", "updateInstalledMenu"};
    // The application's pause state: whether it is paused, and setting or
    // leaving it.
    Service<bool()> pauseState{"WindowHost()", "pauseState"};
    Service<void(bool paused)> setPauseState{"WindowHost()", "setPauseState"};
    // The application's settings that change the translation of events:
    // Return in a list field acts as OK, and the two Return flags that such
    // a Return sets.
    Service<bool()> returnInList{"WindowHost()", "returnInList"};
    Service<void(uint8_t first, uint8_t second)> setReturnFlags{"WindowHost()", "setReturnFlags"};
    // The help line of a method that suits the options (bit 1 the field is
    // disabled, bit 2 a button that is checked); false when none.
    Service<bool(Library* library, int32_t classItem, int16_t method, uint32_t options, CountedString& out)>
        methodHelpLine{"WindowHost()", "methodHelpLine"};
};

// The process-wide table.
WindowHostServices& WindowHost();

// The first service of the table that nobody installed; null when every
// one is installed.
const char* FirstMissingWindowHostService();

// The stand-ins for runs without the shell.
void InstallHeadlessWindowHost();
