// Reading what a module library hands back: its texts, pin descriptions and instance records.
//
// A module library is foreign code, so everything it returns is checked here before the host
// keeps it: texts must end within a sane length, pins must have a known direction and data
// type, records must carry their magic and layout word. A failed check gives the reason as a
// text; the caller refuses the library with a message naming it. Setup thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/plug_types.h"
#include "extmodule/module_interface.h"

namespace md {

// The longest text accepted from a module (names, meta lists, about texts), terminator
// excluded. A text that runs on is refused rather than read without end.
inline constexpr size_t kMaxModuleText = 64 * 1024;
// A module listing more pins than this is refused.
inline constexpr int kMaxModulePins = 256;
// MOD_GET_NAME and MOD_GET_ID write into a buffer of this many bytes.
inline constexpr size_t kModuleNameBuffer = 100;

// One pin as a module describes it, checked and copied.
struct ModulePin {
    void* variable = nullptr;  // the module's variable; the host writes values into it
    Direction direction = DR_IN;
    DataType data_type = PT_FLOAT;
    std::string name;
    std::string default_value;
    std::string meta;
    int32_t flags = 0;
};

// A module's text: empty for null; nullopt when no terminator comes within kMaxModuleText.
std::optional<std::string> ModuleText(const char* text);

// Checks a PinProperties the module filled for pin `index`; on success fills `pin`, else
// returns the reason.
std::optional<std::string> ReadPin(const PinProperties& properties, int index, ModulePin& pin);

// Asks the module's dispatcher for pins 0, 1, ... until it answers 0 (MOD_GET_PIN_PROPERTIES,
// the record zeroed before each call) and checks each. The reason of the first failure, or
// nullopt with `pins` filled.
std::optional<std::string> QueryPins(ModuleDispatcher dispatcher, void* record,
                                     std::vector<ModulePin>& pins);

// Why `record` (what makeModule answered for profile 1) can't be used, or nullopt. A null
// record or one with another magic is refused without a reason text (empty string): the
// library simply made no instance.
std::optional<std::string> CheckModuleInstance(const ModuleInstance* record);
// The same for what main answered.
std::optional<std::string> CheckLegacyInstance(const LegacyModuleInstance* record);

// The message that refuses a library: names its file and the reason.
std::string RefusalMessage(std::string_view library_path, std::string_view reason);

}  // namespace md
