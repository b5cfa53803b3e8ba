/*
 * Fills the hooks of OldClassConversion with functions that carry old window, report, menu and
 * search definitions into items of a new library. Each conversion opens the old record first, then
 * the new item, and stops at the first code that is not 0, which it answers. The text of shortened
 * methods is handed through the conversions by reference and reaches the user through the third
 * hook.
 */
#include "shell/app/old_class_conversion_installer.h"

#include <algorithm>
#include <string>

#include "core/host/old_class_conversion.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "library/content/class_definition_record.h"
#include "library/content/line_item_reader.h"
#include "library/older/old_library_reader.h"
#include "library/store/library.h"
#include "library/store/library_file.h"
#include "method/method_errors.h"
#include "method/store/class_method_table.h"
#include "shell/native_windows/class_objects.h"
#include "windows/old_class_definition.h"

namespace {

// A window's methods, then its objects; a report's objects.
int16_t ConvertWindowOrReport(OldLibraryReader& reader, int32_t oldItem, bool report, LibraryFile& library,
                              int32_t newItem, std::string& shortened) {
    OldClassDefinition old(report);
    int16_t code = old.OpenFromOldLibrary(reader, oldItem);
    if (code != 0)
        return code;
    // The constructor has no result of its own and reports through code, which must therefore be
    // looked at before target is used.
    ClassObjectIterator target(&library, newItem, report, &code);
    if (code != 0)
        return code;
    if (!report && (code = old.ConvertToMethods(target, &old, &shortened)) != 0)
        return code;
    return old.ConvertToClass(target);
}

// A menu's methods (its lines are the library's to convert).
int16_t ConvertMenuMethods(OldLibraryReader& reader, int32_t oldItem, LibraryFile& library, int32_t newItem,
                           std::string& shortened) {
    ClassDefinitionRecord record;
    int16_t code = record.OpenFromOldLibrary(reader, oldItem);
    if (code != 0)
        return code;
    ClassMethodTable table(&library, newItem, code);
    if (code != 0)
        return code;
    // The table is saved only after a conversion without error, so a failed one writes nothing
    // through Save.
    code = record.ConvertToMethods(table, nullptr, &shortened);
    return code != 0 ? code : table.Save(true);
}

} // namespace

void InstallOldClassConversion() {
    OldClassConversion().convertClass = [](OldLibraryReader& reader, int32_t oldItem, int32_t type,
                                           LibraryFile& library, int32_t newItem, std::string& shortened) {
        // Any type other than a menu goes through the window path, where only ClassTypeReport
        // leaves out the methods.
        if (type == ClassTypeMenu)
            return ConvertMenuMethods(reader, oldItem, library, newItem, shortened);
        return ConvertWindowOrReport(reader, oldItem, type == ClassTypeReport, library, newItem, shortened);
    };
    OldClassConversion().convertEarlierSearch = [](OldLibraryReader& reader, int32_t oldItem,
                                                   LibraryFile& library, int32_t newItem) {
        OldSearchDefinition old;
        int16_t code = old.OpenFromOldLibrary(reader, oldItem);
        if (code != 0)
            return code;
        LineItemReader lines;
        lines.LineItemReaderForItem(&library, newItem, &code);
        // Close below runs whether opening the lines or converting them failed; code keeps the
        // first error until then.
        if (code == 0)
            code = old.ConvertToClass(lines);
        lines.Close();
        return code;
    };
    OldClassConversion().showShortenedMethods = [](const std::string& shortened) {
        // Text 24055 and the methods, as much as one message holds.
        std::string text = ResourceTextString(ErrorTooManyMethodLines) + ": " + shortened;
        String255 insert;
        // A text longer than the insert can hold loses its end, so the last methods of a long list
        // may go unnamed.
        insert.SetBytes(reinterpret_cast<const uint8_t*>(text.data()),
                        std::min<int32_t>(static_cast<int32_t>(text.size()), insert.Capacity()));
        UserDialogs().messageBox(false, false, MessageBoxOk, false, ErrorTooManyMethodLines, &insert);
    };
}
