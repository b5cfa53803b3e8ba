// Error numbers and texts of the class store.
//
// Every code is a 16-bit result, 0 for success; codes of 100 and more are
// numbers of texts of the resource library. Codes that the data engine
// gives and the class store passes on unchanged (101, 1028, 1202, 1109)
// are declared where they belong (data/files/data_errors.h,
// core/memory/fatal_error.h) and only used here.
#pragma once

#include <cstdint>

// Results of the class store.
constexpr int16_t LibraryUnknownItem = 1;          // no such class, or nothing to do
constexpr int16_t LibraryDataFileDamaged = 1005;   // the data file ran out of room or lost a segment
constexpr int16_t LibraryClassIndexDamaged = 1056; // the class index is damaged or cannot be converted
// The same number for a stored structure of a class that is damaged: a
// sectioned record whose sizes do not fit its block, or an edit outside its
// section or record.
constexpr int16_t LibraryRecordDamaged = LibraryClassIndexDamaged;
constexpr int16_t LibraryItemCacheFull = 1060;   // 80 classes are cached and none may be dropped
constexpr int16_t LibraryNotALibrary = 1107;     // not a library file, or one that may not be converted
constexpr int16_t LibraryNameOfOtherType = 1212; // a system table's name belongs to a class of another type
constexpr int16_t LibraryItemWithoutContent = 1273; // an item handle used without content (fatal)
constexpr int16_t LibraryFileNotLockable = 1277;    // the class index check could not lock the data file
constexpr int16_t LibraryNewerClassData = 1286;     // class data of a newer content version (shown)
// ConvertOldLibrary: the old library could not be copied aside; the library
// open gives this instead of the open error.
constexpr int16_t LibraryConversionFailed = 512;
// ConvertOldLibrary: the file errors 1206 and 226 of a conversion.
constexpr int16_t LibraryConversionFileError = 1272;

// Texts.
constexpr int32_t TextProtectedClass = 1551;       // "$" the class name: the class is protected
constexpr int32_t TextUpdatingClassIndex = 12023;  // working message while the class index is converted
constexpr int32_t TextConvertingLibrary = 509;     // working message while an older library is converted
constexpr int32_t TextSpaceNotReserved = 13013;    // "$" the size asked: the file did not grow
constexpr int32_t TextSpacePartlyReserved = 13014; // "$" the size reached: the file grew less
constexpr int32_t TextTemporaryItemName = 24016;   // the name every temporary item shows
constexpr int32_t TextClassIndexName = 25013;      // the name of the class index and its slot

// Class differences: a line names no column of the class content; an
// argument is not a row; an argument is not a list; nothing differs.
constexpr int16_t ErrorClassDifferenceColumn = 8092;
constexpr int16_t ErrorClassDifferenceRow = 8093;
constexpr int16_t ErrorClassDifferenceList = 8094;
constexpr int16_t ErrorClassDifferenceNone = 8095;
// Class differences: the two contents are of different class types; a list
// line of the difference cannot be rebuilt from it and the base.
constexpr int16_t ErrorClassDifferenceType = 8091;
constexpr int16_t ErrorClassDifferenceLine = 8096;

// A list or definition stored in a class's content is damaged: "$" takes
// the class's name.
constexpr int16_t LibraryClassDamaged = 1295;
