// The UI component protocol: what the program and a UI component library
// agree on.
//
// A UI component library is a shared module of the UI component folder
// (the externals folder and the folder named by resource text 332). It
// exports the protocol version it was built for as the 32-bit word
// zerva_ui_protocol (a library of another version is passed over) and its
// entry as zerva_ordinal_1:
//
//   entry(program instance, message, argument 1, argument 2, callback)
//
// five pointer-sized words: argument 1 is the node's library id for every
// message but 0 (discovery, where it is the main window), argument 2 the
// address of the message's record or 0. The entry's result is not used.
// The library calls back through the callback with a request number and the
// address of the request's record; the callback answers 1 when it carried
// the request out, 0 otherwise.
//
// Component objects are picture blocks: a 16-byte header and the object's
// data. Header byte 1 holds the library id (the program's own pictures hold
// their picture kind there: 0, 2, 3, 4, 5, 8), bytes 2 and 3 the component
// id, little-endian.
//
// On 64-bit the records are ours: every address is a pointer-sized word at
// a naturally aligned offset, and the layouts below are fixed by their
// asserted offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "externals/components/common/component_protocol.h"

constexpr uint32_t ZervaUiProtocolVersion = 1;
#define ZERVA_UI_PROTOCOL_SYMBOL "zerva_ui_protocol"
#define ZERVA_UI_ENTRY_SYMBOL "zerva_ordinal_1"

// The header bytes of a component object.
constexpr int32_t UiObjectLibraryIdOffset = 1;
constexpr int32_t UiObjectComponentIdOffset = 2;
constexpr int32_t UiObjectHeaderSize = 16;

// The messages to a library.
constexpr ComponentWord UiMessageDiscover = 0;
constexpr ComponentWord UiMessageTakeReference = 2;
constexpr ComponentWord UiMessageDropReference = 3;
constexpr ComponentWord UiMessageDraw = 4;
constexpr ComponentWord UiMessageCopy = 5;
constexpr ComponentWord UiMessageMake = 6;
constexpr ComponentWord UiMessageSize = 7;
constexpr ComponentWord UiMessageEvent = 9;
constexpr ComponentWord UiMessageCompare = 10;
constexpr ComponentWord UiMessagePictureWindow = 11;
constexpr ComponentWord UiMessageCanPaste = 12;
constexpr ComponentWord UiMessageFocus = 13;
constexpr ComponentWord UiMessageActivation = 14;
constexpr ComponentWord UiMessagePaintActive = 15;
constexpr ComponentWord UiMessageEvent33 = 16;
constexpr ComponentWord UiMessageEvent34 = 17;
constexpr ComponentWord UiMessageShutdown = 18;

// The callback and the entry.
using UiComponentCallbackFunction = int16_t (*)(ComponentWord request, void* record);
using UiComponentEntryFunction = void (*)(ComponentWord instance, ComponentWord message,
                                          ComponentWord argument1, ComponentWord argument2,
                                          UiComponentCallbackFunction callback);

// Clipboard format values: below this a clipboard format number (its low
// 16 bits); this one an OLE object made from the clipboard; the next one:
// the library is asked (message 12).
constexpr uint32_t UiFormatOleObject = 0xFF0000;
constexpr uint32_t UiFormatAskLibrary = 0xFF1000;

// A block of the program's memory a library may fill: its length, the
// program's holder (resized only through request 6) and its data.
struct UiBlockReference {
    uint32_t length;
    void* holder;
    uint8_t* data;
};
static_assert(offsetof(UiBlockReference, holder) == 8);
static_assert(offsetof(UiBlockReference, data) == 16);

// Messages 2 and 3.
struct UiObjectRecord {
    uint32_t reserved;
    uint8_t reserved2[8];
    const uint8_t* data;
    uint32_t length;
    uint32_t group;
    uint16_t field;
};
static_assert(offsetof(UiObjectRecord, data) == 16);
static_assert(offsetof(UiObjectRecord, length) == 24);
static_assert(offsetof(UiObjectRecord, group) == 28);
static_assert(offsetof(UiObjectRecord, field) == 32);

