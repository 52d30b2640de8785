/*
 * Keeps one parameter's candidate values in a vector chosen once by data type; each later
 * operation checks which vector the variant holds, so types without storage, or texts where
 * numbers are handled, pass through untouched. The array listens to its parameter: kDestroyed
 * clears the owner pointer, after which Apply does nothing and the destructor no longer
 * unregisters.
 */
#include "parameters/gp_array.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "parameters/generic_parameter.h"

namespace md {

namespace {

int16_t SaturateInt16(double v) {
    constexpr double lo = std::numeric_limits<int16_t>::min();
    constexpr double hi = std::numeric_limits<int16_t>::max();
    // std::clamp passes NaN through and converting it to int16_t is undefined, so NaN becomes 0
    // first; otherwise 40000 becomes 32767 and 3.7 truncates to 3.
    if (std::isnan(v)) return 0;
    return static_cast<int16_t>(std::clamp(v, lo, hi));
}

}  // namespace

gp_array::gp_array(generic_parameter* owner, DataType type, int count)
    : owner_(owner), type_(type), count_(std::max(count, 0)) {
    const auto n = static_cast<size_t>(count_);
    switch (type) {
        case PT_ENUM:
            storage_ = std::vector<int16_t>(n);
            break;
        case PT_TEXT:
            storage_ = std::vector<std::string>(n);
            break;
        case PT_DOUBLE:
            storage_ = std::vector<double>(n);
            break;
        case PT_BOOL:
            storage_ = std::vector<uint8_t>(n);
            break;
        case PT_AUDIO:
            storage_ = std::vector<float>(n);
            break;
        // Other types keep monostate: indices below count_ still pass InRange but match no vector.
        default:
            break;
    }
    if (owner_ != nullptr) owner_->AddListener(this);
}

gp_array::~gp_array() {
    if (owner_ != nullptr) owner_->RemoveListener(this);
}

void gp_array::OnNotify(Notifier& sender, int code, int /*argument*/) {
    if (code == param_notify::kDestroyed && owner_ != nullptr &&
        &sender == static_cast<Notifier*>(owner_)) {
        owner_ = nullptr;
    }
}

void gp_array::SetElement(int index, double value) {
    if (!InRange(index)) return;
    const auto i = static_cast<size_t>(index);
    // The variant holds one vector, so at most one of these stores happens.
    if (auto* v = std::get_if<std::vector<int16_t>>(&storage_)) (*v)[i] = SaturateInt16(value);
    if (auto* v = std::get_if<std::vector<double>>(&storage_)) (*v)[i] = value;
    if (auto* v = std::get_if<std::vector<uint8_t>>(&storage_)) (*v)[i] = value != 0 ? 1 : 0;
    if (auto* v = std::get_if<std::vector<float>>(&storage_)) (*v)[i] = static_cast<float>(value);
}

void gp_array::SetElement(int index, int value) {
    SetElement(index, static_cast<double>(value));
}

void gp_array::Breed(int target, int parent_a, int parent_b, Rand15& random) {
    if (!InRange(target) || !InRange(parent_a) || !InRange(parent_b)) return;
    const auto t = static_cast<size_t>(target);
    // A first draw of 20000 gives about 0.61 and selects parent_a.
    const auto source = static_cast<size_t>(random.Next01() > 0.5 ? parent_a : parent_b);
    if (auto* v = std::get_if<std::vector<int16_t>>(&storage_)) {
        (*v)[t] = (*v)[source];
        random.Next();  // drawn and not used, so that the sequence of draws is kept
    } else if (auto* d = std::get_if<std::vector<double>>(&storage_)) {
        (*d)[t] = (*d)[source] + (random.Next01() - 0.5) * 0.005;
    }
}

void gp_array::Apply(int index) {
    if (owner_ == nullptr || !InRange(index)) return;
    const auto i = static_cast<size_t>(index);
    char text[64];
    if (const auto* v = std::get_if<std::vector<int16_t>>(&storage_)) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>((*v)[i]));
    } else if (const auto* d = std::get_if<std::vector<double>>(&storage_)) {
        // Numbers reach the parameter as "%f" text, so 2.5 becomes 2.500000.
        std::snprintf(text, sizeof text, "%f", (*d)[i]);
    } else {
        return;
    }
    owner_->SetValueText(text);
}

double gp_array::NumberAt(int index) const {
    if (!InRange(index)) return 0;
    const auto i = static_cast<size_t>(index);
    return std::visit(
        [i](const auto& v) -> double {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate> ||
                          std::is_same_v<V, std::vector<std::string>>) {
                return 0;
            } else {
                // Bools come back as 0 or 1, audio floats widened to double.
                return static_cast<double>(v[i]);
            }
        },
        storage_);
}

std::string gp_array::TextAt(int index) const {
    if (!InRange(index)) return {};
    if (const auto* v = std::get_if<std::vector<std::string>>(&storage_)) {
        return (*v)[static_cast<size_t>(index)];
    }
    return {};
}

}  // namespace md
