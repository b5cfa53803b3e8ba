// ClassObjectIterator: the one way in which the program reads and changes
// the objects of a window class or a report class.
//
// A window or report class holds its objects as lines of two lists of its
// content row (library/store/class_content.h): column 4 the field list, one
// line per field (kinds 0 to 12), and, in window classes, column 8 the
// background-object list (texts, boxes, lines, ovals, pictures: types 16 to
// 31). Report classes have no background list; all their objects, section
// markers included, are lines of the field list. The methods list (column 5)
// keeps the name of field n as the name of method n.
//
// The iterator is a class method table over the class item with a current
// index that selects one object:
//
//   INDEX            OBJECT
//   0                none
//   1 to 0x3FFF      field n: line n of the field list
//   0x4000           none
//   0x4001 upward    background object n: line (index - 0x4000) of the
//                    background-object list
//
// An index past the end of its list selects nothing. The columns of an
// object row:
//
//   COLUMN  HOLDS
//   1       serial of the object within the class; its field ident is
//           serial + 1000
//   2       object type: 0 to 12 fields, 16 to 31 background objects, 32 a
//           report section marker, 33 a report object with a value in 27
//   3       sub-kind of a field (16-bit)
//   4, 5    left, top (pixels; report classes thousandths of an inch and a
//           line number)
//   6, 7    width, height (a negative height counts text lines; type 22:
//           the end point)
//   8       report classes: extra vertical offset in points
//   9       the object's variable, a reference token
//   10      16-bit value of buttons
//   11      object text: a token whose kind byte is the text's kind
//   12, 13  flag word and option word (bit 4 of 13 on every new object)
//   14-21, 31, 32, 34   appearance values
//   22-26   section marker: kind and four numbers
//   27      value of a type-33 object
//   29      container number: order number of the repeating-row field that
//           holds the object; 0 the window itself
//   30, 39  32-bit values; 35 a 16-bit value (0 or less reads as 5)
//   33      design group number
//   36, 37  display format and input mask: kind-16 tokens
//   38      format table of column 36: 0 numbers, 1 dates, 2 booleans,
//           3 times
//   40, 41  16-bit value of push buttons, 32-bit value of type 10
//   42, 43  3-D frame style byte and icon identifier
//
// The text of a repeating-row field (type 12) begins with its title part:
// a 32-bit big-endian length n and n bytes. It is there only when the text
// holds all 4 + n bytes.
#pragma once

#include <cstdint>
#include <functional>

#include "core/memory/counted_string.h"
#include "data/context/variable_reference.h"
#include "method/store/class_method_table.h"
#include "shell/drawing/geometry.h"

class DrawingPort;
class Library;
class ListObject;
class MemoryBlock;
struct ObjectDescriptor;
struct StyleValue;

// The appearance code of the font style, which only report objects take.
constexpr int16_t AppearanceFontStyle = 7;
// The window class holds 500 fields already.
constexpr int16_t ErrorTooManyFields = 4060;
// The window class holds 1500 background objects already.
constexpr int16_t ErrorTooManyBackgroundObjects = 4075;
// The report class holds 1500 objects already.
constexpr int16_t ErrorTooManyReportObjects = 5056;
// The object type does not belong in the class.
constexpr int16_t ErrorObjectTypeRefused = 1;

// The limits of a class's lists.
constexpr int32_t MaximumWindowFields = 500;
constexpr int32_t MaximumBackgroundObjects = 1500;
constexpr int32_t MaximumReportObjects = 1500;

// The index of the first background object; the index itself names none.
constexpr int16_t BackgroundIndexBase = 0x4000;
// Idents of fields are their serials plus this.
constexpr int32_t FieldIdentBase = 1000;

