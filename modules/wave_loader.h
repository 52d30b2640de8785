// WaveLoader: loads the WAVE files of one "Audio In" or "Wave Player" module and of its voice
// copies, never on the audio thread.
//
// At Open (setup thread) a unit loads its file at once. A file name that arrives while the
// engine runs travels as a message on the application's DSP-to-GUI queue to the GUI thread,
// which loads the file in the application's idle step and hands the result to the unit's inbox
// (an atomic slot), announcing it with a UI notification (kind kArrived). The results stay
// owned here and are freed on the GUI thread once the unit has moved past them, so the audio
// thread never reads a file, allocates or frees. A unit and its voice copies share one loader,
// so a file all voices name is loaded once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/ui_msg_target.h"
#include "engine/message_stream.h"
#include "media/wave_file.h"

namespace md {

class ug_base;

class WaveLoader : public ui_msg_target {
public:
    // The UI notification kind that tells a unit a result waits in its inbox.
    static constexpr int kArrived = 9;
    static constexpr int32_t kLoadMessage = msg_id("wavl");
    // Bits of ug_container::reported_once: a file that can't be opened, and one whose format
    // is refused, are each reported once per container.
    static constexpr uint32_t kReportedCantOpen = 0x1;
    static constexpr uint32_t kReportedRefused = 0x2;

    // One load's outcome: the name asked for, and the audio (null when the load failed).
    struct Result {
        std::string name;
        std::unique_ptr<const WaveAudio> audio;
    };

    WaveLoader();
    ~WaveLoader() override;

    // Setup thread: `unit` will use this loader; answers its inbox number.
    int Join(ug_base& unit);

    // Setup thread: the file `name` for the unit of `inbox`, loaded now (or the result of the
    // last load of the same name); the user is told why a load failed. The result stays valid
    // for the unit until it takes another. An empty name gives a result without audio.
    const Result* LoadNow(int inbox, std::string_view name);

    // Audio thread: asks the GUI thread to load `name` for `inbox`. False when there is no
    // GUI side to ask (an engine without an application) or the queue is full.
    bool Request(int inbox, std::string_view name);

    // Audio thread: the result handed to `inbox` since the last call, when it is for `name`;
    // the unit then uses it and the previous one may be freed. Null when none is waiting or it
    // is for another name (a later request is on its way).
    const Result* Take(int inbox, std::string_view name);

    // GUI thread: loads `name` (or takes the last result of it) for `inbox`, hands it over and
    // tells the unit.
    void Deliver(int inbox, std::string_view name);
    // GUI thread: a request from Request, passed to Deliver.
    void OnUiMessage(int32_t id, my_input_stream* stream) override;

private:
    struct Delivery {
        uint64_t sequence = 0;
        std::shared_ptr<const Result> result;
    };
    struct Inbox {
        ug_base* unit = nullptr;
        std::atomic<Delivery*> offered{nullptr};
        std::atomic<uint64_t> in_use{0};  // sequence of the delivery the unit uses
        // GUI / setup side.
        uint64_t next_sequence = 1;
        std::vector<std::unique_ptr<Delivery>> handed;
    };

    // Setup / GUI thread: loads (or finds the last result of) `name`, telling the user why a
    // load failed.
    std::shared_ptr<const Result> Load(const ug_base& unit, std::string_view name);
    // Setup / GUI thread: offers `result` to the inbox and frees what its unit has moved past.
    Delivery* Offer(Inbox& inbox, std::shared_ptr<const Result> result);

    std::vector<std::unique_ptr<Inbox>> inboxes_;
    std::shared_ptr<const Result> last_;  // the last load, shared by the voices asking again
};

}  // namespace md
