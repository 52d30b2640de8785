/*
 * Sets up the retired units. Each one lists its plugs, and the two sound-card units run the
 * sleeping process from Open on, so they neither produce nor take audio.
 */
#include "modules/sound_io.h"

#include <string>

namespace md {

std::unique_ptr<ug_base> ug_soundcard_in::CreateInstance() const {
    return std::make_unique<ug_soundcard_in>();
}

void ug_soundcard_in::ListInterface(InterfaceList& list) {
    // The outputs are named from 1, so the twelve array slots become "1" to "12".
    for (size_t i = 0; i < out_.size(); ++i) {
        list.push_back(InterfaceObject::Make(&out_[i], DR_OUT, PT_AUDIO, std::to_string(i + 1)));
    }
}

void ug_soundcard_in::Open() {
    ug_base::Open();
    // The base Open runs first, and then the process is replaced by sleeping.
    SetProcess(&ug_base::SleepProcess);
}

ug_soundcard_out::ug_soundcard_out() {
    // The flag is set at construction, so it holds before any Open.
    flags |= ug_flag::kPolyStop;
}

std::unique_ptr<ug_base> ug_soundcard_out::CreateInstance() const {
    return std::make_unique<ug_soundcard_out>();
}

void ug_soundcard_out::ListInterface(InterfaceList& list) {
    for (size_t i = 0; i < in_.size(); ++i) {
        list.push_back(
            InterfaceObject::Make(&in_[i], DR_IN, PT_AUDIO, std::to_string(i + 1), "", "", 0x200));
    }
}

void ug_soundcard_out::Open() {
    ug_base::Open();
    SetProcess(&ug_base::SleepProcess);
}

std::unique_ptr<ug_base> ug_sample_player::CreateInstance() const {
    return std::make_unique<ug_sample_player>();
}

void ug_sample_player::ListInterface(InterfaceList& list) {
    // The note source's plugs come first, which is why pn_file_name starts at
    // pn_notesource_plug_count.
    ug_notesource::ListInterface(list);
    // clang-format off
    list.push_back(InterfaceObject::Make(&file_name_, DR_IN,  PT_TEXT,  "File Name", "SoundFont", "sf2", 0x10, "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)"));
    list.push_back(InterfaceObject::Make(&left_out_,  DR_OUT, PT_AUDIO, "Left Out"));
    list.push_back(InterfaceObject::Make(&right_out_, DR_OUT, PT_AUDIO, "Right Out"));
    // clang-format on
}

}  // namespace md