// Columns of an object row.
constexpr int16_t ObjectColumnSerial = 1;
constexpr int16_t ObjectColumnType = 2;
constexpr int16_t ObjectColumnSubKind = 3;
constexpr int16_t ObjectColumnLeft = 4;
constexpr int16_t ObjectColumnTop = 5;
constexpr int16_t ObjectColumnWidth = 6;
constexpr int16_t ObjectColumnHeight = 7;
constexpr int16_t ObjectColumnReportOffset = 8;
constexpr int16_t ObjectColumnVariable = 9;
constexpr int16_t ObjectColumnButtonValue = 10;
constexpr int16_t ObjectColumnText = 11;
constexpr int16_t ObjectColumnFlags = 12;
constexpr int16_t ObjectColumnOptions = 13;
constexpr int16_t ObjectColumnSectionKind = 22;
constexpr int16_t ObjectColumnValue33 = 27;
constexpr int16_t ObjectColumnContainer = 29;
constexpr int16_t ObjectColumn30 = 30;
constexpr int16_t ObjectColumnGroup = 33;
constexpr int16_t ObjectColumn35 = 35;
constexpr int16_t ObjectColumnDisplayFormat = 36;
constexpr int16_t ObjectColumnInputMask = 37;
constexpr int16_t ObjectColumnFormatTable = 38;
constexpr int16_t ObjectColumn39 = 39;
constexpr int16_t ObjectColumn40 = 40;
constexpr int16_t ObjectColumn41 = 41;
constexpr int16_t ObjectColumnFrameStyle = 42;
constexpr int16_t ObjectColumnIcon = 43;
constexpr int16_t ObjectColumnCount = 43;

// Object types with a meaning of their own here.
constexpr int16_t ObjectTypeEntry = 0;
constexpr int16_t ObjectTypePushButton = 3;
constexpr int16_t ObjectTypeRepeatingRow = 12;
constexpr int16_t ObjectTypeFirstBackground = 16;
constexpr int16_t ObjectTypeText = 16;
constexpr int16_t ObjectTypeLine = 22;
constexpr int16_t ObjectTypeLastBackground = 31;
constexpr int16_t ObjectTypeSection = 32;
constexpr int16_t ObjectTypeReportValue = 33;

// Bits of the flag word (column 12) and the option word (column 13).
constexpr int32_t ObjectFlagCalculated = 1 << 2;
constexpr int32_t ObjectFlagWindowDefaults = (1 << 7) | (1 << 10);
constexpr int32_t ObjectFlag26 = 1 << 26;
constexpr int32_t ObjectOptionNew = 1 << 4;
constexpr int32_t ObjectOptionLocked = 1 << 6;

// Columns of the class properties row that the iterator keeps.
constexpr int16_t ClassPropertyInitialised = 1;
constexpr int16_t ClassPropertySerial = 2;
constexpr int16_t ClassPropertyTitle = 3;
constexpr int16_t ClassPropertyStyle = 5;
constexpr int16_t ClassPropertyReportSettings = 6;
constexpr int16_t ClassPropertyColour = 12;
constexpr int16_t ClassProperty13 = 13;
constexpr int16_t ClassPropertyAlternateColour = 18;
constexpr int16_t ClassPropertyAlternateSet = 19;

// The screen values that object geometry uses: the dots per inch of the
// screen, the scroll bar thickness and the dialog base units in pixels.
// They hold the values of a 96-dpi screen until the program sets them.
struct ObjectScreenValues {
    int16_t horizontalDpi = 96;
    int16_t verticalDpi = 96;
    int16_t scrollBar = 17;
    int16_t dialogBaseHeight = 13;
    int16_t dialogBaseWidth = 6;
};
ObjectScreenValues& ScreenValuesOfObjects();

// A rectangle designed on a desktop of the design size scaled to the one
// of the desktop size (each ratio 1 when its design value is 0; products
// truncated toward zero).
Rect ScaleRectangleToDesktop(Rect rect, int32_t desktopWidth, int32_t desktopHeight, int32_t designWidth,
                             int32_t designHeight);
int32_t ScaleCoordinateToDesktop(int32_t value, bool horizontal, int32_t desktopWidth, int32_t desktopHeight,
                                 int32_t designWidth, int32_t designHeight);

// What the owner window of an iterator (a window instance or a design
// window) asks of the painting of the class's objects. The owner keeps it;
// the iterator only reads it.
struct ClassObjectDisplay {
    // A grey frame around objects that draw no visible frame of their own.
    bool outline = false;
    // Field pictures show the order number in place of the describing text.
    bool objectNumbers = false;
    // Report section markers drawn as lines, not as bands.
    bool sectionLines = false;
};

class ClassObjectIterator : public ClassMethodTable {
public:
    ClassObjectIterator() = default;
    // The class at the address; report tells a report class. Without an
    // error pointer a failure to load it is fatal.
    ClassObjectIterator(const ItemAddress& address, bool report, int16_t* error = nullptr);
    ClassObjectIterator(Library* library, int32_t classItem, bool report, int16_t* error = nullptr);
    // A new unsaved content read from the block (owned), of a report class
    // when report is set, else of a window class.
    ClassObjectIterator(MemoryBlock*& block, Library* owner, bool report, int16_t* error = nullptr);
    // An existing content row, owned or not.
    ClassObjectIterator(ListObject* content, bool owns, Library* owner, bool report,
                        int16_t* error = nullptr);
    ~ClassObjectIterator() override = default;

