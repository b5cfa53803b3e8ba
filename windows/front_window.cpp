#include "windows/front_window.h"

WindowInstance* FrontWindowObject() {
    return nullptr;
}
