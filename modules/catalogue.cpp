/*
 * Lists every module and structural unit class the engine can build, and installs them into the
 * process-wide catalogue. kUnitClasses is built at compile time from MD_UNIT entries, each tying a
 * class to its own spelled name. ModuleUnitClasses hands out that same table.
 * InstallModuleCatalogue feeds it to Classes() together with the SoundFont and genprog document
 * and serial classes, the sequencer parameters and the library descriptions. Installation runs
 * once per process, however often it is called.
 */
#include "modules/catalogue.h"

#include "engine/ug_adder.h"
#include "engine/ug_container.h"
#include "engine/ug_notesource.h"
#include "engine/ug_voice_combiner.h"
#include "engine/ug_voice_monitor.h"
#include "engine/unit_class.h"
#include "modules/arithmetic.h"
#include "modules/clipper.h"
#include "modules/constants.h"
#include "modules/control_plugs.h"
#include "modules/delay.h"
#include "modules/denormal_modules.h"
#include "modules/drum_trigger.h"
#include "modules/envelope.h"
#include "modules/envelope_ms.h"
#include "modules/feedback_delay.h"
#include "modules/filter_1pole.h"
#include "modules/filter_allpass.h"
#include "modules/filter_eq.h"
#include "modules/filter_moog.h"
#include "modules/filter_sv.h"
#include "modules/freq_analyser.h"
#include "modules/genprog.h"
#include "modules/genprog_doc.h"
#include "modules/hold.h"
#include "modules/list_entry.h"
#include "modules/logic_counters.h"
#include "modules/logic_gates.h"
#include "modules/meters.h"
#include "modules/midi_automator.h"
#include "modules/midi_controllers.h"
#include "modules/midi_monitor.h"
#include "modules/midi_player.h"
#include "modules/midi_recorder.h"
#include "modules/midi_to_cv.h"
#include "modules/midi_utility.h"
#include "modules/module_descriptions.h"
#include "modules/monitor.h"
#include "modules/multiplier.h"
#include "modules/osc_sf.h"
#include "modules/oscillator.h"
#include "modules/oscillator_pd.h"
#include "modules/pan.h"
#include "modules/param_in.h"
#include "modules/param_out.h"
#include "modules/patch_select.h"
#include "modules/push_button.h"
#include "modules/sample_player2.h"
#include "modules/slider.h"
#include "modules/sound_io.h"
#include "modules/soundfont_doc.h"
#include "modules/step_sequencer.h"
#include "modules/switch_v1.h"
#include "modules/switches.h"
#include "modules/system_command.h"
#include "modules/test_modules.h"
#include "modules/test_tone.h"
#include "modules/text_entry.h"
#include "modules/trigger_to_midi.h"
#include "modules/vca.h"
#include "modules/voltage_to_list.h"
#include "modules/wave_player.h"
#include "modules/wave_recorder.h"
#include "modules/wave_shaper.h"
#include "parameters/parameter_sequencer.h"

