#include "method/evaluator_setup.h"

#include "method/eval/evaluator.h"

int16_t InitEvaluator() {
    EvaluatorStack::Instance().Make();
    return 0;
}

void ReleaseEvaluator() {
    EvaluatorStack::Instance().Release();
}
