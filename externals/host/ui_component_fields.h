// The fields a UI component library names in its requests: the current
// field (the picture field that holds the focus, if the field holding it is
// one) and the fields bound to a variable of the current library, given by
// its group code and field number. Bound fields are children of application
// windows, visited from the front window back and, within a window, in
// their container's order.
#pragma once

#include <cstdint>
#include <functional>

class NativeWindow;
class UiComponentRegistry;
struct Rect;
class VariableReference;
class VisualObject;

// Null when the field holding the focus is no picture field.
VisualObject* CurrentUiPictureField();
// The reference to the variable of the current library.
void MakeUiVariable(VariableReference& out, int32_t group, int16_t field);
// Whether the window is an application window, and whether the field shows
// the variable.
bool IsApplicationWindow(const NativeWindow& window);
bool ShowsVariable(const VisualObject& field, const VariableReference& variable);
// Each field bound to the variable, until visit answers false; with
// frontMostOnly the front-most application window's alone.
void VisitFieldsBoundTo(const VariableReference& variable, bool frontMostOnly,
                        const std::function<bool(VisualObject&)>& visit);
// Tells the fields showing the variable that their data changed, in the
// front-most application window or, with allWindows, in all of them; the
// current DDE session's advise links are posted after each other window
// visited (and with allWindows after each application window too).
void TellUiFieldsDataChanged(const VariableReference& variable, bool allWindows);

// While an object is active in place, the newest library paints the object
// the window's content shows active (message 15), or none; false, and
// nothing sent, while no object is active. kept is the object's rectangle
// in the window's client coordinates (empty without one).
bool PaintActiveObjectOf(UiComponentRegistry& registry, VisualObject* content, Rect& kept);

// Posts the current DDE session's advises when it has advise links.
void PostUiAdvises();

// A component's object (a picture block) stored into the field showing the
// variable: the owner of the field's old object, of another library, is
// told it is let go; the bytes become the field's data. A disabled field
// that does not hold the focus also stores them into the variable (the
// data-modified flag set), and every other field showing the variable in
// the application windows gets them too.
void StoreUiObjectIntoField(VisualObject& target, const VariableReference& variable, const uint8_t* data,
                            int32_t length);
