// Setting up and releasing the calculation evaluator's shared cells.
//
// The storage manager sets the evaluator up once when it is made and
// releases it when it is destroyed (method/eval/evaluator.h).
#pragma once

#include <cstdint>

// Answers 0, or the error that stopped the set-up.
int16_t InitEvaluator();
void ReleaseEvaluator();
