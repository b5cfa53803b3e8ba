/*
 * Builds a window or report class from the fields of a file class. GenerateWindowClass and
 * GenerateReportClass drive the work: CreateGeneratedClass settles which class item is used,
 * OpenAndClear opens and empties it, MeasureLabelColumn sets the columns, and AddFieldObjects
 * places a data object and a label per accepted field. A LayoutRecord carries the running rows and
 * columns between these steps, so their order matters. Windows are measured in pixels, reports in
 * thousandths of an inch across and text lines down. Saving is the last step, so a step that fails
 * returns before SaveClass is reached.
 */
#include "design/class_generator.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/host/user_dialogs.h"
#include "core/memory/memory_block.h"
#include "core/text/number_text.h"
#include "core/text/resource_text.h"
#include "core/values/value_types.h"
#include "data/context/data_facade.h"
#include "data/context/variable_reference.h"
#include "fields/field_factory.h"
#include "library/content/definition_reader.h"
#include "library/manage/class_management.h"
#include "library/manage/open_libraries.h"
#include "library/manage/style_value.h"
#include "library/store/library.h"
#include "method/stored_method_line.h"
#include "method/text/generated_methods.h"
#include "shell/drawing/drawing_port.h"
#include "shell/drawing/drawing_values.h"
#include "shell/native_windows/class_objects.h"
#include "windows/class_properties.h"
#include "windows/object_descriptor.h"

