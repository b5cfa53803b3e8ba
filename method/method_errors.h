// The numbers of the method language: the answers of command handlers and of
// the interpreter, and the error numbers the language reports itself.
//
// Every number here is a text of the resource library as well (the error
// numbers) or a result that the queue runners act on (the answers); they are
// declared once, here, and used by name everywhere else. A number that the
// data layer or the library declares as well takes its name from there.
#pragma once

#include <cstdint>

#include "data/data_errors.h"
#include "library/library_errors.h"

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
// A call line ran its callee in place and the callee ended: the caller goes
// on at its next line as it would when the queue's runner took it up again
// (the checks that follow a line are not made for this one).
constexpr int16_t CommandCalleeEnded = 19;
// A call line ran its callee in place and the callee gave an answer other
// than its end: the caller leaves the run, and the runner acts on the
// callee's answer (InterpreterState::calleeAnswer) as if it had run it.
constexpr int16_t CommandCalleeAnswered = 20;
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
constexpr int16_t ErrorClassNotOpened = LibraryItemWithoutContent;
// A method's code would exceed the 30000 bytes a method may hold.
constexpr int16_t ErrorMethodCodeTooLong = 2864;
// A method designator names a negative method number or a class without
// library, or a method that is not there.
constexpr int16_t ErrorNoSuchMethod = 8123;
// Not enough memory for a reversal record.
constexpr int16_t ErrorReversalMemory = 8129;
// The message of a run-time error without a handler: "$" takes the
// method's class name, "/" and its number; "//" and the error text follow.
constexpr int32_t MessageMethodError = 8100;

// A command whose work is not built yet: "$" takes the command's name.
constexpr int16_t ErrorCommandNotBuilt = 8240;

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

// ---- Errors of the parameter compilers ----
// Each comes with the start and end of the offending text, for the editor
// to select.

// ">", "<" and "=" joined in a way that is not "<>", ">=" or "<=".
constexpr int16_t ErrorBadComparison = 800;
// A separator outside a call, or past the arguments the function takes.
constexpr int16_t ErrorSeparatorOutOfPlace = 801;
// An operator where an operand belongs, an operand where an operator
// belongs, or "(" after an operand.
constexpr int16_t ErrorOperandOrOperator = 803;
// Brackets and calls nested more than eight deep.
constexpr int16_t ErrorNestedTooDeep = 805;
// A number that is too long or does not read as one; also text after the
// head option of a list.
constexpr int16_t ErrorBadNumber = ErrorTextLeftOver;
// ")" with no "(" open.
constexpr int16_t ErrorNoOpenBracket = 807;
// ")" while the function still needs arguments.
constexpr int16_t ErrorMissingArguments = 808;
// The text ends inside brackets.
constexpr int16_t ErrorUnclosedBracket = 809;
// A string without its closing quote.
constexpr int16_t ErrorUnclosedString = 810;
// The last argument of a list cell or column total is not a name.
constexpr int16_t ErrorListColumnExpected = 815;
// A format call with an odd number of arguments.
constexpr int16_t ErrorArgumentPairs = 816;
// The argument of a name function or kept evaluation is not a name.
constexpr int16_t ErrorNameArgumentExpected = 817;
// The two ends of a field range belong to different groups.
constexpr int16_t ErrorRangeGroups = 818;
// A slash option that is neither a letter option nor a width of 1 to 65535.
constexpr int16_t ErrorBadWidth = 820;
// A reference list item that is not a plain reference.
constexpr int16_t ErrorReferenceItemExpected = 821;
// A field item or range end that is not exactly one reference.
constexpr int16_t ErrorSingleReferenceExpected = 822;
// A word of a shortcut list, after the first, that is no shortcut.
constexpr int16_t ErrorBadShortcut = 824;
// The first word of a shortcut list is neither a shortcut nor a calculation.
constexpr int16_t ErrorBadShortcutOrCalculation = 825;
// "[" or "@[" without its "]".
constexpr int16_t ErrorUnclosedSquareBracket = 831;
// A field range of which no end names anything.
constexpr int16_t ErrorEmptyRange = 833;
// A name that names nothing (the notation's own number).
constexpr int16_t ErrorNameNotFound = 835;
// A quoted name that is not one of the special names.
constexpr int16_t ErrorUnknownSpecialName = 838;
// A slash option letter the list does not allow.
constexpr int16_t ErrorOptionNotAllowed = 839;
// A tag that is not in the function list.
constexpr int16_t ErrorUnknownTag = 841;
// A list of more than 255 items.
constexpr int16_t ErrorTooManyItems = 842;
// A plain run of a quoted literal longer than 32767 bytes.
constexpr int16_t ErrorLiteralRunTooLong = 8730;

// Search criteria.
constexpr int16_t ErrorNoCriterionKeyword = 22055;
constexpr int16_t ErrorCriterionNeedsValue = 22056;
constexpr int16_t ErrorCriterionTakesNoValue = 22057;
constexpr int16_t ErrorTextAfterCriterionString = 22058;
constexpr int16_t ErrorCriterionNeedsField = 22064;
constexpr int16_t ErrorCriterionForm = 22068;
constexpr int16_t ErrorCriterionTwoValues = 22069;

// ---- Errors of variable declaration ----

