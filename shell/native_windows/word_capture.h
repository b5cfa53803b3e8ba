// The word under the mouse, found by painting with the text capture on.
//
// While the debugger is on, a right press on a field asks for the word
// under the pointer: the field paints the piece it was pressed in with the
// debugger's text capture on, so that nothing reaches the screen and every
// text it would draw is recorded with its place and font; the word is the
// run of characters of the recorded text under the point. A WordCapture
// starts the capture (forgetting what earlier ones recorded) and ends it
// when it goes, an unwind too.
#pragma once

#include "shell/drawing/geometry.h"

class CountedString;
struct ViewCursor;
class VisualObject;

class WordCapture {
public:
    explicit WordCapture(Point point);
    ~WordCapture();
    WordCapture(const WordCapture&) = delete;
    WordCapture& operator=(const WordCapture&) = delete;

    // Ends the capture; the word of the texts recorded under the point, at
    // most 255 characters. False when no recorded text covers the point or
    // the point lies between words.
    bool Finish(CountedString& word);

private:
    Point m_point;
    bool m_on = true;
};

// The word drawn under the point in the object's contents where the view
// shows them, found by painting that piece with the capture on; false when
// no word lies under the point.
bool CaptureWordOnContents(VisualObject& object, const ViewCursor& cursor, Point point, CountedString& word);
