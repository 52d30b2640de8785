#include "modules/unit_report.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "document/module.h"
#include "engine/md_application.h"
#include "engine/md_audio_master.h"
#include "engine/ug_base.h"

namespace md {

void ReportFromUnit(const ug_base& unit, std::string_view text) {
    auto* master = dynamic_cast<MdAudioMaster*>(unit.engine);
    if (master == nullptr) return;
    std::array<char, MdApplication::kMessageLength> message{};
    size_t n = 0;
    auto append = [&](std::string_view part) {
        const size_t k = std::min(part.size(), message.size() - 1 - n);
        std::memcpy(message.data() + n, part.data(), k);
        n += k;
    };
    if (unit.document_module != nullptr) append(unit.document_module->title());
    append(" : ");
    append(text);
    master->QueueMessageForGui(std::string_view(message.data(), n));
}

}  // namespace md