    // Takes over the other iterator's class, current index, report flag
    // and class address without owning the content.
    int16_t CopyFrom(const ClassObjectIterator& other);

    // Takes the lists from the content and gives a new class its defaults
    // once (and saves it).
    void Init();

    // The window instance or design window the iterator serves, or none.
    // The owner is a VisualObject; its display flags (none: all off) stay
    // the owner's.
    void SetOwnerObject(void* owner, const ClassObjectDisplay* display = nullptr) {
        m_ownerObject = owner;
        m_display = display;
    }
    void* OwnerObject() const { return m_ownerObject; }
    ClassObjectDisplay Display() const { return m_display != nullptr ? *m_display : ClassObjectDisplay{}; }
    bool IsReport() const { return m_report; }
    const ItemAddress& GetClassAddress() const { return m_address; }
    // A copy of a class's content names the class it was copied from, so
    // that the variables of its objects are that class's.
    void SetClassAddress(const ItemAddress& address) { m_address = address; }

    // The class properties row: read only (null when the class has none)
    // or for change (made when absent; the class is marked changed), and
    // one of its sub-rows the same way.
    ListObject* PropertiesRow(bool forChange);
    ListObject* PropertySubRow(int16_t column, bool forChange);

    // ---- Navigation ----
    // The next (previous) object in drawing order: background objects other
    // than texts, then texts, then the fields; false and index 0 at the end.
    bool Next(bool markedOnly = false);
    bool Previous(bool markedOnly = false);
    // Makes the index current; 0 when it selects nothing.
    bool SeekIndex(int32_t index);
    // The index after (+1) or before (-1) a given one in list order, fields
    // first; 0 gives the current index; 0 past either end.
    int16_t StepIndex(int32_t index, int direction) const;
    int16_t CurrentIndex() const { return m_index; }
    int16_t LastIndex() const;
    int32_t ObjectCount() const { return FieldCount() + BackgroundCount(); }
    int32_t FieldCount() const;
    int32_t BackgroundCount() const;
    // By field ident (above 999), or in window classes by order number.
    bool SeekFieldIdent(int32_t number);
    bool SeekFieldByName(const CountedString& name);
    // The current object's row loaded in its list (null without one).
    ListObject* CurrentRow() const;
    ListObject* CurrentRowForEdit();
    void SetMarked(bool on);
    bool IsMarked() const;

    // ---- Type tests of the current object ----
    int16_t ObjectType() const;
    bool IsField() const;
    bool IsBackgroundObject() const;
    bool IsType16() const { return HasObject() && ObjectType() == ObjectTypeText; }
    bool IsType22() const { return HasObject() && ObjectType() == ObjectTypeLine; }
    bool IsType32() const { return HasObject() && ObjectType() == ObjectTypeSection; }
    bool IsType33() const { return HasObject() && ObjectType() == ObjectTypeReportValue; }
    bool IsRepeatingRowField() const { return HasObject() && ObjectType() == ObjectTypeRepeatingRow; }
    bool IsCalculated() const { return (GetColumn(ObjectColumnFlags) & ObjectFlagCalculated) != 0; }
    bool IsSizedText() const { return IsType16() && GetColumn(ObjectColumnHeight) != -1; }
    bool TestFlag26() const;
    // The token kind of the object text: 0 name, 1 and 28 calculation, 14
    // and 16 plain text.
    uint8_t ValueKind() const;
    static uint8_t ValueKindOf(int16_t type, int32_t flags);

