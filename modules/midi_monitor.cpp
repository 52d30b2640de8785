/*
 * Prints a readable line for each MIDI message to the unit's text display. ControllerNames builds
 * once a table of controller names, which starts as three-digit numbers and is overwritten by the
 * shared controller list. FormatLine is a pure function of the message and that table. OnMidiData
 * formats into a stack buffer and shows it.
 */
#include "modules/midi_monitor.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "document/control.h"
#include "document/midi_lists.h"
#include "document/module.h"

namespace md {

namespace {

constexpr size_t kShownNameLength = 20;  // characters of a controller name in a line

}  // namespace

ControllerNames::ControllerNames() {
    for (size_t i = 0; i < names_.size(); ++i) {
        // Unnamed controllers show their number, padded to 3 characters.
        std::snprintf(names_[i].data(), kNameLength, "%3d", static_cast<int>(i));
    }
    // Items "name=n" set the running index to n; the index moves on by one after each item.
    std::string_view rest = kMidiControllerList;
    // Example: the list "a,b=10,c" names 0 "a", 10 "b" and 11 "c".
    int index = 0;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const size_t equals = item.find('=');
        if (equals != std::string_view::npos) {
            // A non-numeric index reads as 0.
            index = std::atoi(std::string(item.substr(equals + 1)).c_str());
            item = item.substr(0, equals);
        }
        // Out-of-range items are skipped, but the index still advances.
        if (index >= 0 && index < static_cast<int>(names_.size())) {
            auto& name = names_[static_cast<size_t>(index)];
            // Names are cut to fit and are always terminated.
            const size_t n = std::min(item.size(), kNameLength - 1);
            item.copy(name.data(), n);
            name[n] = '\0';
        }
        ++index;
    }
}

std::unique_ptr<ug_base> ug_midi_monitor::CreateInstance() const {
    return std::make_unique<ug_midi_monitor>();
}

void ug_midi_monitor::ListInterface(InterfaceList& list) {
    list.push_back(InterfaceObject::Make(nullptr, DR_IN, PT_MIDI, "MIDI In", "", "", 0,
                                         "MIDI Input Plug"));
    list.push_back(ChannelPlug("MIDI Channel"));
}

void ug_midi_monitor::Open() {
    ug_midi_device::Open();
    tty_.Open(*this);
    tty_.Show("Sound ON\n");
}

size_t ug_midi_monitor::FormatLine(const ControllerNames& names, uint32_t message,
                                   std::span<char> out) {
    // A zero-size buffer has no room for even a terminator.
    if (out.empty()) return 0;
    const unsigned status = message & 0xFF;
    const unsigned kind = status & 0xF0;
    const unsigned d1 = (message >> 8) & 0xFF;
    const unsigned d2 = (message >> 16) & 0xFF;
    char* p = out.data();
    size_t room = out.size();
    int n = 0;
    const bool channel_message = status >= 0x80 && status < 0xF0;
    if (channel_message) {
        // Channels are shown from 1. Example: 0x403C90 becomes "C 1 Note On  ( 60, 64)\n".
        n = std::snprintf(p, room, "C%2u ", (status & 0x0F) + 1);
        p += n;
        room -= static_cast<size_t>(n);
    }
    if (status == 0) {
        n = std::snprintf(p, room, "Zeros bytes!\n");
    } else if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
        n = std::snprintf(p, room, "Note Off (%3u,%3u)\n", d1, d2);
    } else if (kind == 0x90) {
        n = std::snprintf(p, room, "Note On  (%3u,%3u)\n", d1, d2);
    } else if (kind == 0xA0) {
        n = std::snprintf(p, room, "Pattern (%u)\n", d1);
    } else if (kind == 0xB0 && d1 < 128) {
        // At most kShownNameLength characters of the name are printed.
        n = std::snprintf(p, room, "Cntlr: %.*s (%u)\n", static_cast<int>(kShownNameLength),
                          names[static_cast<int>(d1)], d2);
    } else if (kind == 0xB0) {
        n = std::snprintf(p, room, "Cntlr: ILEGAL CNTRLR\n");
    } else if (kind == 0xC0) {
        // Programs are shown from 1.
        n = std::snprintf(p, room, "Prg change (%3u)\n", d1 + 1);
    } else if (kind == 0xD0) {
        n = std::snprintf(p, room, "Channel Pressure (%3u)\n", d1);
    } else if (kind == 0xE0) {
        // Only the MSB is shown, offset so that its centre reads 0.
        n = std::snprintf(p, room, "Bender (%3d)\n", static_cast<int>(d2) - 64);
    } else if (status == 0xF8) {
        n = std::snprintf(p, room, "CLOCK\n");
    } else if (status == 0xFA) {
        n = std::snprintf(p, room, "CLOCK - Start\n");
    } else if (status == 0xFB) {
        n = std::snprintf(p, room, "CLOCK - Continue\n");
    } else if (status == 0xFC) {
        n = std::snprintf(p, room, "CLOCK - Stop\n");
    } else if (status >= 0xF0) {
        n = std::snprintf(p, room, "SYSTEM (%x)\n", static_cast<unsigned>(message));
    } else {
        n = std::snprintf(p, room, "Byte = %02x %02x %02x\n", kind, d1, d2);
    }
    const size_t written = static_cast<size_t>(p - out.data()) + static_cast<size_t>(n);
    // snprintf returns the untruncated length, so the result is capped at the characters that fit
    // before the terminator.
    return std::min(written, out.size() - 1);
}

void ug_midi_monitor::OnMidiData(uint32_t, uint32_t message) {
    std::array<char, kLineLength> line{};
    // The zeroed buffer and snprintf's terminator leave the line ready to show.
    FormatLine(names_, message, line);
    tty_.Show(line.data());
}


}  // namespace md
