/*
 * Loads WAVE files away from the audio thread and passes the results through a one-slot atomic
 * inbox per unit. Join gives each unit an inbox. LoadNow loads at setup and marks the result in
 * use at once. While the engine runs, Request posts the name, and the GUI thread's OnUiMessage and
 * Deliver load it, Offer places it in the inbox, and a kArrived notification follows. The unit's
 * Take swaps it out. Every Delivery lives in the inbox's handed list until Offer sees that in_use
 * has moved past its sequence.
 */
#include "modules/wave_loader.h"

#include <algorithm>
#include <utility>

#include "document/patch_document.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "modules/unit_report.h"

namespace md {

namespace {

// One report of a kind per container: its voices and neighbours would repeat it.
void ReportOnce(const ug_base& unit, uint32_t kind, std::string_view text) {
    // With no container every failure is reported; otherwise a bit in reported_once stops the same
    // kind being reported again.
    ug_container* container = unit.parent;
    if (container != nullptr) {
        if (container->reported_once & kind) return;
        container->reported_once |= kind;
    }
    ReportToUser(unit, text);
}

}  // namespace

WaveLoader::WaveLoader() = default;

WaveLoader::~WaveLoader() = default;

int WaveLoader::Join(ug_base& unit) {
    auto inbox = std::make_unique<Inbox>();
    inbox->unit = &unit;
    inboxes_.push_back(std::move(inbox));
    return static_cast<int>(inboxes_.size()) - 1;
}

std::shared_ptr<const WaveLoader::Result> WaveLoader::Load(const ug_base& unit,
                                                           std::string_view name) {
    // The same name as last time gives the same shared result, failed ones included, so a file
    // that can't be read is not retried until another name comes in between.
    if (last_ && last_->name == name) return last_;
    auto result = std::make_shared<Result>();
    result->name = std::string(name);
    // last_ is set before loading, so a failed load is remembered as well.
    last_ = result;
    // An empty name gives a result without audio and reports nothing.
    if (name.empty()) return result;

    PatchDocument* doc = unit.patch_document();
    std::optional<DataFile> file =
        doc != nullptr ? doc->OpenDataFile(name, "wav") : std::optional<DataFile>();
    if (!file) {
        ReportOnce(unit, kReportedCantOpen,
                   "Can't open: " + std::string(name) +
                       ". Check: filename is correct, check it's a WAVE file, check your directory "
                       "settings (Audio/Preferences)");
        return result;
    }
    WaveRead read = ReadWave(*file);
    if (!read.audio) {
        // A read error with no text is not reported.
        if (const char* text = WaveErrorText(read.error)) ReportOnce(unit, kReportedRefused, text);
        return result;
    }
    result->audio = std::make_unique<const WaveAudio>(std::move(*read.audio));
    return result;
}

WaveLoader::Delivery* WaveLoader::Offer(Inbox& inbox, std::shared_ptr<const Result> result) {
    auto delivery = std::make_unique<Delivery>();
    // Sequences start at 1, so in_use of 0 means nothing has been taken yet.
    delivery->sequence = inbox.next_sequence++;
    delivery->result = std::move(result);
    Delivery* offered = delivery.get();
    inbox.handed.push_back(std::move(delivery));
    // An offer the unit never took can't be taken any more once replaced; deliveries older
    // than the one the unit uses never will be.
    Delivery* untaken = inbox.offered.exchange(offered, std::memory_order_acq_rel);
    const uint64_t in_use = inbox.in_use.load(std::memory_order_acquire);
    std::erase_if(inbox.handed, [&](const std::unique_ptr<Delivery>& d) {
        // Example: handed holds 1 (in use), 2 (offered, never taken) and now 3 is offered. The
        // exchange returns 2, which goes; 1 stays because in_use is 1. Had the unit taken 2,
        // in_use would be 2 and 1 would go instead.
        return d.get() != offered && (d.get() == untaken || d->sequence < in_use);
    });
    return offered;
}

const WaveLoader::Result* WaveLoader::LoadNow(int index, std::string_view name) {
    Inbox& inbox = *inboxes_[static_cast<size_t>(index)];
    Delivery* d = Offer(inbox, Load(*inbox.unit, name));
    // Taken at once: the engine is not running yet.
    inbox.offered.store(nullptr, std::memory_order_relaxed);
    inbox.in_use.store(d->sequence, std::memory_order_release);
    return d->result.get();
}

bool WaveLoader::Request(int index, std::string_view name) {
    const Inbox& inbox = *inboxes_[static_cast<size_t>(index)];
    auto* master = dynamic_cast<MdAudioMaster*>(inbox.unit->engine);
    MdApplication* app = master != nullptr ? master->application() : nullptr;
    if (app == nullptr) return false;
    my_msg_que_output_stream out(app->dsp_queue(), handle(), kLoadMessage);
    out.write_int(index);
    out.write_text(name);
    // The message carries the inbox number and then the name; the answer is whether finish
    // succeeded.
    return out.finish();
}

const WaveLoader::Result* WaveLoader::Take(int index, std::string_view name) {
    Inbox& inbox = *inboxes_[static_cast<size_t>(index)];
    // A cheap load first avoids the exchange on the audio thread when nothing waits.
    if (inbox.offered.load(std::memory_order_relaxed) == nullptr) return nullptr;
    Delivery* d = inbox.offered.exchange(nullptr, std::memory_order_acq_rel);
    // A result for another name is taken out of the slot but in_use is kept; it stays in handed
    // until a later Offer finds in_use past its sequence.
    if (d == nullptr || d->result->name != name) return nullptr;
    inbox.in_use.store(d->sequence, std::memory_order_release);
    return d->result.get();
}

void WaveLoader::OnUiMessage(int32_t id, my_input_stream* stream) {
    if (id != kLoadMessage || stream == nullptr) return;
    const int32_t index = stream->read_int();
    std::string name;
    // Bad inbox numbers and unreadable names are dropped.
    if (index < 0 || static_cast<size_t>(index) >= inboxes_.size() || !stream->read_text(name)) {
        return;
    }
    Deliver(index, name);
}

void WaveLoader::Deliver(int index, std::string_view name) {
    Inbox& inbox = *inboxes_[static_cast<size_t>(index)];
    Offer(inbox, Load(*inbox.unit, name));
    // Only an MdAudioMaster engine can carry the notification to the unit.
    if (auto* master = dynamic_cast<MdAudioMaster*>(inbox.unit->engine)) {
        master->PostUiNotify(inbox.unit, kArrived, 0);
    }
}

}  // namespace md
