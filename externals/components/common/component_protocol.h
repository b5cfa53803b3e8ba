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
// argument words, and answers a 16-bit result. The services and the records
// they exchange are at the end of this header.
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

// ---- Host services ----
//
// A component names a value by a 16-bit field number (the low 16 bits of
// the argument word, signed):
//
//   NUMBER       READ                                 WRITTEN
//   0            an empty character value             nothing
//   200          an empty character value             the command's result variable
//   201          the entry point of the last call     nothing
//                (0 in the function form)
//   202          an empty character value             the value of the function
//   210          the count of parameters, the         nothing
//                routine name not counted
//   211-255      parameter n - 210; with value type   the parameter's variable, when
//                240 a field number for it            the parameter is one
//   other 1-255  an empty character value             nothing
//   256-32767    the variable of group (number / 256) and field (low 8 bits)
//                in the calling method
//   below 0      the reference the host keeps under the number (service 28
//                makes them, service 56 frees them)
//
// Values cross in one of the value types below, both ways. A get service
// writes into the component's buffer; "max" is its maximum length argument,
// and a length is cut to max when max is above 0 and below the length. A
// set service reads from the value argument: a pointer to the value, but
// for the handle types (8, 9, 10, 12, 13, 15) the handle itself.
//
// Every handle of memory that crosses is a platform global memory handle
// (GlobalAlloc): a BinaryBlock, a metafile (its bits), a packed
// device-independent bitmap. A bitmap is a platform bitmap handle. What the
// host gives the component belongs to the component.

// Field numbers.
constexpr int16_t ComponentFieldNone = 0;
constexpr int16_t ComponentFieldResult = 200;
constexpr int16_t ComponentFieldEntryPoint = 201;
constexpr int16_t ComponentFieldFunctionValue = 202;
constexpr int16_t ComponentFieldParameterCount = 210;
constexpr int16_t ComponentFieldFirstParameter = 211;
constexpr int16_t ComponentFieldLastSpecial = 255;
constexpr int16_t ComponentFieldFirstVariable = 256;

// Value types.
//   CODE  GET: WHAT THE HOST WRITES                SET: WHAT THE HOST READS
//   0     8-byte double                            8-byte double (floating decimals)
//   1     length byte, then at most 255 characters the same
//   2     the characters and a zero byte           zero-terminated text, at most
//                                                  10,000,000 characters scanned
//   3     16-bit length, then the characters       the same
//   4     the text's length: 32-bit when max is    -
//         above 3, else 16-bit and 32767 at most
//   5     16-bit year, month, day (zeros: no date) the same, when the month is above 0
//   6     16-bit hour, minute (zeros: no time)     the same
//   7     ComponentDateTime                        the same; the date only when the
//                                                  month is above 0
//   8     the text in a BinaryBlock: a live handle character value from a BinaryBlock
//         already in the buffer is reused
//   9     a bitmap of a picture (0: none)          a picture from a bitmap
//   10    the binary value in a BinaryBlock        a binary value from a BinaryBlock
//                                                  (count 0: an empty character value)
//   11    the binary value's length, as 4          -
//   12    as 10                                    a picture from a BinaryBlock that
//                                                  holds a picture block
//   13    the metafile of a metafile picture       a metafile picture from a metafile
//   14    ComponentMetafilePicture                 the same
//   15    nothing                                  a picture from a packed
//                                                  device-independent bitmap
//   240   the value as an integer: 16-bit when     -
//         max is 2, else an 8-byte double
//   other nothing                                  an empty character value
constexpr int16_t ComponentValueNumber = 0;
constexpr int16_t ComponentValueCountedText = 1;
constexpr int16_t ComponentValueCText = 2;
constexpr int16_t ComponentValueWordText = 3;
constexpr int16_t ComponentValueTextLength = 4;
constexpr int16_t ComponentValueDate = 5;
constexpr int16_t ComponentValueTime = 6;
constexpr int16_t ComponentValueDateTime = 7;
constexpr int16_t ComponentValueTextBlock = 8;
constexpr int16_t ComponentValueBitmap = 9;
constexpr int16_t ComponentValueBinaryBlock = 10;
constexpr int16_t ComponentValueBinaryLength = 11;
constexpr int16_t ComponentValuePictureBlock = 12;
constexpr int16_t ComponentValueMetafile = 13;
constexpr int16_t ComponentValueMetafilePicture = 14;
constexpr int16_t ComponentValuePackedDib = 15;
constexpr int16_t ComponentValueInteger = 240;

// The most characters a zero-terminated text is scanned for, and the most
// bytes a BinaryBlock is read with.
constexpr int32_t ComponentLongestText = 10000000;

// A BinaryBlock (in a global memory handle, little-endian):
//
//   OFFSET SIZE DESCRIPTION
//   0      4    byte count n
//   4      n    the bytes
//
// The host makes it n + 4 bytes long; it reads no more than the handle
// holds.
constexpr int32_t BinaryBlockCountSize = 4;

