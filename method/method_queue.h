// The method queue lives in method/run/method_queue.h.
#pragma once

#include "method/run/method_queue.h"