    // ---- Columns of the current object ----
    // Integer value of a column (0 without object or value).
    int32_t GetColumn(int16_t column) const;
    // Stores an integer into a column and marks the class changed.
    void SetColumn(int16_t column, int32_t value);
    int32_t CurrentFieldIdent() const;
    void SetFieldIdent(int32_t ident);
    int32_t GetContainerNumber() const { return GetColumn(ObjectColumnContainer); }
    void SetContainerNumber(int32_t value) { SetColumn(ObjectColumnContainer, value); }
    void GetColumns12And13(int32_t& flags, int32_t& options) const;
    void SetColumns12And13(int32_t flags, int32_t options);
    int32_t ReportLineOffset(bool relative) const;
    int32_t GetColumn27() const { return IsType33() ? GetColumn(ObjectColumnValue33) : 0; }
    int32_t GetColumn30() const { return GetColumn(ObjectColumn30); }
    void SetColumn30(int32_t value) { SetColumn(ObjectColumn30, value); }
    int32_t GetColumn38() const { return GetColumn(ObjectColumnFormatTable); }
    void SetColumn38(int32_t value) { SetColumn(ObjectColumnFormatTable, value); }
    int32_t GetColumn39() const { return GetColumn(ObjectColumn39); }
    void SetColumn39(int32_t value) { SetColumn(ObjectColumn39, value); }
    int16_t GetColumn35() const;
    void SetColumn35(int16_t value) { SetColumn(ObjectColumn35, value); }
    void GetIcon(uint8_t& frameStyle, int32_t& icon) const;
    void SetIcon(uint8_t frameStyle, int32_t icon);
    // Columns 36 and 37 as text (cut to the string's capacity); with
    // expand a leading "1" is dropped and a leading "0" followed by an
    // entry number names an entry of the library's format table.
    void GetLimitedText(CountedString& out, bool expand) const;
    void GetColumn37Text(CountedString& out, bool expand) const;
    void SetColumn36Text(const CountedString& text);
    void SetColumn37Text(const CountedString& text);

    // ---- Object text ----
    // Kind, bytes and length of the text (the bytes stay the row's); an
    // empty text reports ValueKind.
    void GetObjectText(uint8_t& kind, const uint8_t*& bytes, int32_t& length) const;
    void SetObjectText(uint8_t kind, const uint8_t* bytes, int32_t length);
    // Type 12: the title part; other types the whole text of 1 to 255
    // bytes. False when there is none.
    bool GetTextObjectTitle(uint8_t& kind, CountedString& out) const;
    // Type 12: the title part replaced, the rest kept; other types: the
    // text when the kind is the object's, else an empty text of the kind.
    void ReplaceTextPart(uint8_t kind, const uint8_t* bytes, int32_t length, bool& redraw, bool& changed);
    // Where the title part of a type-12 text ends: 4 + n when the text
    // holds all of it, else 0 (no title part).
    static int32_t TitlePartLength(const uint8_t* bytes, int32_t length);

    // ---- Descriptor and appearance (windows/object_descriptor.cpp) ----
    // The current object's kind, geometry, variable and options (the
    // applicable ones too when for edit); the empty descriptor with the
    // class address as its variable when no object is current. 0.
    int16_t GetObjectDescriptor(ObjectDescriptor& out, bool forEdit) const;
    // Writes the descriptor back into the current object's columns; the
    // out flags tell that the object must be drawn again, that its
    // descriptor was read again (reload) and that the class changed.
    void StoreObjectDescriptor(ObjectDescriptor& descriptor, bool redraw, bool& redrawNeeded, bool& reload,
                               bool& changed, bool keepGeometry);
    // The kind a field of the variable's value type would be (27 a
    // picture, 29 a list); the descriptor's kind is changed to fit. 0 and
    // nothing changed for background objects and unset variables.
    int16_t FitKindToVariable(ObjectDescriptor& descriptor, int32_t valueType) const;
    // The appearance value of a code 1 to 14, and its store (nothing when
    // the object is locked in place).
    void GetAppearance(int16_t code, StyleValue& out) const;
    void SetAppearance(const StyleValue& value);
    bool HasCapability(int16_t code) const;
    static bool SupportsAppearance(int16_t type, bool report, int16_t code);
    bool IsPositionLocked() const { return (GetColumn(ObjectColumnOptions) & ObjectOptionLocked) != 0; }

    // ---- Geometry (fields/field_geometry.cpp) ----
    // The pixel rectangle the current object occupies at run time (the
    // stored position 0,0 is pixel 1,1), scaled to the desktop when asked.
    void GetRectangle(Rect& out, bool scale = false) const;
    // Stores a pixel rectangle back into columns 4 to 8 (the position only
    // when asked).
    void SetRectangle(Rect rect, bool positionOnly = false);
    // Rewrites the stored geometry in its normal form.
    void NormaliseRectangle();
    // Grows a rectangle by the frame an object of the type draws around it
    // (to outer), or takes the frame off again.
    void AdjustForFrame(Rect& rect, int16_t type, bool report, bool toOuter, bool force) const;
    // Moves or stretches the edges the object floats with by the window's
    // change of size.
    void ApplyFloatingEdges(Rect& rect, int16_t dx, int16_t dy) const;
    // Resizes the object to its content; it measures in its parent's port,
    // so without one it changes nothing and answers false.
    bool SizeToFit(bool redraw, bool growSingleLine);
    // The class's column-17 flag (window classes only).
    bool IsFlag17Set() const;

