/*
 * Builds the command table header under GoogleTest; its single test always succeeds.
 */
#include <gtest/gtest.h>

#include "src/command_table.h"

TEST(CommandTable, Placeholder) { SUCCEED(); }
