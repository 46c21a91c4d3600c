#include "platform/services/log.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(StderrLog, OneTaggedLinePerEntry) {
    StderrLog log;
    testing::internal::CaptureStderr();
    log.error("disk full");
    log.warning("slow frame");
    log.message("hello");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[error] disk full\n[warning] slow frame\n[message] hello\n");
}

TEST(RecordingLog, CountsByLevelAndTextAndForwards) {
    RecordingLog downstream;
    RecordingLog log(&downstream);
    log.error("settings: cannot open a.db");
    log.warning("settings: odd values in a.db");
    log.message("ads: banner");
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_EQ(log.count(LogLevel::Error, "a.db"), 1u);
    EXPECT_EQ(log.count(LogLevel::Error, "ads:"), 0u);
    EXPECT_EQ(log.count(LogLevel::Warning, "a.db"), 1u);
    ASSERT_EQ(downstream.entries().size(), 3u);
    EXPECT_EQ(downstream.entries()[2].level, LogLevel::Message);
    EXPECT_EQ(downstream.entries()[2].text, "ads: banner");
}

}  // namespace
}  // namespace engine
