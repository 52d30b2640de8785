/*
 * Lets a watcher follow one parameter through a helper listener: the helper registers with the
 * parameter and forwards every notification to OnWatchedNotify. That method sorts each
 * notification by code into the watcher's virtual hooks.
 */
#include "parameters/param_watcher.h"

#include "parameters/generic_parameter.h"

namespace md {

void ParamWatcherHelper::OnNotify(Notifier& sender, int code, int argument) {
    watcher_.OnWatchedNotify(sender, code, argument);
}

ParamWatcher::~ParamWatcher() {
    if (watched_ != nullptr) watched_->RemoveListener(&helper_);
}

void ParamWatcher::Watch(generic_parameter* p) {
    // Unregistering first keeps only one parameter feeding the helper.
    if (watched_ != nullptr) watched_->RemoveListener(&helper_);
    watched_ = p;
    if (watched_ == nullptr) return;
    watched_->AddListener(&helper_);
    OnParamValueChanged();
}

void ParamWatcher::OnWatchedNotify(Notifier& sender, int code, int argument) {
    switch (code) {
        case param_notify::kDestroyed:
            // A kDestroyed from any other sender is ignored. Watch(nullptr) clears watched_, so
            // the destructor later has nothing to remove.
            if (watched_ != nullptr && &sender == static_cast<Notifier*>(watched_)) {
                Watch(nullptr);
            }
            return;
        case param_notify::kValueChanged:
            OnParamValueChanged();
            return;
        case param_notify::kChoicesChanged:
            OnParamChoicesChanged(argument);
            return;
        case param_notify::kOtherData:
            OnParamOtherData();
            return;
        default:
            OnParamNotification(code, argument);
            return;
    }
}

}  // namespace md
