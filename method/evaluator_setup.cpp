#include "method/evaluator_setup.h"

int16_t InitEvaluator() { return 0; }

void ReleaseEvaluator() {}
