// A UI component library of the tests, built twice with its own library id
// (UI_LIBRARY_ID): it announces two components with their clipboard
// formats and file types, tells the size of its objects, makes an object
// from the data it is given (the header, then the data), copies an object
// to the clipboard as the text of its data, logs what it is asked to draw,
// logs the events it is passed (taking commands of an even number), and
// logs every message it gets into the file of ZERVA_COMPONENT_LOG, "UILIB<id>
// <message>". Built with UI_NO_FORMATS it announces a component without
// any format.
//
// An object whose data after its header is a picture of the program is
// drawn by having the program draw that picture into the rectangle (request
// 4). Two objects are the same when the first byte of their data is. A
// click on an object stores a copy into the current field with that byte
// one higher (request 10); a double click activates it in place, asks for
// its field's rectangles and opens a working message; the Edit menu's
// opening sets the menu's state with copy only.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "externals/components/common/ui_component_protocol.h"

ZERVA_COMPONENT_EXPORT const uint32_t zerva_ui_protocol = ZervaUiProtocolVersion;

namespace {

void Log(ComponentWord message, const char* more = "") {
    const char* path = std::getenv("ZERVA_COMPONENT_LOG");
    if (path == nullptr)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "UILIB%d %ld%s\n", UI_LIBRARY_ID, static_cast<long>(message), more);
        std::fclose(file);
    }
}

void Announce(UiComponentCallbackFunction callback) {
    UiAddComponentRequest first{1, UI_LIBRARY_ID, 1, 0};
    callback(UiRequestAddComponent, &first);
#ifndef UI_NO_FORMATS
    UiAddComponentRequest second{2, UI_LIBRARY_ID, 0, 1};
    callback(UiRequestAddComponent, &second);
    UiAddFormatRequest text{UI_LIBRARY_ID, 1, 1, "Test text"};
    callback(UiRequestAddFormat, &text);
    UiAddFormatRequest named{UI_LIBRARY_ID, 1, 0xC123, "A format named long"};
    callback(UiRequestAddFormat, &named);
    UiAddFormatRequest asked{UI_LIBRARY_ID, 2, UiFormatAskLibrary, "Asked"};
    callback(UiRequestAddFormat, &asked);
    UiAddFileTypeRequest one{UI_LIBRARY_ID, 1, "utx", "Test text file"};
    callback(UiRequestAddFileType, &one);
    UiAddFileTypeRequest two{UI_LIBRARY_ID, 1, "ut2", "A description too long"};
    callback(UiRequestAddFileType, &two);
    UiAddFileTypeRequest three{UI_LIBRARY_ID, 2, {'u', 'p', 'i', 'c', 't'}, "Test picture"};
    callback(UiRequestAddFileType, &three);
    // A component that is not there takes nothing.
    UiAddFormatRequest stray{UI_LIBRARY_ID, 9, 1, "Stray"};
    callback(UiRequestAddFormat, &stray);
    // Component 1 asks for the second and the last of the extra events.
    static const uint8_t mask[UiEventMaskSize] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    UiEventMaskRequest events{mask, UI_LIBRARY_ID, 1, 1};
    callback(UiRequestEventMask, &events);
    UiEventMaskRequest strayEvents{mask, UI_LIBRARY_ID, 9, 1};
    callback(UiRequestEventMask, &strayEvents);
#endif
}

// The object: a header of this library and component 1, then the source.
void Make(UiMakeRecord& record, UiComponentCallbackFunction callback) {
    UiResizeRequest resize{UiObjectHeaderSize + record.sourceLength, record.block};
    if (callback(UiRequestResizeBlock, &resize) == 0)
        return;
    uint8_t* data = record.block->data;
    std::memset(data, 0, UiObjectHeaderSize);
    data[UiObjectLibraryIdOffset] = UI_LIBRARY_ID;
    data[UiObjectComponentIdOffset] = 1;
    if (record.sourceLength > 0)
        std::memcpy(data + UiObjectHeaderSize, record.source, record.sourceLength);
    record.made = 1;
}

// The object's picture drawn by the program: the data after the header,
// when it is a picture block of a device-independent bitmap.
void DrawInnerPicture(const UiDrawRecord& record, UiComponentCallbackFunction callback) {
    if (record.length < 2 * UiObjectHeaderSize)
        return;
    const uint8_t* inner = record.data + UiObjectHeaderSize;
    UiDrawPictureRequest draw{record.deviceContext, nullptr,  record.topLeft, record.bottomRight, inner,
                              record.length - UiObjectHeaderSize, record.mode, 0};
    callback(UiRequestDrawPicture, &draw);
}

void StoreNextObject(const UiComponentEventRecord& record, UiComponentCallbackFunction callback) {
    if (record.length <= UiObjectHeaderSize)
        return;
    static uint8_t copy[4096];
    uint32_t length = record.length < sizeof copy ? record.length : sizeof copy;
    std::memcpy(copy, record.data, length);
    ++copy[UiObjectHeaderSize];
    UiStoreObjectRequest store{copy, length, 0, 0, 1};
    callback(UiRequestStoreObject, &store);
}

