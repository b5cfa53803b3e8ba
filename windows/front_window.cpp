#include "windows/front_window.h"

WindowObject* FrontWindowObject() {
    return nullptr;
}
