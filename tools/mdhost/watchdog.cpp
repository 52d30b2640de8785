/*
 * Runs work in a forked child and watches it through a close-on-exec pipe. The child announces
 * each step with Heartbeat::Beat, which writes one line per step. The parent polls the pipe with
 * the silence limit as its timeout and keeps the last 16 lines. If nothing arrives in time, the
 * parent kills the child with SIGKILL and reports it as hung. Otherwise it reaps the child and
 * reports whether it exited or was killed by a signal.
 */
#include "tools/mdhost/watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "tools/mdhost/error.h"

namespace mdhost {

namespace {
constexpr size_t kRecentSteps = 16;
}  // namespace

void Heartbeat::Beat(std::string_view step) {
    const auto now = std::chrono::steady_clock::now();
    // A repeat of the same step within 20 ms is dropped; a different step is always sent.
    if (step == last_ && now - last_sent_ < std::chrono::milliseconds(20)) return;
    last_.assign(step);
    last_sent_ = now;
    const std::string line = last_ + "\n";
    // The parent keeps reading, so the pipe does not fill; a lost beat only delays the next.
    [[maybe_unused]] const ssize_t n = write(fd_, line.data(), line.size());
}

ChildOutcome RunWatched(const std::function<int(Heartbeat&)>& work,
                        std::chrono::milliseconds silence_limit) {
    int fds[2];
    // Close-on-exec: a program the plug-in starts must not keep the pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw HostError(std::string("cannot make a pipe: ") + std::strerror(errno));
    std::fflush(nullptr);  // nothing buffered may be written twice
    const pid_t child = fork();
    if (child < 0) throw HostError(std::string("cannot fork: ") + std::strerror(errno));
    if (child == 0) {
        close(fds[0]);
        Heartbeat heartbeat(fds[1]);
        int status = 1;
        try {
            // A non-std exception is not caught here.
            status = work(heartbeat);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "mdhost: %s\n", e.what());
        }
        std::fflush(nullptr);
        _exit(status);  // no exit handlers: they belong to the parent
    }
    close(fds[1]);

    ChildOutcome outcome;
    std::string pending;
    bool hung = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // Each poll starts a fresh timeout, so any data from the child resets the silence limit.
        const int ready = poll(&p, 1, static_cast<int>(silence_limit.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            hung = true;
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;  // the child exited (or closed the pipe)
        pending.append(buffer, static_cast<size_t>(n));
        // Splits on newlines and keeps any partial line in pending until the rest arrives.
        for (size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
            if (outcome.recent_steps.size() == kRecentSteps) {
                outcome.recent_steps.erase(outcome.recent_steps.begin());
            }
            outcome.recent_steps.push_back(pending.substr(0, newline));
            pending.erase(0, newline + 1);
        }
    }
    close(fds[0]);
    int status = 0;
    // Reaps the child in every case, including after the kill, so no zombie is left.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A hung child was killed with SIGKILL, so this check must come before the signal check to
    // keep the hang from being reported as a crash.
    if (hung) {
        outcome.kind = ChildOutcome::Kind::kHung;
    } else if (WIFSIGNALED(status)) {
        outcome.kind = ChildOutcome::Kind::kSignalled;
        outcome.code = WTERMSIG(status);
    } else {
        outcome.code = WEXITSTATUS(status);
    }
    return outcome;
}

}  // namespace mdhost
