// The numbered properties of an open window instance and of one field or
// background object of an open window.
//
// GetSetWindowInstanceProperty answers the window's class name, the method
// it runs for its own events, its title, its place and size on the screen,
// its colours and pattern, read from the window's working copy of its
// class and changed there and on the screen at once; nothing is written back
// to the library. GetSetFieldInstanceProperty answers a field's properties
// from the working copy through the class-object properties, and after a
// change brings the live field in step (a field is built again from the
// working copy, a background object repainted). What neither answers goes to
// the item's base answers.
#pragma once

#include <cstdint>

class ClassObjectIterator;
class NotationItem;
class ValueCell;
class WindowInstance;
struct NotationCallRecord;

// Window-instance property numbers.
constexpr int16_t WindowPropertyMethod = 104;
constexpr int16_t WindowPropertyTitle = 400;
constexpr int16_t WindowPropertyTop = 401, WindowPropertyLeft = 402, WindowPropertyHeight = 403,
                  WindowPropertyWidth = 404;
constexpr int16_t WindowPropertyBackColour = 416;
constexpr int16_t WindowPropertyPattern = 417;
constexpr int16_t WindowPropertyAlternateColour = 464;
constexpr int16_t WindowPropertyLayoutClass = 154;
constexpr int16_t WindowPropertyMaximised = 427;
constexpr int16_t WindowPropertyUserValue = 509;
constexpr int16_t WindowPropertyHorizontalScroll = 428, WindowPropertyVerticalScroll = 429;
constexpr int16_t WindowPropertyViewLeft = 498, WindowPropertyViewTop = 499;

// Field-instance property numbers of the live field's own state.
constexpr int16_t FieldPropertyMethod = 18;
constexpr int16_t FieldPropertyShown = 446;
constexpr int16_t FieldPropertyEnabled = 506;
constexpr int16_t FieldPropertyIsCurrent = 505;
constexpr int16_t FieldPropertyFramed = 507;
constexpr int16_t FieldPropertyDropDownLines = 511;
constexpr int16_t FieldPropertyKeepsLine = 450;
constexpr int16_t FieldPropertyLiveState = 508;
constexpr int16_t FieldPropertyValueWord = 509;
constexpr int16_t FieldPropertyRedisplayRows = 512;
constexpr int16_t FieldPropertyRowList = 513;
// The constants of the live state byte's values 0 to 3.
constexpr int32_t FirstLiveStateConstant = 331, LastLiveStateConstant = 334;

int16_t GetSetWindowInstanceProperty(WindowInstance& window, NotationItem* item, int16_t code1, int16_t code2,
                                     int16_t code3, NotationCallRecord& record, ValueCell& result);
// The iterator walks the window's working copy (the caller's, which found
// the field's index with it); its place is the handler's to change. ident
// is the field's ident as the caller read it at index (0: read it here).
int16_t GetSetFieldInstanceProperty(WindowInstance& window, ClassObjectIterator& it, NotationItem* item,
                                    int16_t index, int32_t ident, int16_t code1, int16_t code2,
                                    int16_t code3, NotationCallRecord& record, ValueCell& result);
