#pragma once
// The player module's one exported symbol: its table, which WebPlayerModule::get() looks up.

#include "LinkCards/WebPlayerModule.h"

namespace qelt {

inline constexpr const char* webPlayerEntryName = "qelt_web_player_module";
using WebPlayerEntry = const WebPlayerModule* (*)();

} // namespace qelt

extern "C" __attribute__((visibility("default"))) const qelt::WebPlayerModule* qelt_web_player_module();
