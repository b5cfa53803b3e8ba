// ClassEditorWindow: the window in which one class of one library is
// edited. It is bound to the class (its library and item number) for its
// whole life, builds its title from a numbered text whose "$" becomes the
// class's name, commits its edits into the library's item cache (SaveClass)
// and keeps one level of undo: a snapshot of the class's stored form, which
// RevertToSnapshot puts back. The layout design windows of window and report
// classes derive from it; the kind code of the window is its editor kind.
#pragma once

#include <cstdint>

#include "core/memory/memory_block.h"
#include "windows/container_object.h"

class Library;

// Editor kinds (the kind codes of the windows built on ClassEditorWindow).
constexpr int32_t EditorKindWindowDesign = 400;
constexpr int32_t EditorKindReportDesign = 500;
// The texts the design windows' titles are made from.
constexpr int32_t TextWindowDesignTitle = 4000;
constexpr int32_t TextReportDesignTitle = 5000;

class ClassEditorWindow : public ContainerObject {
public:
    // An editor of the class; the title text number 0 builds no title.
    ClassEditorWindow(int32_t editorKind, int32_t titleText, Library* library, int32_t item);
    ~ClassEditorWindow() override;

    Library* ClassLibrary() const { return m_library; }
    int32_t ClassItem() const { return m_item; }
    void GetClassAddress(ClassAddress& out) const override;
    bool BelongsToLibrary(Library* library) const override {
        return library != nullptr && library == m_library;
    }

    // The window caption: the title text with its "$" replaced by the
    // class's name; nothing without a text, a native window or a class.
    virtual void UpdateTitle();
    // Shows the given place of the class (an object of a layout); -1 none.
    virtual void ShowPosition(int32_t) {}
    // The current object of the editor, -1 when none.
    virtual int32_t GetCurrentObject() { return -1; }
    // Runs after the class was loaded or loaded again into the editor.
    virtual void OnClassLoaded() {}
    // Commits the editor's pending edits to the item cache; with write the
    // library also writes the class to its file.
    virtual void SaveClass(bool write);
    // The undo of the editor: the class's stored form kept, and put back.
    virtual void SnapshotClass();
    virtual void RevertToSnapshot();
    bool HasSnapshot() const { return !m_snapshot.IsEmpty(); }

protected:
    Library* m_library = nullptr;
    int32_t m_item = 0;
    int32_t m_titleText = 0;
    MemoryBlock m_snapshot;
};

// The open class editor of the class and kind, or none: the front-most
// first.
ClassEditorWindow* FindClassEditor(Library* library, int32_t item, int32_t editorKind);
