// The values that calculations read of the SQL sessions: the attributes of
// the current session (system values 130 to 139) and the connection
// information function, which answers a keyword with a fact of the current
// connection's module and sends any other text to the module as a
// question (request 17).
//
// The keywords are resource texts from 8710 on, found in the upper-cased
// text: 8710 the module's folder, 8711 and 8713 the module's name, 8712 its
// file name. Without an active connection the answer is empty and the
// application error 8908 is set with text 8911; a question the module
// fails sets 8908 with text 8737.
#pragma once

#include <cstdint>

class ValueCell;

// The application error of a connection information that failed.
constexpr int32_t ErrorSqlConnectionInfo = 8908;
constexpr int32_t TextSqlQuestionFailed = 8737;
constexpr int32_t TextSqlNoConnection = 8911;
// The first keyword text of the connection information.
constexpr int32_t TextSqlInfoKeywords = 8710;
// The attribute that reports the access value last read.
constexpr int16_t SqlAccessValueAttribute = 139;

// The attribute of the code (130 to 139) into the cell: texts as character
// values, numbers as numbers. 0, or 1 for another code.
int16_t ReadSqlAttribute(int16_t code, ValueCell& out);

// Replaces the text in the cell by the current connection's answer.
void GetSqlConnectionInfo(ValueCell& value);

// Installs both as the method language's SQL value services, and the
// reader of columns bound to sessions as the rows' bound column value.
void InstallSqlValueServices();
