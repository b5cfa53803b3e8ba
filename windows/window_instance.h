// A window instance: one open window of an application's window class.
//
// It is the container of the run-time fields built from the class and the
// object that turns every event of a field or of the window into the
// methods the application attached to them. The window keeps a working copy
// of its class content: run-time changes to fields and background objects
// go there, never to the stored class. It carries the window's interaction
// mode (none, entering data, a record-navigation wait, an import and export
// wait) and answers its fields as their window (FieldWindow).
//
// Events are translated into an event kind and code; the methods of the
// field, of its enclosing field and the window's event method are pushed at
// the head of the method queue, each behind the one pushed after it, with
// the event record pushed last, so that they run as: the event record, the
// field's method, the enclosing field's method, the window's event method,
// the library hooks, the re-selection of the window (command 701), and the
// wait that ends the queue's run. Events that must be answered at once run
// the queue before the delivery returns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/memory/counted_string.h"
#include "core/memory/live_objects.h"
#include "data/context/variable_reference.h"
#include "shell/native_windows/class_objects.h"
#include "windows/container_object.h"
#include "windows/field_window.h"

class Library;
class ListObject;
class MemoryBlock;

// The command that re-selects the front window instance once an event's
// methods ran.
constexpr int32_t CommandReselectWindow = 701;
// The commands that close the event cycle and set the focus after it.
constexpr int32_t CommandEndEventCycle = 8000;
constexpr int32_t CommandSyncFocus = 8001;
// The built-in menu a window class may ask for.
constexpr int16_t WindowBuiltInMenu = 107;
// The notice that records the window parts again.
constexpr int16_t NoticeRebuildWindowParts = 39;
// The window of the development library that re-selection passes over
// while its stamp is young, and the age at which the stamp is forgotten.
constexpr const char* ReselectSkippedLibrary = "K7DSHELL";
constexpr const char* ReselectSkippedClass = "FORMAT_BROWSER";
constexpr int32_t ReselectStampTicks = 359;
// The window kind and window number of a window instance.
constexpr int32_t WindowInstanceEditorKind = 700;
// The rectangle of a window class whose stored rectangle is empty.
constexpr int16_t EmptyClassWindowLeft = 55;
constexpr int16_t EmptyClassWindowTop = 30;
constexpr int16_t EmptyClassWindowWidth = 445;
constexpr int16_t EmptyClassWindowHeight = 160;
// The computed default of ApplyMode.
constexpr int32_t WindowModeComputed = -2;
// The directions WindowInstance::ScrollAllViews sets.
constexpr int16_t ScrollBoth = 0;
constexpr int16_t ScrollHorizontalOnly = 1;
constexpr int16_t ScrollVerticalOnly = 2;

// The window settings a window class's properties give.
struct WindowClassSettings {
    int16_t windowKind = 0;
    bool horizontalBar = false;
    bool verticalBar = false;
    bool installMenu107 = false;
    bool letsClicksThrough = false;
    bool nativeOptionA = false;
    bool nativeOptionB = false;
    bool alwaysEnterData = false;
};

// The window parts a window class asks for: recorded when the window opens
// and again on notice 39; the parts themselves are not built yet.
struct WindowParts {
    bool menuBar = false;
    // 0 none, 1 to 4 the side of the toolbar.
    int16_t toolbarPosition = 0;
    bool buttonStrip = false;
    // How often the parts were recorded again.
    int32_t recorded = 0;
};
// The class's option column and its bits.
constexpr int16_t ClassOptionColumn = 19;
constexpr uint32_t ClassOptionMenuBar = 1u << 1;
constexpr uint32_t ClassOptionButtonStrip = 1u << 2;
constexpr int ClassOptionToolbarShift = 3;
constexpr uint32_t ClassOptionMenuList = 1u << 7;

// The window's event method, installed by a window command.
struct WindowEventMethod {
    Library* library = nullptr;
    int32_t classItem = 0;
    int16_t method = 0;
    bool IsSet() const { return library != nullptr; }
};

class ListHandle;

class WindowInstance : public ContainerObject, public FieldWindow {
public:
    // Opens the class's window: the native window sized as the class asks,
    // the working copy of the class, every field built, the scroll range,
    // the mode and the title; unless quiet, method 0 of the class (when it
    // has lines) is posted and the window brought to the front. A null data
    // library is the class's library.
    WindowInstance(Library* library, int32_t classItem, bool quiet, Library* dataLibrary);
    // Frees the instance variables and the working copy.
    ~WindowInstance() override;

    // --- FieldWindow ---
    int16_t FieldWindowMode() const override { return static_cast<int16_t>(m_mode); }
    void GetFieldWindowClass(ClassAddress& out) const override;
    bool HasCurrentRecord() const override;
    bool GetCalculationLineReference(VisualObject& field, FieldListLine& out) override;
    void NotifyListFieldChanged(const FieldListLine& line) override;
    void RefreshDependentFieldsAfter(VisualObject& field) override;
    void KeepListLine(const VisualObject& cell) override;
    void PutBackListLine() override;

