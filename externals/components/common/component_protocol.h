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

// The record of message 4, describing an external command (service 49
// gives its address): the command's template as the host has it, a byte
// and twenty 32-bit slots, which the component may change; the host takes
// both back after the call. The component's result is not used.
constexpr int32_t ComponentTemplateSlots = 20;
struct ComponentCommandDescription {
    uint8_t valid;
    int32_t slots[ComponentTemplateSlots];
};
static_assert(offsetof(ComponentCommandDescription, slots) == 4);
static_assert(sizeof(ComponentCommandDescription) == 84);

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

// ---- List, record and other services ----
//
// A list argument selects a list: 0 the program's current list, 1 to 8 the
// "#" list variables of the calling method, any other value a field number,
// followed through references. A selection whose variable holds no list
// selects nothing. A column field names the variable a list column is bound
// to; a line is 1-based.
constexpr ComponentWord ServiceGetListCell = 39; // (list, column field, value type, buffer, pair: line, max)
constexpr ComponentWord ServiceGetListCellNumber = 40;     // (list, line, column field, double* out)
constexpr ComponentWord ServiceSetListCell = 41;           // (list, line, column field, value type, value)
constexpr ComponentWord ServiceSetListCellNumber = 42;     // (list, line, column field, const double*)
constexpr ComponentWord ServiceDescribeVariable = 45;      // (ComponentVariableRecord*)
constexpr ComponentWord ServiceDescribeWindowField = 46;   // (ComponentVariableRecord*)
constexpr ComponentWord ServiceSharedValue = 47;           // (ComponentVariableRecord*)
constexpr ComponentWord ServiceDecodeHexData = 50;         // (counted text, byte buffer out)
constexpr ComponentWord ServiceGetColumnNames = 52;        // (list, max, char buffer out)
constexpr ComponentWord ServiceListColumnStatistics = 54;  // (list, ComponentColumnStatistics*): see below
constexpr ComponentWord ServiceGetBindingText = 55;        // (binding, buffer): 1 when the text is empty
constexpr ComponentWord ServiceDescribeField = 63;         // (ComponentFieldDescription*): see below
constexpr ComponentWord ServiceTakeLastKey = 64;           // (2-byte buffer, text buffer or null)
constexpr ComponentWord ServiceConvertCharacters = 65;     // (text, length, direction 1 or 2)
constexpr ComponentWord ServiceGetWindowInstanceData = 66; // (binding, int32_t* out): 0, or 0xFFFF
constexpr ComponentWord ServiceRunHelp = 67;        // (C string help file, command, data): 0, or 0xFFFF
constexpr ComponentWord ServiceIsListCellNull = 68; // (list, column field, line): 1 when null
constexpr ComponentWord ServiceGetListColumns = 69; // (list, ComponentListColumnsRequest*): 0, or -1

// The record of the variable services 45 to 47 (little-endian, 334 bytes;
// the component owns it). Its parts overlap by service, so it is read and
// written at the offsets below:
//
//   OFFSET SIZE 45 DESCRIBE VARIABLE   46 DESCRIBE WINDOW FIELD     47 SHARED VALUE
//   0      1    name length (in/out)   class name length (in)       name length
//   1      255  name (in/out)          [library "."] window class   value name
//                                      (in); the data variable's
//                                      name (out, operation 2)
//   256    2    field number           field ident (above 1000) or
//                                      order number (in); the data
//                                      variable's field number (out)
//   258    2    stored type code, -1   field kind, -1
//   260    4    length, -1             object count (operation 4), -1
//   262    2                           operation: 2 describe a      operation: 1 get,
//                                      field, 4 count objects       2 set, 3 create,
//                                                                   4 delete
//   264    8    0                      four position values
//   272    4                           flags (below)                value
//   276    1                           the font's style byte
//   278    2                           the font's size
//   296    16                          the field's rectangle: left,
//                                      top, right, bottom, 32-bit
//   320    8                           the field's binding (a pointer)
//                                      when bit 3 of the flags was set
//                                      and it is an external object
//                                      field, else 0
//   328    4                           the window instance's window
//   332    2    status: 1 described    status: 1 done               status: 1 done
//
// Service 46, offset 272 out: with bit 3 of its input clear, the data
// variable's group code times 4 plus the field's flag value.
constexpr int32_t ComponentVariableRecordSize = 334;
constexpr int32_t VariableRecordNameLength = 0;
constexpr int32_t VariableRecordName = 1;
constexpr int32_t VariableRecordField = 256;
constexpr int32_t VariableRecordType = 258;
constexpr int32_t VariableRecordLength = 260;
constexpr int32_t VariableRecordOperation = 262;
constexpr int32_t VariableRecordPositions = 264;
constexpr int32_t VariableRecordValue = 272;
constexpr int32_t VariableRecordStyle = 276;
constexpr int32_t VariableRecordFontSize = 278;
constexpr int32_t VariableRecordRectangle = 296;
constexpr int32_t VariableRecordBinding = 320;
constexpr int32_t VariableRecordWindow = 328;
constexpr int32_t VariableRecordStatus = 332;
// The operations of service 47.
constexpr int16_t SharedValueGet = 1;
constexpr int16_t SharedValueSet = 2;
constexpr int16_t SharedValueCreate = 3;
constexpr int16_t SharedValueDelete = 4;