// Date and time (type 7), 14 bytes; absent parts are 0.
struct ComponentDateTime {
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t hundredths;
};
static_assert(sizeof(ComponentDateTime) == 14);
static_assert(offsetof(ComponentDateTime, hour) == 6);
static_assert(offsetof(ComponentDateTime, hundredths) == 12);

// A metafile picture (type 14): the mapping mode and the extents, then the
// metafile's global memory handle, pointer-sized at 16.
struct ComponentMetafilePicture {
    int32_t mappingMode;
    int32_t width;
    int32_t height;
    int32_t zero;
    ComponentWord metafile;
};
static_assert(offsetof(ComponentMetafilePicture, height) == 8);
static_assert(offsetof(ComponentMetafilePicture, metafile) == 16);
static_assert(sizeof(ComponentMetafilePicture) == 16 + sizeof(ComponentWord));

// An argument word marked "pair" points at two words, read as two
// arguments.
struct ComponentPair {
    ComponentWord first;
    ComponentWord second;
};
static_assert(sizeof(ComponentPair) == 2 * sizeof(ComponentWord));

// The buffer service 70 copies its error text into: at most 255 characters
// and a zero byte.
constexpr int32_t ComponentErrorTextSize = 256;
// Service 50 decodes a counted text of hexadecimal digits into at most this
// many bytes.
constexpr int32_t ComponentHexDataSize = 127;

// The service numbers and their arguments.
constexpr ComponentWord ServiceGetFlag = 10;                 // (): the command flag
constexpr ComponentWord ServiceRunFieldCommand = 11;         // (type 0-5, field, option 1, option 2): flag
constexpr ComponentWord ServiceRunCommand80Group = 12;       // (type 0-2): flag
constexpr ComponentWord ServiceRunCommand85 = 13;            // (): flag
constexpr ComponentWord ServiceRunCommand101 = 14;           // (): flag
constexpr ComponentWord ServiceSetProgress = 22;             // (count)
constexpr ComponentWord ServiceRunCommand146 = 23;           // ()
constexpr ComponentWord ServiceRunCommand220 = 24;           // (option)
constexpr ComponentWord ServiceRequestRelease = 25;          // ()
constexpr ComponentWord ServiceCheckUserBreak = 26;          // (): 1 when the user broke in
constexpr ComponentWord ServiceCheckUserBreakAndCancel = 27; // ()
constexpr ComponentWord ServiceRunTextCommand123 = 32;       // (counted text or null)
constexpr ComponentWord ServiceRunTextCommand160 = 33;       // (counted text)
constexpr ComponentWord ServiceRunTextCommand261 = 34;       // (list, counted text)
constexpr ComponentWord ServiceRunTextCommand40 = 35;        // (counted text)
constexpr ComponentWord ServiceShowMessage = 36;             // (type 0-2, option 1-3, counted text): flag
constexpr ComponentWord ServiceRunTextCommand143 = 37;       // (option 1-4, counted text)
constexpr ComponentWord ServiceListCommand = 43;             // (type 0-7, list, number): flag
constexpr ComponentWord ServiceRunTextCommand76 = 44;        // (counted text, field)
constexpr ComponentWord ServiceGetFunctionId = 48;           // (int16_t* out)
constexpr ComponentWord ServiceGetCallInfo = 49;             // (ComponentWord* out)
constexpr ComponentWord ServiceEvaluateIntoField = 53;       // (counted calculation, field): 1 compiled
constexpr ComponentWord ServiceRunMethodText = 70;           // (counted method text, error text buffer)
constexpr ComponentWord ServiceFieldReferenceByName = 28;    // (counted name): field number, 0 when none
constexpr ComponentWord ServiceGetNumber = 29;               // (field, double* out)
constexpr ComponentWord ServiceSetValue = 30;                // (field, value type, value)
constexpr ComponentWord ServiceSetNumber = 31;               // (field, const double*)
constexpr ComponentWord ServiceGetValue = 38;                // (field, value type, max, buffer)
constexpr ComponentWord ServiceGetValueAlternate = 51;     // (field, value type, max, buffer): function form
constexpr ComponentWord ServiceReleaseFieldReference = 56; // (field)
constexpr ComponentWord ServiceGetNotationValue = 57; // (option, value type, max, pair: counted name, buffer)
constexpr ComponentWord ServiceGetNotationNumber = 58; // (option, counted name, double* out)
constexpr ComponentWord ServiceSetNotationValue = 59;  // (option, value type, pair: counted name, value)
constexpr ComponentWord ServiceSetNotationNumber = 60; // (option, counted name, const double*)
constexpr ComponentWord ServiceIsValueNull = 61;       // (field): 1 when null
constexpr ComponentWord ServiceSetFieldNull = 62;      // (field): 1 when set