    // --- Events ---
    // The translation with no source object, then the container's own
    // handling.
    void HandleEvent(PendingAction& action, ActionResult& result) override;
    // What a field passes on to its window: translated.
    void HandleNavigation(VisualObject* source, PendingAction& action, ActionResult& result) override;
    // Turns the delivered action into the methods of the event (see the
    // top of this file), then, with a source field and unless the field
    // lies in a repeating-row field, the container's navigation.
    void TranslateEvent(VisualObject* source, PendingAction& action, ActionResult& result);

    // --- The program's objects ---
    // Use 6 (a click that would activate the window): refused with a beep
    // while the method queue waits for new windows to close; refused while
    // a window instance in front of a normal window (or, for a floating
    // window, the front window instance) lets no clicks through; else the
    // window. Other uses: the container's.
    VisualObject* FindTargetByUse(Point point, int16_t use) override;
    // The help line of the field under the mouse (its method's best help
    // line for its state) on the help bar; else the bar is cleared.
    void ShowHelpAtPoint(VisualObject* target, Point point) override;
    // Becoming current leaves the pause while the method queue holds a
    // re-selection, or a wait before any method; else it pauses.
    void OnActivate(bool active) override;
    // 39: the window parts are recorded again from the class (kind 0 all,
    // 1 the toolbar, 2 the menu bar, 3 the button strip); other notices:
    // the container's.
    void Notify(int16_t code, intptr_t value, int32_t value2) override;

    // --- Mode ---
    // Sets the window's interaction mode (WindowModeComputed: the window's
    // default) and has every shown child re-apply its stored state; with
    // applyFocus the first child from the class's start field that takes
    // the focus becomes current. Nothing happens unless forced or the mode
    // changes.
    void ApplyMode(int32_t mode, bool applyFocus, bool force);
    // In front, the window's current child becomes the program's current
    // field when the current field is another window's.
    void TakeCurrentField();
    int32_t Mode() const { return m_mode; }
    // A free integer a method keeps with the open window; 0 when it opens.
    int32_t UserValue() const { return m_userValue; }
    void SetUserValue(int32_t value) { m_userValue = value; }
    // The computed default mode: 1 for a window that always enters data,
    // else 0.
    int32_t DefaultMode() const;

