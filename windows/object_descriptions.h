// The description texts of class objects: the texts the class listings
// print for each object and the design surface writes into its picture,
// one per mode (ClassObjectIterator::DescribeObject). Every word is a
// numbered resource text; object_descriptions.cpp keeps the numbers.
#pragma once

#include <cstdint>

// Description modes.
constexpr int16_t DescribeDefault = 0;
constexpr int16_t DescribeName = 1;
constexpr int16_t DescribeSecondText = 2;
constexpr int16_t DescribeValue = 3;
constexpr int16_t DescribeValueKind = 4;
constexpr int16_t DescribeTypeName = 5;
constexpr int16_t DescribeLeft = 6;
constexpr int16_t DescribeTop = 7;
constexpr int16_t DescribeOptionLetters = 8;
constexpr int16_t DescribeJustification = 98;

// The option letter tables of window and report classes.
constexpr int32_t TextWindowOptionLetters = 4124;
constexpr int32_t TextReportOptionLetters = 5403;
