// The document side of "GenProg" (Ctl_GenProg): it owns the two spectrogram stores its unit
// fills (the target's and the clone's), scores the clone against the target after each
// measured pass, and breeds a population of parameter sets for the clone's evolvable
// parameters by tournament selection on a wrapping 10 x 10 grid, uniform crossover and small
// mutations. The chosen candidate is applied to the clone's parameters as value text, then
// the unit is told (GUI notification kind 3) to measure it.
//
// Threads: StartRun and StopRun at engine setup (the unit's Open and Close), OnRefresh and the
// rest on the GUI thread. GenProgLink is shared with the unit: see its members.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/class_catalogue.h"
#include "document/control.h"
#include "parameters/gp_array.h"

namespace md {

class CContainer;
class MdAudioMaster;
class ug_base;

// Notifications the document module sends its listeners (the panel).
namespace genprog_notify {
inline constexpr int kScored = 70;  // a pass was scored (and a new candidate chosen)
}  // namespace genprog_notify

// What "GenProg" and its document module share.
struct GenProgLink {
    static constexpr int kFrames = 100;
    static constexpr int kBands = 256;
    static constexpr int kCells = kFrames * kBands;  // frame f, band b at f * kBands + b

    // Sized once here and never resized. The unit writes a store at the end of a pass and
    // then counts the pass with release order; the GUI thread reads a store only after it has
    // seen that count (acquire). The unit writes the clone store again only after the
    // document's next kind-3 notification, which the document sends once it has read it, and
    // the target store once per engine start, before its first clone pass: the two sides
    // never touch a store at once.
    std::vector<float> target_store = std::vector<float>(kCells);
    std::vector<float> clone_store = std::vector<float>(kCells);
    std::atomic<int> target_passes{0};
    std::atomic<int> clone_passes{0};

    // Set by the unit's Open and cleared by its Close (setup thread): where the document
    // sends its notifications. Read on the GUI thread, which is the setup thread too.
    MdAudioMaster* engine = nullptr;
    ug_base* unit = nullptr;
};

class Ctl_GenProg : public CControl {
    MD_SERIAL_CLASS()

public:
    static constexpr int kPopulation = 100;
    static constexpr int kGridSide = 10;    // the population as a 10 x 10 grid, wrapping
    static constexpr int kWindowStep = 3;   // the 3 x 3 tournament window moves by 3
    static constexpr int kPartnerReach = 5; // a partner lies within 5 x 5 of the window
    static constexpr float kUnscored = -10000.0f;
    // The unit's GUI notification: measure the candidate now applied.
    static constexpr int kNextCandidateKind = 3;
    enum Mode { kProgram = 0, kCompare = 1 };

    Ctl_GenProg();
    ~Ctl_GenProg() override;

    const std::shared_ptr<GenProgLink>& link() const { return link_; }

    // Setup thread, at engine start (from the unit's Open). Without a connection to "Clone"
    // shows "GenProg needs a synth connected to 'Clone' input" and answers false. Otherwise
    // forgets the last run's passes; in Program mode builds the population (100 random
    // values per evolvable parameter of the clone's container, every score kUnscored) and
    // applies candidate 0.
    bool StartRun();
    // The mode the "Mode" plug holds.
    Mode mode() const;

    // GUI thread: a refresh after a measured pass. After a clone pass it scores the clone;
    // in Program mode the score goes to the candidate measured, the next candidate is bred
    // and applied, and the unit is told to measure it. Listeners hear kScored.
    void OnRefresh() override;
    // GUI thread: no more candidates are bred (the unit waits until the engine restarts).
    void StopRun() { stopped_ = true; }
    bool stopped() const { return stopped_; }

    // The generator of the breeding's random numbers; seed 1 until told otherwise.
    void SetSeed(uint32_t seed) { random_.Seed(seed); }

    // The negative mean absolute difference of two spectrograms of kCells values (0 for
    // identical ones; a shorter span scores only what both hold).
    static float Score(std::span<const float> target, std::span<const float> clone);

    // ---- for the panel and for tests (GUI thread) ----
    // The parameters being evolved, one array each (elements are candidates).
    const std::vector<std::unique_ptr<gp_array>>& arrays() const { return arrays_; }
    const std::array<float, kPopulation>& scores() const { return scores_; }
    // The population ranked by score, best first (after each scoring).
    const std::array<int, kPopulation>& order() const { return order_; }
    int evaluated() const { return evaluated_; }
    int candidate() const { return candidate_; }
    // The best score so far (kUnscored before the first), the score of the last clone pass,
    // and the spread 1 - best / (score at 80 % of the ranking).
    float best_score() const { return scores_[static_cast<size_t>(order_[0])]; }
    float last_score() const { return last_score_; }
    float spread() const { return spread_; }

private:
    // The container of the module feeding "Clone" (that module itself when it is one); null
    // when nothing is connected.
    CContainer* CloneContainer() const;
    void BuildPopulation(CContainer& clone);
    // Moves the tournament window, breeds a child over its worst candidate and picks the next
    // candidate to measure.
    void Breed();
    void Rank();
    void ApplyCandidate(int index);
    void AskForNextPass();

    std::shared_ptr<GenProgLink> link_;
    Rand15 random_;
    std::vector<std::unique_ptr<gp_array>> arrays_;
    std::array<float, kPopulation> scores_{};
    std::array<int, kPopulation> order_{};
    int evaluated_ = 0;
    int candidate_ = 0;
    int window_column_ = 0;
    int window_row_ = 0;
    float last_score_ = kUnscored;
    float spread_ = 0.0f;
    int seen_clone_passes_ = 0;
    bool running_ = false;
    bool stopped_ = false;
};

// The document class above, for the class catalogue.
std::span<const DocClass> GenProgDocClasses();
std::span<const SerialClass* const> GenProgSerialClasses();

}  // namespace md
