/*
 * Translates between stored type codes with their parameter and value types with their subtype,
 * and reduces codes and rescales numbers for stored definitions. The functions share no state and
 * work from their arguments alone. FromStoredTypeCode and ToStoredTypeCode have to be changed
 * together: several stored codes fold into one value type, and bits that the first puts into the
 * subtype are what the second reads to choose a code again.
 */
#include "core/values/stored_types.h"

#include <cmath>

void FromStoredTypeCode(int32_t code, uint16_t parameter, int32_t& valueType, uint8_t& subtype) {
    // Cleared first, because several cases set only the value type and rely on a subtype of 0.
    subtype = 0;
    switch (code) {
    case 0:
    case 8:
        valueType = 21;
        break;
    case 1:
    case 9:
    case 19:
        valueType = 25;
        subtype = static_cast<uint8_t>(parameter);
        break;
    case 2:
        valueType = 22;
        break;
    case 3:
        valueType = 23;
        break;
    case 4:
        valueType = 24;
        break;
    case 5:
    case 13:
        valueType = 21;
        subtype = 1;
        break;
    case 6:
        valueType = 23;
        subtype = 6;
        break;
    case 7:
        valueType = 23;
        subtype = 1;
        break;
    case 10:
        valueType = 25;
        // Five bits of the parameter are kept and bit 0x20 records the code: parameter 3 gives
        // subtype 0x23, which ToStoredTypeCode turns back into code 10 with parameter 3.
        subtype = static_cast<uint8_t>((parameter & 0x1F) | 0x20);
        break;
    case 11:
        valueType = 23;
        subtype = parameter == 0 ? 0 : parameter == 1 ? 1 : 2;
        break;
    case 12:
        valueType = 26;
        subtype = 32;
        break;
    case 14:
        valueType = 27;
        break;
    case 15:
        valueType = 28;
        break;
    case 16:
        valueType = 29;
        break;
    case 17:
        valueType = 23;
        // Moves bits 2 to 6 of the parameter up to bits 3 to 7 and makes the low three bits 4, a
        // value that ToStoredTypeCode stores as 17 again. Parameter 0x14 gives 0x16 * 2 = 0x2C.
        subtype = static_cast<uint8_t>(((parameter & 0x7C) | 2) * 2);
        break;
    case 18:
        valueType = 32;
        break;
    default:
        valueType = code;
        subtype = static_cast<uint8_t>(parameter);
        break;
    }
}

void ToStoredTypeCode(int32_t& type, uint8_t& subtype) {
    switch (type) {
    case 21:
        type = subtype == 1 ? 5 : 0;
        subtype = 0;
        break;
    case 22:
        type = 2;
        subtype = 0;
        break;
    case 23:
        switch (subtype & 7) {
        case 0:
            type = 3;
            break;
        case 1:
            type = 7;
            break;
        case 2:
            type = 11;
            break;
        case 6:
            type = 6;
            break;
        default:
            type = 17;
            break;
        }
        subtype = 0;
        break;
    case 24:
        type = 4;
        subtype = 0;
        break;
    case 25:
        // Bit 0x20 must be read here, before the mask on the next line removes it from the
        // parameter.
        type = (subtype & 0x20) != 0 ? 10 : 1;
        subtype &= 0x1F;
        break;
    case 26:
        type = (subtype & 0x20) != 0 ? 12 : 10;
        subtype &= 0x1F;
        break;
    case 27:
        type = 14;
        subtype = 0;
        break;
    case 28:
        type = 15;
        subtype = 0;
        break;
    case 29:
        type = 16;
        subtype = 0;
        break;
    case 32:
        type = 18;
        subtype = 0;
        break;
    default:
        break;
    }
}

int32_t StoredTypeFamily(int32_t code) {
    switch (code) {
    case 0:
    case 5:
    case 8:
    case 13:
        return 0;
    case 1:
    case 4:
    case 9:
    case 10:
    case 12:
    case 19:
        return 1;
    case 3:
    case 6:
    case 7:
    case 11:
    case 17:
        return 3;
    default:
        return code;
    }
}

int32_t BaseFieldType(int32_t fieldType) {
    // Types outside 32 to 79 must leave here, or the default case would turn them into 3.
    if (fieldType < 32 || fieldType >= 80)
        return fieldType;
    switch (fieldType) {
    case 32:
    case 34:
        return 1;
    case 33:
    case 35:
        return 2;
    case 36:
    case 37:
        return 8;
    case 38:
        return 14;
    case 60:
        return 4;
    case 62:
        return 5;
    default:
        return 3; // 39 to 59, 61 and 63 to 79
    }
}

void RescaleNumber(double& value, int32_t fromDecimals, int32_t toDecimals) {
    // The constants are the doubles the compiler makes of the literals, so a
    // rescale by 2 places multiplies by exactly 0.01 and not by a power.
    static const double tenths[15] = {1.0,  0.1,  0.01,  1e-3,  1e-4,  1e-5,  1e-6, 1e-7,
                                      1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14};
    if (value == 0.0 || fromDecimals == toDecimals)
        return;
    // From 0 to 2 decimals the difference is 2, and 1234 becomes 12.34. The table serves
    // differences of 1 to 14; larger and negative ones use the power, so going from 2 to 0
    // decimals multiplies by 100.
    int32_t difference = toDecimals - fromDecimals;
    if (difference >= 1 && difference <= 14)
        value *= tenths[difference];
    else
        value *= std::pow(10.0, static_cast<double>(fromDecimals - toDecimals));
}