    // --- The class ---
    const ItemAddress& ClassItemAddress() const { return m_classAddress; }
    Library* ClassLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_classItem; }
    Library* DataLibrary() const { return m_dataLibrary; }
    ClassObjectIterator& WorkingCopy() { return *m_workingCopy; }
    const WindowClassSettings& Settings() const { return m_settings; }
    const WindowParts& Parts() const { return m_parts; }
    int16_t HighestFieldIdent() const { return m_highestIdent; }
    // The field's order number in the window's class (its method number);
    // 0 when the field is not one of the class's.
    int16_t OrderNumberOfField(const VisualObject& field) const;
    // Events number the window's fields by their order numbers.
    int32_t FieldNumberOfChild(const VisualObject& field) const override { return OrderNumberOfField(field); }
    VisualObject* FieldOfNumber(int32_t number) const override { return FindFieldByNumber(number); }
    // Whether the field shows a column of the current line of a list (the
    // list-line option of its class object).
    bool IsListLineField(const VisualObject& field) const;
    // Whether method n of the stored class exists and has lines.
    bool MethodHasLines(int16_t method) const;

    // --- Fields of the open window (windows/window_fields.cpp) ---
    // The child field of a number: 1000 and above a field ident, below an
    // order number in the working copy; null when absent. A field found once
    // is found again by its ident through the window's index.
    VisualObject* FindFieldByNumber(int32_t number) const;
    // The method of field n (0: the window): its own method address, else
    // the window's class and n. With lineTest, true only when that method
    // exists and has lines.
    bool GetFieldClassReference(int16_t n, Library*& library, int32_t& classItem, int16_t& method,
                                bool lineTest) const;
    // Gives field n (0: the window) its own method address; the window's
    // class with n itself frees it.
    void SetFieldClassReference(int16_t n, Library* library, int32_t classItem, int16_t method);
    // Takes field n out of the window and its working copy with the
    // objects that belong to it; the fields after it keep the methods they
    // ran (each is given the window's class with its old number). False
    // when there is no object n.
    bool RemoveField(int16_t n);

    // --- Run-time state ---
    void SetEventMethod(const WindowEventMethod& method) { m_eventMethod = method; }
    const WindowEventMethod& EventMethod() const { return m_eventMethod; }
    // Takes the window's instance variables; the window frees them when it
    // closes.
    void SetInstanceVariables(std::unique_ptr<ListObject> variables);
    ListObject* InstanceVariables() const { return m_instanceVariables.get(); }
    bool EventFromInnerField() const { return m_eventFromInnerField; }

    // --- Waits (method/run/saved_state_action.h) ---
    // Whether an entry field of the window shows a value that already is a
    // key of the unique index of its variable; every entry field is tested,
    // in order, while the data session has no pending error.
    bool HasDuplicateKey() const;
    // Every field shows its data again.
    void RefreshAllFieldData();
    // The default button (ok) or the cancel button shown pressed.
    void ShowWaitButtonPressed(bool ok);

    // --- Painting ---
    // The background objects of the working copy (texts included, those of
    // container fields left to their fields), each where the growth of the
    // window floats it, then the fields.
    void PaintContents(const ViewCursor& cursor, int32_t horizontal, int32_t vertical, Rect piece,
                       Rect clip) override;

    // --- Size ---
    // The container's resize; while realised, the change adds to the growth
    // and the old and new places of every background object of the window
    // (not of a container field) that the growth moves are repainted.
    void ResizeBy(int16_t dx, int16_t dy) override;
    // Width and height gained since the window opened.
    int16_t GrowthWidth() const { return m_growthWidth; }
    int16_t GrowthHeight() const { return m_growthHeight; }

    // --- Scrolling ---
    void GetScrollSteps(int16_t& horizontalStep, int16_t& verticalStep, int16_t& horizontalUnit,
                        int16_t& verticalUnit) const override;
    void GetScrollRange(bool vertical, int32_t& minimum, int32_t& maximum) const override;
    // The scroll range grows to cover the point.
    void ExtendScrollRange(int32_t right, int32_t bottom);

    // The rounding of a scroll range edge: v + 32 - (v mod 16), the
    // remainder taken on the absolute value with the sign of v.
    static int32_t RoundScrollEdge(int32_t value);
    // The window's settings as the class's properties give them.
    static WindowClassSettings ReadSettings(ClassObjectIterator& iterator);
    // The window parts the class's options ask for.
    static WindowParts ReadWindowParts(ClassObjectIterator& iterator);

    // --- Changing the fields of the open window (windows/window_fields.cpp) ---
    // Copies field n of the source window into this one (see CopyFieldFrom)
    // with the method the field runs there. The new object's number, 0 when
    // nothing was copied.
    int16_t ForFieldClassReference(WindowInstance& source, int16_t n, bool keep, int16_t target,
                                   bool realise);
    // Copies the object the source iterator stands on into the working copy:
    // with target 0 at the start; with keep in front of object target, else
    // in its place (the new object takes the old one's ident and the old one
    // goes). A field is built, linked, shown and (with realise) realised, a
    // background object repainted, the scroll range grown to hold it, and a
    // copied field runs the given method. sourceClass names the class the
    // source belongs to when it is another one (its variable and text are
    // resolved again here). The new object's number, 0 on failure.
    int16_t CopyFieldFrom(bool keep, int16_t target, const ItemAddress* sourceClass,
                          ClassObjectIterator& source, const WindowEventMethod& method, bool realise);
    // Inserts a new object of the type and rectangle, placed as
    // CopyFieldFrom places it. With attach, the object belongs to the
    // repeating-row field of that number, which is built again; else a
    // field is built with the hidden and enabled states given. The new
    // object's number, 0 on failure (the class's limits included).
    int16_t InsertObject(bool keep, int16_t target, int16_t type, Rect rect, bool hidden, bool enabled,
                         int16_t attach);
    // Builds field n again from the working copy in place of its field
    // object. False when the working copy has no field n.
    bool RebuildField(int16_t n);
    // Puts the object in the place of a field of the window (its place
    // among its siblings, its rectangle and its methods) and deletes the
    // field. False, nothing changed, when the field is not in the window.
    bool ReplaceFieldObject(VisualObject* field, VisualObject* object);
    // Repaints background object n (an object index from 0x4001).
    void InvalidateBackgroundObject(int16_t index);
    // When the point lies beyond the scroll range, the range grows to
    // hold it (RoundScrollEdge) in that direction.
    void GrowScrollRange(int32_t right, int32_t bottom);
    // The window's class as its layout stands: the working copy with the
    // current rectangles of its objects, the methods of fields that run
    // another class's method, and the window's place and client size, as
    // class-object clipboard items. 0 or an error (the block then empty).
    int16_t BuildClassFromLayout(MemoryBlock& out);
    // The class's column-16 window option, into the working copy and the
    // native window.
    void SetDataWindowOption(bool on);
    // The scroll position last asked of the window in a direction, and
    // asking one (the window scrolls there first).
    int32_t GetScrollRequest(bool vertical) const;
    void SetScrollRequest(bool vertical, int32_t value);
    // The scroll position of the window's first view that has no bar of
    // its own.
    int32_t GetScrollPosition(bool vertical) const;
    // Scrolls every view of the window (ScrollBoth, or one direction) and
    // updates the native window.
    void ScrollAllViews(int32_t horizontal, int32_t vertical, int16_t which);

