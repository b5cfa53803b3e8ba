// DDE data: the clipboard formats in which a variable is exchanged, and the
// conversion between the system's values and the text that travels.
//
// Only CF_TEXT is produced or accepted. A value travels as its text followed
// by one zero byte; a list travels as a text table: one line per list line,
// ended by CR LF, its cells separated by TAB (a TAB, CR or LF inside a cell
// goes as a space), the whole followed by one zero byte. A received table is
// cut into lines at CR LF, LF CR, or a lone CR or LF, and into cells at TAB.
#pragma once

#include <cstdint>

#include "data/context/variable_reference.h"
#include "platform/ipc/dde.h"

class ListObject;
class MemoryBlock;
class ValueCell;

// The formats in which one variable is exchanged, in the order tried.
struct DdeItemFormats {
    int16_t formats[3] = {0, 0, 0};
    int16_t count = 0;
    int16_t index = 0; // the format in use
    int32_t valueType = 0;
    uint8_t list = 1;
    VariableReference reference;

    DdeItemFormats() { reference.Init(); }
    ~DdeItemFormats() { reference.Clear(); }
    DdeItemFormats(const DdeItemFormats&) = delete;
    DdeItemFormats& operator=(const DdeItemFormats&) = delete;

    // From the variable's value type: pictures (27) CF_METAFILEPICT and
    // CF_DIB, binaries (28) those and CF_TEXT, anything else CF_TEXT.
    static void Build(DdeItemFormats& out, const VariableReference& reference);
    int16_t Current() const { return formats[index]; }
    // The next format; past the last, back to the first and false.
    bool NextFormat();
    // Makes the format the one in use; false when the variable has none such.
    bool Select(int32_t format);
};

// The value as DDE data of the format (null for any format but CF_TEXT, or
// when the data cannot be made).
platform::HDDEDATA ValueToDdeData(ValueCell& value, int32_t format, platform::HSZ item, uint32_t instance);
// The list as a text table.
platform::HDDEDATA ListToDdeText(ListObject& list, platform::HSZ item, uint32_t instance);
// The block's text as CF_TEXT data: an LF goes in after each CR that has
// none after it, and one zero byte ends it.
platform::HDDEDATA TextToDdeData(const MemoryBlock& text, int32_t format, platform::HSZ item,
                                 uint32_t instance);
// The data as a value for the variable of the formats: empty data an empty
// text; CF_TEXT only; a list variable's table a new list; false (out
// unchanged) when the data is refused.
bool DdeDataToValue(platform::HDDEDATA data, DdeItemFormats& formats, ValueCell& out);
// The text table as a new list with the columns of the list given (the
// variable's current list; none: no columns); false when the lines cannot
// be added.
bool DdeTextToList(const uint8_t* text, int32_t length, ListObject* columns, ValueCell& out);
// The block becomes a copy of the data.
bool DdeDataToBlock(MemoryBlock& block, platform::HDDEDATA data);

// A 16-bit value handed by address (the channel transfers' format code).
struct WordHolder {
    int16_t value = 0;
    void Set(int16_t v) { value = v; }
    void Clear() { value = 0; }
};

// The clipboard format of a channel transfer's format code: 1 CF_DIF, 2
// CF_SYLK, 5 to 7 CF_TEXT, anything else 0.
int32_t ChannelFormat(const WordHolder& code);
