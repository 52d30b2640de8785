// Modules kept so that patches naming them load; they do no processing in this system:
// "Sound In" (ug_soundcard_in, twelve outputs "1" .. "12") and "Sound Out" (ug_soundcard_out,
// twelve inputs), which stood for sound card channels, and "Sample Player obsolete"
// (ug_sample_player), a note source without a sound engine whose outputs stay silent.
//
// Threads: ListInterface and Open at setup; nothing runs on the audio thread but sleeping.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "document/module_info.h"
#include "engine/ug_base.h"
#include "engine/ug_notesource.h"

namespace md {

class ug_soundcard_in : public ug_base {
public:
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

private:
    std::array<float*, 12> out_{};
};

class ug_soundcard_out : public ug_base {
public:
    // Flag 0x40: voices are summed before they reach it.
    ug_soundcard_out();
    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;
    void Open() override;

private:
    std::array<float*, 12> in_{};
};

class ug_sample_player : public ug_notesource {
public:
    enum { pn_file_name = pn_notesource_plug_count, pn_left_out, pn_right_out };

    std::unique_ptr<ug_base> CreateInstance() const override;
    void ListInterface(InterfaceList& list) override;

private:
    std::string* file_name_ = nullptr;
    float* left_out_ = nullptr;
    float* right_out_ = nullptr;
};

// What the module reference says of the types made here.
inline constexpr ModuleDescription kSoundIoDescriptions[] = {
    {"Sound In", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept so that patches made for sound-card inputs load: it gives silence in a plug-in, whose "
     "audio enters through the pins of the patch's container."},
    {"Sound Out", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept so that patches made for sound-card outputs load: it does nothing in a plug-in, whose "
     "audio leaves through the pins of the patch's container."},
    {"Sample Player obsolete", ModuleCategory::kRetired, ModuleSide::kAudio,
     "Kept so that old patches naming it load: a note source whose outputs stay silent. \"Wave "
     "Player\" and \"Soundfont Player\" play samples."},
};

}  // namespace md
