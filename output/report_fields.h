// Report fields: the objects of one report line turned into print items.
//
// A field's value is read from its variable (or a calculation assigned to
// it), mapped through a value map, suppressed, formatted by its display
// format or its number options and laid out in its box: one line widened
// to the body, or lines filled word by word up to the box's height.
// Pictures, texts and the graphic objects of the class become items of
// their own. The run's sections (report_instance.h) call these for every
// object of a line.
//
// A value map is a text of the form default/value1=label1/value2=label2:
// the field's display text is looked for as "/" value "=", and the label
// after it is printed; an unknown value prints the default, or, when the
// default is empty, the value of the calculation.
#pragma once

#include <cstdint>

class ClassObjectIterator;
class ReportInstance;
class ValueCell;
class VariableReference;
struct DirectValueSlot;
struct ObjectDescriptor;

// Report options of a field.
constexpr int16_t ReportOptionHidden = 12;
constexpr int16_t ReportOptionTotalled = 13;
constexpr int16_t ReportOptionLookup = 15;
constexpr int16_t ReportOptionSuppressRepeats = 16;
constexpr int16_t ReportOptionSkipEmpty = 17;
constexpr int16_t ReportOptionSkipRest = 18;
constexpr int16_t ReportOptionBlankZero = 19;
constexpr int16_t ReportOptionParentheses = 20;
constexpr int16_t ReportOptionThousands = 21;
constexpr int16_t ReportOptionEmptyText = 25;
constexpr int16_t ReportOptionEllipsis = 37;
constexpr int16_t ReportOptionFloating = 38;
// The byte a positive number ends in when negatives are in parentheses.
constexpr uint8_t ParenthesesPad = 160;
// Suppression codes.
constexpr int16_t SuppressLine = 1;
constexpr int16_t SuppressRest = 2;

// The field's value into out: 0, or the suppression code (1 skip the line,
// 2 or 3 the rest of the section too). With format the value is the text to
// print, styled when its picture made styled text, colour the picture's.
// The value may share its record buffer's storage: it is used at once.
int16_t EvaluateReportField(ReportInstance& job, ClassObjectIterator& it, const ObjectDescriptor& descriptor,
                            bool format, ValueCell& out, bool& styled, uint32_t& colour);

// Adds the items of the current object of the iterator at the current
// position of the job (which moves down by what it took): 0, or the
// suppression code of a field (bit 2: skip the rest of the section).
int16_t OutputReportObject(ReportInstance& job, int16_t section, int16_t objectIndex,
                           ClassObjectIterator& it);

// Lays a text out in the current object's box as text items.
void LayoutReportText(ReportInstance& job, int16_t section, ClassObjectIterator& it,
                      const ObjectDescriptor& descriptor, const uint8_t* text, int32_t length, bool styled,
                      bool colourGiven, uint32_t colour);

// Variable access of a report: a variable bound to the columns of a live
// SQL session reads and takes the session's value, any other the data
// session's.
void GetReportVariable(VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out);
// The same read for a value used at once and let go, before anything else
// is read or set: it may share its record buffer's storage.
void PeekReportVariable(VariableReference& reference, int32_t type, uint8_t subtype, ValueCell& out);
void SetReportVariable(VariableReference& reference, ValueCell& value);
// PeekReportVariable as stored (type 127, subtype 255) of a field read at
// every record, through the way the caller keeps for it.
void PeekReportField(VariableReference& reference, DirectValueSlot& way, ValueCell& out);
// GetReportVariable as stored through a way: a value of its own.
void GetReportField(VariableReference& reference, DirectValueSlot& way, ValueCell& out);

// Inserts the thousands separator every three digits left of the decimal
// separator (or exponent) and, with parentheses, puts a negative number in
// parentheses and ends a positive one in byte 160; false (text unchanged)
// when the text is not a number.
bool DecorateNumberText(uint8_t* text, int32_t& length, int32_t capacity, bool thousands, bool parentheses);
