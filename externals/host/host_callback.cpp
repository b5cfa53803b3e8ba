#include "externals/host/host_callback.h"

int16_t HostCallback(ComponentWord, ComponentWord, ComponentWord, ComponentWord, ComponentWord,
                     ComponentWord) {
    return 0;
}