private:
    // Whether the object lies below this window, through its parents.
    bool IsInsideWindow(const VisualObject* object) const;
    void LoadClass(bool quiet);
    // The record buffer of the class's variables is cleared when they
    // changed.
    void ClearChangedClassVariables();
    // The native window of the class's kind and rectangle; with
    // keepOnScreen, a window that would reach beyond the right or bottom of
    // the main window's free area is moved back inside it.
    void CreateNativeWindow(bool keepOnScreen);
    void ComputeScrollRange(int16_t maxRight, int16_t maxBottom);
    void SetTitleFromClass();
    void PushMethod(Library* library, int32_t classItem, int16_t method);
    void PushAction(std::unique_ptr<PendingAction> action);
    void PushReselectUnlessPosted(bool& posted);
    void TranslateDelivered(VisualObject* field, PendingAction& action, ActionResult& result, int32_t kind,
                            int32_t code, int32_t value, bool& passOn, bool& handedOver);

    Library* m_library;
    int32_t m_classItem;
    Library* m_dataLibrary;
    ItemAddress m_classAddress;
    std::unique_ptr<ClassObjectIterator> m_workingCopy;
    // The fields found by ident, by their registry numbers. An entry
    // answers while its object lives, still carries the ident and still lies
    // inside this window; an added, removed or replaced field makes its
    // entry fail one of these, and the ident is looked up again.
    mutable std::unordered_map<int32_t, LiveObjectId> m_fieldsByIdent;
    WindowClassSettings m_settings;
    WindowParts m_parts;
    // The class's window rectangle and its title (a compiled calculation).
    Rect m_classRect{0, 0, 0, 0};
    String255 m_title;
    WindowEventMethod m_eventMethod;
    std::unique_ptr<ListObject> m_instanceVariables;
    int32_t m_mode = WindowModeNone;
    int32_t m_userValue = 0;
    // The list a repeating-row cell keeps the line of, and that line.
    std::unique_ptr<ListHandle> m_keptList;
    int32_t m_keptLine = 0;
    int16_t m_highestIdent = 0;
    int16_t m_growthWidth = 0;
    int16_t m_growthHeight = 0;
    int32_t m_scrollRight = 0;
    int32_t m_scrollBottom = 0;
    // The fields (and the window, by itself) that carry a method address of
    // their own.
    std::map<const VisualObject*, WindowEventMethod> m_fieldMethods;
    bool m_ownsMenu107 = false;
    // The class's yes/no option of column 16, which the native window keeps.
    uint8_t m_classOption = 0;
    bool m_eventFromInnerField = false;
    bool m_recordLoadedSeen = false;
    // The scroll positions last asked of the window, horizontal and
    // vertical.
    int32_t m_scrollRequest[2] = {0, 0};
};

// The command action 701 (CommandReselectWindow): unless in an import and
// export wait, the interaction mode is computed again; when the window in
// front is neither a window instance nor (outside data entry) the window of
// kind 900, the front-most window instance comes to the front and its
// remembered field becomes current. While the re-selection stamp is young
// (under 360 ticks), the format browser of the development library is
// passed over. Answers 0.
int16_t ReselectWindowInstance();
// Every command action 701 in the main action queue and the method queue
// becomes a command 0, and the re-selection stamp is set.
void ClearReselectActions();
// The re-selection stamp (0: none); ReselectWindowInstance forgets it once
// it is older than 359 ticks.
int32_t ReselectStamp();
// Pushes, at the head of the queue of the execution context (when it is
// one that a queue holds) or of the method queue: an event record with the
// current event information (which is then cleared), a command action 8000
// and a command action 8001; they run 8001, 8000, the record.
void PostEventRecordAndRefresh(PendingAction* context);

// The window instance of the object's top-level ancestor; null when it is
// none.
WindowInstance* AsWindowInstance(VisualObject* object);
// Opens a window of the class, or brings the open one to the front. 0, or
// the pending data error of the current session.
int16_t OpenWindowInstance(Library* library, int32_t classItem);
// The first window instance, front to back, of the class; null when none.
WindowInstance* FindOpenWindowOfClass(Library* library, int32_t classItem);
// The window instance with the serial; null when none.
WindowInstance* FindWindowInstanceBySerial(uint32_t serial);
// Whether method n of the stored class exists and has lines.
bool ClassMethodHasLines(Library* library, int32_t classItem, int16_t method);
// Forgets the serials that suppress a repeated focus or activation event.
void ForgetRepeatedEventSerials();
