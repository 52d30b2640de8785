#include "document/switch_doc.h"

#include <algorithm>
#include <vector>

#include "document/plug.h"

namespace md {

MD_DEFINE_SERIAL_CLASS(CSwitch, 1, false, CUG);

namespace {

constexpr std::string_view kAutoList = "{AUTO}";

// A plug name as a list entry: the list's separators would split or number it.
std::string AsEntry(std::string name) {
    for (char& c : name) {
        if (c == ',' || c == '=') c = ' ';
    }
    return name;
}

}  // namespace

std::optional<std::string> CSwitch::PlugChoices(const CPlug2& plug) const {
    if (plug.Descriptor().meta != kAutoList) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& p : plugs()) {
        if ((p->Flags() & plug_flag::kSpare) != 0 && !p->connections().empty()) {
            names.push_back(AsEntry(p->GetName()));
        }
    }
    std::string list;
    for (size_t k = 0; k < names.size(); ++k) {
        if (k > 0) list += ',';
        list += names[k];
        // Spares take the name of what they drive, often the same: numbered, they stay apart.
        if (std::count(names.begin(), names.end(), names[k]) > 1)
            list += ' ' + std::to_string(k + 1);
    }
    return list;
}

}  // namespace md
