#include "fields/repeating_row_field.h"

#include "core/lists/list_handle.h"

void RepeatingRowField::OnDataChanged(bool) {
    ListHandle list;
    if (m_binding.IsBound())
        list.FromReference(&m_binding.DataName());
    if (list.List() != nullptr)
        SetLineList(&list, false);
    else
        SetLineList(nullptr, true);
    RefreshAll(false);
}
