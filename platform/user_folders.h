// The user's own folders for this product, outside any patch: where the message log is kept
// and where the user's settings live. Neither is created here.
//
// Threads: any; the process must not change its environment meanwhile (the runtime never does).
#pragma once

#include <string>
#include <string_view>

namespace md::platform {

// The name of the product's folder inside the user's state and configuration folders.
inline constexpr std::string_view kProductFolderName = "md_vst";

// $XDG_STATE_HOME/md_vst, else $HOME/.local/state/md_vst. Empty when neither variable holds
// an absolute path (a relative one is ignored, as the base directory rules say).
std::string UserStateFolder();

// $XDG_CONFIG_HOME/md_vst, else $HOME/.config/md_vst. Empty as above.
std::string UserConfigFolder();

}  // namespace md::platform
