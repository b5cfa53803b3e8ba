#include "fields/class_windows.h"

#include "core/core_errors.h"
#include "core/host/user_dialogs.h"
#include "core/memory/counted_string.h"
#include "fields/text_button_control.h"
#include "fields/text_edit_control.h"
#include "library/manage/class_management.h"
#include "library/store/library.h"
#include "platform/gui/message_beep.h"
#include "shell/native_windows/native_window.h"

NewClassDialog::NewClassDialog(int16_t operation, Library* library, int32_t item)
    : BuiltInDialog(NewClassDialogKind, library), m_operation(operation), m_item(item) {}

NewClassDialog* NewClassDialog::Find() {
    return dynamic_cast<NewClassDialog*>(BuiltInDialog::Find(NewClassDialogKind));
}

bool& NewClassDialog::RenameEverywhere() {
    static bool everywhere = false;
    return everywhere;
}

bool NewClassDialog::Ok() {
    String255 name, description;
    GetFieldText(FieldClassName, name);
    GetFieldText(FieldClassDescription, description);
    if (description.Length() > ClassDescriptionLimit)
        description.SetLength(ClassDescriptionLimit);
    if (name.IsEmpty()) {
        platform::MessageBeep(0xFFFFFFFF);
        return false;
    }
    bool renaming = m_operation == ClassRename || m_operation == ClassRenameEverywhere;
    if (renaming)
        if (auto* box = dynamic_cast<TextButtonControl*>(FindChild(FieldRenameEverywhere, true)))
            RenameEverywhere() = box->IsChecked();
    if (!m_library->BeginWrite(false)) {
        ShowOkMessage(MessageLibraryNotWritable, nullptr);
        return false;
    }
    int32_t found = 0, foundType = 0;
    bool taken = m_library->FindItem(name, found, foundType, true, true);
    int16_t error = 0;
    ClassLocator address{m_library, m_item};
    if (m_operation > ClassCreate) {
        if (taken) {
            error = MessageClassNameTaken;
        } else {
            address.item = 0;
            error = ManageClass(address, m_operation, &name, 0, false);
            if (error == 0)
                error = ManageClass(address, ClassDescribe, &description, 0, false);
            // The class is made: a design the library refuses is told,
            // and the dialog closes all the same.
            if (error == 0) {
                if (int16_t design = ManageClass(address, ClassDesignAlone, nullptr, 0, false))
                    ShowOkMessage(design, nullptr);
            }
        }
    } else if (renaming) {
        if (taken && found != m_item) {
            error = MessageClassNameTaken;
        } else {
            error = ManageClass(address, RenameEverywhere() ? ClassRenameEverywhere : ClassRename, &name, 0, false);
            if (error == 0)
                error = ManageClass(address, ClassDescribe, &description, 0, false);
        }
    } else if (m_operation == ClassCopy) {
        String255 own;
        m_library->GetItemName(m_item, own);
        if (own.Compare(name) == 0) {
            error = MessageCopyNeedsOtherName;
        } else {
            error = ManageClass(address, ClassCopy, &name, 0, false);
            if (error == 0)
                error = ManageClass(address, ClassDescribe, &description, 0, false);
        }
    }
    m_library->EndWrite();
    if (error != 0) {
        ShowOkMessage(error, nullptr);
        return false;
    }
    return true;
}

int16_t OpenNewClassWindow(int16_t operation, Library* library, int32_t item) {
    if (NewClassDialog* open = NewClassDialog::Find())
        open->CloseDialog(false);
    auto* dialog = new NewClassDialog(operation, library, item);
    if (BuiltInDialog::OpenWindow(dialog) == nullptr)
        return ErrorOutOfMemory;
    bool renaming = operation == ClassRename || operation == ClassRenameEverywhere;
    if (item != 0 && operation <= ClassCreate) {
        String255 name, description;
        library->GetItemName(item, name);
        library->GetDescription(item, description);
        dialog->SetFieldText(FieldClassName, name);
        dialog->SetFieldText(FieldClassDescription, description);
    }
    if (auto* entry = dynamic_cast<TextEditControl*>(dialog->FindChild(FieldClassName, true)))
        entry->SetMaxLength(ClassNameLimit);
    if (auto* entry = dynamic_cast<TextEditControl*>(dialog->FindChild(FieldClassDescription, true)))
        entry->SetMaxLength(ClassDescriptionLimit);
    dialog->ShowField(FieldRenameEverywhere, renaming);
    if (auto* box = dynamic_cast<TextButtonControl*>(dialog->FindChild(FieldRenameEverywhere, true)))
        box->SetChecked(NewClassDialog::RenameEverywhere());
    return 0;
}
