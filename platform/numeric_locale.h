// Numbers in text the C way, whatever the process's locale. A host may set a locale for its
// own use (setlocale(LC_ALL, "") in a host whose user writes 2,5): the C library's number
// reading and printing (strtod, "%f") would then read a stored "2.5" as 2 and write "2,5" into
// saved patches. The plug-in's entry points hold a NumbersInC for the length of each call.
#pragma once

namespace md::platform {

// For its lifetime the calling thread reads and writes numbers in the C locale ('.' as the
// decimal point); the thread's previous locale comes back when it ends. Only the calling
// thread is affected (the host's other threads and its own setting are not). Cheap, and
// allocates nothing after the first use in the process: safe on the audio thread.
class NumbersInC {
public:
    NumbersInC();
    ~NumbersInC();
    NumbersInC(const NumbersInC&) = delete;
    NumbersInC& operator=(const NumbersInC&) = delete;

private:
    void* previous_ = nullptr;  // the thread's locale before (0: none was switched)
};

// The calling thread's locale, for a thread started on its behalf to take (RunWithStack).
void* CurrentThreadLocale();
// Puts `locale` (from CurrentThreadLocale) on the calling thread for the rest of its life.
void UseThreadLocale(void* locale);

}  // namespace md::platform
