// What a session tells of itself: the module's answer to a question
// (request 17) and the session information (request 9) with the attributes
// the system values 130 to 138 read from it.
//
// The module writes its answers into buffers of a fixed size and says how
// long they are; the program reads no more than the buffer holds and no
// text beyond the buffer's end, terminated or not. A question the module
// fails gives an empty answer.
#pragma once

#include <cstdint>
#include <string>

class SqlConnection;

// Asks the module (request 17) with the text: 0 and its answer (at most
// 2048 bytes), or the module's nonzero result and an empty answer.
int16_t SqlAskModule(SqlConnection& connection, const std::string& text, std::string& answer);

// One attribute of the current session: a text or a number.
struct SqlSessionAttribute {
    bool isText = false;
    std::string text;
    double number = 0;
};

// The first and last attribute codes read from the information record.
constexpr int16_t FirstSqlSessionAttribute = 130;
constexpr int16_t LastSqlSessionAttribute = 138;

// The attribute of the code (130 to 138) of the current session: 0, or 1
// for another code. Without a current session nothing is asked and the
// record stays empty (empty texts, zero numbers).
int16_t GetSqlSessionAttribute(int16_t code, SqlSessionAttribute& out);
