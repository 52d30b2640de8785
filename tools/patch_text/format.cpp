// Patch text writer: the one layout Print produces and the parser reads back.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "tools/patch_text/builder.h"
#include "tools/patch_text/patch_text.h"

namespace md::patch_text {

namespace {

// Wraps s in double quotes, escaping quote, backslash, newline, tab and carriage return by name,
// and any other byte below 0x20 or above 0x7E as \x with two lowercase hex digits. Tokenize undoes
// each of these escapes, so a byte 0xE9 is written as \xe9 and reads back as the same byte.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        // The unsigned copy keeps bytes above 0x7F from comparing as negative chars and from
        // reaching snprintf as negative ints.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (u < 0x20 || u > 0x7E) {
                    // Four characters and the terminator: backslash, x and two hex digits.
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02x", u);
                    out += hex;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out + "\"";
}

// Prints the raw 32 bits as unsigned, so -1 becomes 0xffffffff; Cursor::Bits32 in the parser turns
// that back into -1.
std::string Hex(int32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, static_cast<uint32_t>(bits));
    return text;
}

// Written in the order left, top, right, bottom, which is the order Cursor::RectValue reads.
std::string RectText(const Rect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
           " " + std::to_string(r.bottom);
}

std::string PointText(const Point& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

std::string YesNo(bool b) {
    return b ? "yes" : "no";
}

// Each path name is followed by a dot, then the plug as a quoted name or as # and its index. Path
// {"osc", "env"} with name "out" gives osc.env."out"; with no name and index 2 it gives
// osc.env.#2. Tokenize reads a '#' directly after '.' as a hash token rather than a comment.
std::string RefText(const PlugRef& r) {
    std::string out;
    for (const std::string& name : r.path) out += name + ".";
    return out + (r.name ? Quote(*r.name) : "#" + std::to_string(r.index));
}

// Size and hash are written only when set. The hash is padded to eight hex digits, and the parser
// accepts any number from 0 to 0xFFFFFFFF there.
std::string SourceText(const FileSource& s) {
    std::string out = "from " + Quote(s.path);
    if (s.size) out += " size " + std::to_string(*s.size);
    if (s.hash) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08" PRIx32, *s.hash);
        out += std::string(" hash ") + text;
    }
    return out;
}

// Each bit that kBits names and that is set in flags is written as its word, with a leading space,
// and then cleared. Any bits left over are written once, as hex. So flags holding kInstrument and
// one unnamed bit give " instrument" followed by that bit in hex. The parser ORs words and numbers
// alike, so the text rereads to the same value.
std::string VstFlagsText(int32_t flags) {
    static constexpr struct {
        int32_t bit;
        const char* name;
    } kBits[] = {{vst_flag::kInstrument, "instrument"},
                 {vst_flag::kStereoPairs, "stereo_pairs"},
                 {vst_flag::kOwnBranding, "own_branding"},
                 {vst_flag::kWantsHostTime, "host_time"}};
    std::string out;
    for (const auto& b : kBits) {
        if (flags & b.bit) {
            out += std::string(" ") + b.name;
            flags &= ~b.bit;
        }
    }
    if (flags != 0) out += " " + Hex(flags);
    return out;
}

}  // namespace

// Writes a statement in the words and operator tokens ('->', '=') that Parser::BlockLine expects
// for its kind.
std::string StatementText(const Statement& s) {
    switch (s.kind) {
        case Statement::Kind::kConnect:
            return "connect " + RefText(s.a) + " -> " + RefText(s.b);
        case Statement::Kind::kAddPlug:
            return "add_plug " + RefText(s.a);
        case Statement::Kind::kName:
            return "name " + RefText(s.a) + " " + Quote(s.text);
        case Statement::Kind::kSet:
            return "set " + RefText(s.a) + " = " + Quote(s.text);
    }
    // Reached only for a kind value outside the four enumerators.
    return {};
}