void ActivateInPlace(UiComponentCallbackFunction callback) {
    UiActivateRequest activate{1, 1, 0, 0};
    callback(UiRequestActivateInPlace, &activate);
    UiFieldRectsRequest rects{};
    rects.useCurrentField = 1;
    callback(UiRequestFieldRects, &rects);
    char more[96];
    std::snprintf(more, sizeof more, " rects %u/%u %d %d %d %d %d %d", rects.group, rects.field, rects.rect.left,
                  rects.rect.top, rects.rect.right, rects.rect.bottom, rects.inner.left, rects.inner.top);
    Log(UiMessageEvent, more);
    UiWorkingMessageRequest working{"Working on the object", 1, 1};
    callback(UiRequestWorkingMessage, &working);
}

void SetEditMenu(UiComponentCallbackFunction callback) {
    UiEditMenuRecord menu{};
    std::strcpy(menu.verbTitle, "Test object");
    std::strcpy(menu.verbs[0].text, "Open");
    menu.verbs[0].present = 1;
    menu.availability[2] = 1; // copy
    callback(UiRequestEditMenu, &menu);
}

} // namespace

ZERVA_COMPONENT_EXPORT void zerva_ordinal_1(ComponentWord, ComponentWord message, ComponentWord,
                                            ComponentWord argument2, UiComponentCallbackFunction callback) {
    if (message == UiMessageDraw) {
        // The corners, the mode and the options it was asked to draw with.
        auto* record = reinterpret_cast<UiDrawRecord*>(argument2);
        char more[96];
        std::snprintf(more, sizeof more, " %08x %08x %u %u %u", record->topLeft, record->bottomRight,
                      record->mode, record->options[0], record->length);
        Log(message, more);
        DrawInnerPicture(*record, callback);
        return;
    }
    if (message == UiMessageTakeReference || message == UiMessageDropReference) {
        auto* record = reinterpret_cast<UiObjectRecord*>(argument2);
        char more[64];
        std::snprintf(more, sizeof more, " %u/%u %u", record->group, record->field,
                      record->length > UiObjectHeaderSize ? record->data[UiObjectHeaderSize] : 0);
        Log(message, more);
        return;
    }
    if (message == UiMessageCompare) {
        auto* record = reinterpret_cast<UiCompareRecord*>(argument2);
        record->same = record->firstLength > UiObjectHeaderSize &&
                               record->first[UiObjectHeaderSize] == record->second[UiObjectHeaderSize]
                           ? 1
                           : 0;
        Log(message);
        return;
    }
    if (message == UiMessagePaintActive) {
        auto* record = reinterpret_cast<UiPaintRecord*>(argument2);
        char more[64];
        std::snprintf(more, sizeof more, " %u %d %d %d %d", record->length, record->rect.left, record->rect.top,
                      record->rect.right, record->rect.bottom);
        Log(message, more);
        return;
    }
    if (message == UiMessageEvent) {
        // The code, the number, the object's length; commands of an even
        // number are taken, the others left to the program.
        auto* record = reinterpret_cast<UiComponentEventRecord*>(argument2);
        char more[64];
        int written =
            std::snprintf(more, sizeof more, " %u %u %u", record->code, record->windowKind, record->length);
        // A key: its character, Shift, Alt and Control, its special key.
        if (record->code == UiEventKey)
            std::snprintf(more + written, sizeof more - static_cast<size_t>(written), " %u %u%u%u %u",
                          record->character, record->shift, record->alt, record->control, record->specialKey);
        Log(message, more);
        switch (record->code) {
        case UiEventCommand:
            record->consumed = record->windowKind % 2 == 0 ? 1 : 0;
            break;
        case UiEventClick:
            StoreNextObject(*record, callback);
            break;
        case UiEventDoubleClick:
            ActivateInPlace(callback);
            break;
        case UiEventEditMenu:
            SetEditMenu(callback);
            break;
        default:
            // Keys and the rest are left to the program.
            record->consumed = 0;
            break;
        }
        return;
    }
    Log(message);
    switch (message) {
    case UiMessageDiscover:
        Announce(callback);
        break;
    case UiMessageSize: {
        auto* record = reinterpret_cast<UiSizeRecord*>(argument2);
        record->width = 30;
        record->height = static_cast<uint16_t>(20 + record->data[UiObjectComponentIdOffset]);
        break;
    }
    case UiMessageMake:
        Make(*reinterpret_cast<UiMakeRecord*>(argument2), callback);
        break;
    case UiMessageCopy: {
        // The object's data after its header, as text.
        auto* record = reinterpret_cast<UiCopyRecord*>(argument2);
        uint32_t size = record->length > UiObjectHeaderSize ? record->length - UiObjectHeaderSize : 0;
        UiResizeRequest resize{size, record->block};
        if (size == 0 || callback(UiRequestResizeBlock, &resize) == 0)
            break;
        std::memcpy(record->block->data, record->data + UiObjectHeaderSize, size);
        record->handled = 1;
        record->format = 1;
        break;
    }
    case UiMessageCanPaste:
        *reinterpret_cast<uint8_t*>(argument2) = std::getenv("UI_TEST_CAN_PASTE") != nullptr ? 1 : 0;
        break;
    default:
        break;
    }
}
