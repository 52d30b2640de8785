// The message log: one line per record whatever the text holds, the size cap and the one old
// file kept, and writers in two threads and two processes that never mix their lines.
#include "platform/message_log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/temp_folder.h"

namespace md::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

size_t SizeOf(const std::string& file) {
    std::error_code ignored;
    const auto size = fs::file_size(file, ignored);
    return ignored ? 0 : static_cast<size_t>(size);
}

TEST(MessageLog, ARecordIsOneLineWithTheTimeThePatchAndTheTextEscaped) {
    const struct {
        std::string patch, kind, text;
        std::string tail;  // after the time
    } cases[] = {
        {"Poly Synth", "warning", "Can't find the file",
         "[Poly Synth] warning: Can't find the file"},
        {"", "message", "two\nlines", "[] message: two\\nlines"},
        {"P", "error", "tab\there, cr\r, esc\x1b[1m, del\x7f",
         "[P] error: tab\\there, cr\\r, esc\\x1b[1m, del\\x7f"},
        {"P", "info", "C:\\presets\\new", "[P] info: C:\\\\presets\\\\new"},
        {"two\nlines", "question 12.3", "May I?", "[two\\nlines] question 12.3: May I?"},
        {"P", "message", "caf\xc3\xa9", "[P] message: caf\xc3\xa9"},
    };
    const std::regex time(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} )");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        const std::string record =
            FormatLogRecord(std::chrono::system_clock::now(), c.patch, c.kind, c.text);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(record, m, time)) << record;
        EXPECT_EQ(record.substr(static_cast<size_t>(m.length())), c.tail + "\n");
        EXPECT_EQ(record.find('\n'), record.size() - 1) << "one line";
    }
}

TEST(MessageLog, AppendsMakingTheFolderAndCutsAnOverlongRecord) {
    const test::TempFolder folder;
    const MessageLog log(folder / "state/md_vst/messages.log");
    ASSERT_TRUE(log.Append("first\n"));
    ASSERT_TRUE(log.Append(std::string(MessageLog::kMaxRecordBytes * 2, 'x') + "\n"));
    const auto lines = Lines(log.path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1].size(), MessageLog::kMaxRecordBytes - 1) << "cut, its newline kept";
    EXPECT_EQ(fs::status(folder / "state/md_vst").permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_FALSE(MessageLog("").Append("nowhere\n"));
}

// Past its cap the file becomes the one old file and a new one starts: the newest records are
// always kept, neither file passes the cap, and there is never a second old file.
TEST(MessageLog, PastItsCapTheFileIsRotatedAndOneOldFileKept) {
    const test::TempFolder folder;
    constexpr size_t kCap = 400;
    const MessageLog log(folder / "messages.log", kCap);
    const std::string old = log.path() + std::string(MessageLog::kOldSuffix);
    std::vector<std::string> written;
    for (int i = 0; i < 40; ++i) {
        char record[64];
        std::snprintf(record, sizeof record, "record %02d %s\n", i, std::string(30, '-').c_str());
        ASSERT_TRUE(log.Append(record));
        written.emplace_back(record, std::strlen(record) - 1);
        EXPECT_LE(SizeOf(log.path()), kCap);
        EXPECT_LE(SizeOf(old), kCap);
    }
    EXPECT_FALSE(fs::exists(log.path() + ".2"));
    std::vector<std::string> kept = Lines(old);
    const auto current = Lines(log.path());
    kept.insert(kept.end(), current.begin(), current.end());
    ASSERT_GE(kept.size(), kCap / written[0].size());
    // What both files hold is the newest records, in order.
    EXPECT_EQ(kept, std::vector<std::string>(written.end() - static_cast<long>(kept.size()),
                                             written.end()));
}

// Every line a writer wrote is whole in the file: written by two threads of this process and a
// second process at once, with the file rotated under them or not.
TEST(MessageLogThreads, TwoThreadsAndTwoProcessesNeverMixTheirLines) {
    constexpr int kEach = 300;
    const struct {
        const char* what;
        size_t cap;
    } cases[] = {{"no rotation", size_t{1} << 24}, {"rotated often", 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempFolder folder;
        const MessageLog log(folder / "messages.log", c.cap);
        const auto write = [&](const std::string& who) {
            for (int i = 0; i < kEach; ++i) {
                log.Append(who + " " + std::to_string(i) + " " + std::string(40 + i % 50, '*') +
                           " end\n");
            }
        };
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            write("process");
            ::_exit(0);
        }
        std::thread a(write, "thread-a");
        std::thread b(write, "thread-b");
        a.join();
        b.join();
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        std::vector<std::string> lines = Lines(log.path() + std::string(MessageLog::kOldSuffix));
        const auto current = Lines(log.path());
        lines.insert(lines.end(), current.begin(), current.end());
        const std::regex whole(R"(^(process|thread-a|thread-b) (\d+) (\*+) end$)");
        std::set<std::string> seen;
        for (const auto& line : lines) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
            const int i = std::stoi(m[2]);
            EXPECT_EQ(m[3].length(), 40 + i % 50) << line;
            EXPECT_TRUE(seen.insert(m[1].str() + m[2].str()).second) << "written once: " << line;
        }
        if (c.cap > (size_t{1} << 20)) {
            EXPECT_EQ(seen.size(), 3u * kEach) << "none lost without a rotation";
        }
        EXPECT_LE(SizeOf(log.path()), c.cap);
    }
}

}  // namespace
}  // namespace md::platform
