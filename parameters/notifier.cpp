/*
 * Passes code and argument to each listener, naming this notifier as sender.
 */
#include "parameters/notifier.h"

namespace md {

void Notifier::Notify(int code, int argument) {
    listeners_.ForEach([&](Notifiable& l) { l.OnNotify(*this, code, argument); });
}

}  // namespace md
