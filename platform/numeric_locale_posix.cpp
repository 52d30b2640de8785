// The thread's numeric conventions through POSIX per-thread locales (uselocale).
#ifndef _WIN32

#include <locale.h>

#include "platform/numeric_locale.h"

namespace md::platform {

namespace {

// Made once and never freed: threads of any plug-in instance may hold it until the process
// ends.
locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

}  // namespace

NumbersInC::NumbersInC() {
    const locale_t c = CLocale();
    if (c != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(c);
}

NumbersInC::~NumbersInC() {
    if (previous_ != nullptr) ::uselocale(static_cast<locale_t>(previous_));
}

void* CurrentThreadLocale() {
    return ::uselocale(static_cast<locale_t>(nullptr));
}

void UseThreadLocale(void* locale) {
    if (locale != nullptr) ::uselocale(static_cast<locale_t>(locale));
}

}  // namespace md::platform

#endif  // _WIN32