// The record of service 54: the column's statistics (48 bytes; the column
// field is given, 0 for none, and the rest is written). The result is the
// command flag when a column field was given, else 1; 0 when the column
// field names no variable or the list has no lines.
#pragma pack(push, 2)
struct ComponentColumnStatistics {
    int16_t columnField;
    uint8_t unused[4];
    int32_t lineCount;
    int32_t currentLine;
    int16_t column;
    double minimum;
    double maximum;
    double average;
    double sum;
};
#pragma pack(pop)
static_assert(sizeof(ComponentColumnStatistics) == 48);
static_assert(offsetof(ComponentColumnStatistics, lineCount) == 6);
static_assert(offsetof(ComponentColumnStatistics, currentLine) == 10);
static_assert(offsetof(ComponentColumnStatistics, column) == 14);
static_assert(offsetof(ComponentColumnStatistics, minimum) == 16);
static_assert(offsetof(ComponentColumnStatistics, sum) == 40);

// The record of service 63. Mode -1 asks whether the service is there (the
// mode becomes 1); a mode of 0 or below answers 1. A field number given
// writes the variable's name; else the name given is resolved: 0 and the
// field number, 3 when it names nothing, 4 when it is empty, 255 outside a
// call. With 0 the type code, subtype and length are written.
struct ComponentFieldDescription {
    int16_t mode;
    int16_t field;
    uint8_t nameLength;
    uint8_t name[255];
    int16_t typeCode;
    int16_t subtype;
    int32_t length;
};
static_assert(offsetof(ComponentFieldDescription, nameLength) == 4);
static_assert(offsetof(ComponentFieldDescription, typeCode) == 260);
static_assert(offsetof(ComponentFieldDescription, subtype) == 262);
static_assert(offsetof(ComponentFieldDescription, length) == 264);

// The request of service 69: the names of the list's columns joined by ","
// into the text buffer (a C string), and their field numbers, ended by 0,
// into the number array. The names stop at the maximum number of names (0:
// 256 when no numbers are wanted) and at the maximum text length; the
// commas are counted in the total even where the name after them did not
// fit. Out: the total plus 4, and the number of columns.
struct ComponentListColumnsRequest {
    uint8_t unused;
    uint8_t wantText;
    uint8_t qualifiedNames;
    uint8_t wantFieldNumbers;
    int16_t maximumTextLength;
    int16_t maximumNames;
    int16_t textLength;
    int16_t columnCount;
    char* text;
    int16_t* fieldNumbers;
};
static_assert(offsetof(ComponentListColumnsRequest, maximumTextLength) == 4);
static_assert(offsetof(ComponentListColumnsRequest, textLength) == 8);
static_assert(offsetof(ComponentListColumnsRequest, columnCount) == 10);
static_assert(offsetof(ComponentListColumnsRequest, text) == 16);
static_assert(offsetof(ComponentListColumnsRequest, fieldNumbers) == 16 + sizeof(void*));

// The binding of an external object field: its object library gets its
// address in the instance slot with each event (kind 4) and reads the
// field through it. The field refreshes it before each event. Texts are
// counted: byte 0 the capacity (255), byte 1 the length, then the
// characters. On 64-bit the handles and addresses are pointer-sized at
// aligned offsets; the texts stay where 32-bit had them.
constexpr int32_t BindingTextSize = 257;
struct ComponentObjectBinding {
    uint16_t ident;           // the field's ident
    uint8_t unused0[6];
    uintptr_t window;         // the window handle of the field's drawing port
    uint32_t eventWords[6];   // set by the field for some events
    uint8_t unused1[336];
    uintptr_t windowAgain;    // the same window handle
    uintptr_t deviceContext;  // the port's device context (0 when it has none)
    uint16_t zero;
    uint8_t unused2[6];
    uintptr_t font;           // the address of the port's font
    uint16_t pointSize;       // the font's size
    uint16_t style;           // the port's style byte, which follows its font
    uint16_t styleAgain;
    uint8_t unused3[552];
    uint8_t routineText[BindingTextSize]; // library "/" export, then "(parameters)" or nothing
    uint8_t unused4[2];
    uint8_t secondText[BindingTextSize];  // read by service 55
    uint8_t unused5[6];
    uintptr_t field;          // the owning window field
};
static_assert(offsetof(ComponentObjectBinding, window) == 8);
static_assert(offsetof(ComponentObjectBinding, eventWords) == 16);
static_assert(offsetof(ComponentObjectBinding, windowAgain) == 376);
static_assert(offsetof(ComponentObjectBinding, deviceContext) == 384);
static_assert(offsetof(ComponentObjectBinding, zero) == 392);
static_assert(offsetof(ComponentObjectBinding, font) == 400);
static_assert(offsetof(ComponentObjectBinding, pointSize) == 408);
static_assert(offsetof(ComponentObjectBinding, style) == 410);
static_assert(offsetof(ComponentObjectBinding, routineText) == 966);
static_assert(offsetof(ComponentObjectBinding, secondText) == 1225);
static_assert(offsetof(ComponentObjectBinding, field) == 1488);
static_assert(sizeof(ComponentObjectBinding) == 1496);
