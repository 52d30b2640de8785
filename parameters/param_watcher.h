// ParamWatcher: a mix-in for objects that follow one parameter at a time (the effect object
// follows the patch container's "Program").
//
// User-interface thread only.
#pragma once

#include "parameters/notifier.h"

namespace md {

class generic_parameter;
class ParamWatcher;

// The listener a watcher registers; it passes the notifications on to its watcher.
class ParamWatcherHelper final : public Notifiable {
public:
    explicit ParamWatcherHelper(ParamWatcher& watcher) : watcher_(watcher) {}
    void OnNotify(Notifier& sender, int code, int argument) override;

private:
    ParamWatcher& watcher_;
};

class ParamWatcher {
public:
    ParamWatcher() = default;
    // Unregisters from the watched parameter.
    virtual ~ParamWatcher();
    ParamWatcher(const ParamWatcher&) = delete;
    ParamWatcher& operator=(const ParamWatcher&) = delete;

    // The watched parameter's value changed (also called once when watching starts).
    virtual void OnParamValueChanged() {}
    // Its choice presentation changed.
    virtual void OnParamChoicesChanged(int /*argument*/) {}
    // It now stands for other data.
    virtual void OnParamOtherData() {}
    // Any other notification from it (MIDI controller or NRPN changed ...).
    virtual void OnParamNotification(int /*code*/, int /*argument*/) {}

    // Stops watching the current parameter and watches `p` (none when null); with a parameter,
    // OnParamValueChanged is called once.
    void Watch(generic_parameter* p);
    generic_parameter* watched() const { return watched_; }

private:
    friend class ParamWatcherHelper;
    void OnWatchedNotify(Notifier& sender, int code, int argument);

    generic_parameter* watched_ = nullptr;
    ParamWatcherHelper helper_{*this};
};

}  // namespace md
