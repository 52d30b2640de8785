// The user's word before code a patch carries runs. A library a patch brings with it - a
// module library or a hosted plug-in library embedded in it, or one lying in the plug-in's
// data folder, where a patch puts what it carries - loads only when the user allowed that
// library, named by the SHA-256 of its bytes: in the settings file (a line
// "allow_library = <sha256-hex> <file name>"), in the environment variable
// MD_VST_ALLOW_LIBRARIES (hashes separated by ',', ':' or blanks; for build machines), or by
// answering Yes in this session. Libraries the user installed (beside the plug-in, in the
// usual plug-in folders) are not the patch's and don't come here.
//
// A library not allowed is not loaded: the patch plays without it. The first time in this
// process that a hash is met, the user is asked through platform::AskAsync, without waiting;
// a Yes found later (TakeAnswers) is written to the settings file, and the user is told that
// the library loads the next time the plug-in is opened. A No holds for the session. Where no
// one can be asked (tools, a command-line host, an offline render) a message names the
// library, its hash and how to allow it.
//
// Threads: any thread but the audio thread (hashing reads the file; asking allocates); the
// state is shared by all plug-in instances of the process, under a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/question.h"

namespace md {

class UserSettings;

inline constexpr std::string_view kAllowLibraryKey = "allow_library";
inline constexpr std::string_view kAllowLibrariesVariable = "MD_VST_ALLOW_LIBRARIES";

enum class LibraryKind { kModule, kHostedPlugin };

// A library a patch brings, about to be loaded from `path`.
struct CarriedLibrary {
    std::string path;
    LibraryKind kind = LibraryKind::kModule;
    bool embedded = true;  // false: found in the plug-in's data folder
    // What carries it, for the texts; inside a load the patch's name replaces it.
    std::string carrier;
};

// One question's subject: the library, its hash and what carries it.
struct LibraryRequest {
    CarriedLibrary library;
    std::string sha256;
    std::string file_name() const;
};

// Whether `sha256_hex` (any case) is allowed by an "allow_library" line of `settings` or by
// the list `environment_list` (the variable's text). Pure.
bool LibraryAllowedBy(std::string_view sha256_hex, const UserSettings& settings,
                      std::string_view environment_list);

class LibraryConsent {
public:
    // The texts: the question, the message where no one can be asked, the message after a
    // Yes (`remembered_in`: the settings file written, empty when it couldn't be).
    static std::string QuestionTitle();
    static std::string QuestionText(const LibraryRequest& request);
    static std::string RefusalText(const LibraryRequest& request);
    static std::string AllowedText(const LibraryRequest& request, std::string_view remembered_in);

    // The gate. True when the library's hash is allowed now; false otherwise (also when its
    // file can't be read), and then, the first time this hash is met in this process, the
    // user is asked: at once, or, inside a Load, when the load ends.
    bool MayLoad(const CarriedLibrary& library);
    // Whether the hash is allowed now (settings file, environment, a Yes of this session).
    bool IsAllowed(std::string_view sha256_hex);

    // Deals with the answers given since the last call: a Yes is written to the settings
    // file and the user told; kCannotAsk gets the refusal message. Cheap when nothing is
    // pending. The application's idle step calls it.
    void TakeAnswers();

    // Forgets this session's questions and answers (tests).
    void Reset();

    // The questions of one patch load, asked when the load ends with the patch's name (the
    // libraries are met before the patch's name is read). Lives on the loading thread's
    // stack; a load that fails asks nothing, and its libraries are asked about next time.
    class Load {
    public:
        explicit Load(LibraryConsent& consent);
        ~Load();
        Load(const Load&) = delete;
        Load& operator=(const Load&) = delete;
        // Asks the questions collected, naming `patch_name`; `no_one_to_ask` (an offline
        // render) refuses them with the message instead.
        void Finish(std::string_view patch_name, bool no_one_to_ask = false);

    private:
        friend class LibraryConsent;
        LibraryConsent& consent_;
        Load* outer_;
        bool active_ = true;  // collecting; false once finished
        std::vector<LibraryRequest> requests_;
    };

private:
    struct Pending {
        LibraryRequest request;
        platform::AnswerHandle answer;
    };
    void Ask(LibraryRequest request, bool no_one_to_ask);
    void Forget(const std::string& sha256);

    std::mutex mutex_;
    std::set<std::string, std::less<>> met_;      // hashes asked about (or refused) this session
    std::set<std::string, std::less<>> allowed_;  // hashes the user said Yes to this session
    std::vector<Pending> pending_;
    std::atomic<size_t> pending_count_{0};  // pending_.size(), read without the lock
};

// The process's gate.
LibraryConsent& Consent();

}  // namespace md
