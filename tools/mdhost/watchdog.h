// Runs work in a forked child process and watches it, so that a plug-in that crashes or hangs
// takes down only the child and is reported.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mdhost {

// The child's side: tells the watching parent what it is about to do. Cheap enough to call
// before every step; the parent hears at most every few milliseconds unless the step changes.
class Heartbeat {
public:
    explicit Heartbeat(int fd) : fd_(fd) {}
    void Beat(std::string_view step);

private:
    int fd_;
    std::string last_;
    std::chrono::steady_clock::time_point last_sent_{};
};

struct ChildOutcome {
    enum class Kind { kExited, kSignalled, kHung };
    Kind kind = Kind::kExited;
    int code = 0;                           // exit status, or the signal's number
    std::vector<std::string> recent_steps;  // the last steps the child announced, oldest first
};

// Forks; the child runs `work` and exits with what it returns (exceptions count as 1). The
// parent kills the child when it has announced nothing for `silence_limit`. Call it from a
// process with one thread: the child inherits only the calling thread. Throws HostError when
// the child cannot be started.
ChildOutcome RunWatched(const std::function<int(Heartbeat&)>& work,
                        std::chrono::milliseconds silence_limit);

}  // namespace mdhost
