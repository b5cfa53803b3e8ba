/*
 * Binds an editing window to one class, given by library and item number, and handles its caption,
 * saving, one-level undo and lookup among the open windows. Undo needs a snapshot taken first: the
 * stored form is copied into a block the window keeps, and reverting writes that block back and
 * redraws.
 */
#include "design/class_editor_window.h"

#include "core/memory/counted_string.h"
#include "core/text/resource_text.h"
#include "library/store/class_transfer.h"
#include "library/store/item_handle.h"
#include "library/store/library.h"
#include "shell/native_windows/native_window.h"

ClassEditorWindow::ClassEditorWindow(int32_t editorKind, int32_t titleText, Library* library, int32_t item)
    : ContainerObject(editorKind), m_library(library), m_item(item), m_titleText(titleText) {}

ClassEditorWindow::~ClassEditorWindow() = default;

void ClassEditorWindow::GetClassAddress(ClassAddress& out) const {
    out.library = m_library;
    out.item = m_item;
}

void ClassEditorWindow::UpdateTitle() {
    if (m_titleText == 0 || m_nativeWindow == nullptr || (m_library == nullptr && m_item == 0))
        return;
    String255 title;
    LoadResourceText(m_titleText, title);
    String255 name;
    if (m_library != nullptr)
        m_library->GetItemName(m_item, name);
    // A text "Edit $" and a class named Orders give "Edit Orders".
    title.SubstituteDollar(name);
    m_nativeWindow->SetTitle(title);
}

void ClassEditorWindow::SaveClass(bool write) {
    if (write && m_library != nullptr)
        m_library->SaveItem(m_item, 0);
}

void ClassEditorWindow::SnapshotClass() {
    ItemHandle handle;
    handle.Open(m_library, m_item, nullptr);
    MemoryBlock* stored = handle.SaveToBlock();
    // A failed save or copy empties the snapshot, so an older state can't be restored by a later
    // revert.
    if (stored == nullptr || !m_snapshot.CopyFrom(*stored))
        m_snapshot.Resize(0);
    delete stored;
    handle.Close();
}

void ClassEditorWindow::RevertToSnapshot() {
    if (m_snapshot.IsEmpty())
        return;
    ItemHandle handle;
    handle.Open(m_library, m_item, nullptr);
    // The snapshot stays for the next undo.
    RestoreClassFromCopy(m_library, m_item, m_snapshot);
    handle.Close();
    Invalidate(true, false);
}

ClassEditorWindow* FindClassEditor(Library* library, int32_t item, int32_t editorKind) {
    NativeWindow* window = nullptr;
    while (NativeWindow::NextWindow(window)) {
        VisualObject* owner = window->m_ownerObject;
        // The order matters: the kind code is read only once the owner is known to be a visual
        // object.
        if (owner == nullptr || !VisualObject::IsVisualObject(owner) || owner->m_kindCode != editorKind)
            continue;
        // A matching kind code doesn't prove the type, so the cast may give null.
        auto* editor = dynamic_cast<ClassEditorWindow*>(owner);
        if (editor != nullptr && editor->ClassLibrary() == library && editor->ClassItem() == item)
            return editor;
    }
    return nullptr;
}
