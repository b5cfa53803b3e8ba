// Error numbers and resource texts of the notation.
//
// Numbers of 100 and more are texts of the resource library, so an error can
// be shown by its number. Each number is declared once: those the method
// language's compilers or the data layer declare too are their names here.
#pragma once

#include <cstdint>

#include "data/data_errors.h"
#include "method/method_errors.h"

// A number element on an empty chain, or an element that begins with a
// digit and is no integer.
constexpr int16_t NotationErrorNotANumber = ErrorBadNumber;
// An argument list without its ')'.
constexpr int16_t NotationErrorNoClosingParenthesis = ErrorUnclosedBracket;
// Something other than blanks, a terminator, the separator or '(' after ')'.
constexpr int16_t NotationErrorAfterArguments = 830;
// A '[' without its ']'.
constexpr int16_t NotationErrorNoClosingBracket = ErrorUnclosedSquareBracket;
// An unquoted '$' name that is no member or property of the chain.
constexpr int16_t NotationErrorUnknownPropertyName = 834;
// A path of the notation that names nothing.
constexpr int16_t NotationErrorNoPath = ErrorNameNotFound;
// No member of that number.
constexpr int16_t NotationErrorNoMemberNumber = 836;
// The text ends inside a quoted name.
constexpr int16_t NotationErrorOpenQuote = 837;
// The error text is already set.
constexpr int16_t NotationErrorPrepared = ErrorExplained;

// Texts of the wrong argument counts: none taken, exactly "$", from "$" to
// "$".
constexpr int32_t TextNotationNoArguments = 827;
constexpr int32_t TextNotationArgumentsExactly = 828;
constexpr int32_t TextNotationArgumentsFromTo = 829;
// The text a value item gives as its name.
constexpr int32_t TextNotationValueItemName = 25131;
// The run-time error of a chain that does not resolve; its text takes the
// path, the name missing and the text of the specific error.
constexpr int16_t NotationErrorUnresolved = 25207;
// A method text assigned through notation that does not compile; its text
// takes the compiler's message.
constexpr int16_t NotationErrorMethodTextNotCompiled = 25208;
// Property n is named and described by text FirstPropertyText + n.
constexpr int32_t FirstPropertyText = 26000;

// ---- Errors of the list commands ----

// The reference names no list.
constexpr int16_t ErrorNotAList = 2865;
// A line count outside 0 to 1,000,000,000.
constexpr int16_t ErrorLineCountOutOfRange = 8131;
// The other list is the current list itself.
constexpr int16_t ErrorSameList = 8152;
// A reference of a list built from a file does not resolve.
constexpr int16_t ErrorListReferenceNotResolved = 8148;
// The fields of an unknown file class were asked for.
constexpr int16_t ErrorUnknownFileClass = 8189;