// Message 4: the destination corners are packed points (left or x low,
// top or y high).
struct UiDrawRecord {
    void* deviceContext;
    void* window;
    uint32_t topLeft;
    uint32_t bottomRight;
    const uint8_t* data;
    uint32_t length;
    uint32_t mode;
    uint8_t options[2];
};
static_assert(offsetof(UiDrawRecord, topLeft) == 16);
static_assert(offsetof(UiDrawRecord, data) == 24);
static_assert(offsetof(UiDrawRecord, length) == 32);
static_assert(offsetof(UiDrawRecord, mode) == 36);
static_assert(offsetof(UiDrawRecord, options) == 40);

// Message 5.
struct UiCopyRecord {
    const uint8_t* data;
    uint32_t length;
    UiBlockReference* block;
    uint8_t handled;
    uint8_t placedByLibrary;
    uint32_t format;
};
static_assert(offsetof(UiCopyRecord, block) == 16);
static_assert(offsetof(UiCopyRecord, handled) == 24);
static_assert(offsetof(UiCopyRecord, format) == 28);

// Message 6.
struct UiMakeRecord {
    const uint8_t* source;
    uint32_t sourceLength;
    UiBlockReference* block;
    uint8_t fromFile;
    uint8_t made;
    uint8_t storedByLibrary;
    uint8_t reserved[13];
    uint32_t group;
    uint16_t field;
};
static_assert(offsetof(UiMakeRecord, block) == 16);
static_assert(offsetof(UiMakeRecord, fromFile) == 24);
static_assert(offsetof(UiMakeRecord, group) == 40);
static_assert(offsetof(UiMakeRecord, field) == 44);

// Message 7.
struct UiSizeRecord {
    const uint8_t* data;
    uint32_t length;
    uint16_t width;
    uint16_t height;
    uint8_t flag;
    uint8_t reserved;
    uint32_t reserved2;
};
static_assert(offsetof(UiSizeRecord, width) == 12);
static_assert(offsetof(UiSizeRecord, height) == 14);
static_assert(offsetof(UiSizeRecord, flag) == 16);

// Message 10.
struct UiCompareRecord {
    const uint8_t* first;
    uint32_t firstLength;
    const uint8_t* second;
    uint32_t secondLength;
    uint8_t same;
};
static_assert(offsetof(UiCompareRecord, second) == 16);
static_assert(offsetof(UiCompareRecord, same) == 28);

// Message 11: a picture field's window and whether it is disabled.
struct UiWindowRecord {
    void* window;
    uint8_t disabled;
};
static_assert(offsetof(UiWindowRecord, disabled) == sizeof(void*));

// ---- Requests ----

constexpr ComponentWord UiRequestAddComponent = 1;
constexpr ComponentWord UiRequestAddFormat = 2;
constexpr ComponentWord UiRequestAddFileType = 3;
constexpr ComponentWord UiRequestConvertToBitmap = 5;
constexpr ComponentWord UiRequestResizeBlock = 6;
constexpr ComponentWord UiRequestPrinterName = 8;
constexpr ComponentWord UiRequestLibraryFileName = 11;
constexpr ComponentWord UiRequestDataChanged = 12;
constexpr ComponentWord UiRequestFieldDisabled = 13;
constexpr ComponentWord UiRequestEventMask = 14;
constexpr ComponentWord UiRequestCurrentField = 15;
constexpr ComponentWord UiRequestCountBoundFields = 20;
constexpr ComponentWord UiRequestHelpText = 23;
constexpr ComponentWord UiRequestMoveBytes = 16;
constexpr ComponentWord UiRequestCompareBytes = 17;
constexpr ComponentWord UiRequestFillBytes = 18;
constexpr ComponentWord UiRequestScanBytes = 19;
constexpr ComponentWord UiLastRequest = 26;

// The most characters of a format name and of a file type's description,
// and the bytes of a file extension.
constexpr int32_t UiNameLength = 16;
constexpr int32_t UiExtensionLength = 5;

// Request 1.
struct UiAddComponentRequest {
    uint16_t componentId;
    uint8_t libraryId;
    uint8_t takesClipboardData;
    uint8_t pasteRestricted;
};
static_assert(offsetof(UiAddComponentRequest, pasteRestricted) == 4);

// Room for a name in a request; the program keeps at most UiNameLength
// characters of it.
constexpr int32_t UiRequestNameRoom = 64;

