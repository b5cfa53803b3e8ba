// The component protocol: what the program and an external component
// library agree on.
//
// A component library is a shared module of the externals folder. It carries
// a resource table (platform/modules/resource_table.h) with the named
// resource "J7INF" number 1, the component information below, and the
// numbered texts from its first string id upward, one entry string each:
// "[~][group~][=]name(parameter text):entry id", or "*export" naming the
// export that serves every entry of the library. It exports the protocol
// version it was built for as the 32-bit word zerva_component_protocol; a
// library of another version registers nothing. The entry export is called
// by its name, or, where the entry gives an ordinal n, by the export named
// zerva_ordinal_<n>.
//
// On 64-bit the protocol is ours: every argument word that may carry a
// pointer is pointer-sized (ComponentWord), and so are the words of the
// event request block and the event result cell. The results stay 16-bit.
//
// The component information resource (little-endian, 14 bytes read; a
// resource of 16 bytes has two bytes of zero padding):
//
//   OFFSET SIZE DESCRIPTION
//   0      4    kind tag, four ASCII characters in file order ("7FNC")
//   4      2    first string id of the entry strings
//   6      2    high half of a 32-bit first id; not used
//   8      6    zero
//
// The entry export, for entries of kinds 0 (function or command),
// 2 (extension) and 4 (object):
//
//   result = entry(message, instance slot address, main window, front window,
//                  program instance, HostCallback)
//
// and for event handlers (kind 1):
//
//   result = entry(request block address, event result cell address, message,
//                  instance slot address, main window, front window,
//                  program instance, HostCallback)
//
// HostCallback takes a service number (its low 16 bits count) and five
// argument words, and answers a 16-bit result.
#pragma once

#include <cstddef>
#include <cstdint>

// One argument word of the protocol: wide enough for a pointer.
using ComponentWord = intptr_t;

// The version of this protocol; a component exports the one it was built
// for.
constexpr uint32_t ZervaComponentProtocolVersion = 1;
#define ZERVA_COMPONENT_PROTOCOL_SYMBOL "zerva_component_protocol"
// The export that stands for ordinal n: this prefix and n in decimal.
#define ZERVA_COMPONENT_ORDINAL_PREFIX "zerva_ordinal_"

// The resource that makes a module a component library.
#define ZERVA_COMPONENT_INFO_TYPE "J7INF"
constexpr uint32_t ComponentInfoResourceId = 1;

// The messages the host sends to an entry.
constexpr ComponentWord ComponentMessageLoaded = 0;  // the library was loaded
constexpr ComponentWord ComponentMessageCall = 1;    // call the entry
constexpr ComponentWord ComponentMessageRelease = 2; // the library is being released
constexpr ComponentWord ComponentMessageDescribeFunction = 3;
constexpr ComponentWord ComponentMessageDescribeCommand = 4;

// The service entry every call hands to the component.
using HostCallbackFunction = int16_t (*)(ComponentWord service, ComponentWord a1, ComponentWord a2,
                                         ComponentWord a3, ComponentWord a4, ComponentWord a5);

// The entry export of kinds 0, 2 and 4: six argument words.
using ComponentEntryFunction = int16_t (*)(ComponentWord message, ComponentWord* instanceSlot,
                                           ComponentWord mainWindow, ComponentWord frontWindow,
                                           ComponentWord programInstance, HostCallbackFunction callback);

// The entry export of event handlers: eight argument words.
using EventHandlerEntryFunction = int16_t (*)(ComponentWord* requestBlock, ComponentWord* eventResult,
                                              ComponentWord message, ComponentWord* instanceSlot,
                                              ComponentWord mainWindow, ComponentWord frontWindow,
                                              ComponentWord programInstance, HostCallbackFunction callback);

// The component information resource, byte for byte.
struct ComponentInfoResource {
    char kindTag[4];
    uint16_t firstStringId;
    uint16_t firstStringIdHigh;
    uint8_t zero[6];
};
static_assert(sizeof(ComponentInfoResource) == 14, "the component information resource is 14 bytes");
static_assert(offsetof(ComponentInfoResource, firstStringId) == 4);
static_assert(offsetof(ComponentInfoResource, firstStringIdHigh) == 6);
static_assert(offsetof(ComponentInfoResource, zero) == 8);

// The request block of an event handler: the window, the message and its
// two parameters of a window message (for the menu-bar notification: the
// main window, message 1164, the menu and the index of its last item), then
// room the host leaves zero. A call without a request passes a zero block.
struct ComponentEventRequest {
    ComponentWord window;
    ComponentWord message;
    ComponentWord wParam;
    ComponentWord lParam;
    ComponentWord spare[3];
};
constexpr int ComponentEventRequestWords = 7;
static_assert(sizeof(ComponentEventRequest) == ComponentEventRequestWords * sizeof(ComponentWord));
static_assert(offsetof(ComponentEventRequest, window) == 0);
static_assert(offsetof(ComponentEventRequest, message) == sizeof(ComponentWord));
static_assert(offsetof(ComponentEventRequest, wParam) == 2 * sizeof(ComponentWord));
static_assert(offsetof(ComponentEventRequest, lParam) == 3 * sizeof(ComponentWord));
static_assert(sizeof(ComponentWord) == sizeof(void*), "an argument word holds a pointer");

// The private message of the menu-bar notification.
constexpr ComponentWord ComponentMenuBarMessage = 1164;

// Marks an export of a component library.
#define ZERVA_COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))
