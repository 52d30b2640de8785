// Runs a function when the scope ends, however it ends: flags that other threads wait on
// (in-process, the engine gate) are left even when an exception passes.
#pragma once

#include <utility>

namespace md {

template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

}  // namespace md