// Request 2: the name NUL-terminated.
struct UiAddFormatRequest {
    uint16_t libraryId;
    uint16_t componentId;
    uint32_t format;
    char name[UiRequestNameRoom];
};
static_assert(offsetof(UiAddFormatRequest, format) == 4);
static_assert(offsetof(UiAddFormatRequest, name) == 8);

// Request 3: the extension up to its NUL, the description NUL-terminated.
struct UiAddFileTypeRequest {
    uint16_t libraryId;
    uint16_t componentId;
    char extension[UiExtensionLength];
    char description[UiRequestNameRoom];
};
static_assert(offsetof(UiAddFileTypeRequest, extension) == 4);
static_assert(offsetof(UiAddFileTypeRequest, description) == 9);

// Request 6: the block is resized to the size; 0 when the size is 0 or it
// fails (the size is then set to 0).
struct UiResizeRequest {
    uint32_t size;
    UiBlockReference* block;
};
static_assert(offsetof(UiResizeRequest, block) == 8);

// Requests 16 to 19: bytes at base + offset.
struct UiMoveRequest {
    uint8_t* sourceBase;
    uint32_t sourceOffset;
    uint8_t* destinationBase;
    uint32_t destinationOffset;
    uint32_t count;
    uint8_t backward;
};
static_assert(offsetof(UiMoveRequest, destinationBase) == 16);
static_assert(offsetof(UiMoveRequest, count) == 28);
static_assert(offsetof(UiMoveRequest, backward) == 32);

struct UiCompareRequest {
    const uint8_t* baseA;
    uint32_t offsetA;
    const uint8_t* baseB;
    uint32_t offsetB;
    uint32_t count;
    int16_t result;
};
static_assert(offsetof(UiCompareRequest, result) == 32);

struct UiFillRequest {
    uint8_t* base;
    uint32_t offset;
    uint32_t count;
    uint8_t byte;
};
static_assert(offsetof(UiFillRequest, count) == 12);
static_assert(offsetof(UiFillRequest, byte) == 16);

struct UiScanRequest {
    const uint8_t* base;
    uint32_t offset;
    int32_t count;
    uint8_t byte;
    uint8_t skip;
    int32_t result;
};
static_assert(offsetof(UiScanRequest, count) == 12);
static_assert(offsetof(UiScanRequest, byte) == 16);
static_assert(offsetof(UiScanRequest, result) == 20);

// Requests 8 and 11: a buffer of this size receives a NUL-terminated text;
// for request 11 its last byte, read first, is the flag handed to the
// library's file name.
constexpr int32_t UiTextBufferSize = 256;

// Request 14: the component's extra-events flag and its mask of ten bytes,
// one for each of the events a component may ask for besides its own.
constexpr int32_t UiEventMaskSize = 10;
struct UiEventMaskRequest {
    const uint8_t* mask;
    uint16_t libraryId;
    uint16_t componentId;
    uint8_t extraEvents;
};
static_assert(offsetof(UiEventMaskRequest, libraryId) == 8);
static_assert(offsetof(UiEventMaskRequest, componentId) == 10);
static_assert(offsetof(UiEventMaskRequest, extraEvents) == 12);

// Message 9: an event of a field showing a component's object, or a posted
// command, for the library to take (it clears consumed to leave it to the
// program). Zero-filled before it is filled in.
struct UiComponentEventRecord {
    uint16_t code;       // UiEvent...
    uint32_t windowKind; // of the focus's window; the command's number for UiEventCommand
    uint32_t value;      // the action's second value word (a packed point)
    uint8_t plainKey;    // key presses: 1 when the key has no special key number
    uint8_t character;   // 0 for a special key
    uint16_t specialKey; // 0 for a character
    uint8_t shift;
    uint8_t alt;
    uint8_t control;
    uint8_t consumed; // 1 before the call
    const uint8_t* data;
    uint32_t length;
    uintptr_t editMenu; // UiEventEditMenu: the Edit menu's handle
    uint8_t reserved[12];
};
static_assert(offsetof(UiComponentEventRecord, windowKind) == 4);
static_assert(offsetof(UiComponentEventRecord, plainKey) == 12);
static_assert(offsetof(UiComponentEventRecord, specialKey) == 14);
static_assert(offsetof(UiComponentEventRecord, consumed) == 19);
static_assert(offsetof(UiComponentEventRecord, data) == 24);
static_assert(offsetof(UiComponentEventRecord, length) == 32);
static_assert(offsetof(UiComponentEventRecord, editMenu) == 40);

