/*
 * Fills a record's name and matches records to windows by handle.
 */
#include "shell/events/event_observer.h"

#include <cstring>

#include "shell/native_windows/native_window.h"

void UiEventRecord::SetName(const CountedString& text) {
    size_t length = text.Length();
    std::memcpy(name, text.Text(), length);
    name[length] = 0;
}

bool EventObserver::IsRecordForWindow(const UiEventRecord& record, NativeWindow* window) {
    if (window == nullptr)
        return false;
    // The handle is narrowed to 32 bits because a record's value holds no more.
    auto handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(window->m_window));
    return record.values[0] == handle;
}