namespace {

// Object types the generator makes.
constexpr int16_t EntryObject = 0;
constexpr int16_t CheckBoxObject = 1;
constexpr int16_t PushButtonObject = 3;
constexpr int16_t PictureObject = 6;
constexpr int16_t TextObject = 16;
constexpr int16_t SectionObject = 32;

// Report sections.
constexpr int16_t SectionHeading = 1;
constexpr int16_t SectionRecord = 2;
constexpr int16_t SectionEnd = 14;
constexpr int16_t SectionAfterTallField = 15;

// Default fonts.
constexpr int WindowFieldFont = 19;
constexpr int WindowButtonFont = 18;
constexpr int ReportFieldFont = 20;
constexpr int ReportHeadingFont = 21;

// Options ("style bits") the generated objects carry.
constexpr int16_t OptionShortInteger = 18;
// Given to a columnar report field whose full width reaches ColumnCharacters; its text is then a
// calculation instead of the plain field.
constexpr int16_t OptionCutColumn = 14;
// The appearance that lets a report field of two lines wrap.
constexpr int16_t AppearanceWrap = 9;
constexpr int32_t WrapValue = 3;

// System values of group 100 in report headings.
constexpr int32_t SystemValueGroup = 100;
constexpr int16_t SystemValuePage = 61;
constexpr int16_t SystemValueCount = 62;
constexpr int16_t SystemValueDate = 63;

// Limits.
constexpr int32_t WindowFieldLimit = 490;
constexpr int32_t WindowFieldLimitNoButtons = 498;
constexpr int32_t ReportFieldLimit = 500;
// The examined limits count fields looked at, including those skipped for their type or empty
// name; the field limits count only fields placed.
constexpr int32_t WindowFieldsExamined = 500;
constexpr int32_t ReportFieldsExamined = 1500;
// A text line; a report that is not columnar stops taking fields once the next row reaches it.
constexpr int32_t ReportLastLine = 234;
// In thousandths of an inch, so a columnar report starts no further column at 30 inches or beyond.
constexpr int32_t ColumnLimit = 30000;
constexpr int32_t ColumnCharacters = 15;
// A name of 16 characters keeps 12 and gains three dots, which makes 15 again; a name of exactly
// 15 is left whole.
constexpr int32_t ColumnarNameCut = 15, ColumnarNameKept = 12;
// Serves as both the threshold and the length kept, so a name of 40 characters is measured as 32
// plus three dots, 35 in all.
constexpr int32_t LongNameCut = 32;
constexpr int32_t RowGap = 5;
constexpr int32_t LabelGapPixels = 10;
constexpr int32_t LabelGapThousandths = 50;
constexpr int32_t ColumnGap = 100;
constexpr int32_t PictureSize = 150;
// Height of a picture in a report, in text lines; windows use PictureSize for the height as well.
constexpr int32_t PictureLines = 8;
constexpr int32_t HeadingRightColumn = 3900;
// Pixels by which check boxes and pictures in a window stand left of the field column.
constexpr int32_t CheckBoxShift = 3;

// The eight buttons: text and button kind.
struct ButtonEntry {
    // Number of the resource text that AddButtons loads as the button's caption.
    int32_t text;
    int16_t kind;
};
// The order here is the order on the window. AddButtons gives the entry at index 1 the full width
// in a row, so moving entries changes which button is the wide one.
constexpr ButtonEntry Buttons[] = {{4083, 3}, {4084, 4}, {4085, 5}, {4086, 6},
                                   {4087, 7}, {4089, 9}, {4041, 1}, {4042, 2}};
constexpr int32_t ButtonSpacing = 30;
constexpr int32_t ButtonRowGap = 20;
constexpr int32_t NarrowerButton = 15;

// The place of one generation's objects.
struct LayoutRecord {
    // Rows are pixels in a window and text lines in a report. Outside columnar reports both rows
    // move together; in a columnar report the labels stay on a heading line while the fields stand
    // on a lower one.
    int32_t labelRow = 0;
    int32_t fieldRow = 0;
    int32_t labelColumn = 0;
    int32_t fieldColumn = 0;
    int32_t widest = 1;
    int32_t width = 0;
    int32_t lines = 1;
    int32_t height = -1;
    int32_t rowGap = RowGap;
    int32_t fieldLimit = 0;
    // Set by AddReportHeader; AddFieldObjects gives a long field two lines only when this is true.
    bool multiLine = false;
};

// One object to insert.
struct GeneratedObject {
    int16_t type = EntryObject;
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    // Negative heights count text lines: AddFieldObjects passes -2 for a wrapped report field and
    // -8 for a report picture. Positive heights are pixels.
    int32_t height = -1;
    // Borrowed, not owned: the reference must live until AddGeneratedObject has returned, which
    // copies it into the object's descriptor.
    const VariableReference* variable = nullptr;
    // Zero marks an unused slot and is skipped.
    int16_t options[2] = {0, 0};
    // Zero leaves the object without a font of its own; AddGeneratedObject then sets no
    // appearance.
    int fontNumber = 0;
    uint8_t fontStyle = 0;
    int16_t buttonKind = 0;
    int16_t section = 0;
};

// This test picks the units, the fonts and the field shapes throughout, so unitFlag has to be
// right before any measuring starts.
bool IsReport(const ClassGeneration& generation) {
    return generation.figures.unitFlag != 0;
}
// The report layout value is ignored for windows, so a leftover ColumnarLayout does no harm there.
bool IsColumnar(const ClassGeneration& generation) {
    return IsReport(generation) && generation.reportLayout == ColumnarLayout;
}

FontSpec DefaultFontOf(int number) {
    FontSpec font{};
    ClassGenerator().defaultFont(number, font);
    return font;
}

// Pixels across as thousandths of an inch on this screen.
int32_t ToThousandths(int32_t pixels) {
    // The lower bound of 1 keeps the division below from dividing by zero when the screen reports
    // no resolution.
    int32_t resolution = std::max<int32_t>(ScreenValuesOfObjects().horizontalDpi, 1);
    // Adding half the resolution rounds to the nearest unit: 100 pixels at 96 per inch give 100048
    // / 96 = 1042, where plain division would give 1041.
    return (pixels * 1000 + resolution / 2) / resolution;
}

// Turns a pixel measure into the unit of the class being made. Text widths and character advances
// come from the port in pixels, so they pass through here before they are mixed with layout
// columns.
int32_t Across(const ClassGeneration& generation, int32_t pixels) {
    return IsReport(generation) ? ToThousandths(pixels) : pixels;
}

// Changes the text in place, so callers pass a copy made for display and keep the raw name for
// lookups and calculations.
void Underscores(CountedString& text) {
    for (int32_t p = 1; p <= text.Length(); ++p) {
        if (text.Text()[p - 1] == '_')
            text.Text()[p - 1] = ' ';
    }
}

// MeasureLabelColumn and AddFieldObjects must both take the font from here, or the measured column
// would not fit the labels drawn.
int FieldFont(const ClassGeneration& generation) {
    return IsReport(generation) ? ReportFieldFont : WindowFieldFont;
}

int32_t TextWidthOf(DrawingPort& port, const CountedString& text, const FontSpec& font, uint8_t style) {
    return port.TextWidth(text.Text(), text.Length(), font, style);
}

// Stores a tokenised text of the kind as the current object's text.
int16_t SetObjectTextOf(ClassObjectIterator& it, uint8_t kind, const CountedString& text) {
    MemoryBlock tokens;
    int32_t errorStart = 0, errorEnd = 0;
    int16_t error = TokeniseMethodText(it.GetClassAddress(), kind, text.Text(), text.Length(), tokens,
                                       errorStart, errorEnd, false);
    // On failure the object keeps the text it had; the error positions are dropped and only the
    // code goes back to the caller.
    if (error == 0)
        it.SetObjectText(kind, tokens.Data(), tokens.Length());
    return error;
}

// The field's name qualified by its file class.
void QualifiedFieldName(const CountedString& fileClass, const CountedString& field, CountedString& out) {
    out.Copy(fileClass);
    String255 separators;
    LoadResourceText(TextNationalCharacters, separators);
    // The separator comes from the national characters text; a colon stands in when that text is
    // too short to hold the position.
    out.AppendChar(separators.Length() >= NationalLibrarySeparator ? separators.At(NationalLibrarySeparator)
                                                                   : ':');
    out.Append(field);
}

// The reference of the file class's field; false when it names none.
bool FieldReference(const ClassGeneration& generation, const CountedString& fileClass,
                    const CountedString& field, VariableReference& out) {
    String255 name;
    QualifiedFieldName(fileClass, field, name);
    ItemAddress scope;
    // The class is named inside the text itself, so the scope only has to give the library.
    scope.m_library = generation.library;
    out.Init();
    return FindFieldByName(out, scope, name, false);
}

// Inserts one object after the others and gives it its properties: 0 or
// the iterator's error.
int16_t AddGeneratedObject(const ClassGeneration& generation, ClassObjectIterator& it,
                           const GeneratedObject& object, const CountedString* text, uint8_t textKind) {
    // The calls that follow work on the iterator's current object, which is the one just inserted,
    // so nothing may move the iterator between them.
    int16_t error =
        it.InsertObject(object.type, true, object.top, object.left, object.height, object.width, true);
    if (error != 0) {
        return error;
    }
    it.SetColumn(ObjectColumnLeft, object.left);
    it.SetColumn(ObjectColumnTop, object.top);
    it.SetColumn(ObjectColumnWidth, object.width);
    it.SetColumn(ObjectColumnHeight, object.height);
    // A section marker needs only its place and kind. It returns before the descriptor, font and
    // text steps, which apply to the other object types.
    if (object.type == SectionObject) {
        it.SetColumn(ObjectColumnSectionKind, object.section);
        return 0;
    }
    ObjectDescriptor descriptor;
    // The descriptor is read, added to and stored back, so properties that are not set here keep
    // the values the insertion gave them.
    it.GetObjectDescriptor(descriptor, true);
    if (object.variable != nullptr)
        descriptor.variable.CopyFrom(*object.variable);
    for (int16_t option : object.options) {
        if (option != 0)
            descriptor.on.Add(option);
    }
    bool redraw = false, reload = false, changed = false;
    it.StoreObjectDescriptor(descriptor, false, redraw, reload, changed, true);
    if (object.buttonKind != 0)
        it.SetColumn(ObjectColumnButtonValue, object.buttonKind);
    if (object.fontNumber != 0) {
        StyleValue font;
        font.SetFromFont(generation.library, IsReport(generation), DefaultFontOf(object.fontNumber));
        // Set after SetFromFont so that the style asked for by the caller replaces whatever style
        // came with the default font.
        font.c = object.fontStyle;
        it.SetAppearance(font);
    }
    // A text that cannot be tokenised fails the call although the object is already inserted;
    // callers then give up the generation without saving.
    if (text != nullptr && !text->IsEmpty() && (error = SetObjectTextOf(it, textKind, *text)) != 0) {
        return error;
    }
    // Holds for entry fields, check boxes, push buttons and pictures, whose type numbers lie below
    // 16; labels are left out.
    if (object.type < TextObject)
        it.RenameField(nullptr);
    return 0;
}

// The file class of the settings, opened: 0 or the error shown.
int16_t OpenFileClass(const ClassGeneration& generation, DefinitionReader& reader) {
    int32_t item = 0, type = 0;
    // A name that exists but belongs to a class of another type is refused with the same message
    // as a name that is not found.
    if (!generation.library->FindItem(generation.settings->fileClassName, item, type, false, true) ||
        type != ClassTypeFile) {
        ShowOkMessage(ErrorGeneratorNoFileClass, nullptr);
        return ErrorGeneratorNoFileClass;
    }
    int16_t error = 0;
    reader.Open(generation.library, item, &error);
    if (error != 0)
        ShowOkMessage(error, nullptr);
    return error;
}

// The label and field columns from the widest field name.
void MeasureLabelColumn(const ClassGeneration& generation, DefinitionReader& reader, LayoutRecord& layout,
                        DrawingPort& port) {
    FontSpec font = DefaultFontOf(FieldFont(generation));
    // A missing setting counts as off, so long names are shortened for the measure.
    uint8_t* keepLong = OpenLibraries::CachedSetting4(generation.library);
    bool longNames = keepLong != nullptr && *keepLong != 0;
    int32_t widest = 1;
    // The loop measures fields that AddFieldObjects later skips too, so the column can be wider
    // than the longest label shown.
    for (int16_t n = 1; n <= reader.FieldCount(); ++n) {
        reader.SelectField(n);
        String255 name;
        reader.GetFieldName(name, true);
        if (!longNames) {
            // The shortening affects only this measure. AddFieldObjects builds its labels from the
            // full name and clamps their left edge at zero when they need more room.
            int32_t cut = IsColumnar(generation) ? ColumnarNameCut : LongNameCut;
            int32_t kept = IsColumnar(generation) ? ColumnarNameKept : LongNameCut;
            if (name.Length() > cut) {
                name.SetLength(kept);
                name.Append(String255("..."));
            }
        }
        Underscores(name);
        widest = std::max(widest, Across(generation, TextWidthOf(port, name, font, 0)));
    }
    layout.widest = widest;
    const GeneratorFigures& figures = generation.figures;
    // Example for a window with buttons at the left: labelLeft 10 and buttonWidth 100 give column
    // 120; with a widest name of 80 the fields start at 120 + 80 + 10 = 210.
    int32_t column = figures.labelLeft;
    if (generation.fieldLayout == ButtonsBelow || generation.fieldLayout == ButtonsAtTop)
        column += 10;
    else if (generation.fieldLayout == ButtonsAtLeft)
        column += figures.buttonWidth + 10;
    if (!IsReport(generation)) {
        layout.labelColumn = column;
        layout.fieldColumn = column + widest + LabelGapPixels;
    } else if (!IsColumnar(generation)) {
        // Only the column is converted here; widest has already gone through Across and is in
        // thousandths.
        layout.labelColumn = ToThousandths(column);
        layout.fieldColumn = layout.labelColumn + widest + 10;
    } else {
        layout.labelColumn = ToThousandths(column);
        // In a columnar report the label stands above its field, so both start at the same column.
        layout.fieldColumn = layout.labelColumn;
    }
}

// A field the generator can show: its data object kind, display length in
// characters and options.
struct FieldShape {
    int16_t type = EntryObject;
    int32_t characters = 10;
    int16_t option = 0;
    bool picture = false;
};

// Relies on the numeric order of the type constants: the values from TypeCharacter to TypeInteger
// are accepted as one range. TypeBinary27 is shown as a picture and has no place in a columnar
// report.
bool FieldTaken(const ClassGeneration& generation, int32_t valueType) {
    if (valueType >= TypeCharacter && valueType <= TypeInteger)
        return true;
    return valueType == TypeBinary27 && !IsColumnar(generation);
}

// Chooses the object type and the width in characters from the field type. secondText is filled
// only for a boolean field, and AddFieldObjects uses it as the check box text.
FieldShape ShapeOf(const ClassGeneration& generation, DefinitionReader& reader,
                   const DefinitionFieldType& type, String255& secondText) {
    FieldShape shape;
    switch (type.valueType) {
    case TypeCharacter:
        shape.characters = type.length;
        break;
    case TypeBoolean:
        shape.type = CheckBoxObject;
        reader.GetFieldText(secondText, true);
        // Matters in reports, where the boolean becomes an entry field and needs room for this
        // text.
        shape.characters = secondText.Length();
        break;
    case TypeInteger2:
        shape.characters = 5;
        shape.option = OptionShortInteger;
        break;
    case TypeNumber:
        // The subtype bit 0x20 selects the shorter display of 10 characters; other numbers get 17.
        shape.characters = (type.subtype & 0x20) != 0 ? 10 : 17;
        break;
    case TypeBinary27:
        shape.type = PictureObject;
        shape.picture = true;
        break;
    default:
        shape.characters = 10;
        break;
    }
    // Runs after the switch so that it overrides the check box type; the character count found
    // there is kept.
    if (IsReport(generation) && !shape.picture)
        shape.type = EntryObject;
    return shape;
}

// The labels and data objects of the file class's fields: 0 or the error
// shown.
int16_t AddFieldObjects(ClassGeneration& generation, ClassObjectIterator& it, LayoutRecord& layout,
                        DefinitionReader& reader, DrawingPort& port) {
    bool report = IsReport(generation);
    bool columnar = IsColumnar(generation);
    int32_t count = reader.FieldCount();
    // The message does not stop the work: the loop below goes on and places fields up to the
    // limit. The count compared includes fields of types that will be skipped.
    if (!report && count > layout.fieldLimit) {
        String255 limit;
        IntegerToText(layout.fieldLimit, limit);
        ShowOkMessage(MessageTooManyFields, &limit);
    }
    FontSpec font = DefaultFontOf(FieldFont(generation));
    // The width of the digit 0 stands for one character, so field widths are estimates from a
    // character count and not from the data.
    int32_t advance = Across(generation, port.CharAdvance('0', font, 0));
    int32_t placed = 0;
    int32_t examined = report ? ReportFieldsExamined : WindowFieldsExamined;
    for (int16_t n = 1; n <= count && n <= examined; ++n) {
        // Checked before the field is read, so the limits apply to objects already placed; skipped
        // fields use up neither a row nor the limit.
        if (placed >= layout.fieldLimit)
            break;
        if (report && !columnar && layout.fieldRow >= ReportLastLine)
            break;
        if (columnar && layout.fieldColumn >= ColumnLimit)
            break;
        reader.SelectField(n);
        DefinitionFieldType type;
        reader.GetFieldType(type);
        if (!FieldTaken(generation, type.valueType))
            continue;
        String255 name, rawName;
        reader.GetFieldName(name, true);
        // The raw name is used to look up the field and to build the calculation; the other form
        // is used for the label.
        reader.GetFieldName(rawName, false);
        if (name.IsEmpty())
            continue;
        String255 label;
        label.Copy(name);
        Underscores(label);
        String255 secondText;
        FieldShape shape = ShapeOf(generation, reader, type, secondText);
        VariableReference variable;
        variable.Init();
        FieldReference(generation, generation.settings->fileClassName, rawName, variable);

        GeneratedObject field;
        field.type = shape.type;
        field.top = layout.fieldRow;
        field.left = layout.fieldColumn;
        field.variable = &variable;
        field.options[0] = shape.option;
        field.fontNumber = FieldFont(generation);
        // A field with length zero still gets the width of one character.
        int32_t fullWidth = std::max<int32_t>(shape.characters, 1) * advance;
        bool cut = false;
        if (shape.picture) {
            // At 96 pixels per inch the 150 pixels become 1563 thousandths in a report, while the
            // height is given as 8 lines.
            field.width = Across(generation, PictureSize);
            field.height = report ? -PictureLines : PictureSize;
            if (!report)
                field.left -= CheckBoxShift;
        } else if (columnar) {
            // With an advance of 80, a field of 30 characters would take 2400 and is held to 15 *
            // 80 = 1200. The cut already applies at exactly 15 characters.
            field.width = std::min(fullWidth, ColumnCharacters * advance);
            cut = fullWidth >= ColumnCharacters * advance;
        } else {
            // Leaves 10 units before the right limit: a field of 240 starting at 210 with a limit
            // of 400 becomes 180 wide.
            field.width = std::min(fullWidth, generation.figures.rightLimit - field.left - 10);
        }
        // Comes after the width was worked out, so the shift moves the check box without widening
        // it.
        if (shape.type == CheckBoxObject && !report)
            field.left -= CheckBoxShift;
        // Compares the full width with the room available, because field.width has already been
        // reduced to fit.
        bool twoLines = report && !columnar && layout.multiLine && !shape.picture &&
                        fullWidth > generation.figures.rightLimit - layout.fieldColumn - 10;
        if (twoLines)
            field.height = -2;
        if (cut)
            field.options[1] = OptionCutColumn;
        const CountedString* text = shape.type == CheckBoxObject ? &secondText : nullptr;
        int16_t error = AddGeneratedObject(generation, it, field, text, 14);
        // The insertion must come first, since the calculation is stored on the current object. It
        // is built from the raw name, as the label's underscores have been replaced by spaces and
        // would no longer name the field.
        if (error == 0 && cut) {
            String255 calculation;
            LoadResourceText(TextColumnCutBefore, calculation);
            calculation.Append(rawName);
            String255 after;
            LoadResourceText(TextColumnCutAfter, after);
            calculation.Append(after);
            error = SetObjectTextOf(it, 1, calculation);
        }
        if (error == 0 && twoLines && !columnar) {
            StyleValue wrap;
            wrap.kind = AppearanceWrap;
            wrap.a = WrapValue;
            it.SetAppearance(wrap);
        }
        Rect fieldRect{};
        // Read now, while the field is still the current object; the label inserted below would
        // take its place. Windows need the actual height to find the next row.
        if (error == 0)
            it.GetRectangle(fieldRect);
        // Stands before the error check so that the reference is cleared on the failing path as
        // well.
        variable.Clear();
        if (error != 0) {
            ShowOkMessage(error, nullptr);
            return error;
        }

        GeneratedObject labelObject;
        labelObject.type = TextObject;
        labelObject.top = layout.labelRow;
        labelObject.fontNumber = FieldFont(generation);
        int32_t labelWidth = Across(generation, TextWidthOf(port, label, font, 0));
        if (columnar) {
            // Keeps a long heading within the width of its 15-character column.
            labelWidth = std::min(labelWidth, ColumnCharacters * advance);
            labelObject.fontStyle = StyleUnderline;
            labelObject.left = layout.labelColumn;
        } else {
            int32_t gap = report ? LabelGapThousandths : LabelGapPixels;
            // Aligns labels on the right: with a field column of 210, a gap of 10 and a label of
            // 50 wide, the label starts at 150. It uses the layout's column and not field.left, so
            // a shifted check box does not move its label.
            labelObject.left = std::max<int32_t>(layout.fieldColumn - gap - labelWidth, 0);
        }
        labelObject.width = labelWidth;
        error = AddGeneratedObject(generation, it, labelObject, &label, 14);
        if (error != 0) {
            ShowOkMessage(error, nullptr);
            return error;
        }
        ++placed;

        if (!report) {
            int32_t height = fieldRect.bottom - fieldRect.top;
            // A row at 20 with a field 21 high and a gap of 5 puts the next row at 46.
            layout.labelRow = layout.fieldRow = layout.fieldRow + layout.rowGap + height;
        } else if (!columnar) {
            int32_t lines = shape.picture ? PictureLines : (twoLines ? 2 : 1);
            layout.labelRow = layout.fieldRow = layout.fieldRow + lines;
            // The marker takes a line of its own below the wrapped field, so such a field moves
            // the rows on by three lines in total.
            if (twoLines) {
                GeneratedObject marker;
                marker.type = SectionObject;
                marker.top = layout.fieldRow;
                marker.section = SectionAfterTallField;
                if ((error = AddGeneratedObject(generation, it, marker, nullptr, 0)) != 0) {
                    ShowOkMessage(error, nullptr);
                    return error;
                }
                layout.labelRow = layout.fieldRow = layout.fieldRow + 1;
            }
        } else {
            // The wider of field and heading sets the step, so neither runs into the next column.
            // The rows stay as they are, because columnar fields share one line.
            int32_t step = std::max(field.width, labelWidth) + ColumnGap;
            layout.labelColumn += step;
            layout.fieldColumn += step;
        }
    }
    return 0;
}

// The class of the generation opened, with all its objects deleted.
std::unique_ptr<ClassObjectIterator> OpenAndClear(ClassGeneration& generation, bool report,
                                                  bool instanceUsed) {
    // The recently used classes are a menu of the environment, absent
    // where the environment's menus are.
    ClassManagementServices& services = ClassManagement().services;
    // Both conditions are needed: the library must be among the open ones and the service must be
    // installed before it can be called.
    if (OpenLibraries::Contains(generation.library) && services.recentClasses.Installed()) {
        services.recentClasses(1, generation.library, generation.classItem);
        if (instanceUsed)
            services.recentClasses(2, generation.library, generation.classItem);
    }
    int16_t error = 0;
    // The caller owns the iterator. A null result means the error has been shown, so the
    // generators just return 1.
    auto it = std::make_unique<ClassObjectIterator>(generation.library, generation.classItem, report, &error);
    if (error != 0) {
        ShowOkMessage(error, nullptr);
        return nullptr;
    }
    // A class reused by CreateGeneratedClass still has its earlier objects; without this the new
    // ones would be added to them.
    it->DeleteAllObjects();
    return it;
}

// Each half goes through uint16_t first, so a negative low value cannot spill into the high half.
// Pack(5, 20) gives 0x00140005.
uint32_t Pack(int32_t low, int32_t high) {
    return static_cast<uint32_t>(static_cast<uint16_t>(low)) |
           (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

void ApplyWindowStyle(ClassGeneration& generation, ClassObjectIterator& it) {
    // Zero covers FirstWindowStyle itself as well as values outside the range.
    int16_t kind = 0;
    if (generation.windowStyle > FirstWindowStyle && generation.windowStyle <= LastWindowStyle)
        kind = static_cast<int16_t>(generation.windowStyle - FirstWindowStyle);
    uint16_t packed = 0;
    uint8_t separate[6] = {};
    ClassDefinition::GetStyleFlags(it, packed, separate);
    // The packed word holds the style kind in its low byte and the flags in its high byte; only
    // the flags are carried over, as the kind is replaced.
    uint8_t flags = static_cast<uint8_t>(packed >> 8);
    uint8_t* boxes = generation.styleBoxes;
    // A nonzero kind drops the settings that do not go with it. The boxes pointer leads into the
    // generation, so the caller sees these boxes cleared afterwards.
    if (kind != 0) {
        flags = static_cast<uint8_t>(flags & ~0x02);
        boxes[4] = boxes[5] = 0;
        if (kind == 2 || kind == 3)
            boxes[1] = 0;
    }
    if (boxes[0])
        flags |= 0x01;
    // Box 1 uses a different bit depending on the kind: 0x08 for kinds 1 and 4, otherwise 0x02.
    if (boxes[1])
        flags |= (kind == 1 || kind == 4) ? 0x08 : 0x02;
    if (boxes[2])
        flags |= 0x04;
    if (boxes[3])
        flags |= 0x40;
    separate[0] = boxes[4];
    separate[1] = boxes[5];
    // For kind 1 with boxes 0 and 1 set and no earlier flags, the flags are 0x01 | 0x08 = 0x09 and
    // the word stored is 0x0901.
    ClassDefinition::SetStyleFlags(it, static_cast<uint16_t>(kind | (flags << 8)), separate);
}

// The title: the text of item 10, as a calculation of a quoted text.
void SetGeneratedTitle(ClassObjectIterator& it, const CountedString& text) {
    // A text holding an apostrophe, such as Owner's list, is put in double quotes so that the
    // apostrophe does not end the quoted text early.
    bool hasSingle = std::memchr(text.Text(), '\'', text.Length()) != nullptr;
    String255 quoted;
    quoted.AppendChar(hasSingle ? '"' : '\'');
    quoted.Append(text);
    quoted.AppendChar(hasSingle ? '"' : '\'');
    MemoryBlock tokens;
    int32_t errorStart = 0, errorEnd = 0;
    // A title that cannot be tokenised is not treated as an error: the class keeps the title it
    // had and generation goes on.
    if (TokeniseMethodText(it.GetClassAddress(), 1, quoted.Text(), quoted.Length(), tokens, errorStart,
                           errorEnd, false) != 0)
        return;
    String255 title;
    // Tokens are bytes with a length, not readable text, so they are stored by count.
    title.SetBytes(tokens.Data(), tokens.Length());
    ClassDefinition::SetTitle(it, title);
}

int16_t AddButtons(ClassGeneration& generation, ClassObjectIterator& it, const LayoutRecord& layout) {
    const GeneratorFigures& figures = generation.figures;
    bool inRow = generation.fieldLayout == ButtonsBelow || generation.fieldLayout == ButtonsAtTop;
    // Buttons below the fields depend on the row that AddFieldObjects left behind, so this must
    // run after it.
    int32_t top =
        generation.fieldLayout == ButtonsBelow ? layout.fieldRow + ButtonRowGap : figures.buttonsTop;
    int32_t left = figures.buttonsLeft;
    int32_t previousWidth = 0;
    for (size_t n = 0; n < std::size(Buttons); ++n) {
        GeneratedObject button;
        button.type = PushButtonObject;
        button.width = figures.buttonWidth;
        if (inRow && n != 1)
            button.width -= NarrowerButton;
        if (inRow) {
            // With buttonsLeft 10 and buttonWidth 80 the first button is 65 wide, the second
            // starts at 80 and is 80 wide, and the third starts at 165.
            if (n > 0)
                left += previousWidth + 5;
            button.left = left;
            button.top = top;
        } else {
            button.left = left;
            // In a column the buttons stand 30 pixels apart whatever their height, the eighth at
            // 210 below the first.
            button.top = top + static_cast<int32_t>(n) * ButtonSpacing;
        }
        previousWidth = button.width;
        button.fontNumber = WindowButtonFont;
        button.buttonKind = Buttons[n].kind;
        // The record buttons act while no data is being entered (the window
        // opens so); OK and Cancel keep the rule of their kinds. Edit and
        // Delete also need a current record.
        if (Buttons[n].kind != 1 && Buttons[n].kind != 2)
            button.options[0] = FieldOptionActiveNotEntering;
        if (Buttons[n].kind == 6 || Buttons[n].kind == 9)
            button.options[1] = FieldOptionNeedsRecord;
        String255 text;
        LoadResourceText(Buttons[n].text, text);
        int16_t error = AddGeneratedObject(generation, it, button, &text, 14);
        if (error != 0) {
            ShowOkMessage(error, nullptr);
            return error;
        }
    }
    return 0;
}

int16_t SaveClass(ClassObjectIterator& it) {
    int16_t error = it.Save(true);
    if (error != 0)
        ShowOkMessage(error, nullptr);
    return error;
}

// Adds an entry object of a system value of group 100 after a text.
int16_t AddSystemValue(ClassGeneration& generation, ClassObjectIterator& it, int32_t top, int32_t left,
                       int16_t field, int fontNumber, uint8_t style) {
    VariableReference value;
    value.Init();
    // The value is addressed directly by group and field number, so no name lookup is needed.
    value.SetGroup(SystemValueGroup);
    value.SetFieldNumber(field);
    GeneratedObject object;
    object.type = EntryObject;
    object.top = top;
    object.left = left;
    // One inch, since this is used only in reports.
    object.width = 1000;
    object.variable = &value;
    object.fontNumber = fontNumber;
    object.fontStyle = style;
    int16_t error = AddGeneratedObject(generation, it, object, nullptr, 0);
    // The reference has been copied into the object by now and is cleared whether or not the
    // insertion worked.
    value.Clear();
    return error;
}

// A heading text at the column; its right end.
int16_t AddHeadingText(ClassGeneration& generation, ClassObjectIterator& it, DrawingPort& port, int32_t top,
                       int32_t left, const CountedString& text, int fontNumber, uint8_t style,
                       int32_t& right) {
    GeneratedObject object;
    object.type = TextObject;
    object.top = top;
    object.left = left;
    // Measured in the font and style it will be shown in, so that a bold heading gets enough room.
    object.width = Across(generation, TextWidthOf(port, text, DefaultFontOf(fontNumber), style));
    object.fontNumber = fontNumber;
    object.fontStyle = style;
    // Lets the caller put a system value directly after the text on the same line.
    right = left + object.width;
    return AddGeneratedObject(generation, it, object, &text, 14);
}

// Does not show its error, unlike AddFieldObjects and AddButtons; the caller has to do that.
int16_t AddSection(ClassGeneration& generation, ClassObjectIterator& it, int32_t top, int16_t section) {
    GeneratedObject marker;
    marker.type = SectionObject;
    marker.top = top;
    marker.section = section;
    return AddGeneratedObject(generation, it, marker, nullptr, 0);
}

int16_t AddReportHeader(ClassGeneration& generation, ClassObjectIterator& it, LayoutRecord& layout,
                        DrawingPort& port) {
    GeneratorSettings& settings = *generation.settings;
    constexpr uint8_t Style = StyleBold | StyleUnderline;
    int16_t error = AddSection(generation, it, layout.labelRow, SectionHeading);
    int32_t line = layout.labelRow + 2;
    int32_t right = 0;
    if (error == 0 && !settings.headings[0].IsEmpty())
        error = AddHeadingText(generation, it, port, line, layout.labelColumn, settings.headings[0],
                               ReportHeadingFont, Style, right);
    // The page text shares the title's line, starting 3.9 inches across, and needs both its option
    // and a text.
    if (error == 0 && settings.options[1] && !settings.headings[2].IsEmpty()) {
        error = AddHeadingText(generation, it, port, line, HeadingRightColumn, settings.headings[2],
                               ReportHeadingFont, Style, right);
        if (error == 0)
            error = AddSystemValue(generation, it, line, right, SystemValuePage, ReportHeadingFont, Style);
    }
    if (error == 0 && settings.options[2] && !settings.headings[1].IsEmpty()) {
        line += 2;
        error = AddHeadingText(generation, it, port, line, layout.labelColumn, settings.headings[1],
                               ReportHeadingFont, Style, right);
        if (error == 0)
            error = AddSystemValue(generation, it, line, right, SystemValueDate, ReportHeadingFont, Style);
    }
    layout.multiLine = true;
    layout.labelRow = layout.fieldRow = line + 2;
    return error;
}

} // namespace

ClassGeneratorServices& ClassGenerator() {
    // Built on the first call and shared by later callers, so services set through the returned
    // reference stay in force for DefaultFontOf.
    static ClassGeneratorServices services;
    return services;
}

// Leaves the item to fill in generation.classItem and returns 0, or returns nonzero after showing
// a message or being refused by the user. OpenAndClear depends on that item.
int16_t CreateGeneratedClass(ClassGeneration& generation, int32_t kind, const CountedString& name) {
    Library* library = generation.library;
    int32_t item = 0, type = 0;
    ClassLocator address{library, 0};
    String255 text;
    text.Copy(name);
    if (library->FindItem(name, item, type, false, true)) {
        address.item = item;
        // On this path an existing class of the same kind keeps its item and is not deleted, and
        // no question is asked; OpenAndClear empties it later.
        if (generation.byMethodCommand) {
            if (type != kind) {
                ShowOkMessage(MessageOtherClassType, nullptr);
                return 1;
            }
            // Design windows and instances are closed first, so that none is left open on a class
            // whose objects are about to be replaced.
            ManageClass(address, ClassCloseDesignWindows, nullptr, 0, false);
            ManageClass(address, ClassCloseInstances, nullptr, 0, false);
            generation.classItem = item;
            return 0;
        }
        // A file class is not replaced even if the user would agree.
        if (type == ClassTypeFile) {
            ShowOkMessage(MessageFileClassKept, nullptr);
            return 1;
        }
        if (!AskYesNo(MessageReplaceClass, &text))
            return 1;
        if (IsClassQueued(library, item))
            ShowOkMessage(ClassRefusedRunning, nullptr);
        else if (!library->ItemExists(item) && !library->IsTemporaryItem(item))
            ShowOkMessage(ClassMissing, nullptr);
        ManageClass(address, ClassCloseDesignWindows, nullptr, 0, false);
        ManageClass(address, ClassCloseInstances, nullptr, 0, false);
        int16_t error = ManageClass(address, ClassDelete, nullptr, 0, false);
        if (error != 0) {
            ShowOkMessage(error, nullptr);
            return error;
        }
        // The old item is gone, so the address goes back to the state it has for a new name before
        // the creation below.
        address.item = 0;
    }
    // The kind is added to ClassCreate to select the operation, and the new item is read back from
    // the address afterwards.
    int16_t error = ManageClass(address, static_cast<int16_t>(ClassCreate + kind), &text, 0, false);
    if (error != 0) {
        ShowOkMessage(error, nullptr);
        return error;
    }
    generation.classItem = address.item;
    return 0;
}

int16_t GenerateWindowClass(ClassGeneration& generation) {
    GeneratorSettings& settings = *generation.settings;
    int16_t error = CreateGeneratedClass(generation, GeneratedWindowKind, settings.className);
    if (error != 0)
        return error;
    GeneratorFigures& figures = generation.figures;
    // With rightLimit 480 and buttonWidth 80 the buttons start at 400 and the fields must end by
    // 390. The figures are changed in the caller's generation, so another run needs them set
    // afresh.
    if (generation.fieldLayout == ButtonsAtRight) {
        figures.buttonsLeft = static_cast<int16_t>(figures.rightLimit - figures.buttonWidth);
        figures.rightLimit = static_cast<int16_t>(figures.buttonsLeft - 10);
    } else if (generation.fieldLayout == ButtonsAtTop) {
        // Makes room for the row of buttons above the first field.
        figures.firstRowTop = static_cast<int16_t>(figures.firstRowTop + 40);
    }
    LayoutRecord layout;
    layout.labelRow = layout.fieldRow = figures.firstRowTop;
    layout.fieldLimit = generation.fieldLayout == NoButtons ? WindowFieldLimitNoButtons : WindowFieldLimit;

    std::unique_ptr<ClassObjectIterator> opened = OpenAndClear(generation, false, true);
    if (!opened)
        return 1;
    ClassObjectIterator& it = *opened;
    // Each pair holds the low and high edge of one direction, packed into one value.
    ClassDefinition::SetWindowRect(it, Pack(5, 20), Pack(490, 300));
    ApplyWindowStyle(generation, it);
    SetGeneratedTitle(it, settings.headings[0]);

    DefinitionReader reader;
    if ((error = OpenFileClass(generation, reader)) != 0)
        return error;
    DrawingPort port;
    MeasureLabelColumn(generation, reader, layout, port);
    if ((error = AddFieldObjects(generation, it, layout, reader, port)) != 0)
        return error;
    if (generation.fieldLayout != NoButtons && (error = AddButtons(generation, it, layout)) != 0)
        return error;
    // The callback lets CompileGeneratedParameter fill in the class names in the lines of the
    // stored method, with the file class as the class of each line.
    error = StoreGeneratedSetupMethod(it, [&generation](EditableCommandLine& line, uint8_t kind) {
        return CompileGeneratedParameter(generation, line, kind, generation.settings->fileClassName);
    });
    if (error != 0)
        return error;
    return SaveClass(it);
}

int16_t GenerateReportClass(ClassGeneration& generation) {
    GeneratorSettings& settings = *generation.settings;
    int16_t error = CreateGeneratedClass(generation, GeneratedReportKind, settings.className);
    if (error != 0)
        return error;
    // Must come before MeasureLabelColumn, which would otherwise shift the columns to make room
    // for buttons.
    generation.fieldLayout = NoButtons;
    bool columnar = IsColumnar(generation);
    LayoutRecord layout;
    layout.labelColumn = layout.fieldColumn = generation.figures.labelLeft;
    layout.fieldLimit = ReportFieldLimit;
    DefinitionReader reader;
    // Opened before OpenAndClear, so a missing file class ends the work before any object of an
    // existing report is deleted.
    if ((error = OpenFileClass(generation, reader)) != 0)
        return error;
    DrawingPort port;
    MeasureLabelColumn(generation, reader, layout, port);
    std::unique_ptr<ClassObjectIterator> opened = OpenAndClear(generation, true, false);
    if (!opened)
        return 1;
    ClassObjectIterator& it = *opened;

    if (settings.options[0]) {
        if ((error = AddReportHeader(generation, it, layout, port)) != 0) {
            ShowOkMessage(error, nullptr);
            return error;
        }
    } else if (columnar) {
        // Column labels belong in a heading section, so a columnar report gets one even when no
        // header was asked for.
        if ((error = AddSection(generation, it, layout.labelRow, SectionHeading)) != 0) {
            ShowOkMessage(error, nullptr);
            return error;
        }
        layout.labelRow = layout.fieldRow = layout.fieldRow + 2;
    }

    ReportClassSettings classSettings;
    // Read first and written back below, so that settings other than the main file stay unchanged.
    ReadClassSettings(it, classSettings);
    int32_t fileItem = 0, type = 0;
    generation.library->FindItem(settings.fileClassName, fileItem, type, false, true);
    reader.SelectField(1);
    String255 firstField;
    reader.GetFieldName(firstField, false);
    VariableReference mainFile;
    mainFile.Init();
    if (FieldReference(generation, settings.fileClassName, firstField, mainFile)) {
        // The reference was found through the first field; setting the field number to zero makes
        // it stand for the file class as a whole.
        mainFile.SetFieldNumber(0);
        classSettings.first.Assign(mainFile);
    }
    mainFile.Clear();
    WriteClassSettings(it, classSettings);

    if (columnar)
        layout.fieldRow += 2;
    error = AddSection(generation, it, columnar ? layout.fieldRow : layout.labelRow, SectionRecord);
    if (!columnar)
        layout.labelRow += 2;
    layout.fieldRow += 2;
    if (!columnar)
        layout.fieldRow = layout.labelRow;
    // The record count is placed like a field of its own in front of the others, with its text as
    // the label.
    if (error == 0 && settings.options[3] && !settings.headings[3].IsEmpty()) {
        error = AddSystemValue(generation, it, layout.fieldRow, layout.fieldColumn, SystemValueCount,
                               ReportFieldFont, 0);
        int32_t right = 0;
        if (error == 0) {
            FontSpec font = DefaultFontOf(ReportFieldFont);
            int32_t width = Across(generation, TextWidthOf(port, settings.headings[3], font, 0));
            error = AddHeadingText(
                generation, it, port, layout.labelRow,
                columnar ? layout.labelColumn
                         : std::max<int32_t>(layout.fieldColumn - LabelGapThousandths - width, 0),
                settings.headings[3], ReportFieldFont, 0, right);
        }
        // Moves both rows past the count line, so that the fields do not land on it.
        layout.labelRow += 1;
        layout.fieldRow += 1;
    }
    if (error != 0) {
        ShowOkMessage(error, nullptr);
        return error;
    }
    if ((error = AddFieldObjects(generation, it, layout, reader, port)) != 0)
        return error;
    // Columnar fields do not move the row, so the step past their line is made here.
    if (columnar)
        layout.fieldRow += 2;
    if ((error = AddSection(generation, it, layout.fieldRow, SectionEnd)) != 0) {
        ShowOkMessage(error, nullptr);
        return error;
    }
    int16_t current = it.CurrentIndex();
    // Fields go in before their labels, and columnar ones alternate between two lines, so the sort
    // has to wait for the last insertion and come before the save.
    it.SortReportObjects(false, current);
    return SaveClass(it);
}

// Replaces the first parameter of a command line with a class name. Command 86 gets the file class
// name with a suffix from the resources, three others get lineClass as it is, and the remaining
// commands are left untouched and count as success.
int16_t CompileGeneratedParameter(const ClassGeneration& generation, EditableCommandLine& line, uint8_t kind,
                                  const CountedString& lineClass) {
    String255 text;
    switch (line.Command()) {
    case 86: {
        text.Copy(generation.settings->fileClassName);
        String255 suffix;
        LoadResourceText(TextFileClassSuffix, suffix);
        text.Append(suffix);
        break;
    }
    case 160:
    case 184:
    case 187:
        text.Copy(lineClass);
        break;
    default:
        return 0;
    }
    ItemAddress scope;
    scope.m_library = generation.library;
    return line.CompileParameter(0, scope, kind, text.Text(), text.Length());
}

bool MatchesReservedText(const uint8_t* text, int32_t length) {
    static String255 reserved;
    static bool loaded = false;
    if (!loaded) {
        LoadResourceText(TextNullValue, reserved);
        // An empty result is not kept as loaded, so the next call tries the resource again.
        loaded = !reserved.IsEmpty();
    }
    // The lengths are compared first, so the byte comparison never reads beyond either text.
    return length == reserved.Length() && CompareBytesNoCase(text, reserved.Text(), length) == 0;
}

// Returns the destination so that the assignment can be used inside a larger expression.
String255& AssignString255(String255& destination, const CountedString& source) {
    destination.Copy(source);
    return destination;
}
