// The container groups of a repeating-row field: the fields (479 to 481)
// and background objects (482 to 484) that lie in the field's first, second
// and third part, as notation finds, walks, adds and removes them.
//
// The groups work on the class rows an iterator stands on, with the
// iterator on the container: a class of a library, whose members are class
// member items (kind 16), or the working copy of an open window, whose
// members are field items (kind 25). An object belongs to a group when its
// container number is the field's index, its background state is the
// group's and its top lies in the group's part. Objects are added only to
// classes.
#pragma once

#include <cstdint>

class ClassObjectIterator;
class NotationItem;
class ValueCell;
class WindowInstance;
struct NotationCallRecord;

constexpr int16_t FirstContainerGroupCode = 479, LastContainerGroupCode = 484;

// Answers a request of the group p on the container the iterator stands
// on; window is the open window whose working copy the iterator walks, or
// null for a class.
int16_t AnswerContainerGroup(ClassObjectIterator& iterator, WindowInstance* window, NotationItem* item,
                             int16_t p, int16_t c, int16_t d, NotationCallRecord& record, ValueCell& result);