// The codes of an event record.
constexpr uint16_t UiEventActivated = 1;
constexpr uint16_t UiEventFocusLost = 2;
constexpr uint16_t UiEventFocusGained = 3;
constexpr uint16_t UiEventClick = 4;
constexpr uint16_t UiEventDoubleClick = 5;
constexpr uint16_t UiEventKey = 6;
constexpr uint16_t UiEventEditMenu = 7;
constexpr uint16_t UiEventCommand = 8;
constexpr uint16_t UiEventFirstExtra = 11; // 11 to 20: the events of the mask, in its order
constexpr uint16_t UiEventMouse = 21;

// The commands a program posts for the components: the first node of the
// registry takes them.
constexpr uint16_t UiFirstComponentCommand = 9000;
constexpr uint16_t UiLastComponentCommand = 9499;

// Request 15, out: the group code and field number of the current field
// (a picture field holding the focus); 0 and 0 when there is none.
struct UiFieldRequest {
    uint32_t group;
    uint16_t field;
};
static_assert(offsetof(UiFieldRequest, field) == 4);

// Request 23: the help bar's text (at most 255 characters are shown).
struct UiTextRequest {
    const char* text;
};

// Request 13, out: 1 when the field is disabled. With useCurrentField the
// current field (0 when there is none); else the first field bound to the
// variable in the front-most application window (0 when none).
struct UiFieldDisabledRequest {
    uint32_t group;
    uint16_t field;
    uint8_t useCurrentField;
    uint8_t unused;
    uint8_t disabled;
};
static_assert(offsetof(UiFieldDisabledRequest, useCurrentField) == 6);
static_assert(offsetof(UiFieldDisabledRequest, disabled) == 8);

// Request 20, out: the number of fields bound to the variable in all
// application windows.
struct UiCountFieldsRequest {
    uint32_t group;
    uint16_t field;
    uint16_t count;
};
static_assert(offsetof(UiCountFieldsRequest, count) == 6);

// Request 12: the fields showing the variable are told their data changed,
// in the front-most application window or, with allWindows, in all.
struct UiDataChangedRequest {
    uint32_t group;
    uint16_t field;
    uint8_t allWindows;
};
static_assert(offsetof(UiDataChangedRequest, allWindows) == 6);

// Request 5: the picture the block holds becomes a bitmap picture where its
// kind can be converted; the reference then gets the block's length and
// data again.
struct UiConvertRequest {
    uint8_t unused[2];
    UiBlockReference* block;
};
static_assert(offsetof(UiConvertRequest, block) == 8);

// ---- The requests of the fields, the menus and the working message ----

constexpr ComponentWord UiRequestDrawPicture = 4;
constexpr ComponentWord UiRequestEditMenu = 7;
constexpr ComponentWord UiRequestDescribeField = 9;
constexpr ComponentWord UiRequestStoreObject = 10;
constexpr ComponentWord UiRequestContentUnderPointer = 21;
constexpr ComponentWord UiRequestMenuHandles = 22;
constexpr ComponentWord UiRequestActivateInPlace = 24;
constexpr ComponentWord UiRequestFieldRects = 25;
constexpr ComponentWord UiRequestWorkingMessage = 26;

// Request 4: a picture of the program (a device-independent bitmap, a
// metafile or an enhanced metafile) drawn into the rectangle of the two
// packed corners; other kinds draw nothing.
struct UiDrawPictureRequest {
    void* deviceContext;
    void* unused;
    uint32_t topLeft;
    uint32_t bottomRight;
    const uint8_t* data;
    uint32_t length;
    uint32_t mode;
    uint8_t option;
};
static_assert(offsetof(UiDrawPictureRequest, topLeft) == 16);
static_assert(offsetof(UiDrawPictureRequest, data) == 24);
static_assert(offsetof(UiDrawPictureRequest, length) == 32);
static_assert(offsetof(UiDrawPictureRequest, mode) == 36);
static_assert(offsetof(UiDrawPictureRequest, option) == 40);

