// While in scope, no file of this process can grow past a given size: a write beyond it fails
// as a write to a full disk does, instead of raising SIGXFSZ. For tests of write errors on
// files the code under test creates itself. The limit is process-wide: nothing else in the
// test may need to write a larger file meanwhile.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace md::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

}  // namespace md::test
