// The command action that does nothing is carried out (answering 0) rather
// than refused as an unknown command.
#include <gtest/gtest.h>

#include "output/dialog_commands.h"

namespace {

TEST(DialogCommands, ActionEightyIsCarriedOutAndDoesNothing) {
    int16_t result = 7;
    EXPECT_TRUE(RunDialogCommand(DialogActionNothing, 0, result));
    EXPECT_EQ(result, 0);
    // Its neighbours are not dialog commands.
    for (int32_t other : {79, 81})
        EXPECT_FALSE(RunDialogCommand(other, 0, result)) << other;
}

} // namespace
