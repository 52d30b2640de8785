/*
 * Decides whether a library that a patch carries or uses may be loaded, keyed by the SHA-256 of
 * its file. A hash is allowed by a Yes given this session, by a settings line under the allow key
 * that starts with it, or by the environment list. Otherwise MayLoad marks the hash as met. It
 * then either queues the question in the thread's current Load, asked once Finish runs, or asks at
 * once. Answers arrive asynchronously, and TakeAnswers applies them, appending a Yes to the
 * settings file. One mutex guards the met, allowed and pending sets.
 */
#include "document/library_consent.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "document/sha256.h"
#include "document/user_settings.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/message_box.h"

namespace md {

namespace {

// The load collecting questions on this thread; null outside a load.
thread_local LibraryConsent::Load* t_current_load = nullptr;

// Lengths must match, so a prefix of a hash never counts. Hex digits compare without regard to
// ASCII case, so a hash typed in capitals still matches.
bool SameHex(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Skips leading blanks and returns the text up to the next blank. For a settings value such as
// "<hash> a.mdm" it yields only the hash.
std::string_view FirstWord(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    size_t end = 0;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    return text.substr(0, end);
}

// The environment's list; a value longer than this many bytes is cut (a hash cut in half
// matches nothing).
constexpr size_t kEnvironmentListBytes = 64 * 1024;

std::string EnvironmentList() {
    std::string value(kEnvironmentListBytes, '\0');
    // When the variable can't be read, the list is empty and the environment allows nothing.
    if (!platform::EnvironmentValue(kAllowLibrariesVariable, value)) return {};
    value.resize(value.find('\0'));
    return value;
}

std::string KindText(LibraryKind kind) {
    return kind == LibraryKind::kModule ? "module library" : "plug-in library";
}

// A name from a patch as one line of text.
std::string OneLine(std::string_view text) {
    // Line breaks in a name from a patch become spaces, so the name cannot start a new line in the
    // settings file or break a message.
    std::string out(text);
    for (char& c : out) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

std::string CarrierText(const LibraryRequest& r) {
    return r.library.carrier.empty() ? std::string("A patch")
                                     : "The patch \"" + OneLine(r.library.carrier) + "\"";
}

// "The patch "X" carries the module library "a.mdm"" or, for one found in the data folder,
// "... uses the module library "a.mdm" found in the plug-in's data folder (FOLDER)".
std::string WhatText(const LibraryRequest& r) {
    std::string t = CarrierText(r);
    // An embedded library is said to be carried; any other was found in the data folder, and that
    // folder is named.
    t += r.library.embedded ? " carries the " : " uses the ";
    t += KindText(r.library.kind) + " \"" + r.file_name() + "\"";
    if (!r.library.embedded) {
        t += " found in the plug-in's data folder (" +
             std::string(platform::FolderPart(r.library.path)) + ")";
    }
    return t;
}

std::string SettingsLine(const LibraryRequest& r) {
    // The exact line a user can add by hand: key, " = ", hash, then the file name, which
    // LibraryAllowedBy ignores after the first word.
    return std::string(kAllowLibraryKey) + " = " + r.sha256 + " " + r.file_name();
}

}  // namespace

std::string LibraryRequest::file_name() const {
    return OneLine(platform::FileNamePart(library.path));
}

bool LibraryAllowedBy(std::string_view sha256_hex, const UserSettings& settings,
                      std::string_view environment_list) {
    // An empty hash is never allowed, so an empty settings value or list item can't match it.
    if (sha256_hex.empty()) return false;
    for (const std::string& value : settings.Values(kAllowLibraryKey)) {
        if (SameHex(FirstWord(value), sha256_hex)) return true;
    }
    // Items are split at commas, colons and whitespace: "aa,bb cc" checks "aa", "bb" and "cc".
    // Empty items from doubled separators match nothing.
    while (!environment_list.empty()) {
        const size_t end =
            std::min(environment_list.find_first_of(",: \t\r\n"), environment_list.size());
        if (SameHex(environment_list.substr(0, end), sha256_hex)) return true;
        // For the last item, end equals the size, and the min keeps end + 1 from running past the
        // end.
        environment_list.remove_prefix(std::min(end + 1, environment_list.size()));
    }
    return false;
}

std::string LibraryConsent::QuestionTitle() {
    return "Load a library the patch carries?";
}

std::string LibraryConsent::QuestionText(const LibraryRequest& r) {
    return WhatText(r) + ".\n\nSHA-256: " + r.sha256 +
           "\n\nA library is program code: once loaded it can do whatever you can do on this "
           "computer. Allow it only if you trust where the patch came from.\n\n"
           "Yes allows this library (exactly these bytes, named by their SHA-256) from now on: "
           "it loads the next time the plug-in is opened. Until then, and if you answer No, the "
           "patch plays without it; after No you are not asked again in this session.";
}

std::string LibraryConsent::RefusalText(const LibraryRequest& r) {
    std::string settings = UserSettings::DefaultPath();
    if (settings.empty())
        settings = "the settings file (" + std::string(UserSettings::kFileName) + ")";
    return WhatText(r) + ", SHA-256 " + r.sha256 +
           ". It was not loaded: it is not allowed, and no one can be asked here. The patch plays "
           "without it.\nTo allow it, add the line\n" +
           SettingsLine(r) + "\nto " + settings + ", or put its hash in the environment variable " +
           std::string(kAllowLibrariesVariable) + ".";
}

std::string LibraryConsent::AllowedText(const LibraryRequest& r, std::string_view remembered_in) {
    std::string t = "The " + KindText(r.library.kind) + " \"" + r.file_name() +
                    "\" is allowed. It loads the next time the plug-in is opened (reopen the "
                    "project, or insert the plug-in again).";
    if (remembered_in.empty()) {
        t += " It could not be written to the settings file, so it is allowed for this session "
             "only.";
    } else {
        t += " The answer is kept in " + std::string(remembered_in) + ".";
    }
    return t;
}

bool LibraryConsent::IsAllowed(std::string_view sha256_hex) {
    {
        std::lock_guard lock(mutex_);
        if (allowed_.find(sha256_hex) != allowed_.end()) return true;
    }
    // The settings file and the environment are read again on each call, so lines added outside
    // the plug-in count without a restart.
    return LibraryAllowedBy(sha256_hex, UserSettings::LoadDefault(), EnvironmentList());
}

bool LibraryConsent::MayLoad(const CarriedLibrary& library) {
    // Answers are collected first, so a Yes given since the last call counts for this library.
    TakeAnswers();
    const std::optional<std::string> hash = Sha256HexOfFile(library.path);
    if (!hash) return false;  // what can't be hashed can't be allowed
    if (IsAllowed(*hash)) return true;
    {
        std::lock_guard lock(mutex_);
        // Inserting fails for a hash already met this session (pending, refused or asked), so each
        // library is asked about at most once until Forget or Reset.
        if (!met_.insert(*hash).second) return false;  // asked already, or refused
    }
    LibraryRequest request{library, *hash};
    // Queued only when the thread's current load belongs to this consent object; otherwise the
    // question is raised at once.
    if (t_current_load != nullptr && &t_current_load->consent_ == this) {
        t_current_load->requests_.push_back(std::move(request));
    } else {
        Ask(std::move(request), false);
    }
    // A library not already allowed is never loaded by this call: a Yes takes effect only the next
    // time the plug-in is opened.
    return false;
}

void LibraryConsent::Ask(LibraryRequest request, bool no_one_to_ask) {
    if (no_one_to_ask) {
        platform::ShowMessage(RefusalText(request), platform::MessageIcon::Warning);
        return;
    }
    // AskAsync returns at once with a handle; the request is kept pending until the handle gives
    // an answer.
    platform::AnswerHandle answer = platform::AskAsync({QuestionTitle(), QuestionText(request)});
    {
        std::lock_guard lock(mutex_);
        pending_.push_back({std::move(request), std::move(answer)});
        // The published count lets TakeAnswers return without locking while nothing is pending.
        pending_count_.store(pending_.size(), std::memory_order_release);
    }
    TakeAnswers();  // a sink may have answered at once
}

void LibraryConsent::TakeAnswers() {
    if (pending_count_.load(std::memory_order_acquire) == 0) return;
    std::vector<std::pair<LibraryRequest, platform::Answer>> answered;
    {
        std::lock_guard lock(mutex_);
        // The iterator advances only past kept entries; erase returns the next one.
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (const std::optional<platform::Answer> a = it->answer->Get()) {
                answered.emplace_back(std::move(it->request), *a);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        pending_count_.store(pending_.size(), std::memory_order_release);
    }
    // Outside the lock: a message sink may load or ask again.
    for (auto& [request, answer] : answered) {
        switch (answer) {
            case platform::Answer::kYes: {
                const std::string path = UserSettings::DefaultPath();
                // If the line can't be appended, the hash is still allowed in memory, and the
                // empty path makes the message say it holds for this session only.
                const bool kept = UserSettings::Append(path, kAllowLibraryKey,
                                                       request.sha256 + " " + request.file_name(),
                                                       OneLine("allowed: " + WhatText(request)));
                {
                    std::lock_guard lock(mutex_);
                    allowed_.insert(request.sha256);
                }
                platform::ShowMessage(AllowedText(request, kept ? path : std::string()),
                                      platform::MessageIcon::Information);
                break;
            }
            case platform::Answer::kNo:
                break;  // the patch plays without it; not asked again this session
            case platform::Answer::kCannotAsk:
                // No one could answer, so the refusal names the settings line to add by hand.
                platform::ShowMessage(RefusalText(request), platform::MessageIcon::Warning);
                break;
        }
    }
}

void LibraryConsent::Forget(const std::string& sha256) {
    std::lock_guard lock(mutex_);
    // Only the met mark is dropped; a pending question or a Yes already given stays.
    met_.erase(sha256);
}

void LibraryConsent::Reset() {
    std::lock_guard lock(mutex_);
    met_.clear();
    allowed_.clear();
    pending_.clear();
    pending_count_.store(0, std::memory_order_release);
}

// Loads nest per thread: outer_ keeps the enclosing load, which is restored when this one finishes
// or is destroyed.
LibraryConsent::Load::Load(LibraryConsent& consent) : consent_(consent), outer_(t_current_load) {
    t_current_load = this;
}

LibraryConsent::Load::~Load() {
    // After Finish, active_ is false and the thread's current load has already been restored.
    if (active_) t_current_load = outer_;
    // Not asked (the load failed): asked about again when met again.
    for (const LibraryRequest& r : requests_) consent_.Forget(r.sha256);
}

void LibraryConsent::Load::Finish(std::string_view patch_name, bool no_one_to_ask) {
    if (!active_) return;
    active_ = false;
    // The outer load is restored before asking, so a question raised by a message sink during Ask
    // is not queued here.
    t_current_load = outer_;
    // Moved out so the destructor forgets none of these; they are asked now instead.
    std::vector<LibraryRequest> requests = std::move(requests_);
    requests_.clear();
    for (LibraryRequest& r : requests) {
        // The patch name replaces the carrier shown in the question; an empty name keeps the one
        // the library came with.
        if (!patch_name.empty()) r.library.carrier = std::string(patch_name);
        consent_.Ask(std::move(r), no_one_to_ask);
    }
}

LibraryConsent& Consent() {
    // One consent object per process, made on first use.
    static LibraryConsent consent;
    return consent;
}

}  // namespace md