    // ---- Colours (fields/field_colours.cpp) ----
    // The resolved colours of the current object.
    void GetColours(int16_t& pattern, uint32_t& fore, uint32_t& back, uint32_t& text, uint32_t& frame) const;
    // The class background: the class colour and its alternate, and the
    // pattern; both the library's window colour when neither is set.
    void GetBackgroundColours(uint32_t& fore, uint32_t& back, int16_t& pattern) const;
    bool IsColumn13Bit4Clear() const { return (GetColumn(ObjectColumnOptions) & ObjectOptionNew) == 0; }
    void SetPlainLook();
    void SetExtendedLook();

    // ---- Description texts (windows/object_descriptions.cpp) ----
    // One text of the current object by mode: 0 the name or the label, 1
    // the name, 2 the second text, 3 and 4 value texts, 5 the type name, 6
    // and 7 the position, 8 option letters, 98 the justification; empty
    // when nothing applies.
    void DescribeObject(int16_t mode, CountedString& out) const;
    // With the flag set, appends letter n of the table (nothing for a
    // letter beyond it).
    static void AppendOptionLetter(bool flag, CountedString& out, const CountedString& letters, int32_t n);

    // ---- Painting (fields/class_object_painting.cpp) ----
    // Paints the current object into the port (none: the owner's; nothing
    // without an owner) at the object rectangle, when it meets the clip.
    // An object inside a repeating-row field is painted only when inside
    // is set (its container paints it); with show values (run-time
    // windows) a text object shows its evaluated text, else its source.
    void PaintObject(DrawingPort* port, Rect objectRect, Rect clip, bool inside, bool showValues);
    // Paints every object from the first as PaintObject does (not inside,
    // source texts), each at its rectangle moved by origin; leaves the
    // iterator past the last.
    void PaintAllObjects(DrawingPort* port, Point origin, Rect clip);
    // The background shapes (types 17 and 20 to 24); scale multiplies pen
    // sizes and frame offsets (1 on the screen).
    void PaintShape(DrawingPort& port, Library* library, Rect objectRect, Rect clip, int16_t scale,
                    bool outline, bool inside);

    // ---- Hits and handles (fields/class_object_hits.cpp) ----
    // Marks the screen area of the current object for repainting in every
    // visible piece of its owner window.
    void InvalidateObjectArea();
    // Whether the point (class pixels) hits the current object; distance is
    // 0 for a line, else the point's distance from the nearest edge.
    bool HitTestObject(Point point, int16_t& distance) const;
    // The four selection handles of the current object (class pixels):
    // top-left, top-right, bottom-left, bottom-right; a line has its two in
    // the first and last places at its ends; section markers and value
    // objects have none (four empty rectangles).
    void GetSelectionHandles(Rect out[4]) const;

    // ---- Report lines (fields/report_objects.cpp) ----
    // Gives every section marker a line of its own, moves the other objects
    // off the markers' lines and sorts the field list by line (background
    // objects by position when asked, else after their marker in their
    // present order); the current index follows its object. Whether any
    // object changed line. Report classes only.
    bool SortReportObjects(bool backgroundByPosition, int16_t& currentIndex);
    // Opens line k: objects from line k to 238 move one line down, those on
    // the last line are deleted. Report classes only.
    void InsertReportLine(int32_t line);
    // Removes lines first to last: their objects are deleted, those below
    // move up. Nothing for a range that is reversed or longer than 32767
    // lines. Report classes only.
    void DeleteReportLines(int32_t first, int32_t last);