namespace {

// Appends lines to out_, indented two spaces for each level of depth_. Skin and Module raise
// depth_ around their bodies and write the closing brace back at the outer level.
class Writer {
public:
    // Header lines and files come first, then skins, then the root, because the parser rejects any
    // top-level line after the root line. A blank line is put before the root only when something
    // was written ahead of it.
    std::string Run(const PatchText& p) {
        Header(p.header);
        for (const FileText& f : p.files) {
            Line("file " + Quote(f.stored_name) + " " + SourceText(f.source));
        }
        for (const SkinText& s : p.skins) Skin(s);
        if (p.root) {
            if (!out_.empty()) out_ += "\n";
            Module(*p.root, true);
        }
        return out_;
    }

private:
    void Line(const std::string& text) {
        out_.append(static_cast<size_t>(depth_) * 2, ' ');
        out_ += text;
        out_ += '\n';
    }

    // d is a default-constructed header, and only fields that differ from it are written. The
    // parser starts from a default header and overwrites just the fields a line names, so omitted
    // fields read back as the same defaults. The option flag and its text share one line, as do
    // width and height.
    void Header(const DocumentHeader& h) {
        const DocumentHeader d;
        if (h.plugin_id != d.plugin_id) Line("plugin_id " + Quote(h.plugin_id));
        if (h.option_flag != d.option_flag || h.option_text != d.option_text) {
            Line("option " + YesNo(h.option_flag) + " " + Quote(h.option_text));
        }
        if (h.can_mono != d.can_mono) Line("can_mono " + YesNo(h.can_mono));
        if (h.panel_width != d.panel_width || h.panel_height != d.panel_height) {
            Line("panel_size " + std::to_string(h.panel_width) + " " +
                 std::to_string(h.panel_height));
        }
        // VstFlagsText supplies the leading space before each part.
        if (h.vst_flags != d.vst_flags) Line("vst_flags" + VstFlagsText(h.vst_flags));
        if (h.program_count != d.program_count) {
            Line("programs " + std::to_string(h.program_count));
        }
        if (h.vendor_text != d.vendor_text) Line("vendor " + Quote(h.vendor_text));
        if (h.product_text != d.product_text) Line("product " + Quote(h.product_text));
        if (h.document_text != d.document_text) Line("document_text " + Quote(h.document_text));
        if (h.document_flag != d.document_flag) Line("document_flag " + YesNo(h.document_flag));
        if (h.global_flag != d.global_flag) Line("global_flag " + YesNo(h.global_flag));
        if (h.text2 != d.text2) Line("text2 " + Quote(h.text2));
        if (h.text3 != d.text3) Line("text3 " + Quote(h.text3));
    }

    // A bitmap line lists its attributes before its source, because the parser reads attributes
    // until the word from and then hands the rest of the line to ReadSource.
    void Skin(const SkinText& s) {
        Line("skin " + Quote(s.name) + " {");
        ++depth_;
        for (const BitmapText& b : s.bitmaps) {
            std::string text = (b.animated ? "animated " : "bitmap ") + Quote(b.name) + " width " +
                               std::to_string(b.width) + " height " + std::to_string(b.height);
            if (b.pixel_mode != 0) text += " mode " + std::to_string(b.pixel_mode);
            // Animation attributes are written only for animated bitmaps; the parser rejects them
            // on a plain bitmap line.
            if (b.animated) {
                text += " segments " + std::to_string(b.segments) + " anim_mode " +
                        std::to_string(b.mode) + " range " + std::to_string(b.range_start) + " " +
                        std::to_string(b.range_end) + " handle " + RectText(b.handle) + " frame " +
                        std::to_string(b.frame_width) + " " + std::to_string(b.frame_height) +
                        " last_frame " + std::to_string(b.last_frame) + " type " +
                        std::to_string(b.type) + " padding " + std::to_string(b.padding_left) +
                        " " + std::to_string(b.padding_right) + " " +
                        std::to_string(b.padding_top) + " " + std::to_string(b.padding_bottom);
            }
            Line(text + " " + SourceText(b.source));
        }
        for (const FontText& f : s.fonts) {
            Line("font " + Quote(f.name) + " family " + Quote(f.family) + " size " +
                 std::to_string(f.size) + " colour " + Hex(f.colour) + " background " +
                 Hex(f.background) + " flags " + Hex(f.flags));
        }
        --depth_;
        Line("}");
    }

