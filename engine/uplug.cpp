/*
 * Makes and manages a plug's value storage, its audio buffers, its stream-state fan-out, MIDI
 * delivery and its connection records. Scalar plugs store their value in the bound member or in
 * the union own_, text plugs in a pre-reserved string, and MIDI plugs in own_. Audio buffers are
 * made later by AllocateAudio. A connection record sits in both plugs' lists, and DisconnectPlugs
 * unlinks it from both, which is what lets DeleteConnections empty a list.
 */
#include "engine/uplug.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/engine_core.h"
#include "engine/ug_base.h"

namespace md {

uint8_t UPlugFlagsFromDescriptor(int32_t descriptor_flags) {
    uint8_t f = 0;
    if (!(descriptor_flags & plug_flag::kNoAudioDefault)) f |= uplug_flag::kVoiceSensitive;
    if (descriptor_flags & plug_flag::kAdderInput) f |= uplug_flag::kOwnerObject;
    if (descriptor_flags & 0x18000) f |= uplug_flag::kParameterLike;
    return f;
}

UPlug::UPlug(ug_base* owner_, Direction direction_, DataType type, uint8_t flags_,
             void* bind_address_)
    : owner(owner_),
      bind_address(bind_address_),
      direction(direction_),
      data_type(type),
      flags(flags_) {
    switch (data_type) {
        case PT_ENUM:
        case PT_BOOL:
        case PT_FLOAT:
        case PT_INT:
            // A bound member is read and written in place, so the module sees plug changes with no
            // copy.
            if (bind_address) {
                data = bind_address;
            } else {
                data = &own_;
                flags |= uplug_flag::kOwnsData;
            }
            break;
        case PT_TEXT:
            text_ = std::make_unique<std::string>();
            // The reserved room lets AssignTextInPlace write text on the audio thread without
            // reallocating.
            text_->reserve(kTextRoom);
            data = text_.get();
            flags |= uplug_flag::kOwnsData;
            break;
        case PT_DOUBLE:
            data = &own_.double_value;
            flags |= uplug_flag::kOwnsData;
            break;
        case PT_MIDI:
            if (direction == DR_OUT) {
                // A MIDI output starts with an empty list, count 0 and last -1.
                own_.midi_out = MidiOutHead{};
            } else {
                own_.word = 0;
            }
            data = &own_;
            flags |= uplug_flag::kOwnsData;
            break;
        case PT_AUDIO:
            break;  // made by AllocateAudio
    }
}

UPlug::~UPlug() {
    DeleteConnections();
}

void UPlug::AllocateAudio() {
    if (data_type != PT_AUDIO) return;
    if (direction == DR_OUT) {
        // The buffer length comes from the owner's engine sub-block, or kDefaultBlock when there
        // is no engine yet.
        block_ = std::make_unique<USampBlock>(BufferLength());
        data = block_.get();
    } else if (direction == DR_IN || direction == DR_PARAMETER) {
        data = &input_slot_;
    }
}

int UPlug::BufferLength() const {
    return owner && owner->engine ? owner->engine->block() : EngineCore::kDefaultBlock;
}

void UPlug::ShareBufferOf(const UPlug* source) {
    if (data_type == PT_AUDIO && direction == DR_OUT) buffer_source_ = source;
}

USampBlock* UPlug::Block() const {
    if (data_type != PT_AUDIO) return nullptr;
    // A shared buffer is asked for when it is needed: its source may share one in turn,
    // settled in any order before the units open.
    if (direction == DR_OUT) return buffer_source_ ? buffer_source_->Block() : block_.get();
    // An input's slot stays null until ResolveInputBuffer fills it.
    return input_slot_;
}

USampBlock* UPlug::ResolveInputBuffer() {
    if (data_type != PT_AUDIO || direction == DR_OUT) return Block();
    input_slot_ = nullptr;
    for (const UConnection* c : connections) {
        // The first connection into this plug whose source has a buffer wins; any later ones are
        // not read.
        if (c->to == this && c->from->Block()) {
            input_slot_ = c->from->Block();
            break;
        }
    }
    if (!input_slot_) {
        // An unconnected input reads silence rather than a null buffer.
        if (!silence_) silence_ = std::make_unique<USampBlock>(BufferLength());
        input_slot_ = silence_.get();
    }
    return input_slot_;
}

void UPlug::TransmitState(uint32_t time, StreamState new_state) {
    // A repeated state is dropped, except ST_STATIC, which signals each new value.
    if (new_state == state && new_state != ST_STATIC) return;
    // An audio output that already announced this very time as static has nothing new.
    if (IsAudio() && new_state == ST_STATIC && last_static_time == time && state < ST_RUN) {
        return;
    }
    state = new_state;
    // Receivers only queue events here, so the list does not change during the walk.
    for (UConnection* c : connections) {
        UPlug* far = FarEnd(c);
        // The state goes to the owner of the far plug of every connection, whichever end this plug
        // is.
        far->owner->PostStatChange(time, c, new_state);
    }
    if (new_state == ST_STATIC) {
        last_static_time = time;
        // Because the state falls back to ST_STOP, the next static send passes the first check.
        state = ST_STOP;  // a static send is a one-shot "value changed"
    } else {
        last_static_time = 0;
    }
}

void UPlug::SendMidi(uint32_t time, uint32_t message) const {
    const int channel = static_cast<int>(message & 0x0F);
    const bool system = (message & 0xFF) >= 0xF0;
    for (UConnection* c : connections) {
        if (c->from != this) continue;
        UPlug* in = c->to;
        // The filter is read on every send, so a new Channel setting takes effect with the next
        // message.
        const int filter = in->midi_channel ? *in->midi_channel : -1;
        if (system || filter == -1 || filter == channel) in->owner->PostMidi(time, message, in);
    }
}

float UPlug::CurrentSample() const {
    const USampBlock* b = Block();
    if (!b) return 0.0f;
    // The sample is read at the owner's current offset; a non-audio plug or a missing buffer gives
    // 0.0.
    return b->Get(owner->BufferOffset());
}

int UPlug::Index() const {
    // A linear search through the owner's plugs; -1 when this plug is not among them.
    for (int i = 0; i < owner->plug_count(); ++i) {
        if (owner->plugs[static_cast<std::size_t>(i)].get() == this) return i;
    }
    return -1;
}

int32_t UPlug::EventValue() const {
    if (!data) return 0;
    switch (data_type) {
        case PT_ENUM:
            return EnumValue();
        case PT_BOOL:
            return BoolValue();
        case PT_FLOAT:
        case PT_INT:
            return IntValue();
        default:
            return 0;
    }
}

void AssignTextInPlace(std::string& dest, std::string_view text) {
    size_t n = std::min(text.size(), dest.capacity());
    if (n < text.size()) {
        // Don't end inside a character: step back over continuation bytes to its lead byte.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    dest.assign(text.data(), n);
}

void UPlug::CopyValueFrom(const UPlug& source) {
    if (!data || !source.data) return;
    switch (data_type) {
        case PT_ENUM:
            // Scalar types convert through EventValue, so for example an int source sets a bool
            // plug to true when it is non-zero.
            EnumValue() = static_cast<int16_t>(source.EventValue());
            break;
        case PT_BOOL:
            BoolValue() = source.EventValue() != 0;
            break;
        case PT_FLOAT:
        case PT_INT:
            IntValue() = source.EventValue();
            break;
        case PT_TEXT:
            // Text and double are copied only from a plug of the same type; any other source
            // leaves the value unchanged.
            if (source.data_type == PT_TEXT) TextValue() = source.TextValue();
            break;
        case PT_DOUBLE:
            if (source.data_type == PT_DOUBLE) DoubleValue() = source.DoubleValue();
            break;
        default:
            break;
    }
}

void UPlug::SetFromEventValue(int32_t value, const UPlug* source) {
    if (!data) return;
    switch (data_type) {
        case PT_ENUM:
            EnumValue() = static_cast<int16_t>(value);
            break;
        case PT_BOOL:
            BoolValue() = value != 0;
            break;
        case PT_FLOAT:
        case PT_INT:
            IntValue() = value;
            break;
        case PT_TEXT:
            if (source && source->data_type == PT_TEXT && source->data) {
                // Text arrives through the source plug, not through value, and is fitted into this
                // plug's existing capacity.
                AssignTextInPlace(TextValue(), source->TextValue());
            }
            break;
        case PT_DOUBLE:
            if (source) CopyValueFrom(*source);
            break;
        default:
            break;  // audio and MIDI carry no value
    }
}

void UPlug::DeleteConnections() {
    while (!connections.empty()) DisconnectPlugs(connections.back());
}

UConnection* ConnectPlugs(UPlug* from, UPlug* to) {
    // Both plugs hold the same record; connecting the same pair twice makes two separate records.
    auto* c = new UConnection{from, to};
    from->connections.push_back(c);
    to->connections.push_back(c);
    return c;
}

void DisconnectPlugs(UConnection* c) {
    for (UPlug* p : {c->from, c->to}) {
        auto& list = p->connections;
        // Erases the record from both ends before it is freed, so neither plug keeps a dangling
        // pointer.
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
    }
    delete c;
}

}  // namespace md
