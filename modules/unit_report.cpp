/*
 * Builds the user message, title, " : ", text and detail, in a fixed stack array and hands it to
 * the engine's GUI message queue; the two-argument form passes an empty detail.
 */
#include "modules/unit_report.h"

#include <algorithm>
#include <array>

#include "document/module.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/ug_base.h"

namespace md {

void ReportToUser(const ug_base& unit, std::string_view text) {
    ReportToUser(unit, text, {});
}

void ReportToUser(const ug_base& unit, std::string_view text, std::string_view detail) {
    auto* master = dynamic_cast<MdAudioMaster*>(unit.engine);
    // Only an MdAudioMaster engine has a GUI queue; with any other engine the message is dropped.
    if (master == nullptr) return;
    std::array<char, MdApplication::kMessageLength> line{};
    size_t n = 0;
    // Each part is clipped to the room left, so once the line is full the later parts are cut or
    // dropped rather than allocating.
    const auto add = [&](std::string_view part) {
        const size_t take = std::min(part.size(), line.size() - n);
        part.copy(line.data() + n, take);
        n += take;
    };
    if (unit.document_module != nullptr) {
        add(unit.document_module->title());
        add(" : ");
    }
    add(text);
    add(detail);
    master->QueueMessageForGui(std::string_view(line.data(), n));
}

}  // namespace md
