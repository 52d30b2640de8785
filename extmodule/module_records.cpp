/*
 * Checks and copies what a module library returns before the host keeps any of it: texts bounded
 * by kMaxModuleText, pin descriptions asked for one at a time through the dispatcher, and instance
 * records' magic, layout word and dispatcher. Each check answers nullopt on success or a reason
 * text, which RefusalMessage wraps into the message naming the library file. QueryPins relies on
 * ReadPin, which relies on ModuleText for the pin's three strings.
 */
#include "extmodule/module_records.h"

#include <cstring>

namespace md {

std::optional<std::string> ModuleText(const char* text) {
    // A null pointer is an absent text, not a failure: it reads as empty.
    if (text == nullptr) return std::string();
    // memchr reads no further than the limit, so a text without terminator costs at most
    // that many bytes, not a walk through the module's memory.
    const void* end = std::memchr(text, '\0', kMaxModuleText + 1);
    // The search covers kMaxModuleText + 1 bytes, so a text of exactly 65536 characters with its
    // terminator at offset 65536 passes; one character more is refused.
    if (end == nullptr) return std::nullopt;
    return std::string(text, static_cast<const char*>(end));
}

std::optional<std::string> ReadPin(const PinProperties& p, int index, ModulePin& pin) {
    const std::string which = "pin " + std::to_string(index);
    // Direction and data type are checked before any string is read, so a pin with a bad direction
    // is never dereferenced further.
    if (p.direction != DR_IN && p.direction != DR_OUT) {
        return which + " has the direction " + std::to_string(p.direction);
    }
    if (p.data_type < PT_ENUM || p.data_type > PT_FLOAT) {
        return which + " has the data type " + std::to_string(p.data_type);
    }
    const std::optional<std::string> name = ModuleText(p.name);
    const std::optional<std::string> default_value = ModuleText(p.default_value);
    const std::optional<std::string> meta = ModuleText(p.meta);
    if (!name || !default_value || !meta) return which + " has a text without end";
    // The pin is written only after every check passed; on failure the caller's pin stays as it
    // was.
    pin.variable = p.variable;
    pin.direction = static_cast<Direction>(p.direction);
    pin.data_type = static_cast<DataType>(p.data_type);
    pin.name = *name;
    pin.default_value = *default_value;
    pin.meta = *meta;
    pin.flags = p.flags;
    return std::nullopt;
}

std::optional<std::string> QueryPins(ModuleDispatcher dispatcher, void* record,
                                     std::vector<ModulePin>& pins) {
    pins.clear();
    for (int i = 0;; ++i) {
        // Zeroed on each pass so fields the module leaves alone read as null or 0, never as the
        // previous pin's values.
        PinProperties properties{};
        if (dispatcher(record, MOD_GET_PIN_PROPERTIES, i, 0, &properties, 0.0f) == 0) break;
        // Checked only after the dispatcher answered non-zero, so a module with exactly 256 pins
        // passes and index 256 answering non-zero is refused. On any failure `pins` keeps the pins
        // already read.
        if (i == kMaxModulePins) {
            return "it lists more than " + std::to_string(kMaxModulePins) + " pins";
        }
        ModulePin pin;
        if (auto why = ReadPin(properties, i, pin)) return why;
        pins.push_back(std::move(pin));
    }
    return std::nullopt;
}

std::optional<std::string> CheckModuleInstance(const ModuleInstance* record) {
    // An empty string, unlike a reason, means the library made no instance.
    if (record == nullptr || record->magic != MD_MODULE_MAGIC) return std::string();
    if (record->layout != 1) {
        return "its instance record has the layout word " + std::to_string(record->layout) +
               " (1 expected)";
    }
    if (record->dispatcher == nullptr) return "its instance record has no dispatcher";
    return std::nullopt;
}

std::optional<std::string> CheckLegacyInstance(const LegacyModuleInstance* record) {
    if (record == nullptr || record->magic != MD_MODULE_MAGIC) return std::string();
    if (record->dispatcher == nullptr) return "its instance record has no dispatcher";
    return std::nullopt;
}

std::string RefusalMessage(std::string_view library_path, std::string_view reason) {
    std::string text = "The module library ";
    text += library_path;
    text += " is refused: ";
    text += reason;
    text += ".";
    return text;
}

}  // namespace md
