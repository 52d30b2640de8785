// For one test: the process's library gate forgets its session, questions go to a sink that
// keeps them (or answers them at once), MD_VST_ALLOW_LIBRARIES is unset and the user's
// settings file (in the tests' own configuration folder) is put back as it was afterwards.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/library_consent.h"
#include "document/user_settings.h"
#include "platform/files.h"
#include "platform/question.h"

namespace md::test {

class ConsentSandbox {
public:
    // `answer_at_once`: the sink answers every question so at once (kCannotAsk: as where no
    // one can be asked); none keeps them unanswered in asked().
    explicit ConsentSandbox(std::optional<platform::Answer> answer_at_once = std::nullopt)
        : settings_path_(UserSettings::DefaultPath()),
          settings_(platform::ReadWholeFile(settings_path_)) {
        if (const char* v = std::getenv(kVariable)) environment_ = v;
        unsetenv(kVariable);
        Consent().Reset();
        previous_ = platform::SetQuestionSink(
            [this, answer_at_once](const platform::Question& q, platform::AnswerHandle h) {
                asked_.emplace_back(q, h);
                if (answer_at_once) h->Set(*answer_at_once);
            });
    }
    ~ConsentSandbox() {
        platform::SetQuestionSink(std::move(previous_));
        Consent().Reset();
        if (settings_) {
            platform::WriteWholeFile(settings_path_, *settings_);
        } else {
            platform::RemoveFile(settings_path_);
        }
        if (environment_) {
            setenv(kVariable, environment_->c_str(), 1);
        } else {
            unsetenv(kVariable);
        }
    }
    ConsentSandbox(const ConsentSandbox&) = delete;
    ConsentSandbox& operator=(const ConsentSandbox&) = delete;

    const std::vector<std::pair<platform::Question, platform::AnswerHandle>>& asked() const {
        return asked_;
    }
    // The settings file's text now (empty when there is none).
    std::string SettingsText() const {
        const auto bytes = platform::ReadWholeFile(settings_path_);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

private:
    static constexpr const char* kVariable = "MD_VST_ALLOW_LIBRARIES";
    std::string settings_path_;
    std::optional<std::vector<uint8_t>> settings_;
    std::optional<std::string> environment_;
    platform::QuestionSink previous_;
    std::vector<std::pair<platform::Question, platform::AnswerHandle>> asked_;
};

}  // namespace md::test
