#include "shell/app/working_message.h"

#include <memory>

namespace {

std::unique_ptr<WorkingMessage>& Shown() {
    static std::unique_ptr<WorkingMessage> shown;
    return shown;
}

} // namespace

WorkingMessage* ShowWorkingMessage(NativeWindow*, bool narrow, bool atTop, bool withCancel, bool withCount,
                                   int32_t number, const CountedString*) {
    auto message = std::make_unique<WorkingMessage>();
    message->narrow = narrow;
    message->atTop = atTop;
    message->withCancel = withCancel;
    message->withCount = withCount;
    message->number = number;
    Shown() = std::move(message);
    return Shown().get();
}

bool IsWorkingMessageShown() {
    return Shown() != nullptr;
}

WorkingMessage* CurrentWorkingMessage() {
    return Shown().get();
}

void CloseWorkingMessage() {
    Shown().reset();
}

void SetWorkingMessageText(int32_t number, const CountedString*) {
    if (Shown() != nullptr)
        Shown()->number = number;
}

int16_t SetWorkingMessageProgress(int16_t result, int32_t count, bool add) {
    if (Shown() != nullptr)
        Shown()->count = add ? Shown()->count + count : count;
    return result;
}

void RefreshWorkingMessage() {}
