// Error numbers of the core.
//
// 0 is success. Numbers below 100 are results the caller acts on; numbers of
// 100 and more are texts of the resource library, so an error can be shown by
// its number. Each number is declared once, here; a subsystem above the core
// that answers the same number uses the name declared here. The file codes
// are the answers of every file read or written through the platform's file
// services: the data engine's DiskFile and the core's table loaders.
#pragma once

#include <cstdint>

// ---- Results below 100 ----

// The operation failed and has no text of its own: an index out of range, a
// handle that is no stored list, a damaged stored definition, a list that
// cannot be sorted, a definition of too many columns.
constexpr int16_t ErrorFailed = 1;
// The user broke off the work with the break key.
constexpr int16_t ErrorCancelled = 3;
// A step of a list walk past either end.
constexpr int16_t ErrorEndOfWalk = 22;
// A list column beyond the list's maximum.
constexpr int16_t ErrorBeyondMaximum = -4;

// ---- Texts of the resource library ----

// "There is not enough memory to complete the operation."
constexpr int32_t ErrorOutOfMemory = 1109;
// "An unknown error occurred.": the text shown for a number below 100.
constexpr int32_t MessageUnknownError = 1211;
// Start-up error when the program's character table cannot be loaded.
constexpr int16_t ErrorCharacterTableMissing = 1126;
// Packing a row whose data is not its own.
constexpr int16_t ErrorRowNotInOwnBlock = 1268;
// A list or definition stored in a row is damaged: its reader cannot build
// it from the bytes (told when no owner of the row names itself).
constexpr int16_t ErrorStoredPartDamaged = 1294;
// "There is not enough memory for more lines of the list."
constexpr int16_t ErrorNoListMemory = 8132;
// "The list is full: it holds its maximum number of lines."
constexpr int16_t ErrorListFull = 8187;

// Parse errors of display pictures.
constexpr int32_t ErrorPictureExponentSign = 5087;    // E without + or -
constexpr int32_t ErrorPictureExponentDigits = 5088;  // E without placeholders
constexpr int32_t ErrorPictureExponentInteger = 5089; // E needs exactly one integer placeholder
constexpr int32_t ErrorPictureGroupingCommas = 5090;  // grouping commas misplaced
constexpr int32_t ErrorPictureColourName = 5091;      // no colour constant of that name
constexpr int32_t ErrorPictureCharacter = 5092;       // "$" is the character not allowed
constexpr int32_t ErrorPictureTooLong = 5097;         // more than 80 characters

// Parse errors of input masks.
constexpr int32_t ErrorMaskReservedCharacter = 5093; // "$" is the character
constexpr int32_t ErrorMaskTooLong = 5094;           // more than 80 characters
constexpr int32_t ErrorMaskTooComplex = 5095;        // the coded form overflowed
constexpr int32_t ErrorMaskNoPlaceholder = 5096;

// ---- File errors ----

constexpr int16_t FileReadFailed = 1001;       // also any unlisted error of an open, read or write
constexpr int16_t FileWriteFailed = 1002;      // any unlisted error of a create, truncate or empty
constexpr int16_t FileNotFound = 1201;         // Windows error 2
constexpr int16_t FileNotOpen = 1202;          // the DiskFile is not open
constexpr int16_t FileAccessDenied = 1203;     // Windows error 5
constexpr int16_t FileSharingViolation = 1204; // Windows error 32
constexpr int16_t FileNotReady = 1205;         // the medium is not ready or protected
constexpr int16_t FileShortRead = 1207;        // fewer bytes read than asked
constexpr int16_t FileShortWrite = 1208;       // fewer bytes written than asked
constexpr int16_t FileCannotDelete = 1216;     // a file could not be deleted (other than not found)
constexpr int16_t FileTooManyOpen = 1255;      // Windows error 4
constexpr int16_t FileNoMoreFiles = 1256;      // Windows error 18
constexpr int16_t FileNoByteLocks = 1116;      // the file system has no byte-range locks