// Request 7: the Edit menu's state. The texts are NUL-terminated unless
// they fill their room; the availability bytes are those of commands 1 to
// 6 and 65.
constexpr int32_t UiEditVerbCount = 4;
constexpr int32_t UiEditAvailabilityCount = 7;
struct UiEditVerb {
    char text[20];
    uint8_t present;
};
struct UiEditMenuRecord {
    char verbTitle[40];
    UiEditVerb verbs[UiEditVerbCount];
    uint8_t objectVerbs;
    uint8_t verbsSubmenu;
    uint8_t availability[UiEditAvailabilityCount];
};
static_assert(offsetof(UiEditMenuRecord, verbs) == 40);
static_assert(offsetof(UiEditMenuRecord, verbs[1]) == 61);
static_assert(offsetof(UiEditMenuRecord, verbs[3]) == 103);
static_assert(offsetof(UiEditMenuRecord, objectVerbs) == 124);
static_assert(sizeof(UiEditMenuRecord) == 133);

// Request 9, out: the current field's record (the identifier of the record
// the data session holds for the field's file class, -1 when none; the
// number the data file keeps for the program's session, 0 when none) and
// its variable; all 0 without a current field.
struct UiDescribeFieldRequest {
    uint32_t recordId;
    uint32_t session;
    uint32_t group;
    uint16_t field;
};
static_assert(offsetof(UiDescribeFieldRequest, group) == 8);
static_assert(offsetof(UiDescribeFieldRequest, field) == 12);

// Request 10: the object stored into the current field (useCurrentField)
// or into the first field showing the variable.
struct UiStoreObjectRequest {
    const uint8_t* data;
    uint32_t length;
    uint32_t group;
    uint16_t field;
    uint8_t useCurrentField;
};
static_assert(offsetof(UiStoreObjectRequest, length) == 8);
static_assert(offsetof(UiStoreObjectRequest, group) == 12);
static_assert(offsetof(UiStoreObjectRequest, field) == 16);
static_assert(offsetof(UiStoreObjectRequest, useCurrentField) == 18);

// Request 21, out: the kind code of the content object of the program's
// window under the mouse pointer (within its client area), 0 when none.
struct UiPointerContentRequest {
    int32_t unused[2];
    uint32_t kind;
};
static_assert(offsetof(UiPointerContentRequest, kind) == 8);

// Request 22, out: the handles of the installed menus 102 and 104 (0 when
// not installed) and of the main window's menu bar.
struct UiMenuHandlesRequest {
    uintptr_t menu102;
    uintptr_t menu104;
    uintptr_t menuBar;
};
static_assert(offsetof(UiMenuHandlesRequest, menuBar) == 16);

// Request 24: a component's object activated in place (or no longer) in
// the fields showing the variable.
struct UiActivateRequest {
    uint8_t active;
    uint8_t useCurrentField;
    uint32_t group;
    uint16_t field;
};
static_assert(offsetof(UiActivateRequest, group) == 4);
static_assert(offsetof(UiActivateRequest, field) == 8);

// Rectangles of the requests, left, top, right, bottom.
struct UiRect {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};
static_assert(sizeof(UiRect) == 8);

// Request 25, out: the rectangle and the inner rectangle of the last field,
// front to back, showing the variable (unchanged when none); with
// useCurrentField the variable is the current field's, written back.
struct UiFieldRectsRequest {
    UiRect rect;
    UiRect inner;
    uint8_t useCurrentField;
    uint32_t group;
    uint16_t field;
};
static_assert(offsetof(UiFieldRectsRequest, inner) == 8);
static_assert(offsetof(UiFieldRectsRequest, useCurrentField) == 16);
static_assert(offsetof(UiFieldRectsRequest, group) == 20);
static_assert(offsetof(UiFieldRectsRequest, field) == 24);

// Request 26: keep clear closes the working message; keep and open open one
// with the text (at most 255 characters), replacing any open one; keep
// alone redraws the open one.
struct UiWorkingMessageRequest {
    const char* text;
    uint8_t keep;
    uint8_t open;
};
static_assert(offsetof(UiWorkingMessageRequest, keep) == 8);
static_assert(offsetof(UiWorkingMessageRequest, open) == 9);

// Message 15: the content object of the window whose active object is
// painted (null and 0 without one) and its Rect moved by -1 both ways (four
// -1 without one).
struct UiPaintRecord {
    const uint8_t* data;
    uint32_t length;
    UiRect rect;
};
static_assert(offsetof(UiPaintRecord, length) == 8);
static_assert(offsetof(UiPaintRecord, rect) == 12);
