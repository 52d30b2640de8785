// mdhost edit: opens a plug-in's editor in a window of our own, the way a host does (the
// window's id to effEditOpen, idle calls every 20 ms), acts on it as a user would (clicks,
// drags, the wheel, keys, in the order given), prints what the plug-in tells the host about
// edits (automate, begin and end edit), and can save a screenshot. Works for any VST 2.x
// plug-in with an editor.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gui/image_codec.h"
#include "platform/window.h"
#include "platform/vst2_abi.h"
#include "tools/mdhost/args.h"
#include "tools/mdhost/commands.h"
#include "tools/mdhost/error.h"
#include "tools/mdhost/file_bytes.h"
#include "tools/mdhost/plugin.h"

namespace mdhost {
namespace {

namespace vst = md::vst;

constexpr OptionSpec kOptions[] = {{"--shot"},        {"--seconds"},     {"--click", true},
                                   {"--drag", true},  {"--wheel", true}, {"--key", true}};
constexpr auto kIdlePeriod = std::chrono::milliseconds(20);
// Idle time after each action, so the plug-in sees it before the next.
constexpr auto kSettle = std::chrono::milliseconds(200);
constexpr int kDragSteps = 8;

// One user action, in the order given on the command line.
struct Action {
    enum Kind { kClick, kDrag, kWheel, kKey } kind;
    std::vector<int> numbers;  // x, y [, dx, dy | n]
    std::string key;
};

std::vector<int> Numbers(const std::string& option, const std::string& text, size_t count) {
    std::vector<int> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t end = std::min(text.find(',', pos), text.size());
        const auto n = ParseInteger(std::string_view(text).substr(pos, end - pos));
        if (!n || *n < -100000 || *n > 100000) break;
        out.push_back(static_cast<int>(*n));
        pos = end + 1;
    }
    if (out.size() != count) {
        throw HostError(option + " wants " + std::to_string(count) + " numbers separated by " +
                        "commas, not '" + text + "'");
    }
    return out;
}

// The actions in command-line order (Args keeps each option's values, not their order).
std::vector<Action> ActionsOf(CommandArgs args) {
    std::vector<Action> actions;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string option(args[i]);
        const std::string value(args[i + 1]);
        if (option == "--click") {
            actions.push_back({Action::kClick, Numbers(option, value, 2), {}});
        } else if (option == "--drag") {
            actions.push_back({Action::kDrag, Numbers(option, value, 4), {}});
        } else if (option == "--wheel") {
            actions.push_back({Action::kWheel, Numbers(option, value, 3), {}});
        } else if (option == "--key") {
            actions.push_back({Action::kKey, {}, value});
        } else {
            continue;
        }
        ++i;
    }
    return actions;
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

void Perform(const Action& a, const Plugin& plugin, md::platform::TopLevelWindow& window,
             int width, int height) {
    const std::vector<int>& n = a.numbers;
    switch (a.kind) {
        case Action::kClick:
            window.SendClick(n[0], n[1], 1);
            std::printf("click: %d,%d\n", n[0], n[1]);
            break;
        case Action::kDrag:
            // The pointer is really moved, so the widget holding the capture sees the motion.
            window.MovePointer(n[0], n[1]);
            IdleFor(plugin, window, kIdlePeriod * 2);
            window.SendButton(n[0], n[1], 1, true);
            IdleFor(plugin, window, kIdlePeriod * 2);
            for (int step = 1; step <= kDragSteps; ++step) {
                window.MovePointer(n[0] + n[2] * step / kDragSteps, n[1] + n[3] * step / kDragSteps);
                IdleFor(plugin, window, kIdlePeriod * 2);
            }
            window.SendButton(n[0] + n[2], n[1] + n[3], 1, false);
            std::printf("drag: %d,%d by %d,%d\n", n[0], n[1], n[2], n[3]);
            break;
        case Action::kWheel:
            for (int i = 0; i < std::abs(n[2]); ++i) window.SendClick(n[0], n[1], n[2] > 0 ? 4 : 5);
            std::printf("wheel: %d,%d by %d\n", n[0], n[1], n[2]);
            break;
        case Action::kKey:
            window.SendKey(width / 2, height / 2, a.key);
            std::printf("key: %s\n", a.key.c_str());
            break;
    }
    std::fflush(stdout);
    IdleFor(plugin, window, kSettle);
}

}  // namespace

int RunEdit(CommandArgs args) {
    const Args a = Args::Parse(args, kOptions, 1, 1);
    const double seconds = a.Number("--seconds", 0.0, 3600.0).value_or(1.0);
    const std::vector<Action> actions = ActionsOf(args);

    Host host;
    host.set_edit_log([](const std::string& line) {
        std::printf("host: %s\n", line.c_str());
        std::fflush(stdout);
    });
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
    std::fflush(stdout);

    IdleFor(*plugin, *window, kSettle);
    for (const Action& action : actions) Perform(action, *plugin, *window, width, height);
    IdleFor(*plugin, *window, std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0)));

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
