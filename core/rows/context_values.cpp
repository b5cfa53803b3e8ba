// Built-in values of the data context (context_values.h has the table).
#include "core/rows/context_values.h"

#include <numbers>

#include "core/rows/list_object.h"
#include "core/rows/row_services.h"
#include "core/text/character_table.h"
#include "core/text/date_time.h"
#include "core/text/tick_count.h"
#include "core/values/date_format.h"
#include "core/values/value_cell.h"
#include "core/values/value_environment.h"
#include "core/values/value_types.h"

namespace {

constexpr uint8_t SubtypeDateOnly = 1;
constexpr uint8_t SubtypeTimeOnly = 6;
constexpr uint8_t SettingDecimals = 15;
constexpr int32_t NumberSettingLimit = 20;
constexpr int16_t NotAValue1 = 122;
constexpr int16_t NotAValue2 = 123;
constexpr int16_t NotAValue3 = 150;

// The format text a number names, or -1.
int FormatIndex(int16_t number) {
    switch (number) {
    case ContextValueFormat1:
        return 0;
    case ContextValueFormat2:
        return 1;
    case ContextValueFormat3:
        return 2;
    default:
        return -1;
    }
}

bool MethodRunning() {
    return RowServices().methods.methodRunning();
}

void StopMethodRun() {
    RowServices().methods.stopMethodRun();
}

} // namespace

// Numbers below 61, 64 to 68 and 231 to 238 answer false; there is no upper bound. Both ListObject
// methods ask this first, so their later steps never see such numbers.
bool IsContextValueNumber(int32_t number) {
    return (number >= 61 && number <= 63) || (number >= 69 && number <= 230) || number >= 239;
}

// Tries the format texts first, then the values it can answer itself, and asks the method language
// only for what is left; library serves that last call alone. False means the number gave no
// value.
bool ListObject::GetContextValue(DataContextSettings& settings, void* library, int16_t number,
                                 ValueCell& out) {
    if (!IsContextValueNumber(number))
        return false;
    int format = FormatIndex(number);
    if (format >= 0) {
        // The conversion works on a local copy, so the stored format text stays as it was
        // assigned.
        CountedText<80> words;
        words.Copy(settings.formats[format]);
        ConvertDateFormatWords(words, true);
        out.SetData(TypeCharacter, words.Text(), words.Length(), SubtypeNotGiven);
        return true;
    }
    switch (number) {
    case ContextValueNowDate:
    case ContextValueNowTime: {
        DateTime now;
        CurrentDateTime(now);
        // 63 and 100 share one reading of the clock and differ only in the subtype given to the
        // cell.
        out.SetDateTime(now, number == ContextValueNowDate ? SubtypeDateOnly : SubtypeTimeOnly);
        return true;
    }
    case ContextValuePi:
        out.SetNumber(std::numbers::pi, SettingDecimals);
        return true;
    case ContextValueNumber:
        out.SetInteger(settings.number);
        return true;
    case ContextValueFlag:
        // A boolean cell holds 2 for true and 1 for false, so a flag of 0 is given as 1, not 0.
        out.SetBoolean(settings.flag != 0 ? 2 : 1, 0);
        return true;
    case ContextValueFloating:
        out.SetNumber(settings.floating, SettingDecimals);
        return true;
    case ContextValueTicks:
        out.SetInteger(TickCount());
        return true;
    // These lie inside the range 69 to 230 and pass the first check, so they are refused here
    // before they can reach systemFunctionState.
    case NotAValue1:
    case NotAValue2:
    case NotAValue3:
        return false;
    case ContextValueRunZero:
        if (!MethodRunning())
            return false;
        out.SetInteger(0);
        return true;
    case ContextValueRunEmpty:
        if (!MethodRunning())
            return false;
        out.SetEmptyOfType(TypeCharacter, SubtypeNotGiven);
        return true;
    case ContextValueNull:
        out.SetNullOfType(TypeCharacter, SubtypeNotGiven);
        return true;
    default:
        break;
    }
    const MethodLanguageOperations& methods = RowServices().methods;
    if (!methods.systemFunctionState(library, number, out))
        return false;
    // Only what the service answered is translated; the cases above have already returned, format
    // texts included.
    StoredToWindowsTable().TranslateValue(out);
    return true;
}

bool ListObject::SetContextValue(DataContextSettings& settings, void* /*library*/, int16_t number,
                                 ValueCell& value) {
    if (!IsContextValueNumber(number))
        return false;
    // The value as the row types the number. A number beyond the row's
    // columns has no type of its own there (ColumnInfo answers raw bytes for
    // it), and converting to raw bytes would lose the value, so it is taken
    // as given.
    FullValueCell taken;
    // The conversion and translation below rewrite taken, so it is made independent first and the
    // caller's value stays unchanged.
    taken.AssignShared(value);
    taken.MakeIndependent();
    // Numbers under 61 were refused above, so this applies only to rows of at least 61 columns.
    // With 10 columns, number 114 keeps the type it came with.
    if (number >= 1 && number <= m_columnState.count) {
        FieldType type;
        ColumnInfo(number, type, false);
        // The two integer types count as one, and a differing subtype alone causes no conversion.
        bool sameType = type.valueType == taken.Type() ||
                        ((type.valueType == TypeInteger || type.valueType == TypeInteger2) &&
                         (taken.Type() == TypeInteger || taken.Type() == TypeInteger2));
        if (!sameType)
            taken.ConvertTo(type.valueType, type.subtype);
    }
    int format = FormatIndex(number);
    if (format >= 0) {
        String255 text;
        taken.FormatText(text, false);
        settings.formats[format].Copy(text);
        return true;
    }
    switch (number) {
    case ContextValueNumber: {
        // Clamping happens in 32 bits before the narrowing cast: 70000 becomes 20, where casting
        // first would have wrapped it to 4464.
        int32_t integer = taken.GetInteger();
        if (integer > NumberSettingLimit)
            integer = NumberSettingLimit;
        if (integer < -NumberSettingLimit)
            integer = -NumberSettingLimit;
        settings.number = static_cast<int16_t>(integer);
        return true;
    }
    case ContextValueFlag: {
        bool ok = true;
        // Only 2 counts as true; any other answer stores 0.
        settings.flag = taken.GetBoolean(ok) == 2 ? 1 : 0;
        return true;
    }
    case ContextValueFloating: {
        double floating = 0;
        int16_t decimals = 0;
        bool ok = true;
        taken.GetNumber(floating, decimals, ok);
        // Unlike the number setting, a value out of range is dropped, not clamped: 99.5 is stored,
        // while 100 and -1 leave the old setting, and the assignment still answers true.
        if (floating > -1 && floating < 100)
            settings.floating = floating;
        return true;
    }
    case NotAValue1:
    case NotAValue2:
    case NotAValue3:
        return false;
    // Assigning to either number is a command to stop the method run. It is sent without asking
    // whether a method runs, and the value itself is not used.
    case ContextValueRunZero:
    case ContextValueRunEmpty:
        StopMethodRun();
        return false;
    case ContextValueNull:
        return true;
    default:
        break;
    }
    // Mirrors the translation done on reading. The present date and time, pi and the tick count
    // have no case above, so assigning to them also ends here, although reading them never asks
    // the service.
    WindowsToStoredTable().TranslateValue(taken);
    const MethodLanguageOperations& methods = RowServices().methods;
    methods.assignSystemItem(number, taken);
    return true;
}
