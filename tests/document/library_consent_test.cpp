// The gate before code a patch carries runs: which hashes are allowed, the question asked once
// per library and session, a Yes kept in the settings file, a No for the session, the message
// where no one can be asked, and the questions of a load asked when it ends.
#include "document/library_consent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/sha256.h"
#include "document/user_settings.h"
#include "platform/files.h"
#include "platform/fixtures/temp_folder.h"
#include "support/consent_sandbox.h"
#include "support/message_capture.h"

namespace md {
namespace {

using platform::Answer;

// A 64-digit lower-case hex string, used only by the allow-list cases. The gate tests compute
// their hashes from their own file content.
constexpr const char* kHash = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// A settings line counts only under the key allow_library, with all 64 digits as its first word
// compared regardless of case, and anything after it, such as the file name, is allowed. The
// environment list splits on commas, colons and white space, so two hashes written together form
// one word that matches neither.
TEST(LibraryConsent, AHashIsAllowedByASettingsLineOrTheEnvironmentList) {
    const std::string upper = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    const std::string other(64, 'a');
    struct Case {
        const char* what;
        std::string settings;
        std::string environment;
        bool allowed;
    };
    const Case cases[] = {
        {"a settings line with the file name", std::string("allow_library = ") + kHash + " a.mdm",
         "", true},
        {"a settings line in capitals", "allow_library = " + upper, "", true},
        {"one of several lines", "allow_library = " + other + "\nallow_library = " + kHash, "",
         true},
        {"a line of another key", std::string("search_folder = ") + kHash, "", false},
        {"a hash cut short", "allow_library = " + std::string(kHash).substr(0, 63), "", false},
        {"a comment", std::string("# allow_library = ") + kHash, "", false},
        {"the environment alone", "", kHash, true},
        {"after a comma", "", other + "," + kHash, true},
        {"after a colon", "", other + ":" + kHash, true},
        {"between blanks", "", " " + other + "  " + kHash + "\n", true},
        {"run into another", "", other + kHash, false},
        {"nowhere", "allow_library = " + other, other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LibraryAllowedBy(kHash, UserSettings::Parse(c.settings), c.environment),
                  c.allowed);
    }
    // An empty hash is refused even when the settings line and the environment list hold only
    // empty entries.
    EXPECT_FALSE(LibraryAllowedBy("", UserSettings::Parse("allow_library =\n"), ":,"))
        << "an empty hash is never allowed";
}

// Fixture that writes library files into its own temporary folder. Library returns the file's
// path, and HashOf gives the SHA-256 hex that the gate must show and store for that content.
class LibraryGate : public ::testing::Test {
protected:
    // A library file (any bytes do: nothing here loads it) and its hash.
    std::string Library(const std::string& name, const std::string& content) {
        const std::string path = folder / name;
        EXPECT_TRUE(platform::WriteWholeFile(
            path, std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size())));
        return path;
    }
    static std::string HashOf(const std::string& content) {
        return Sha256HexOf(
            std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    }

    test::TempFolder folder;
};

TEST_F(LibraryGate, AskedOnceAYesIsKeptInTheSettingsAndTheUserIsTold) {
    test::ConsentSandbox consent;
    test::MessageCapture messages;
    const std::string path = Library("tool.mdm", "code v1");
    const std::string hash = HashOf("code v1");
    // The default sandbox leaves the question waiting, so MayLoad refuses and a second call does
    // not ask again. Once the answer is set to Yes, TakeAnswers writes an allow_library line with
    // the hash and file name and sends the AllowedText message, and MayLoad then allows the
    // library.
    EXPECT_FALSE(Consent().MayLoad({path, LibraryKind::kModule, true, "Synth"}));
    EXPECT_FALSE(Consent().MayLoad({path, LibraryKind::kModule, true, "Synth"}))
        << "not loaded while the question waits";
    ASSERT_EQ(consent.asked().size(), 1u) << "asked once";
    const platform::Question& q = consent.asked()[0].first;
    EXPECT_EQ(q.title, LibraryConsent::QuestionTitle());
    for (const std::string& part :
         {std::string("The patch \"Synth\" carries the module library \"tool.mdm\""),
          "SHA-256: " + hash, std::string("loads the next time the plug-in is opened")}) {
        EXPECT_NE(q.text.find(part), std::string::npos) << part << "\n" << q.text;
    }
    EXPECT_TRUE(messages.texts().empty());

    consent.asked()[0].second->Set(Answer::kYes);
    Consent().TakeAnswers();
    const LibraryRequest request{{path, LibraryKind::kModule, true, "Synth"}, hash};
    EXPECT_EQ(messages.texts(), std::vector<std::string>{LibraryConsent::AllowedText(
                                    request, UserSettings::DefaultPath())});
    EXPECT_NE(messages.texts()[0].find("loads the next time the plug-in is opened"),
              std::string::npos);
    EXPECT_NE(consent.SettingsText().find("allow_library = " + hash + " tool.mdm\n"),
              std::string::npos)
        << consent.SettingsText();
    EXPECT_TRUE(Consent().MayLoad({path, LibraryKind::kModule, true, "Synth"}));

    // Another session reads the answer from the settings file.
    Consent().Reset();
    EXPECT_TRUE(Consent().MayLoad({path, LibraryKind::kModule, true, "Synth"}));
    // The hash names the library, not its path: other bytes under the same name are asked about.
    Library("tool.mdm", "code v2");
    EXPECT_FALSE(Consent().MayLoad({path, LibraryKind::kModule, true, "Synth"}));
    EXPECT_EQ(consent.asked().size(), 2u);
    EXPECT_NE(consent.asked()[1].first.text.find(HashOf("code v2")), std::string::npos);
}

// A No is remembered only for the session: nothing is written to the settings and no message is
// sent. Reset drops it, so the question comes again.
TEST_F(LibraryGate, ANoHoldsForTheSession) {
    test::ConsentSandbox consent(Answer::kNo);
    test::MessageCapture messages;
    const std::string path = Library("tool.mdm", "code");
    const CarriedLibrary library{path, LibraryKind::kModule, true, "Synth"};
    EXPECT_FALSE(Consent().MayLoad(library));
    EXPECT_FALSE(Consent().MayLoad(library));
    EXPECT_EQ(consent.asked().size(), 1u) << "not asked again";
    EXPECT_TRUE(messages.texts().empty());
    EXPECT_EQ(consent.SettingsText().find("allow_library"), std::string::npos);
    Consent().Reset();  // a new session asks again
    EXPECT_FALSE(Consent().MayLoad(library));
    EXPECT_EQ(consent.asked().size(), 2u);
}

// When no one can be asked, a single message names the patch, the library, its hash, the exact
// settings line to add, the settings path and the environment variable. Repeated refusals do not
// repeat it.
TEST_F(LibraryGate, WhereNoOneCanBeAskedAMessageSaysHowToAllowIt) {
    test::ConsentSandbox consent(Answer::kCannotAsk);
    test::MessageCapture messages;
    const std::string path = Library("router.mdm", "code");
    const std::string hash = HashOf("code");
    const CarriedLibrary library{path, LibraryKind::kModule, true, "Synth"};
    EXPECT_FALSE(Consent().MayLoad(library));
    EXPECT_FALSE(Consent().MayLoad(library));
    ASSERT_EQ(messages.texts().size(), 1u) << "told once";
    const std::string text = messages.texts()[0];
    for (const std::string& part :
         {std::string("The patch \"Synth\" carries the module library \"router.mdm\""),
          "SHA-256 " + hash, "allow_library = " + hash + " router.mdm", UserSettings::DefaultPath(),
          std::string("MD_VST_ALLOW_LIBRARIES")}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    EXPECT_EQ(consent.SettingsText().find("allow_library"), std::string::npos)
        << "nothing is written without a Yes";

    // The list holds another 64-digit hash, a comma, then this library's hash. No Reset comes
    // before this call, yet the library is allowed at once.
    setenv("MD_VST_ALLOW_LIBRARIES", (std::string(64, 'b') + "," + hash).c_str(), 1);
    EXPECT_TRUE(Consent().MayLoad(library)) << "allowed for batch use by the environment";
}

// Inside a Load, MayLoad refuses and only records each request. Finish supplies the patch name and
// asks one question per library, in request order. The hosted plug-in question also names the
// folder where the library was found.
TEST_F(LibraryGate, ALoadAsksWhenItEndsNamingThePatch) {
    test::ConsentSandbox consent;
    test::MessageCapture messages;
    const std::string a = Library("a.mdm", "a");
    const std::string b = Library("b.so", "b");
    {
        LibraryConsent::Load load(Consent());
        EXPECT_FALSE(Consent().MayLoad({a, LibraryKind::kModule, true, {}}));
        EXPECT_FALSE(Consent().MayLoad({b, LibraryKind::kHostedPlugin, false, {}}));
        EXPECT_TRUE(consent.asked().empty()) << "not before the patch's name is known";
        load.Finish("Bass Patch");
    }
    ASSERT_EQ(consent.asked().size(), 2u);
    EXPECT_NE(consent.asked()[0].first.text.find(
                  "The patch \"Bass Patch\" carries the module library \"a.mdm\""),
              std::string::npos)
        << consent.asked()[0].first.text;
    EXPECT_NE(consent.asked()[1].first.text.find(
                  "The patch \"Bass Patch\" uses the plug-in library \"b.so\" found in the "
                  "plug-in's data folder (" +
                  folder.path().string() + "/)"),
              std::string::npos)
        << consent.asked()[1].first.text;

    // A load that fails asks nothing, and its library is asked about when met again.
    const std::string c = Library("c.mdm", "c");
    {
        // A Load that ends without Finish asks nothing. Its library is not remembered as asked, so
        // meeting it outside a load asks at once.
        LibraryConsent::Load load(Consent());
        EXPECT_FALSE(Consent().MayLoad({c, LibraryKind::kModule, true, {}}));
    }
    EXPECT_EQ(consent.asked().size(), 2u);
    EXPECT_FALSE(Consent().MayLoad({c, LibraryKind::kModule, true, "Next"}));
    EXPECT_EQ(consent.asked().size(), 3u);

    // An offline render: no question, the refusal message instead.
    const std::string d = Library("d.mdm", "d");
    {
        // Finish with true as its second argument asks nothing and sends one refusal message
        // naming the library and its hash.
        LibraryConsent::Load load(Consent());
        EXPECT_FALSE(Consent().MayLoad({d, LibraryKind::kModule, true, {}}));
        load.Finish("Bass Patch", true);
    }
    EXPECT_EQ(consent.asked().size(), 3u);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_NE(messages.texts()[0].find("\"d.mdm\""), std::string::npos);
    EXPECT_NE(messages.texts()[0].find(HashOf("d")), std::string::npos);
}

// A path with no file behind it is refused without a question, even though the sandbox would
// answer Yes, since there is no content to hash.
TEST_F(LibraryGate, AFileThatCantBeReadIsNotAllowed) {
    test::ConsentSandbox consent(Answer::kYes);
    EXPECT_FALSE(Consent().MayLoad({folder / "missing.mdm", LibraryKind::kModule, true, {}}));
    EXPECT_TRUE(consent.asked().empty());
}

}  // namespace
}  // namespace md