    // ---- Object order (fields/object_order.cpp) ----
    // The section markers in list order up to the first end marker: 0, or
    // the error of a kind met twice (the marker stays current), of no record
    // section, or of no end marker. Kinds outside 0 to 25 are not checked.
    // Report classes only (window classes 0).
    int16_t CheckReportSections();
    // Gives the current section marker the kind that follows the last
    // checked marker above its line.
    void NextSectionKind();
    // Window classes: sorts the marked fields by their place (in bands of
    // rows, or of columns), the unmarked ones below count staying first and
    // the others last; methods and contained objects follow their fields,
    // and the current index its field.
    void SortFieldsByPosition(int32_t count, bool byRows, int16_t& currentIndex);
    // Moves the marked objects (report classes: of the field list; window
    // classes: of the background list) one place toward the start or the
    // end, or, gathering, all of them together there in their order. The
    // current index follows its object. Whether anything moved.
    bool MoveMarkedObjects(bool towardEnd, bool gather, int16_t& currentIndex);
    // Every reference of the class through the integer map (an IntegerMap):
    // the report settings' files and sort fields or the window title, each
    // object's variable and text, then the methods. 0 or the error.
    int16_t RenumberReferences(void* map) override;
    // With library setting 3 of the current library on: every picture
    // object of more than 16 bytes whose picture is of neither kind 0 nor 5
    // becomes a bitmap, the user asked once first (No changes nothing).
    void ConvertPicturesToBitmaps();
    // The first object whose content the clipboard can take as the kind
    // asked: texts (16 or 17) from a text object's bytes (17) or another
    // object's name (16), pictures (18 or 19) from a picture object's bytes
    // (18). The kind found and the bytes; false when no object has any.
    bool FindClipboardContent(int32_t& kind, MemoryBlock& out);

    // ---- Field names ----
    void GetFieldName(CountedString& out) const;
    void GetFieldNameText(CountedString& out) const;
    void RenameField(const CountedString* name);
    bool HasDefaultName() const;

    // ---- Structure ----
    int16_t InsertObject(int16_t type, bool append, int32_t top, int32_t left, int32_t height, int32_t width,
                         bool quiet);
    // Inserts a copy of the object the source stands on (placed as
    // InsertObject places a new one): its appearance, group and container
    // numbers, descriptor, icon, formats, button value and text. The source
    // is put back on its object (both may walk one class). With a source
    // class (a copy from another class) the variable is found again by its
    // name here (left empty when the name names none) and a calculated text
    // is tokenised again here. 0 or the error of InsertObject.
    int16_t CopyObjectFrom(ClassObjectIterator& source, bool append, const ItemAddress* sourceClass,
                           bool quiet);
    void DeleteCurrentObject();
    void DeleteMarkedObjects();
    void DeleteAllObjects();
    void SwapContainerNumbers(int32_t a, int32_t b);

private:
    // Runs read with the method of the current field's number selected (the
    // selection put back after); false, without running it, for no field.
    bool WithFieldMethodSelected(const std::function<void()>& read) const;
    bool HasObject() const { return ListOf(m_index) != nullptr; }
    // The list and line an index names (null when none).
    ListObject* ListOf(int32_t index, int32_t* line = nullptr) const;
    static int32_t IntegerAt(ListObject& list, int32_t line, int16_t column);
    static void SetIntegerAt(ListObject& list, int32_t line, int16_t column, int32_t value);
    void MarkObjectsChanged(const ListObject* list);
    ListObject* ObjectList(int16_t column);
    void DefineObjectColumns(ListObject& list);
    // The next index of the drawing order after the given one (0 at the
    // end), and the one before it.
    int16_t DrawingSuccessor(int16_t index) const;
    int16_t DrawingPredecessor(int16_t index) const;
    // The first background line from..to (step) whose text-ness is the
    // one asked; 0 when none.
    int32_t FindBackground(int32_t from, int32_t step, bool text) const;
    // Adds delta to every container number of at least first.
    void ShiftContainers(int32_t first, int32_t delta);
    void DeleteObjectAt(int16_t index);
    void GiveDefaults();
    void GetTokenAt(int16_t column, uint8_t& kind, const uint8_t*& bytes, int32_t& length) const;
    void SetTokenAt(int16_t column, uint8_t kind, const uint8_t* bytes, int32_t length);
    void GetTokenText(int16_t column, CountedString& out, bool expand, bool mask) const;
    void SetTokenText(int16_t column, const CountedString& text);
    // Library setting n as an integer (0 without a library).
    int32_t LibrarySetting(int16_t n) const;
    // The line height of the current object's font, by the screen's
    // vertical resolution.
    int16_t FontLineHeight() const;
    // The look of a library colour index of a kind (-1 when none is set).
    uint32_t IndexColour(int16_t kind, int32_t index) const;

    bool m_report = false;
    ItemAddress m_address;
    ListObject* m_fields = nullptr;
    ListObject* m_background = nullptr;
    void* m_ownerObject = nullptr;
    const ClassObjectDisplay* m_display = nullptr;
    int16_t m_index = 0;
};
