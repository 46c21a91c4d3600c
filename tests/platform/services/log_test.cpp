/*
 * Checks the log that writes to stderr, the one that records entries for tests, and the cleaning
 * of text on its way in. Entries keep their level and order, and can be counted by level and by a
 * piece of their text. Bytes that are not printable UTF-8 are written out as \x escapes, so an
 * entry cannot break into two lines.
 */
#include "platform/services/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // Each entry is both kept here and passed on, so downstream is declared first to outlive this
    // log.
    RecordingLog log(&downstream);
    log.error("settings: cannot open a.db");
    log.warning("settings: odd values in a.db");
    log.message("ads: banner");
    EXPECT_EQ(log.count(LogLevel::Error), 1u);
    EXPECT_EQ(log.count(LogLevel::Error, "a.db"), 1u);
    // The text does occur, but in a Message entry: level and text must both match.
    EXPECT_EQ(log.count(LogLevel::Error, "ads:"), 0u);
    EXPECT_EQ(log.count(LogLevel::Warning, "a.db"), 1u);
    ASSERT_EQ(downstream.entries().size(), 3u);
    EXPECT_EQ(downstream.entries()[2].level, LogLevel::Message);
    EXPECT_EQ(downstream.entries()[2].text, "ads: banner");
}

// Bytes from a damaged file or a server reach the log as one readable line.
TEST(Log, TextIsMadePrintable) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"plain text", "settings: cannot open a.db", "settings: cannot open a.db"},
        {"valid UTF-8", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x98\x80"},
        {"a stray byte", "bad \xff byte", "bad \\xff byte"},
        {"a cut sequence at the end", "cut \xe2\x80", "cut \\xe2\\x80"},
        {"an overlong NUL", "\xc0\x80", "\\xc0\\x80"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a line break forging a second line", "one\n[error] two", "one\\x0a[error] two"},
        {"NUL, escape and DEL", std::string("a\0b\x1b[31mc\x7f", 10), "a\\x00b\\x1b[31mc\\x7f"},
        {"a C1 control", "x\xc2\x85y", "x\\xc2\\x85y"},
        {"a tab stays", "a\tb", "a\tb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printable(c.in), c.out);
        RecordingLog log;
        // All three levels must clean the text themselves, since callers pass it raw.
        log.error(c.in);
        log.warning(c.in);
        log.message(c.in);
        for (const auto& e : log.entries()) EXPECT_EQ(e.text, c.out);
    }
}

}  // namespace
}  // namespace engine
