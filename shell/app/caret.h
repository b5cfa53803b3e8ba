// The caret that the program's text fields draw with, managed on their
// behalf: one definition, owned by one window object at a time.
//
// So far only what drawing needs: a port hides the caret of the object that
// carries it while it paints and shows it again afterwards, and a native
// window resumes it after an update. With no caret defined these do
// nothing.
#pragma once

class NativeWindow;
class VisualObject;

// A null owner stands for any owner.
bool HasCaret(VisualObject* owner);
void ShowCaretIfOwned(VisualObject* owner);
void HideCaretIfOwned(VisualObject* owner);
void ResumeCaretOfWindow(NativeWindow* window);
