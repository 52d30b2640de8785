// Module types whose units are the small test units, registered once in the process's
// registry under ids no built-in type uses, so that engine tests can build patches from
// documents and patch text.
#pragma once

#include <memory>

#include "document/module_registry.h"
#include "engine/unit_class.h"
#include "test_units.h"

namespace md::test {

inline constexpr const char* kTestGain = "Test Gain";            // Gain
inline constexpr const char* kTestRamp = "Test Ramp";            // Ramp
inline constexpr const char* kTestSettings = "Test Settings";    // Settings
inline constexpr const char* kTestMidiSource = "Test MIDI Source";
inline constexpr const char* kTestMidiSink = "Test MIDI Sink";
inline constexpr const char* kTestNoteSource = "Test Note Source";  // module flags 0x60
inline constexpr const char* kTestPolyController = "Test Poly Controller";  // 0x40 only
inline constexpr const char* kTestThrower = "Test Thrower";              // Thrower
inline constexpr const char* kTestModeProbe = "Test Mode Probe";         // ModeProbe
// Types without a unit: one that names a unit class nobody wrote, one panel-only.
inline constexpr const char* kTestUnwritten = "Test Unwritten";
inline constexpr const char* kTestPanelOnly = "Test Panel Only";

template <class Unit>
void RegisterTestType(const char* id, int32_t flags) {
    ModuleInfoFields f;
    f.id = id;
    f.flags = flags | module_flag::kBuiltIn | module_flag::kStructure;
    f.dsp_factory = &md::MakeUnit<Unit>;
    Unit unit;
    unit.ListInterface(f.plugs);
    for (InterfaceObject& d : f.plugs) {
        d.variable = nullptr;
        d.parameter_variable = nullptr;
    }
    Registry().RegisterModule(std::make_unique<Module_Info>(std::move(f)));
}

inline void RegisterEngineTestTypes() {
    if (Registry().FindModule(kTestGain) != nullptr) return;
    RegisterTestType<Gain>(kTestGain, 0);
    RegisterTestType<Ramp>(kTestRamp, 0);
    RegisterTestType<Settings>(kTestSettings, 0);
    RegisterTestType<MidiSource>(kTestMidiSource, 0);
    RegisterTestType<MidiSink>(kTestMidiSink, 0);
    RegisterTestType<Gain>(kTestNoteSource,
                           module_flag::kNoteSource | module_flag::kPolyController);
    RegisterTestType<Gain>(kTestPolyController, module_flag::kPolyController);
    RegisterTestType<Thrower>(kTestThrower, 0);
    RegisterTestType<ModeProbe>(kTestModeProbe, 0);
    for (const char* id : {kTestUnwritten, kTestPanelOnly}) {
        ModuleInfoFields f;
        f.id = id;
        f.flags = module_flag::kBuiltIn | module_flag::kStructure;
        if (id == kTestUnwritten) f.dsp_class = "ug_not_written_yet";
        Registry().RegisterModule(std::make_unique<Module_Info>(std::move(f)));
    }
}

}  // namespace md::test
