// The record section a test's report class prints for each record: the
// section marker at the top of the class, then one text on the line below
// it, 3000 wide. A test adds the fields it needs after them and saves.
#pragma once

#include <cstdint>
#include <string>

#include "output/report_instance.h"
#include "shell/native_windows/class_objects.h"
#include "windows/object_descriptor.h"

namespace report_class_test {

// Inserts the record section and its text into the class of it; gives 0, or
// the error of the first insert that failed (nothing more is inserted then).
inline int16_t InsertRecordSectionWithText(ClassObjectIterator& it, const std::string& text) {
    int16_t error = it.InsertObject(ObjectTypeSection, true, 0, 0, -1, 0, true);
    if (error != 0)
        return error;
    ObjectDescriptor marker;
    it.GetObjectDescriptor(marker, true);
    marker.section[0] = SectionRecord;
    bool redraw = false, reload = false, changed = false;
    it.StoreObjectDescriptor(marker, false, redraw, reload, changed, false);
    error = it.InsertObject(ObjectTypeText, true, 1, 0, -1, 3000, true);
    if (error != 0)
        return error;
    it.SetObjectText(14, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    return 0;
}

} // namespace report_class_test
