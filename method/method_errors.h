// The numbers of the method language: the answers of command handlers and of
// the interpreter, and the error numbers the language reports itself.
//
// Every number here is a text of the resource library as well (the error
// numbers) or a result that the queue runners act on (the answers); they are
// declared once, here, and used by name everywhere else.
#pragma once

#include <cstdint>

// ---- Answers of command handlers and of RunMethodLines ----

// Go on with the next line.
constexpr int16_t CommandContinue = 0;
// Stop here; the context stays queued and runs on when the queue runs again.
constexpr int16_t CommandStop = 1;
// A handler noticed the user's break key; the interpreter decides.
constexpr int16_t CommandBreakNoticed = 3;
// The method ends (quit method, or the line position ran past the last line).
constexpr int16_t CommandMethodEnds = 11;
// Quit all methods.
constexpr int16_t CommandQuitAll = 12;
// The context is no longer in its queue (a command deleted it).
constexpr int16_t CommandContextLeftQueue = 14;
// Endings of error-handler methods.
constexpr int16_t CommandEndQuietly = 15;
constexpr int16_t CommandEndAsFatal = 16;
constexpr int16_t CommandRetryFailedLine = 17;
constexpr int16_t CommandOfferError = 18;
// A command recorded an error without failing; offer it to the error handlers.
constexpr int16_t CommandErrorRecorded = 99;
// Answers from this number up are run-time errors (resource text numbers).
constexpr int16_t FirstRunTimeError = 100;

// ---- Error numbers ----

// 101, the error whose text is already set (ErrorExplained), is the data
// layer's (data/data_errors.h); 1109, out of memory (ErrorOutOfMemory), and
// 1211, the general text of numbers below 100 (MessageUnknownError), are the
// core's (core/core_errors.h).

// The class of a method cannot be opened: it is not in its library (any
// more), or its content cannot be read.
constexpr int16_t ErrorClassNotOpened = 1273;
// A method's code would exceed the 30000 bytes a method may hold.
constexpr int16_t ErrorMethodCodeTooLong = 2864;
// Not enough memory for a reversal record.
constexpr int16_t ErrorReversalMemory = 8129;
// The message of a run-time error without a handler: "$" takes the
// method's class name, "/" and its number; "//" and the error text follow.
constexpr int32_t MessageMethodError = 8100;

// Method text of more than the lines a method can hold.
constexpr int32_t ErrorTooManyMethodLines = 24055;

// The queue runner adds this to the number of an error that a line answered
// itself, so that error handlers tell it from one a command only reported.
constexpr int32_t LineErrorOffset = 100000;

// ---- The application's error variables ----

// The error number and the error text are these fields of the "#" variables.
constexpr int16_t ErrorNumberVariable = 124;
constexpr int16_t ErrorTextVariable = 125;

// ---- Limits of stored code ----

// A method holds at most this many lines in its editing form.
constexpr int16_t MaximumMethodLines = 120;
// Indent levels run from 0 to this.
constexpr int16_t MaximumIndent = 10;