// A name that cannot name a variable.
constexpr int16_t ErrorInvalidVariableName = 1546;
// The scope has no definitions to declare a variable in.
constexpr int16_t ErrorNoVariableDefinitions = 1225;
// The scope holds the most variables it can (the class variables' own
// number).
constexpr int16_t ErrorTooManyVariables = 2867;
constexpr int16_t ErrorTooManyClassVariables = 2868;

// ---- Errors of the calculation evaluator and its functions ----

// A format width above 1,000,000.
constexpr int16_t ErrorFormatTooWide = 844;
// The evaluator needs a 21st value cell or a 15th pending operator.
constexpr int16_t ErrorEvaluatorFull = 1026;
// The text given to the value-of-name function names nothing.
constexpr int16_t ErrorNameNotResolved = 1040;
// The text given to an evaluate function does not compile as a calculation.
constexpr int16_t ErrorCalculationNotCompiled = 1261;
// No lookup table of that name.
constexpr int16_t ErrorNoLookupTable = 2889;
// Defining a lookup table: no data file name (fewer than two separators);
// every group code of the run-time range in use; a key field that is not a
// whole number from 1 to 400, or one without index.
constexpr int16_t ErrorLookupTableNoDataFile = 2887;
constexpr int16_t ErrorLookupTableNoGroupCode = 2888;
constexpr int16_t ErrorLookupTableKeyField = 2890;
// The file-exists command without a file name.
constexpr int16_t ErrorFileExistsNoName = 8136;
// The class differences' errors (8091-8096) are the class store's
// (library/library_errors.h).

// ---- Errors of broken blocks ----

// An until with no open block.
constexpr int16_t ErrorUntilWithoutRepeat = 8101;
// An until whose innermost block is a while; a while (or a break inside
// one) whose end while is missing.
constexpr int16_t ErrorWhileEndMissing = 8102;
// An end while with no open block.
constexpr int16_t ErrorEndWhileWithoutWhile = 8103;
// An end while whose innermost block is not a while; a break or next
// iteration in a repeat whose until is missing.
constexpr int16_t ErrorNotInWhile = 8104;
// An if or else whose end if is missing.
constexpr int16_t ErrorEndIfMissing = 8105;
// A break with no open block.
constexpr int16_t ErrorBreakOutsideBlock = 8106;
// A next iteration with no open block.
constexpr int16_t ErrorNextOutsideBlock = 8107;
// A repeat or while opening an eleventh level.
constexpr int16_t ErrorLoopsTooDeep = 8108;
// A for over the current list, or its end, without a current list.
constexpr int16_t ErrorNoCurrentList = 8178;
// A sort of the current list while no sort fields are set.
constexpr int16_t ErrorNoSortFields = 8241;
// A for opening an eleventh level.
constexpr int16_t ErrorForTooDeep = 8192;
// A numeric for with fewer than two values.
constexpr int16_t ErrorForNeedsTwoValues = 8193;
// The end for is missing, or the innermost block of an end for is a while.
constexpr int16_t ErrorEndForMissing = 8194;
// The end switch is missing.
constexpr int16_t ErrorEndSwitchMissing = 8195;
// A switch opening an eleventh level; a switch or case whose next case or
// end switch is missing.
constexpr int16_t ErrorSwitchStructure = 8196;
// An end for with no open block.
constexpr int16_t ErrorEndForWithoutFor = 8197;
// A switch or case whose parameter holds no value.
constexpr int16_t ErrorNoSwitchValue = 8198;
// A break switch whose innermost block is not a switch.
constexpr int16_t ErrorBreakSwitchOutsideSwitch = 8227;

// ---- Errors of assignment and calls ----

// An assigned value was refused by the target.
constexpr int16_t ErrorValueRefused = 1282;
// A method call with a negative method number, or without a library and
// class for a method number below 11000.
constexpr int16_t ErrorNoMethodToCall = 8113;
// An assignment through a notation path was refused.
constexpr int16_t ErrorNotationAssignmentRefused = 25201;

// ---- Errors of the record, data-file and list commands ----

// A command needs the main file and there is none; a reversal of a list
// of the main file finds none.
constexpr int16_t ErrorNoMainFile = 8138;
// The main file (160) names no file class.
constexpr int16_t ErrorMainFileNotFound = 8139;
// A file-class mode command (161 to 164) names an unknown class.
constexpr int16_t ErrorModeClassNotFound = 8140;
// The class is not kept in a data file (160); the main file set to mode 2
// or 3 (161 to 164).
constexpr int16_t ErrorNotDataFileClass = 8141;
// The field reference's owner object does not resolve (the data engine
// gives the same number to a field without an index).
constexpr int16_t ErrorFieldNotResolved = NoSuchIndex;
// Find by index (64) without a field reference.
constexpr int16_t ErrorNoIndexField = 8143;
// Load connected records (68) for an unknown class.
constexpr int16_t ErrorConnectedClassNotFound = 8144;
// Enter data (63) without a front window instance.
constexpr int16_t ErrorNoFrontWindow = 8147;
// Clear by class names (123) with an unknown name.
constexpr int16_t ErrorClearClassNotFound = 8171;
// Make current (424): the data file is not named or not open.
constexpr int16_t ErrorDataFileNotOpen = 25213;
// A record-navigation wait accepted with OK that has no search to step.
constexpr int32_t MessageNoSearchForWait = 8206;
