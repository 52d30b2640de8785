/*
 * Implements the document side of GenProg. StartRun resets the run and, in Program mode, gives
 * each evolvable parameter of the clone's container an array of random candidates. Each refresh
 * that follows a counted clone pass scores the clone store against the target store and credits
 * the candidate that was applied. Breed then writes a child into the weakest slot of a moving 3 x
 * 3 window on the wrapping grid, Rank reorders the population, and the next candidate is applied
 * before the unit gets a kind-3 notification. The unit and the document share only link_, which
 * holds the stores and the pass counters.
 */
#include "modules/genprog_doc.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>

#include "document/container.h"
#include "document/doc_factories.h"
#include "document/it_enum_list.h"
#include "engine/md_audio_master.h"
#include "platform/message_box.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(Ctl_GenProg, 1, false, CControl);

namespace {

constexpr std::string_view kNoCloneMessage = "GenProg needs a synth connected to 'Clone' input";
constexpr int kReevaluateOneIn = 32;  // how often the window's best is measured again
constexpr double kScoreScale = 0.0000390625;  // 1 / (100 frames x 256 bands)

constexpr DocClass kDocClasses[] = {
    DocClassOf<Ctl_GenProg>("Ctl_GenProg"),
};

const SerialClass* const kSerialClasses[] = {&Ctl_GenProg::kClass};

// Position on the wrapping grid.
int GridIndex(int column, int row) {
    constexpr int n = Ctl_GenProg::kGridSide;
    // Both coordinates wrap in either direction: column 11, row -1 gives column 1, row 9, so the
    // index is 1 + 10 x 9 = 91.
    return (column % n + n) % n + n * ((row % n + n) % n);
}

// Walks the tree depth first and recurses into containers instead of testing them as parameters,
// so the order of children fixes the order of arrays_.
void CollectEvolvable(const CContainer& container, std::vector<generic_parameter*>& out) {
    for (const auto& child : container.children()) {
        if (const auto* sub = dynamic_cast<const CContainer*>(child.get())) {
            CollectEvolvable(*sub, out);
            continue;
        }
        auto* p = dynamic_cast<generic_parameter*>(child.get());
        if (p != nullptr && p->IsEvolvable()) out.push_back(p);
    }
}

}  // namespace

std::span<const DocClass> GenProgDocClasses() {
    return kDocClasses;
}

std::span<const SerialClass* const> GenProgSerialClasses() {
    return kSerialClasses;
}

Ctl_GenProg::Ctl_GenProg() : link_(std::make_shared<GenProgLink>()) {
    scores_.fill(kUnscored);
    std::iota(order_.begin(), order_.end(), 0);
}

Ctl_GenProg::~Ctl_GenProg() = default;

Ctl_GenProg::Mode Ctl_GenProg::mode() const {
    const CPlug2* plug = FindPlug("Mode");
    // A missing plug, or any text whose decimal prefix is not 1, counts as Program.
    return plug != nullptr && ReadDecimalPrefix(plug->value()) == kCompare ? kCompare : kProgram;
}

CContainer* Ctl_GenProg::CloneContainer() const {
    const CPlug2* plug = FindPlug("Clone");
    if (plug == nullptr || !plug->HasConnections()) return nullptr;
    // Only the first connection on "Clone" is followed.
    const CPlug2* source = plug->OtherEnd(*plug->connections().front());
    if (source == nullptr || source->owner() == nullptr) return nullptr;
    if (auto* container = dynamic_cast<CContainer*>(source->owner())) return container;
    return source->owner()->parent();
}

bool Ctl_GenProg::StartRun() {
    running_ = false;
    stopped_ = false;
    last_score_ = kUnscored;
    // Pass counts run on across engines; only passes from now on count for this run.
    seen_clone_passes_ = link_->clone_passes.load(std::memory_order_acquire);
    CContainer* clone = CloneContainer();
    if (clone == nullptr) {
        // Once the unit's Open has set the engine, the message goes through its GUI queue;
        // otherwise it is shown directly.
        if (link_->engine != nullptr) {
            link_->engine->QueueMessageForGui(kNoCloneMessage);
        } else {
            platform::ShowMessage(kNoCloneMessage, platform::MessageIcon::Information);
        }
        return false;
    }
    // Compare mode builds nothing here, and refreshes only score.
    if (mode() == kProgram) BuildPopulation(*clone);
    running_ = true;
    return true;
}

void Ctl_GenProg::BuildPopulation(CContainer& clone) {
    std::vector<generic_parameter*> parameters;
    CollectEvolvable(clone, parameters);
    arrays_.clear();
    for (generic_parameter* p : parameters) {
        std::unique_ptr<gp_array> values = p->CreateArray(kPopulation);
        p->RandomiseEvolvable(*values, random_);
        arrays_.push_back(std::move(values));
    }
    scores_.fill(kUnscored);
    std::iota(order_.begin(), order_.end(), 0);
    evaluated_ = 0;
    candidate_ = 0;
    window_column_ = 0;
    window_row_ = 0;
    spread_ = 0.0f;
    // Candidate 0 is applied now so that the unit's first clone pass measures it.
    ApplyCandidate(candidate_);
}

