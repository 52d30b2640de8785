// mdhost edit: opens a plug-in's editor in a window of our own, the way a host does (the
// window's id to effEditOpen, idle calls every 20 ms), for a while; optionally clicks into it
// and saves a screenshot. Works for any VST 2.x plug-in with an editor.

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "gui/image_codec.h"
#include "platform/window.h"
#include "plugin/vst2_abi.h"
#include "tools/mdhost/args.h"
#include "tools/mdhost/commands.h"
#include "tools/mdhost/error.h"
#include "tools/mdhost/file_bytes.h"
#include "tools/mdhost/plugin.h"

namespace mdhost {
namespace {

namespace vst = md::vst;

constexpr OptionSpec kOptions[] = {{"--shot"}, {"--seconds"}, {"--click", true}};
constexpr auto kIdlePeriod = std::chrono::milliseconds(20);

struct ClickAt {
    int x = 0, y = 0;
};

ClickAt ParseClick(const std::string& text) {
    ClickAt c;
    char comma = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &c.x, &comma, &c.y, &rest) != 3 || comma != ',') {
        throw HostError("--click wants X,Y, not '" + text + "'");
    }
    return c;
}

// Runs idle calls (window events, then the plug-in's effEditIdle) for `duration`.
void IdleFor(const Plugin& plugin, md::platform::TopLevelWindow& window,
             std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    do {
        window.Pump();
        plugin.Dispatch(vst::effEditIdle);
        std::this_thread::sleep_for(kIdlePeriod);
    } while (std::chrono::steady_clock::now() < end && window.open());
}

}  // namespace

int RunEdit(CommandArgs args) {
    const Args a = Args::Parse(args, kOptions, 1, 1);
    const double seconds = a.Number("--seconds", 0.0, 3600.0).value_or(1.0);
    std::vector<ClickAt> clicks;
    for (const std::string& c : a.Values("--click")) clicks.push_back(ParseClick(c));

    Host host;
    const auto plugin = Plugin::Load(a.positional()[0], host);
    if (!plugin->HasFlag(vst::effFlagsHasEditor)) throw HostError("the plug-in has no editor");
    plugin->Resume();

    vst::ERect* rect = nullptr;
    plugin->Dispatch(vst::effEditGetRect, 0, 0, &rect);
    int width = 20, height = 20;
    if (rect && rect->right > rect->left && rect->bottom > rect->top) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
    }
    std::string error;
    auto window = md::platform::CreateTopLevelWindow(plugin->Text(vst::effGetEffectName), width,
                                                     height, &error);
    if (!window) throw HostError("cannot open a window: " + error);
    const auto open_answer =
        plugin->Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(window->handle()));
    // Some plug-ins learn their size only once open.
    rect = nullptr;
    plugin->Dispatch(vst::effEditGetRect, 0, 0, &rect);
    if (rect && rect->right - rect->left > 0 && rect->bottom - rect->top > 0 &&
        (rect->right - rect->left != width || rect->bottom - rect->top != height)) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        window->Resize(width, height);
    }
    std::printf("editor: %d x %d, open answered %ld\n", width, height,
                static_cast<long>(open_answer));

    const auto total = std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
    const auto step = clicks.empty() ? total : total / static_cast<int64_t>(clicks.size() + 1);
    for (const ClickAt& c : clicks) {
        IdleFor(*plugin, *window, step);
        window->SendClick(c.x, c.y, 1);
        std::printf("click: %d,%d\n", c.x, c.y);
    }
    IdleFor(*plugin, *window, clicks.empty() ? total : step);

    if (const auto shot = a.Value("--shot")) {
        int w = 0, h = 0;
        const std::vector<uint32_t> pixels = window->Capture(&w, &h);
        if (pixels.empty()) throw HostError("cannot read the window's pixels");
        const auto png = md::EncodePng(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                       pixels, false);
        WriteFileBytes(*shot, png);
        std::printf("shot: %d x %d written to %s\n", w, h, shot->c_str());
    }
    plugin->Dispatch(vst::effEditClose);
    plugin->Suspend();
    return 0;
}

}  // namespace mdhost
