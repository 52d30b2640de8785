// gp_array: a row of candidate values of one parameter, used by patch evolution to breed new
// values from two parents and to give a chosen one back to the parameter.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "document/plug_types.h"
#include "parameters/notifier.h"

namespace md {

class generic_parameter;

// Numbers 0..32767 from a generator its owner keeps to itself (a linear congruential one, as
// the run-time library's), so that two users (two plug-in instances) never draw from one
// sequence and a seed repeats a run. Not thread-safe: one owner, one thread.
class Rand15 {
public:
    explicit Rand15(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>(state_ >> 16 & 0x7FFF);
    }
    // Next() / 32767: 0..1, both ends included.
    double Next01() { return Next() / 32767.0; }

private:
    uint32_t state_;
};

class gp_array : private Notifiable {
public:
    // `count` elements (none when negative) of the storage for `type`; `owner` may be null.
    // Registers with the owner so as to forget it when it goes.
    gp_array(generic_parameter* owner, DataType type, int count);
    ~gp_array() override;
    gp_array(const gp_array&) = delete;
    gp_array& operator=(const gp_array&) = delete;

    int size() const { return count_; }
    DataType data_type() const { return type_; }
    // Null once the parameter is destroyed.
    generic_parameter* parameter() const { return owner_; }

    // Store into the element as the storage's type (a list value saturates to 16 bits, a bool
    // is value != 0). Texts and types without storage ignore them, as do bad indices.
    void SetElement(int index, double value);
    void SetElement(int index, int value);

    // Element `target` becomes a mix of the parents, drawing from `random`: the source is
    // parent a when a number in 0..1 is above 0.5, else b; a list value is copied (and a second
    // number drawn and dropped), a number moves by up to ±0.0025. Other types stay as they
    // are; a bad index draws nothing.
    void Breed(int target, int parent_a, int parent_b, Rand15& random);
    // Gives element `index` to the parameter as its value text (lists and numbers only).
    void Apply(int index);

    // Element as a number (0 for texts and types without storage); the text of a text array.
    double NumberAt(int index) const;
    std::string TextAt(int index) const;

private:
    using Storage = std::variant<std::monostate, std::vector<int16_t>, std::vector<std::string>,
                                 std::vector<double>, std::vector<uint8_t>, std::vector<float>>;

    bool InRange(int index) const { return index >= 0 && index < count_; }
    void OnNotify(Notifier& sender, int code, int argument) override;

    generic_parameter* owner_;
    DataType type_;
    int count_;
    Storage storage_;
};

}  // namespace md