float Ctl_GenProg::Score(std::span<const float> target, std::span<const float> clone) {
    const size_t n = std::min(target.size(), clone.size());
    double sum = 0.0;
    // If every one of the 25600 cells differs by 0.1, the sum is 2560 and the score is -2560 x
    // kScoreScale = -0.1.
    for (size_t i = 0; i < n; ++i) sum += std::fabs(static_cast<double>(target[i]) - clone[i]);
    return static_cast<float>(-sum * kScoreScale);
}

void Ctl_GenProg::OnRefresh() {
    const int passes = link_->clone_passes.load(std::memory_order_acquire);
    if (!running_ || passes == seen_clone_passes_) return;  // the target's pass, or stale
    seen_clone_passes_ = passes;
    last_score_ = Score(link_->target_store, link_->clone_store);
    if (mode() == kProgram) {
        // candidate_ is still the candidate that was applied before this pass.
        scores_[static_cast<size_t>(candidate_)] = last_score_;
        ++evaluated_;
        // Without parameters to evolve there is nothing to measure next.
        if (arrays_.empty()) stopped_ = true;
        if (!stopped_) Breed();
        // Ranking also runs after a stop, so best_score and order include the last score.
        Rank();
        // Once stopped, no kind-3 notification goes out, so the unit keeps waiting.
        if (!stopped_) {
            ApplyCandidate(candidate_);
            AskForNextPass();
        }
    }
    Notify(genprog_notify::kScored);
}

void Ctl_GenProg::Breed() {
    // The window's corner visits columns 0, 3, 6 and 9, then moves down three rows; rows also run
    // 0, 3, 6, 9 and then return to 0. A corner at 9 reaches columns 9, 0 and 1 through the
    // wrapping.
    window_column_ += kWindowStep;
    if (window_column_ >= kGridSide) {
        window_column_ = 0;
        window_row_ += kWindowStep;
        if (window_row_ >= kGridSide) window_row_ = 0;
    }
    int worst = GridIndex(window_column_, window_row_);
    int best = worst;
    // The strict comparisons let ties keep the corner. kUnscored counts as worst against any score
    // above -10000, so unmeasured slots are replaced first.
    for (int r = 0; r < kWindowStep; ++r) {
        for (int c = 0; c < kWindowStep; ++c) {
            const int i = GridIndex(window_column_ + c, window_row_ + r);
            if (scores_[static_cast<size_t>(i)] < scores_[static_cast<size_t>(worst)]) worst = i;
            if (scores_[static_cast<size_t>(i)] > scores_[static_cast<size_t>(best)]) best = i;
        }
    }
    // The partner lies at an offset of Next() % 5 from the window's corner, wrapped by GridIndex.
    const int partner_column = window_column_ + random_.Next() % kPartnerReach;
    const int partner_row = window_row_ + random_.Next() % kPartnerReach;
    const int partner = GridIndex(partner_column, partner_row);
    const int child = worst;
    for (const auto& values : arrays_) {
        values->Breed(child, best, partner, random_);
        // A mutation may step out of the parameter's range; it stays at the edge.
        if (values->data_type() == PT_DOUBLE && values->parameter() != nullptr) {
            const auto [a, b] = values->parameter()->EvolvableRange();
            const double x = values->NumberAt(child);
            values->SetElement(child, std::clamp(x, std::min(a, b), std::max(a, b)));
        }
    }
    // Usually the new child is measured next. Otherwise the window's best is measured again, and
    // its score is replaced by the fresh one.
    if (random_.Next() % kReevaluateOneIn == 0) {
        candidate_ = best;
        // The child is not measured now: the score of the values it replaced is not its own.
        if (child != best) scores_[static_cast<size_t>(child)] = kUnscored;
    } else {
        candidate_ = child;
    }
}

void Ctl_GenProg::Rank() {
    std::iota(order_.begin(), order_.end(), 0);
    // A stable sort keeps tied candidates in index order, so a population with no scores ranks as
    // 0..99.
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
        return scores_[static_cast<size_t>(a)] > scores_[static_cast<size_t>(b)];
    });
    const float best = scores_[static_cast<size_t>(order_[0])];
    const float at80 = scores_[static_cast<size_t>(order_[kPopulation * 8 / 10])];
    // With best -0.02 and order_[80] at -0.05, the spread is 1 - 0.4 = 0.6. A zero score at the 80
    // % point gives 0 instead of a division by zero.
    spread_ = at80 != 0.0f ? 1.0f - best / at80 : 0.0f;
}

void Ctl_GenProg::ApplyCandidate(int index) {
    for (const auto& values : arrays_) values->Apply(index);
}

void Ctl_GenProg::AskForNextPass() {
    // Before Open or after Close there is nowhere to send the notification, so the run pauses.
    if (link_->engine != nullptr && link_->unit != nullptr) {
        link_->engine->PostUiNotify(link_->unit, kNextCandidateKind, 0);
    }
}

}  // namespace md
