#include "shell/app/caret.h"

namespace {
// The owner of the defined caret; no caret is defined yet.
VisualObject* g_caretOwner = nullptr;
bool g_caretDefined = false;
} // namespace

bool HasCaret(VisualObject* owner) {
    return g_caretDefined && (!owner || owner == g_caretOwner);
}

void ShowCaretIfOwned(VisualObject*) {}

void HideCaretIfOwned(VisualObject*) {}

void ResumeCaretOfWindow(NativeWindow*) {}
