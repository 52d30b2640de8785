/*
 * Maps the name of a unit class, as a module type gives it, to the function that makes that DSP
 * unit. The table is a fixed array, and FindDspFactory scans it in order, comparing names exactly
 * and with case. A name that is not listed yields null, so the caller must handle a type without a
 * unit. Adding a unit means adding its header above and one row below.
 */
#include "document/dsp_factories.h"

#include <array>

#include "engine/ug_adder.h"
#include "engine/ug_container.h"
#include "engine/ug_voice_combiner.h"
#include "engine/ug_voice_monitor.h"
#include "modules/midi_to_cv.h"
#include "modules/envelope.h"
#include "modules/envelope_ms.h"
#include "modules/multiplier.h"
#include "modules/pan.h"
#include "modules/patch_select.h"
#include "modules/vca.h"
#include "plugin/vst_io_modules.h"
#include "modules/filter_1pole.h"
#include "modules/filter_allpass.h"
#include "modules/filter_eq.h"
#include "modules/filter_moog.h"
#include "modules/filter_sv.h"
#include "modules/oscillator.h"
#include "modules/oscillator_pd.h"
#include "modules/test_tone.h"

namespace md {

namespace {

// One row of the table: the unit class name that is matched, and the factory that makes the unit.
struct DspFactoryEntry {
    std::string_view dsp_class;
    DspFactory factory;
};

// One line per unit class, added as the units are written, e.g.
//   {"ug_adsr", &MakeUnit<ug_adsr>},
// A type whose unit is not listed here has no DSP object and an empty plug list.
constexpr DspFactoryEntry kDspFactories[] = {
    {"ug_filter_1pole", &MakeUnit<ug_filter_1pole>},
    {"ug_filter_1pole_hp", &MakeUnit<ug_filter_1pole_hp>},
    {"ug_filter_allpass", &MakeUnit<ug_filter_allpass>},
    {"ug_filter_biquad", &MakeUnit<ug_filter_biquad>},
    {"ug_filter_eq_parametric", &MakeUnit<ug_filter_eq_parametric>},
    {"ug_filter_sv", &MakeUnit<ug_filter_sv>},
    {"ug_oscillator2", &MakeUnit<ug_oscillator2>},
    {"ug_oscillator_pd", &MakeUnit<ug_oscillator_pd>},
    {"ug_test_tone", &MakeUnit<ug_test_tone>},
    {"ug_8_stage", &MakeUnit<ug_8_stage>},
    {"ug_adder", &MakeUnit<ug_adder>},
    {"ug_adder_midi", &MakeUnit<ug_adder_midi>},
    {"ug_adsr", &MakeUnit<ug_adsr>},
    {"ug_container", &MakeUnit<ug_container>},
    {"ug_cross_fade", &MakeUnit<ug_cross_fade>},
    {"ug_envelope_ms", &MakeUnit<ug_envelope_ms>},
    {"ug_io_mod", &MakeUnit<ug_io_mod>},
    {"ug_midi_to_cv", &MakeUnit<ug_midi_to_cv>},
    {"ug_multiplier", &MakeUnit<ug_multiplier>},
    {"ug_pan", &MakeUnit<ug_pan>},
    {"ug_patch_sel", &MakeUnit<ug_patch_sel>},
    {"ug_vca", &MakeUnit<ug_vca>},
    {"ug_vst_in", &MakeUnit<ug_vst_in>},
    {"ug_vst_out", &MakeUnit<ug_vst_out>},
    {"ug_voice_combiner", &MakeUnit<ug_voice_combiner>},
    {"ug_voice_monitor", &MakeUnit<ug_voice_monitor>},
};

}  // namespace

// A linear scan in table order; if a name appeared twice, the first row would win. An empty or
// unknown name returns nullptr.
DspFactory FindDspFactory(std::string_view dsp_class) {
    for (const DspFactoryEntry& e : kDspFactories) {
        if (e.dsp_class == dsp_class) return e.factory;
    }
    return nullptr;
}

}  // namespace md
