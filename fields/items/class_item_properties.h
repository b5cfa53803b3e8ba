// The numbered properties of a window or report class as a whole: its
// title, its window rectangle, its colours and pattern, its layout grid and
// the values and references of a report class's settings record; and the
// conversions between the measures a user types (inches, or centimetres
// with the metric option) and the stored thousandths of an inch.
#pragma once

#include <cstdint>

class ClassObjectIterator;
class NotationItem;
class ValueCell;
struct NotationCallRecord;

// Class property numbers.
constexpr int16_t ClassPropertyNumberTitle = 400;
constexpr int16_t ClassPropertyNumberTop = 401, ClassPropertyNumberLeft = 402,
                  ClassPropertyNumberHeight = 403, ClassPropertyNumberWidth = 404;
constexpr int16_t ClassPropertyNumberColour = 416, ClassPropertyNumberPattern = 417,
                  ClassPropertyNumberAlternateColour = 464;
constexpr int16_t ClassPropertyNumberGridFlag1 = 418, ClassPropertyNumberGridFlag2 = 419,
                  ClassPropertyNumberGridFlag3 = 420;
constexpr int16_t ClassPropertyNumberGridSize1 = 421, ClassPropertyNumberGridSize2 = 422;
constexpr int16_t ClassPropertyNumberFlag17Clear = 423;
constexpr int16_t ClassPropertyNumberReportValue0 = 521, ClassPropertyNumberReportValue1 = 520,
                  ClassPropertyNumberReportValue2 = 522, ClassPropertyNumberReportValue3 = 523,
                  ClassPropertyNumberReportCount = 524, ClassPropertyNumberReportFlag6 = 525,
                  ClassPropertyNumberReportValue7 = 526, ClassPropertyNumberReportValue8 = 527,
                  ClassPropertyNumberReportFlag9 = 528, ClassPropertyNumberReportFlag12 = 530,
                  ClassPropertyNumberReportVariable = 531, ClassPropertyNumberReportFlag16 = 534,
                  ClassPropertyNumberReportFileClass = 664;
// The window parts a class asks for, and two free values of its properties
// row.
constexpr int16_t ClassPropertyNumberLargeButtons = 212, ClassPropertyNumberColumn20 = 430,
                  ClassPropertyNumberColumn21Clear = 533, ClassPropertyNumberToolbarPosition = 653,
                  ClassPropertyNumberMenuBar = 811;
// The named constants of the toolbar positions (0 none, 1 top, 2 bottom,
// 3 left, 4 right); the last names no position a toolbar takes.
constexpr int32_t FirstToolbarPositionConstant = 449, LastToolbarPositionConstant = 454;
constexpr int32_t LastToolbarPosition = 4;

// Column 20 of the properties row, an integer, and whether column 21 is 0.
int32_t GetClassColumn20(ClassObjectIterator& iterator);
void SetClassColumn20(ClassObjectIterator& iterator, int32_t value);
bool IsClassColumn21Clear(ClassObjectIterator& iterator);
void SetClassColumn21Clear(ClassObjectIterator& iterator, bool clear);
// The toolbar position argument 1 names: a constant of the positions (by its
// number, the text it shows or its value), none matched giving position 0;
// false for a constant beyond the last position.
bool ToolbarPositionArgument(NotationItem* item, NotationCallRecord& record, int32_t& position);
// The position as the text of its constant, or as decimal digits when none
// has its value.
void ToolbarPositionText(int32_t position, ValueCell& result);

// The style settings of a window class: 405 the window kind, 406 to 415
// and 424 to 426 one flag each of the style word. A window instance reads
// its class's (ofWindow: 405 to 410, 424 and 426 only, none assigned).
bool AnswerClassStyle(ClassObjectIterator& iterator, NotationItem* item, int16_t code1, int16_t code2,
                      NotationCallRecord& record, ValueCell& result, int16_t& answer, bool ofWindow);

// A measure in the user's unit as thousandths of an inch: false (and -1)
// below 0 or above 30000.
bool MeasurementToUnits(double measure, int16_t& units);
// Thousandths of an inch in the user's unit.
double UnitsToMeasurement(int16_t units);

// Answers the request for the class the iterator stands on (code3 must be
// 0); false when the property is not one of the class's, so that the
// item's base answers.
bool GetSetClassProperty(ClassObjectIterator& iterator, NotationItem* item, int16_t code1, int16_t code2,
                         int16_t code3, NotationCallRecord& record, ValueCell& result, int16_t& answer);
