// Stored type codes in both directions, families, base field types and
// rescaling between decimal places.
#include <gtest/gtest.h>

#include <cmath>

#include "core/values/stored_types.h"

namespace {

// Runs tables of cases through the conversions between stored type codes and value types, then
// through the family and base type lookups, and checks rescaling with single values.
// FromStoredTypeCode turns a code and its parameter into a type and subtype, while
// ToStoredTypeCode overwrites a type and subtype in place with the code and parameter. The two are
// not exact inverses, which one test shows by chaining them.
TEST(StoredTypesTest, FromStoredCodes) {
    struct Case {
        int32_t code;
        uint16_t parameter;
        int32_t valueType;
        uint8_t subtype;
    } cases[] = {
        {0, 9, 21, 0},  {8, 0, 21, 0},       {1, 3, 25, 3},        {9, 4, 25, 4},  {19, 2, 25, 2},
        {2, 5, 22, 0},  {3, 0, 23, 0},       {4, 0, 24, 0},        {5, 0, 21, 1},  {13, 0, 21, 1},
        {6, 0, 23, 6},  {7, 0, 23, 1},       {10, 0x45, 25, 0x25}, {11, 0, 23, 0}, {11, 1, 23, 1},
        {11, 7, 23, 2}, {12, 0, 26, 32},     {12, 9, 26, 32},      {14, 0, 27, 0}, {15, 0, 28, 0},
        {16, 0, 29, 0}, {17, 0x7F, 23, 252}, {17, 0, 23, 4},       {18, 0, 32, 0}, {25, 7, 25, 7},
        {31, 0, 31, 0},
    };
    for (const Case& c : cases) {
        // Neither -1 nor 99 is expected in a row, so an output left unwritten fails the
        // comparison.
        int32_t type = -1;
        uint8_t subtype = 99;
        // The parameter counts for some codes only: code 0 with 9 gives subtype 0, while code 10
        // with 0x45 gives 0x25, the low four bits plus bit 0x20.
        FromStoredTypeCode(c.code, c.parameter, type, subtype);
        EXPECT_EQ(type, c.valueType) << c.code;
        EXPECT_EQ(subtype, c.subtype) << c.code << " " << c.parameter;
    }
}

TEST(StoredTypesTest, ToStoredCodesAndTheRoundTripsThatDoNotHold) {
    struct Case {
        int32_t type;
        uint8_t subtype;
        int32_t code;
        uint8_t parameter;
    } cases[] = {
        {21, 0, 0, 0},  {21, 1, 5, 0},     {22, 3, 2, 0},     {23, 0, 3, 0},  {23, 1, 7, 0},
        {23, 2, 11, 0}, {23, 6, 6, 0},     {23, 4, 17, 0},    {23, 9, 7, 0},  {24, 0, 4, 0},
        {25, 3, 1, 3},  {25, 0x23, 10, 3}, {26, 0x22, 12, 2}, {26, 2, 10, 2}, {27, 0, 14, 0},
        {28, 0, 15, 0}, {29, 0, 16, 0},    {32, 5, 18, 0},    {30, 7, 30, 7}, {31, 8, 31, 8},
    };
    for (const Case& c : cases) {
        // Copies, because the call overwrites both arguments and the failure message still needs
        // the originals.
        int32_t type = c.type;
        uint8_t subtype = c.subtype;
        ToStoredTypeCode(type, subtype);
        EXPECT_EQ(type, c.code) << c.type << "/" << int(c.subtype);
        EXPECT_EQ(subtype, c.parameter) << c.type << "/" << int(c.subtype);
    }
    // An integer without bit 0x20 comes back as a number.
    int32_t type = 26;
    uint8_t subtype = 2;
    ToStoredTypeCode(type, subtype);
    // Type 26 with subtype 2 has become code 10 with parameter 2, which reads back as type 25 with
    // subtype 0x22.
    FromStoredTypeCode(type, subtype, type, subtype);
    EXPECT_EQ(type, 25);
    EXPECT_EQ(subtype, 0x22);
}

TEST(StoredTypesTest, FamiliesAndBaseTypes) {
    for (int32_t code : {0, 5, 8, 13})
        EXPECT_EQ(StoredTypeFamily(code), 0) << code;
    for (int32_t code : {1, 4, 9, 10, 12, 19})
        EXPECT_EQ(StoredTypeFamily(code), 1) << code;
    for (int32_t code : {3, 6, 7, 11, 17})
        EXPECT_EQ(StoredTypeFamily(code), 3) << code;
    // These codes are families of their own, so the code itself is the expected result.
    for (int32_t code : {2, 14, 15, 16, 18, 25})
        EXPECT_EQ(StoredTypeFamily(code), code) << code;

    struct Case {
        int32_t fieldType;
        int32_t base;
    } cases[] = {{1, 1},  {31, 31}, {32, 1}, {34, 1}, {33, 2}, {35, 2}, {36, 8}, {37, 8}, {38, 14},
                 {39, 3}, {45, 3},  {59, 3}, {60, 4}, {61, 3}, {62, 5}, {63, 3}, {79, 3}, {80, 80}};
    for (const Case& c : cases)
        EXPECT_EQ(BaseFieldType(c.fieldType), c.base) << c.fieldType;
}

TEST(StoredTypesTest, RescaleUsesTheConstantsWithinFourteenPlaces) {
    double value = 3.0;
    RescaleNumber(value, 0, 2);
    // EXPECT_EQ compares doubles exactly, so the result must match this very product to the last
    // bit.
    EXPECT_EQ(value, 3.0 * 0.01);
    value = 3.0;
    RescaleNumber(value, 2, 0);
    EXPECT_EQ(value, 300.0);
    value = 7.0;
    RescaleNumber(value, 0, 14);
    EXPECT_EQ(value, 7.0 * 1e-14);
    value = 7.0;
    // A distance of 20 places is beyond the constants, so the factor expected is the one std::pow
    // gives.
    RescaleNumber(value, 0, 20);
    EXPECT_EQ(value, 7.0 * std::pow(10.0, -20.0));
    value = 0.0;
    RescaleNumber(value, 5, 0);
    EXPECT_EQ(value, 0.0);
    value = 1.5;
    RescaleNumber(value, 3, 3);
    EXPECT_EQ(value, 1.5);
}

} // namespace