    // The root line carries no name. Any other module is written as "container" when it has a
    // block and as "module" when it does not. Names are written unquoted because the parser reads
    // them as words.
    void Module(const ModuleText& m, bool root) {
        std::string text = root                 ? "root "
                           : m.block != nullptr ? "container " + m.name + " "
                                                : "module " + m.name + " ";
        text += Quote(m.type);
        if (m.title) text += " title " + Quote(*m.title);
        if (m.disabled) text += " disabled";
        if (m.rect) text += " rect " + RectText(*m.rect);
        if (m.panel) text += " panel " + RectText(*m.panel);
        if (m.library) text += " library " + Quote(*m.library);
        if (m.shows) text += " shows " + Quote(*m.shows);
        if (m.block == nullptr) {
            Line(text);
            return;
        }
        Line(text + " {");
        ++depth_;
        BlockBody(*m.block);
        --depth_;
        Line("}");
    }

    // Each parameter's value lines are written right after it, because the parser accepts a value
    // line only after the parameter with that handle in the same block. Notes go out as "# "
    // lines, which Tokenize discards as comments, so they are not read back.
    void BlockBody(const Block& b) {
        for (const std::string& note : b.notes) Line("# " + note);
        if (b.panel_view) Line("panel_view " + RectText(*b.panel_view));
        if (b.structure_view) Line("structure_view " + RectText(*b.structure_view));
        if (b.panel_scroll) Line("panel_scroll " + PointText(*b.panel_scroll));
        if (b.structure_scroll) Line("structure_scroll " + PointText(*b.structure_scroll));
        if (b.flags) Line("container_flags " + Hex(*b.flags));
        if (b.skin) Line("skin " + Quote(*b.skin));
        if (b.spare_hidden) Line("spare_hidden");
        if (b.current_patch) Line("current_patch " + std::to_string(*b.current_patch));
        for (const auto& [n, name] : b.patch_names) {
            Line("patch " + std::to_string(n) + " " + Quote(name));
        }
        for (const ModuleText& m : b.modules) Module(m, false);
        for (const Statement& s : b.statements) Line(StatementText(s));
        for (const ControlValueText& v : b.control_values) {
            Line("control_value " + v.module + " " + std::to_string(v.patch) + " " +
                 Quote(v.value));
        }
        for (const ParameterText& p : b.parameters) {
            std::string text =
                "parameter " + std::to_string(p.handle) + " " + p.kind + " " + Quote(p.name);
            if (p.plug) text += " plug " + RefText(*p.plug);
            if (p.midi_controller != -1) text += " midi " + std::to_string(p.midi_controller);
            if (p.ignore_program_change) text += " ignore_program_change";
            Line(text);
            for (const auto& [patch, value] : p.values) {
                Line("value " + std::to_string(p.handle) + " " + std::to_string(patch) + " " +
                     Quote(value));
            }
        }
    }

    std::string out_;
    int depth_ = 0;
};

}  // namespace

// Each call uses a fresh Writer, so indent depth and output start empty.
std::string Format(const PatchText& patch) {
    return Writer().Run(patch);
}

// 32-bit FNV-1a: start from the offset basis, then for each byte XOR it in and multiply by the FNV
// prime, wrapping modulo 2^32. Empty data returns the offset basis, 2166136261.
uint32_t Fnv1a(const std::vector<uint8_t>& data) {
    uint32_t h = 2166136261u;
    for (const uint8_t b : data) {
        h ^= b;
        h *= 16777619u;
    }
    return h;
}

}  // namespace md::patch_text
