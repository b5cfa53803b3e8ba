// A UI component library of the tests, built twice with its own library id
// (UI_LIBRARY_ID): it announces two components with their clipboard
// formats and file types, tells the size of its objects, makes an object
// from the data it is given (the header, then the data), copies an object
// to the clipboard as the text of its data, logs what it is asked to draw,
// logs the events it is passed (taking commands of an even number), and
// logs every message it gets into the file of ZERVA_COMPONENT_LOG, "UILIB<id>
// <message>". Built with UI_NO_FORMATS it announces a component without
// any format.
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
        return;
    }
    if (message == UiMessageEvent) {
        // The code, the number, the object's length; commands of an even
        // number are taken, the others left to the program.
        auto* record = reinterpret_cast<UiComponentEventRecord*>(argument2);
        char more[64];
        std::snprintf(more, sizeof more, " %u %u %u", record->code, record->windowKind, record->length);
        Log(message, more);
        record->consumed = record->windowKind % 2 == 0 ? 1 : 0;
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
