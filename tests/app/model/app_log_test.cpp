/*
 * Checks the two log categories' names and that appLog returns the same object each call.
 */
#include "app/model/app_log.h"

#include <gtest/gtest.h>

namespace quillomar::app {
namespace {

TEST(AppLog, TheApplicationLogsUnderItsTwoCategories) {
    EXPECT_EQ(appLog()->name(), "App");
    EXPECT_EQ(destinationLog()->name(), "Destination");
    EXPECT_EQ(appLog(), appLog());
}

} // namespace
} // namespace quillomar::app
