/*
 * Tests the key = value settings text. Parse keeps every value of a key in file order, and skips
 * comments, blank lines and lines without a key. Load gives no entries for a missing file. Append
 * adds a line, with an optional comment line above it, and creates missing folders. It refuses
 * input that would not read back as the same entry.
 */
#include "document/user_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fixtures/temp_folder.h"

namespace md {
namespace {

// Reads the file as raw bytes, so line breaks compare exactly. A missing file gives an empty
// string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(UserSettings, ParsesKeysValuesListsAndIgnoresTheRest) {
    // Five entries are kept: two for search_folder, then limit, name and last. Keys and values are
    // trimmed, which also removes the \r.
    const UserSettings s = UserSettings::Parse(
        "# a comment = not a setting\n"
        "  search_folder = /home/me/Samples  \r\n"
        "\n"
        "not a setting at all\n"
        "= no key\n"
        "search_folder=/mnt/Sounds\n"
        "limit =\n"
        "name = a = b\n"
        "last = without line break");
    EXPECT_EQ(s.Values("search_folder"),
              (std::vector<std::string>{"/home/me/Samples", "/mnt/Sounds"}));
    EXPECT_EQ(s.Value("search_folder"), "/mnt/Sounds") << "the last of a repeated key";
    EXPECT_EQ(s.Value("limit"), "") << "an empty value is a value";
    EXPECT_EQ(s.Value("name"), "a = b") << "only the first '=' separates";
    EXPECT_EQ(s.Value("last"), "without line break");
    EXPECT_FALSE(s.Value("missing"));
    EXPECT_EQ(s.entries().size(), 5u);
}

TEST(UserSettings, AppendKeepsTheFileAndCreatesWhatIsMissing) {
    test::TempFolder folder;
    const std::string path = folder / "deep/er/settings.conf";
    // The folders deep/er do not exist yet, so the first Append must create them.
    EXPECT_TRUE(UserSettings::Load(path).entries().empty()) << "a missing file is empty";

    ASSERT_TRUE(UserSettings::Append(path, "allow", "abc", "why it was allowed"));
    EXPECT_EQ(ReadText(path), "# why it was allowed\nallow = abc\n");

    // A file the user wrote, without a final line break, keeps every byte.
    std::ofstream(path, std::ios::binary) << "# mine\nkey=1";
    // Key and value are trimmed. A line break is added after "key=1" first, so that line stays its
    // own entry.
    ASSERT_TRUE(UserSettings::Append(path, " allow ", " def "));
    EXPECT_EQ(ReadText(path), "# mine\nkey=1\nallow = def\n");
    EXPECT_EQ(UserSettings::Load(path).Values("allow"), std::vector<std::string>{"def"});
}

// An empty key, a key holding '=' or starting with '#', or a line break in key, value or comment
// would each read back differently. No refused call may create the file.
TEST(UserSettings, AppendRefusesWhatCouldNotBeReadBack) {
    test::TempFolder folder;
    const std::string path = folder / "settings.conf";
    const struct {
        std::string_view key, value, comment;
    } refused[] = {
        {"", "v", ""},         {"a=b", "v", ""},      {"#k", "v", ""},
        {"k\nx = y", "v", ""}, {"k", "v\nx = y", ""}, {"k", "v", "c\nx = y"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(UserSettings::Append(path, r.key, r.value, r.comment)) << r.key << r.value;
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(UserSettings::Append("", "k", "v"));
}

}  // namespace
}  // namespace md
