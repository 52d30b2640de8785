// Evaluator: a small arithmetic expression evaluator (numbers, + - * / % ^, parentheses,
// variables, the constants pi and e, functions of one to three arguments, assignments
// "name = sum"), and the process-wide variables its expressions share.
//
// Sharing between threads: every caller owns its own Evaluator (parse state and a working
// copy of the variables); only the variable table is process-wide. It lives in
// EvaluatorVariables, a sequence-numbered table of atomics that any thread reads without a
// lock and without waiting (a read that meets a writer at work keeps the copy it had). Writers
// take turns through one flag: the application thread waits its turn; an audio-thread
// evaluator never waits: it keeps its assignments and publishes them at a later evaluation.
// So the wave shaper can rebuild its curve on the audio thread while the panel draws the same
// formula on the application thread.
//
// Threads: an Evaluator is used by one thread at a time; EvaluatorVariables by any.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace md {

// The process-wide variable table: 50 slots of {name (at most 15 characters; empty = free),
// value}.
class EvaluatorVariables {
public:
    static constexpr int kSlots = 50;
    static constexpr size_t kNameLength = 16;  // 15 significant characters and a zero
    struct Slot {
        std::array<char, kNameLength> name{};
        double value = 0.0;
    };
    using Table = std::array<Slot, kSlots>;

    // Any thread, never waits: a consistent copy of the table into `out`. False (out
    // unchanged) when a writer was at work each of the few times it looked.
    bool Read(Table& out) const;

    // One change to the table: set (remove any slot of that name, then fill the first free
    // one) or clear (empty the slot of that name).
    struct Change {
        std::array<char, kNameLength> name{};
        double value = 0.0;
        bool clear = false;
    };
    // Any thread: applies the changes in order and publishes the result at once. With
    // `may_wait` false it gives up (false) when another writer is at work; with it true it
    // waits its turn (never on the audio thread). A set that finds no free slot is dropped.
    bool Apply(const Change* changes, size_t count, bool may_wait);

    // The variables every evaluator of the process shares.
    static EvaluatorVariables& Process();

private:
    static constexpr size_t kWordsPerSlot = 3;  // two of name, one of value
    static constexpr size_t kWords = kSlots * kWordsPerSlot;
    void LoadWords(std::array<uint64_t, kWords>& words) const;

    std::atomic<uint32_t> sequence_{0};  // odd while a writer stores
    std::atomic<bool> writing_{false};
    std::array<std::atomic<uint64_t>, kWords> words_{};
};

// Sets or clears a variable of a table; false when a set finds no free slot. Names are cut to
// 15 characters.
bool SetTableVariable(EvaluatorVariables::Table& table, std::string_view name, double value);
void ClearTableVariable(EvaluatorVariables::Table& table, std::string_view name);

class Evaluator {
public:
    enum Error : int {
        kOk = 0,
        kSyntax = 1,
        kUnbalanced = 2,
        kDivisionByZero = 3,
        kUnknownVariable = 4,
        kTooManyVariables = 5,
        kUnknownFunction = 6,
        kWrongArgumentCount = 7,
        kMissingArgument = 8,
        kEmpty = 9,
    };
    // Longest expression text (longer texts are a syntax error at this offset), formula text
    // (longer formulas are cut) and token (longer tokens are a syntax error).
    static constexpr size_t kMaxText = 300;
    static constexpr size_t kMaxFormula = 200;
    static constexpr size_t kMaxToken = 31;
    static constexpr size_t kNameSignificant = 15;

    // `may_wait`: whether publishing assignments may wait for another writer (true only
    // off the audio thread).
    explicit Evaluator(EvaluatorVariables& variables = EvaluatorVariables::Process(),
                       bool may_wait = false);

    // Evaluates `text`. `value` is set to 0 first and holds, after an error, what had been
    // computed when the error was found; `assigned` tells whether a variable was assigned
    // (or removed, by "name =" with nothing after it). Answers the error code, 0 on success.
    // Allocates nothing.
    int Evaluate(std::string_view text, double& value, bool& assigned);

    // The variables: set (kTooManyVariables when no slot is free) and remove. Published to
    // the process at once (or, failing that, with the next evaluation).
    int SetVariable(std::string_view name, double value);
    void ClearVariable(std::string_view name);
    // The value of a variable of this evaluator's copy; false when there is none.
    bool GetVariable(std::string_view name, double& value) const;

    // The formula (cut to kMaxFormula bytes) evaluated with the variable x set to `x` (in
    // this evaluator only: x is every formula's own argument). Errors are not reported: the
    // answer is what the evaluation left. With `publish` false, assignments wait for a later
    // call that publishes (a curve of 513 points publishes once, at its last point).
    double EvaluateFormula(std::string_view formula, double x, bool publish = true);

    // The text of an error code ("Syntax error" ...); empty for 0 or an unknown code.
    static std::string_view ErrorText(int code);
    // Where the last error was found: the cursor's offset and the token there.
    size_t error_position() const { return error_position_; }
    std::string_view error_token() const { return error_token_.data(); }

private:
    enum TokenKind { kEnd = 0, kName = 1, kDelimiter = 2, kNumber = 3 };

    void Refresh();
    void Publish();
    // The parse of text_ (length length_) from its first token.
    int Run(double& value, bool& assigned);
    void NextToken();
    void SkipBlanks();
    void Fail(int code);
    bool Failed() const { return error_ != kOk; }
    bool TokenIs(char delimiter) const;
    // Records a change for the process table and applies it to the working copy.
    int Change(std::string_view name, double value, bool clear);

    double Assignment();
    double Sum();
    double Product();
    double Power();
    double Signed();
    double Primary();
    double Call(std::string_view name);
    double Lookup(std::string_view name);

    EvaluatorVariables& shared_;
    bool may_wait_;
    EvaluatorVariables::Table table_{};
    // Changes not yet published, one per name (a later change of a name replaces its
    // earlier one). When full, further changes stay in this evaluator only.
    static constexpr size_t kPendingChanges = 16;
    std::array<EvaluatorVariables::Change, kPendingChanges> pending_{};
    size_t pending_count_ = 0;

    std::array<char, kMaxText + 1> text_{};
    size_t length_ = 0;
    size_t cursor_ = 0;
    std::array<char, kMaxToken + 1> token_{};
    TokenKind kind_ = kEnd;
    bool assigned_ = false;
    int error_ = kOk;
    size_t error_position_ = 0;
    std::array<char, kMaxToken + 1> error_token_{};
};

// The application thread's formula evaluation (the wave shaper's panel drawing): one
// evaluator kept for the process, which waits its turn to publish. Application thread only.
double EvaluateFormula(std::string_view formula, double x);

}  // namespace md
