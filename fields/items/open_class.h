// A window or report class opened for one notation request: its class
// object iterator, closed when the request ends. A change is kept only
// when the request saves it.
#pragma once

#include <cstdint>
#include <memory>

#include "notation/items/class_child_chain.h"
#include "shell/native_windows/class_objects.h"

class Library;

// Not open when the class is not live or cannot be loaded.
class OpenClass {
public:
    OpenClass(Library* library, int32_t classItem, bool report) {
        if (!IsLiveClass(library, classItem))
            return;
        int16_t error = 0;
        m_iterator = std::make_unique<ClassObjectIterator>(library, classItem, report, &error);
        m_open = error == 0 && m_iterator->Content() != nullptr;
    }
    OpenClass(const OpenClass&) = delete;
    OpenClass& operator=(const OpenClass&) = delete;
    ~OpenClass() { m_iterator->Close(); }

    bool IsOpen() const { return m_open; }
    ClassObjectIterator& Iterator() { return *m_iterator; }
    void Save() { m_iterator->Save(true); }

private:
    // An empty iterator until the class is opened.
    std::unique_ptr<ClassObjectIterator> m_iterator = std::make_unique<ClassObjectIterator>();
    bool m_open = false;
};