namespace md {

namespace {

// The # operator turns the identifier into a string literal, so MD_UNIT(ug_adder) becomes
// UnitClassOf<ug_adder>("ug_adder"). Renaming a class also changes the name string passed with it.
#define MD_UNIT(Class) UnitClassOf<Class>(#Class)

// One line per unit class, by family. A type whose unit class is not listed (not written yet)
// has no DSP object and an empty plug list.
constexpr UnitClass kUnitClasses[] = {
    // Structure: the engine's adders, containers and voice handling.
    MD_UNIT(ug_adder),
    MD_UNIT(ug_adder_midi),
    MD_UNIT(ug_container),
    MD_UNIT(ug_io_mod),
    MD_UNIT(ug_notesource),  // the legacy "Notesource": a note source that plays nothing
    MD_UNIT(ug_voice_combiner),
    MD_UNIT(ug_voice_monitor),
    // Panel controls and their automation.
    MD_UNIT(ug_combobox),
    MD_UNIT(ug_control_plugs),
    MD_UNIT(ug_obs_UPushButton),
    MD_UNIT(ug_obs_USwitch2_v1),
    MD_UNIT(ug_obs_USwitch_v1),
    MD_UNIT(ug_slider),
    MD_UNIT(ug_text_entry),
    // Patch memory on the panel.
    MD_UNIT(ug_param_enum_in2),
    MD_UNIT(ug_param_float_in2),
    MD_UNIT(ug_param_text_in),
    MD_UNIT(ug_param_float_out),
    // Envelopes.
    MD_UNIT(ug_8_stage),
    MD_UNIT(ug_adsr),
    MD_UNIT(ug_envelope_ms),
    // Filters.
    MD_UNIT(ug_filter_1pole),
    MD_UNIT(ug_filter_1pole_hp),
    MD_UNIT(ug_filter_allpass),
    MD_UNIT(ug_filter_biquad),
    MD_UNIT(ug_filter_eq_parametric),
    MD_UNIT(ug_filter_sv),
    // Oscillators.
    MD_UNIT(ug_oscillator2),
    MD_UNIT(ug_oscillator_pd),
    MD_UNIT(ug_test_tone),
    // Level, mixing and panning.
    MD_UNIT(ug_cross_fade),
    MD_UNIT(ug_multiplier),
    MD_UNIT(ug_pan),
    MD_UNIT(ug_vca),
    // Wave shaping.
    MD_UNIT(ug_wave_shaper),
    MD_UNIT(ug_wave_shaper2),
    // MIDI.
    MD_UNIT(ug_midi_automator),
    MD_UNIT(ug_midi_automator_out),
    MD_UNIT(ug_midi_to_cv),
    MD_UNIT(ug_cv_midi),
    MD_UNIT(ug_midi_controllers),
    MD_UNIT(ug_midi_filter),
    MD_UNIT(ug_midi_in),
    MD_UNIT(ug_midi_keyboard),
    MD_UNIT(ug_midi_monitor),
    MD_UNIT(ug_midi_out),
    MD_UNIT(ug_midi_player),
    MD_UNIT(ug_midi_recorder),
    MD_UNIT(ug_patch_sel),
    // Patch evolution.
    MD_UNIT(ug_genprog),
    MD_UNIT(ug_genprog_trigger),
    // Pattern sequencers and drums.
    MD_UNIT(ug_drum_trigger),
    MD_UNIT(ug_step_sequencer),
    // SoundFont banks.
    MD_UNIT(ug_osc_sf),
    MD_UNIT(ug_sample_player2),
    // Arithmetic, shaping and numeric hygiene.
    MD_UNIT(ug_clipper),
    MD_UNIT(ug_comparator),
    MD_UNIT(ug_denormal_detect),
    MD_UNIT(ug_denormal_stop),
    MD_UNIT(ug_inverter),
    MD_UNIT(ug_math_ceil),
    MD_UNIT(ug_math_div),
    MD_UNIT(ug_math_floor),
    MD_UNIT(ug_math_mult),
    MD_UNIT(ug_math_sub),
    MD_UNIT(ug_quantiser),
    MD_UNIT(ug_rectifier),
    // Delays, hold and follow.
    MD_UNIT(ug_delay),
    MD_UNIT(ug_delay2),
    MD_UNIT(ug_feedback_delay),
    MD_UNIT(ug_monostable),
    MD_UNIT(ug_peak_det),
    MD_UNIT(ug_sample_hold),
    // Routing and constants.
    MD_UNIT(ug_fixed_values),
    MD_UNIT(ug_float_to_volts),
    MD_UNIT(ug_switch),
    MD_UNIT(ug_switch2),
    MD_UNIT(ug_voltage_to_enum),
    // Logic.
    MD_UNIT(ug_logic_AND),
    MD_UNIT(ug_logic_Bin_Count),
    MD_UNIT(ug_logic_NAND),
    MD_UNIT(ug_logic_NOR),
    MD_UNIT(ug_logic_OR),
    MD_UNIT(ug_logic_XOR),
    MD_UNIT(ug_logic_counter),
    MD_UNIT(ug_logic_counter2),
    MD_UNIT(ug_logic_decade),
    MD_UNIT(ug_logic_not),
    MD_UNIT(ug_logic_shift),
    // Wave files, and the sound card modules kept for old patches.
    MD_UNIT(ug_sample_player),
    MD_UNIT(ug_soundcard_in),
    MD_UNIT(ug_soundcard_out),
    MD_UNIT(ug_wave_in),
    MD_UNIT(ug_wave_out),
    MD_UNIT(ug_wave_player),
    MD_UNIT(ug_wave_recorder),
    // Meters, analysers and monitors, and the test modules kept for old patches.
    MD_UNIT(ug_freq_anal),
    MD_UNIT(ug_led),
    MD_UNIT(ug_monitor),
    MD_UNIT(ug_peak_meter),
    MD_UNIT(ug_volt_meter),
    MD_UNIT(UFreqResp),
    MD_UNIT(UThrasher),
    // System.
    MD_UNIT(ug_system_command),
};

#undef MD_UNIT

}  // namespace

// The array converts to a span without copying, so the view stays valid for the whole run and
// holds one element per MD_UNIT line.
std::span<const UnitClass> ModuleUnitClasses() {
    return kUnitClasses;
}

void InstallModuleCatalogue() {
    // A function-local static is initialised once; concurrent first callers wait for the running
    // initialiser, and later calls only read it. If any step throws, the static stays
    // uninitialised and the next call runs the whole lambda again, including the steps that
    // already succeeded.
    static const bool installed = [] {
        // Unit classes go in first, then the SoundFont document and serial classes, then those of
        // genprog, each pair taken from its module's own tables.
        Classes().InstallUnitClasses(kUnitClasses);
        Classes().InstallDocClasses(SoundFontDocClasses());
        Classes().InstallSerialClasses(SoundFontSerialClasses());
        Classes().InstallDocClasses(GenProgDocClasses());
        Classes().InstallSerialClasses(GenProgSerialClasses());
        // The sequencer parameters and the module descriptions come last, inside the same
        // once-only lambda.
        InstallSequencerParameters();
        InstallModuleLibraryDescriptions();
        // The value only makes the lambda an initialiser; the cast below marks it as used.
        return true;
    }();
    (void)installed;
}

}  // namespace md
