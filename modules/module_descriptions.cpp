/*
 * Gathers the description table of every module family into one list and installs them in a single
 * pass, so the module reference takes its texts from the tables kept beside each unit. Each table
 * is an inline constexpr array in its unit's header, and it converts to a span covering its whole
 * length; the list holds only these views, so no text is copied into it. The list is ordered by
 * family, and InstallModuleDescriptions receives the tables in that order. Adding a family takes
 * both its header's include and its table's name in the list; a table left out of the list is
 * never installed.
 */
#include "modules/module_descriptions.h"

#include <span>

#include "document/module_info.h"
#include "engine/ug_adder.h"
#include "engine/ug_container.h"
#include "engine/ug_notesource.h"
#include "engine/ug_voice_combiner.h"
#include "engine/ug_voice_monitor.h"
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

namespace md {

namespace {

// One table per module family.
constexpr std::span<const ModuleDescription> kTables[] = {
    kVcaDescriptions,           kMultiplierDescriptions,   kPanDescriptions,
    kArithmeticDescriptions,    kClipperDescriptions,      kDelayDescriptions,
    kFeedbackDelayDescriptions, kHoldDescriptions,         kSwitchDescriptions,
    kOldSwitchDescriptions,     kConstantDescriptions,     kVoltageToListDescriptions,
    kDenormalDescriptions,      kLogicGateDescriptions,    kCounterDescriptions,
    kSystemCommandDescriptions, kOscillatorDescriptions,   kPhaseDistDescriptions,
    kTestToneDescriptions,      kSvFilterDescriptions,     kLadderFilterDescriptions,
    kOnePoleDescriptions,       kAllPassDescriptions,      kEqDescriptions,
    kEnvelopeDescriptions,      kMultistageDescriptions,   kMidiToCvDescriptions,
    kDrumTriggerDescriptions,   kSequencerDescriptions,    kMidiUtilityDescriptions,
    kMidiMonitorDescriptions,   kControllersDescriptions,  kTriggerToMidiDescriptions,
    kMidiAutomatorDescriptions, kMidiPlayerDescriptions,   kMidiRecorderDescriptions,
    kPatchSelectDescriptions,   kSliderDescriptions,       kTextEntryDescriptions,
    kListEntryDescriptions,     kPushButtonDescriptions,   kControlPlugsDescriptions,
    kPatchMemoryDescriptions,   kLevelOutDescriptions,     kMeterDescriptions,
    kAnalyserDescriptions,      kMonitorDescriptions,      kTestModuleDescriptions,
    kGenProgDescriptions,       kWavePlayerDescriptions,   kWaveRecorderDescriptions,
    kSoundIoDescriptions,       kSoundFontOscDescriptions, kSoundFontPlayerDescriptions,
    kWaveShaperDescriptions,    kContainerDescriptions,    kAdderDescriptions,
    kVoiceCombinerDescriptions, kVoiceMonitorDescriptions, kNoteSourceDescriptions,
};

}  // namespace

// Walks the list front to back and passes each span on unchanged; what becomes of a module name
// that appears in more than one table is decided inside InstallModuleDescriptions, not here.
void InstallModuleLibraryDescriptions() {
    // Each span is taken by value because it is only a pointer and a length, so a loop step copies
    // no descriptions.
    for (const std::span<const ModuleDescription> table : kTables) InstallModuleDescriptions(table);
}

}  // namespace md
