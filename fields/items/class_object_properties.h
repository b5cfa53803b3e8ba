// The numbered properties of one object of a window or report class: its
// name, type, position and size, colours, fonts, option flags, variable and
// text, as notation reads and assigns them.
//
// GetSetClassObjectProperty answers a request for the object the iterator
// stands on, reading and changing the object's row of the class (a class of
// a library, or the working copy of an open window's class); it never
// touches a live window object. A request it does not answer, and every
// refused assignment whose row says so, goes to the item's base answers.
// Colour numbers: 0 the default, 1 to 272 a palette entry, 2000 to 2016 a
// system colour; a negative colour number is refused.
#pragma once

#include <cstdint>

class ClassObjectIterator;
class NotationItem;
class ValueCell;
class WindowInstance;
struct NotationCallRecord;

// Property numbers of class objects.
constexpr int16_t ObjectPropertyColour43 = 250;
constexpr int16_t ObjectPropertyTop = 401;
constexpr int16_t ObjectPropertyLeft = 402;
constexpr int16_t ObjectPropertyHeight = 403;
constexpr int16_t ObjectPropertyWidth = 404;
constexpr int16_t ObjectPropertyScrollsDown = 409;
constexpr int16_t ObjectPropertyScrollsAcross = 410;
constexpr int16_t ObjectPropertyBackColour = 416;
constexpr int16_t ObjectPropertyPattern = 417;
constexpr int16_t ObjectPropertyPixelHeight = 439;
constexpr int16_t ObjectPropertyOrder = 440;
constexpr int16_t ObjectPropertyObjectType = 441;
constexpr int16_t ObjectPropertyIsBackground = 442;
constexpr int16_t ObjectPropertyVariable = 443;
constexpr int16_t ObjectPropertyText = 444;
constexpr int16_t ObjectPropertySecondText = 445;
constexpr int16_t ObjectPropertyState1 = 449;
constexpr int16_t ObjectPropertyValue10 = 460;
constexpr int16_t ObjectPropertyForeColour = 464;
constexpr int16_t ObjectPropertyFont = 465;
constexpr int16_t ObjectPropertyFontSize = 466;
constexpr int16_t ObjectPropertyAppearance8 = 467;
constexpr int16_t ObjectPropertyAppearance9 = 468;
constexpr int16_t ObjectPropertyLineStyle = 469;
constexpr int16_t ObjectPropertyAppearance10 = 470;
constexpr int16_t ObjectPropertyContainerPart = 472;
constexpr int16_t ObjectPropertyContainer = 473;
constexpr int16_t ObjectPropertyHeaderStyle1 = 487;
constexpr int16_t ObjectPropertyHeaderStyle2 = 488;
constexpr int16_t ObjectPropertyHeaderStyle3 = 489;
constexpr int16_t ObjectPropertyGroupPart = 508;
constexpr int16_t ObjectPropertyValuePart = 509;
constexpr int16_t ObjectPropertyColumn35 = 511;
constexpr int16_t ObjectPropertyPart1Height = 515;
constexpr int16_t ObjectPropertyPart2Height = 516;
constexpr int16_t ObjectPropertyPart3Height = 517;
constexpr int16_t ObjectPropertyColumn30 = 519;
constexpr int16_t ObjectPropertyColumn39 = 535;
constexpr int16_t ObjectPropertyReportLine = 550;
constexpr int16_t ObjectPropertyReportOffset = 551;
constexpr int16_t ObjectPropertySectionKind = 558;
constexpr int16_t ObjectPropertySection23 = 559;
constexpr int16_t ObjectPropertySection24 = 561;
constexpr int16_t ObjectPropertyFontStyle = 564;
constexpr int16_t ObjectPropertyColour12 = 720;
constexpr int16_t ObjectPropertyColour13 = 721;
constexpr int16_t ObjectPropertyPositionLock = 723;
constexpr int16_t ObjectPropertyIconKind = 494;
constexpr int16_t ObjectPropertyMultiLine = 518;
constexpr int16_t ObjectPropertyDesignGroup = 722;
constexpr int16_t ObjectPropertyDisplayFormat = 724;
constexpr int16_t ObjectPropertyInputMask = 725;
constexpr int16_t ObjectPropertyFormatKind = 726;

// Named constants of the values some properties take.
constexpr int32_t FirstObjectTypeConstant = 100, LastObjectTypeConstant = 129;
constexpr int32_t FirstValue10Constant = 140, LastValue10Constant = 159;
constexpr int32_t FirstAppearance8Constant = 160, LastAppearance8Constant = 169;
constexpr int32_t FirstAppearance9Constant = 170, LastAppearance9Constant = 179;
constexpr int32_t FirstAppearance10Constant = 180, LastAppearance10Constant = 189;
constexpr int32_t FirstContainerPartConstant = 360, LastContainerPartConstant = 365;

// The part (1 to 4) of its repeating-row field that holds the current
// object of a window class, by the object's top against the starts of the
// field's parts: 0 when it lies in no field, 3 when the field's layout
// cannot be read. The iterator stays on its object.
int16_t ContainerPart(ClassObjectIterator& iterator);
// The code of the container group that has an object of the part as a
// member: 479 to 481 for fields, 482 to 484 for background objects.
int16_t ContainerGroupCode(int16_t part, bool background);

// Answers the request (code1 the property, code2 the operation, code3 0 or
// 11) for the object the iterator stands on, on behalf of item; an
// assignment that changes the object marks its class changed. window is the
// open window whose working copy the iterator walks (null for a class): the
// members of a repeating-row field's groups are then its field items.
int16_t GetSetClassObjectProperty(ClassObjectIterator& iterator, NotationItem* item, int16_t code1,
                                  int16_t code2, int16_t code3, NotationCallRecord& record, ValueCell& result,
                                  WindowInstance* window = nullptr);
