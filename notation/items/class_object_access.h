// What the class member items of window and report classes ask of the
// class objects they stand for.
//
// The objects of a window or report class are rows of the class's content,
// read and changed through the class object iterator of the window layer,
// above the notation. A member item keeps only the class and the object's
// index and ident; it finds its object again, and has its properties, the
// class's objects groups and a report class's reference entries answered,
// through this table, which the field
// layer's items install when the program starts (RegisterFieldItems, called
// by InstallApplicationHost). A call through a service nobody installed is
// a fatal error naming it.
#pragma once

#include <cstdint>

#include "core/memory/service.h"

class ClassMemberItem;
class Library;
class NotationItem;
class ValueCell;
struct NotationCallRecord;

// Where an object of a window class lies: the index of the repeating-row
// field that holds it (0 when it lies on the window itself) and the code of
// the container group of that field that has it as a member.
struct ClassObjectPlace {
    int16_t container = 0;
    int16_t groupCode = 0;
};

struct ClassObjectAccessOperations {
    // The field ident of the object at the index of the class (report tells
    // a report class); 0 when the index selects none or the class cannot be
    // opened.
    Service<int32_t(Library* library, int32_t classItem, bool report, int16_t index)> identAt{
        "ClassObjectAccess()", "identAt"};
    // The index of the object with the ident (0 when it is gone).
    Service<int16_t(Library* library, int32_t classItem, bool report, int32_t ident)> indexOfIdent{
        "ClassObjectAccess()", "indexOfIdent"};
    // The container that holds the object at the index of a window class.
    Service<ClassObjectPlace(Library* library, int32_t classItem, int16_t index)> placeOf{
        "ClassObjectAccess()", "placeOf"};
    // Answers a request on the object the live member item stands for, at
    // its current index; nothing (false) when the class or the object
    // cannot be reached, so that the base answers.
    Service<bool(ClassMemberItem& item, int16_t code1, int16_t code2, int16_t code3,
                 NotationCallRecord& record, ValueCell& result, int16_t& answer)>
        invokeProperty{"ClassObjectAccess()", "invokeProperty"};
    // The objects groups (151 fields, 152 background objects) of a live
    // window or report class, asked of the class item.
    Service<int16_t(NotationItem* item, Library* library, int32_t classItem, int32_t classType, int16_t p,
                    int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result)>
        answerObjects{"ClassObjectAccess()", "answerObjects"};
    // The reference entries group (532) of a live report class, asked of
    // its typed class item.
    Service<int16_t(NotationItem* item, Library* library, int32_t classItem, int16_t p, int16_t c, int16_t d,
                    NotationCallRecord& record, ValueCell& result)>
        answerReportEntries{"ClassObjectAccess()", "answerReportEntries"};
    // A property of a live window or report class as a whole (its title,
    // window rectangle, colours, grid and report settings), asked of its
    // typed class item; false leaves the request to the item's base.
    Service<bool(NotationItem* item, Library* library, int32_t classItem, bool report, int16_t code1,
                 int16_t code2, int16_t code3, NotationCallRecord& record, ValueCell& result,
                 int16_t& answer)>
        invokeClassProperty{"ClassObjectAccess()", "invokeClassProperty"};
};

ClassObjectAccessOperations& ClassObjectAccess();
