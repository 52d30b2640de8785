/*
 * Parses and evaluates arithmetic expressions by recursive descent over a lowercased copy of the
 * text, and keeps a process-wide variable table that every evaluator shares. NextToken feeds one
 * token at a time to the descent chain, from Assignment through Sum, Product, Power, Signed and
 * Primary down to Call and Lookup, and Fail records only the first error. Each Evaluator works on
 * its own copy of the table: Refresh pulls a consistent snapshot through the sequence lock and
 * replays unpublished changes onto it, Change edits the copy and queues the edit, and Publish
 * pushes the queue through Apply. Public entry points therefore run Refresh, then the work, then
 * Publish.
 */
#include "media/evaluator.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/environment.h"
#include "platform/threads.h"

namespace md {

namespace {

using Name = std::array<char, EvaluatorVariables::kNameLength>;

// Copies at most 15 characters into a zero-filled array, so the last byte is always zero and the
// unused tail is zero too; that zero padding lets SameName compare whole arrays.
Name MakeName(std::string_view name) {
    Name n{};
    name.substr(0, Evaluator::kNameSignificant).copy(n.data(), Evaluator::kNameSignificant);
    return n;
}

std::string_view NameView(const Name& name) {
    return {name.data(), static_cast<size_t>(std::find(name.begin(), name.end(), '\0') - name.begin())};
}

bool SameName(const Name& a, const Name& b) {
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

struct Function {
    const char* name;
    int arguments;
    double (*apply)(const double* a);
};

// clang-format off
constexpr Function kFunctions[] = {
    {"sin",   1, [](const double* a) { return std::sin(a[0]); }},
    {"cos",   1, [](const double* a) { return std::cos(a[0]); }},
    {"tan",   1, [](const double* a) { return std::tan(a[0]); }},
    {"asin",  1, [](const double* a) { return std::asin(a[0]); }},
    {"acos",  1, [](const double* a) { return std::acos(a[0]); }},
    {"atan",  1, [](const double* a) { return std::atan(a[0]); }},
    {"sinh",  1, [](const double* a) { return std::sinh(a[0]); }},
    {"cosh",  1, [](const double* a) { return std::cosh(a[0]); }},
    {"tanh",  1, [](const double* a) { return std::tanh(a[0]); }},
    {"exp",   1, [](const double* a) { return std::exp(a[0]); }},
    {"log",   1, [](const double* a) { return std::log(a[0]); }},
    {"log10", 1, [](const double* a) { return std::log10(a[0]); }},
    {"sqrt",  1, [](const double* a) { return std::sqrt(a[0]); }},
    {"floor", 1, [](const double* a) { return std::floor(a[0]); }},
    {"ceil",  1, [](const double* a) { return std::ceil(a[0]); }},
    {"abs",   1, [](const double* a) { return std::fabs(a[0]); }},
    {"hypot", 2, [](const double* a) { return std::hypot(a[0], a[1]); }},
    {"deg",   1, [](const double* a) { return a[0] * 57.29577951308232; }},
    {"rad",   1, [](const double* a) { return a[0] * 0.017453292519943295; }},
    {"sgn",   1, [](const double* a) { return a[0] >= 0.0 ? 1.0 : -1.0; }},
    {"min",   2, [](const double* a) { return a[0] < a[1] ? a[0] : a[1]; }},
    {"max",   2, [](const double* a) { return a[0] > a[1] ? a[0] : a[1]; }},
};
// clang-format on

struct Constant {
    const char* name;
    double value;
};
constexpr Constant kConstants[] = {{"pi", 3.141592653589793}, {"e", 2.718281828459045}};

constexpr std::string_view kErrorTexts[] = {
    "",
    "Syntax error",
    "Unbalanced parenthesis",
    "Division by zero",
    "Unknown variable",
    "Maximum variables exceeded",
    "Unrecognised funtion",
    "Wrong number of arguments to funtion",
    "Missing an argument",
    "Empty expression",
};

constexpr std::string_view kDelimiters = "%()*+,-/=^";

bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// --- the shared table ---------------------------------------------------------------------------

EvaluatorVariables& EvaluatorVariables::Process() {
    static EvaluatorVariables variables;
    return variables;
}

// Each word is loaded atomically on its own. The words as a group are consistent only when the
// sequence check in Read succeeds around this call.
void EvaluatorVariables::LoadWords(std::array<uint64_t, kWords>& words) const {
    for (size_t i = 0; i < kWords; ++i) words[i] = words_[i].load();
}

namespace {

template <size_t N>
void Unpack(const std::array<uint64_t, N>& words, EvaluatorVariables::Table& table) {
    for (size_t s = 0; s < table.size(); ++s) {
        // A slot spans three words: the 16 name bytes fill words 3s and 3s+1, and word 3s+2 holds
        // the bit pattern of the value.
        std::memcpy(table[s].name.data(), &words[3 * s], EvaluatorVariables::kNameLength);
        table[s].value = std::bit_cast<double>(words[3 * s + 2]);
    }
}

}  // namespace

bool EvaluatorVariables::Read(Table& out) const {
    // Sequence lock: a copy is whole when the sequence was even and unchanged around it.
    // All fields are atomics with sequentially consistent order, so a copy that overlapped a
    // writer sees a changed sequence.
    constexpr int kTries = 4;
    std::array<uint64_t, kWords> words;
    for (int i = 0; i < kTries; ++i) {
        const uint32_t before = sequence_.load();
        // An odd sequence means a writer is between its two sequence stores. This try is skipped
        // rather than waited out, so Read never blocks.
        if (before & 1u) continue;
        LoadWords(words);
        // A writer that ran during LoadWords moved the sequence. For example, if 6 was seen before
        // the load and 8 after it, the copy may mix old and new words and is discarded.
        if (sequence_.load() != before) continue;
        Unpack(words, out);
        return true;
    }
    return false;
}

bool EvaluatorVariables::Apply(const Change* changes, size_t count, bool may_wait) {
    bool expected = false;
    // compare_exchange_weak may also fail spuriously, and on failure it overwrites `expected` with
    // the current flag. That is why `expected` is reset before each retry. Without may_wait, even
    // a spurious failure gives up.
    for (int spins = 0; !writing_.compare_exchange_weak(expected, true); ++spins) {
        expected = false;
        if (!may_wait) return false;
        // After 64 failed spins the loop yields the time slice on each try instead of spinning
        // hot.
        if (spins > 64) platform::Sleep(0);
    }
    std::array<uint64_t, kWords> words;
    // The words are read back and edited as a table, so changes from other evaluators that were
    // published meanwhile are kept rather than overwritten.
    LoadWords(words);  // the only writer: nothing changes them meanwhile
    Table table;
    Unpack(words, table);
    for (size_t i = 0; i < count; ++i) {
        const Change& c = changes[i];
        const std::string_view name = NameView(c.name);
        if (c.clear) {
            ClearTableVariable(table, name);
        } else {
            SetTableVariable(table, name, c.value);
        }
    }
    // The flag makes this the only writer, so the sequence is even here. It goes odd for the
    // stores and even again after them, and readers reject any copy taken in between.
    const uint32_t s = sequence_.load();
    sequence_.store(s + 1);
    for (size_t slot = 0; slot < table.size(); ++slot) {
        uint64_t name_words[2];
        std::memcpy(name_words, table[slot].name.data(), kNameLength);
        words_[3 * slot].store(name_words[0]);
        words_[3 * slot + 1].store(name_words[1]);
        words_[3 * slot + 2].store(std::bit_cast<uint64_t>(table[slot].value));
    }
    sequence_.store(s + 2);
    writing_.store(false);
    return true;
}

// Removing the name first keeps each name in at most one slot. A reset value therefore lands in
// the first free slot, which may not be its old position. If the table is full and the name is
// new, the table is left unchanged and false is returned.
bool SetTableVariable(EvaluatorVariables::Table& table, std::string_view name, double value) {
    ClearTableVariable(table, name);
    for (auto& slot : table) {
        if (slot.name[0] != '\0') continue;
        slot.name = MakeName(name);
        slot.value = value;
        return true;
    }
    return false;
}

// Every matching slot is emptied, not just the first one. An unknown name changes nothing.
void ClearTableVariable(EvaluatorVariables::Table& table, std::string_view name) {
    const Name n = MakeName(name);
    for (auto& slot : table) {
        if (slot.name[0] != '\0' && SameName(slot.name, n)) {
            slot.name = Name{};
            slot.value = 0.0;
        }
    }
}

// --- the evaluator -----------------------------------------------------------------------------

Evaluator::Evaluator(EvaluatorVariables& variables, bool may_wait)
    : shared_(variables), may_wait_(may_wait) {
    // Loads the shared table once at construction, so GetVariable works before any evaluation has
    // run.
    Refresh();
}

std::string_view Evaluator::ErrorText(int code) {
    if (code < 0 || code >= static_cast<int>(std::size(kErrorTexts))) return {};
    return kErrorTexts[code];
}

void Evaluator::Refresh() {
    EvaluatorVariables::Table fresh;
    // When every read try met a writer, the previous working copy stays in place until the next
    // Refresh.
    if (!shared_.Read(fresh)) return;
    table_ = fresh;
    // What this evaluator could not publish yet still holds here.
    for (size_t i = 0; i < pending_count_; ++i) {
        const auto& c = pending_[i];
        const std::string_view name = NameView(c.name);
        if (c.clear) {
            ClearTableVariable(table_, name);
        } else {
            SetTableVariable(table_, name, c.value);
        }
    }
}

void Evaluator::Publish() {
    if (pending_count_ == 0) return;
    // The queue is emptied only when Apply succeeded. A refused publish keeps the changes for the
    // next call.
    if (shared_.Apply(pending_.data(), pending_count_, may_wait_)) pending_count_ = 0;
}

int Evaluator::Change(std::string_view name, double value, bool clear) {
    if (clear) {
        ClearTableVariable(table_, name);
    } else if (!SetTableVariable(table_, name, value)) {
        // A set that does not fit is never queued, so the process table never receives it.
        return kTooManyVariables;
    }
    EvaluatorVariables::Change change;
    change.name = MakeName(name);
    change.value = value;
    change.clear = clear;
    // At most one queued change exists per name, and the latest one wins. For example, a=1 then
    // a=2 leaves a single entry holding 2.
    for (size_t i = 0; i < pending_count_; ++i) {
        if (SameName(pending_[i].name, change.name)) {
            pending_[i] = change;
            return kOk;
        }
    }
    // When all 16 entries are used by other names, the change exists only in this evaluator's
    // copy. The next successful Refresh drops it.
    if (pending_count_ < pending_.size()) pending_[pending_count_++] = change;
    return kOk;
}

int Evaluator::SetVariable(std::string_view name, double value) {
    Refresh();
    const int error = Change(name, value, false);
    Publish();
    return error;
}

void Evaluator::ClearVariable(std::string_view name) {
    Refresh();
    Change(name, 0.0, true);
    Publish();
}

bool Evaluator::GetVariable(std::string_view name, double& value) const {
    const Name n = MakeName(name);
    for (const auto& slot : table_) {
        if (slot.name[0] != '\0' && SameName(slot.name, n)) {
            value = slot.value;
            return true;
        }
    }
    return false;
}

int Evaluator::Evaluate(std::string_view text, double& value, bool& assigned) {
    value = 0.0;
    assigned = false;
    // Everything from the first zero byte onward is ignored.
    text = text.substr(0, text.find('\0'));
    if (text.size() > kMaxText) {
        length_ = 0;
        // The error is reported at offset 300 with an empty token. error_ is cleared first because
        // Fail keeps only the first error.
        cursor_ = kMaxText;
        token_[0] = '\0';
        error_ = kOk;
        Fail(kSyntax);
        return error_;
    }
    Refresh();
    // Lowercasing makes names, functions and constants case-insensitive. text_ holds kMaxText+1
    // bytes, so the terminator still fits after 300 characters.
    std::transform(text.begin(), text.end(), text_.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    length_ = text.size();
    text_[length_] = '\0';
    const int error = Run(value, assigned);
    Publish();
    return error;
}

double Evaluator::EvaluateFormula(std::string_view formula, double x, bool publish) {
    formula = formula.substr(0, std::min(formula.find('\0'), kMaxFormula));
    Refresh();
    // x is set directly in the working copy and is not queued as a Change, so it is never
    // published. If the table is full, x stays unset and a formula that uses it fails as an
    // unknown variable.
    SetTableVariable(table_, "x", x);
    std::transform(formula.begin(), formula.end(), text_.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    length_ = formula.size();
    text_[length_] = '\0';
    double value = 0.0;
    bool assigned = false;
    // The error code is dropped. On failure, value holds whatever the descent had computed before
    // the error.
    Run(value, assigned);
    if (publish) Publish();
    return value;
}

int Evaluator::Run(double& value, bool& assigned) {
    error_ = kOk;
    error_position_ = 0;
    error_token_[0] = '\0';
    assigned_ = false;
    cursor_ = 0;
    value = 0.0;
    // Primes the first token, because every parse level inspects the current token before
    // consuming it.
    NextToken();
    if (!Failed() && kind_ == kEnd) Fail(kEmpty);
    if (!Failed()) value = Assignment();
    assigned = assigned_;
    return error_;
}

void Evaluator::Fail(int code) {
    // Later failures unwinding through the descent cannot overwrite the first error's position and
    // token.
    if (Failed()) return;
    error_ = code;
    // The cursor usually stands past the offending token, because the token was already consumed.
    error_position_ = cursor_;
    error_token_ = token_;
}

void Evaluator::SkipBlanks() {
    while (cursor_ < length_ && (text_[cursor_] == ' ' || text_[cursor_] == '\t')) ++cursor_;
}

bool Evaluator::TokenIs(char delimiter) const {
    return kind_ == kDelimiter && token_[0] == delimiter;
}

void Evaluator::NextToken() {
    SkipBlanks();
    // token_ is cleared before any branch, so an end of text leaves an empty token.
    token_[0] = '\0';
    kind_ = kEnd;
    if (cursor_ >= length_) return;
    const char c = text_[cursor_];
    const size_t start = cursor_;
    if (kDelimiters.find(c) != std::string_view::npos) {
        kind_ = kDelimiter;
        ++cursor_;
    } else if (IsLetter(c)) {
        kind_ = kName;
        while (cursor_ < length_ && (IsLetter(text_[cursor_]) || IsDigit(text_[cursor_]))) ++cursor_;
    } else if (IsDigit(c) || c == '.') {
        kind_ = kNumber;
        while (cursor_ < length_ && (IsDigit(text_[cursor_]) || text_[cursor_] == '.')) ++cursor_;
    } else {
        // For an unrecognised character, the error token is that single character.
        token_[0] = c;
        token_[1] = '\0';
        Fail(kSyntax);
        return;
    }
    const size_t n = cursor_ - start;
    // Tokens longer than 31 characters are stored cut off, so the error token still shows their
    // start.
    std::memcpy(token_.data(), text_.data() + start, std::min(n, kMaxToken));
    token_[std::min(n, kMaxToken)] = '\0';
    if (n > kMaxToken) {
        Fail(kSyntax);
        return;
    }
    // Skipping blanks after a token lets Assignment and Primary look at text_[cursor_] as the next
    // meaningful character, so "a = 1" and "sin (x)" parse the same as their compact forms.
    SkipBlanks();
}

double Evaluator::Assignment() {
    // An assignment needs a name immediately followed by '='. Primary and Call also reach this
    // level, so "(b=3)+1" assigns 3 to b and yields 4.
    if (kind_ == kName && cursor_ < length_ && text_[cursor_] == '=') {
        // The name is copied because the following NextToken calls overwrite token_.
        std::array<char, kMaxToken + 1> name = token_;
        const std::string_view n(name.data());
        NextToken();  // the '='
        NextToken();
        if (Failed()) return 0.0;
        // "name =" with nothing after it removes the variable and still counts as an assignment.
        if (kind_ == kEnd) {
            Change(n, 0.0, true);
            assigned_ = true;
            return 0.0;
        }
        const double value = Sum();
        if (Failed()) return value;
        if (const int error = Change(n, value, false); error != kOk) {
            Fail(error);
            return value;
        }
        assigned_ = true;
        return value;
    }
    return Sum();
}

double Evaluator::Sum() {
    double r = Product();
    // The loop makes subtraction left-associative: "8-2-1" gives (8-2)-1 = 5.
    while (!Failed() && (TokenIs('+') || TokenIs('-'))) {
        const char op = token_[0];
        NextToken();
        if (Failed()) break;
        const double t = Product();
        if (Failed()) break;
        r = op == '+' ? r + t : r - t;
    }
    return r;
}

double Evaluator::Product() {
    double r = Power();
    while (!Failed() && (TokenIs('*') || TokenIs('/') || TokenIs('%'))) {
        const char op = token_[0];
        NextToken();
        if (Failed()) break;
        const double t = Power();
        if (Failed()) break;
        if (op == '*') {
            r *= t;
        } else if (t == 0.0) {
            Fail(kDivisionByZero);
            break;
        } else {
            r = op == '/' ? r / t : std::fmod(r, t);
        }
    }
    return r;
}

double Evaluator::Power() {
    // The sign is applied in Signed, below '^', so "-2^2" computes pow(-2, 2) = 4.
    double r = Signed();
    if (Failed() || !TokenIs('^')) return r;
    NextToken();
    if (Failed()) return r;
    const double t = Signed();
    if (Failed()) return r;
    return std::pow(r, t);
}

double Evaluator::Signed() {
    char sign = '\0';
    // Only one sign is accepted. In "--2" the second '-' reaches Primary as a delimiter and
    // becomes a syntax error.
    if (TokenIs('+') || TokenIs('-')) {
        sign = token_[0];
        NextToken();
        if (Failed()) return 0.0;
    }
    const double r = Primary();
    if (Failed()) return r;
    return sign == '-' ? -r : r;
}

double Evaluator::Primary() {
    if (TokenIs('(')) {
        NextToken();
        if (Failed()) return 0.0;
        // An empty pair "()" is reported as a missing argument rather than as a syntax error.
        if (TokenIs(')')) {
            Fail(kMissingArgument);
            return 0.0;
        }
        const double r = Assignment();
        if (Failed()) return r;
        if (!TokenIs(')')) {
            Fail(kUnbalanced);
            return r;
        }
        NextToken();
        return r;
    }
    if (kind_ == kNumber) {
        const double r = std::strtod(token_.data(), nullptr);
        NextToken();
        return r;
    }
    if (kind_ == kName) {
        // Only the first 15 characters take part in the call or lookup, matching how MakeName
        // stores variable names.
        std::array<char, kNameSignificant + 1> name{};
        std::memcpy(name.data(), token_.data(), std::min(std::strlen(token_.data()), kNameSignificant));
        // A name followed by '(' is always treated as a call, so a variable cannot be used
        // directly before a parenthesis.
        if (cursor_ < length_ && text_[cursor_] == '(') return Call(name.data());
        const double r = Lookup(name.data());
        if (Failed()) return 0.0;
        NextToken();
        return r;
    }
    Fail(kSyntax);
    return 0.0;
}

double Evaluator::Call(std::string_view name) {
    const Function* f = nullptr;
    for (const Function& candidate : kFunctions) {
        if (name == candidate.name) f = &candidate;
    }
    if (f == nullptr) {
        Fail(kUnknownFunction);
        return 0.0;
    }
    NextToken();  // the '('
    NextToken();
    if (Failed()) return 0.0;
    double arguments[3] = {0.0, 0.0, 0.0};
    int count = 0;
    for (;;) {
        if (TokenIs(')') || TokenIs(',')) {
            Fail(kMissingArgument);
            return 0.0;
        }
        // Up to three arguments are collected before checking the arity. A fourth argument fails
        // right away, and fewer or more than the entry's count fail after the loop: "hypot(3)"
        // fails, while "hypot(3,4)" gives 5.
        if (count == 3) {
            Fail(kWrongArgumentCount);
            return 0.0;
        }
        arguments[count++] = Assignment();
        if (Failed()) return 0.0;
        if (!TokenIs(',')) break;
        NextToken();
        if (Failed()) return 0.0;
    }
    if (count != f->arguments) {
        Fail(kWrongArgumentCount);
        return 0.0;
    }
    if (!TokenIs(')')) {
        Fail(kUnbalanced);
        return 0.0;
    }
    NextToken();
    return f->apply(arguments);
}

double Evaluator::Lookup(std::string_view name) {
    if (name.front() == '_') {
        // A leading underscore reads the environment variable named by the rest of the name, in
        // lowercase after Evaluate's lowercasing. Its text is parsed with strtod, so non-numeric
        // text yields 0.
        std::array<char, 64> value{};
        if (!platform::EnvironmentValue(name.substr(1), value)) {
            Fail(kUnknownVariable);
            return 0.0;
        }
        return std::strtod(value.data(), nullptr);
    }
    double value = 0.0;
    // Variables are looked up before constants, so assigning pi shadows the constant in this
    // evaluator.
    if (GetVariable(name, value)) return value;
    for (const Constant& c : kConstants) {
        if (name == c.name) return c.value;
    }
    Fail(kUnknownVariable);
    return 0.0;
}

double EvaluateFormula(std::string_view formula, double x) {
    // A function-local static is built on first use with may_wait true, so this path waits its
    // turn to publish.
    static Evaluator evaluator(EvaluatorVariables::Process(), true);
    return evaluator.EvaluateFormula(formula, x);
}

}  // namespace md
