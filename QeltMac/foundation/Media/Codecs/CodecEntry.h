#pragma once
// The codec module's one exported symbol: its table, which CodecModule::get() looks up.

#include "Media/CodecModule.h"

namespace qelt {

inline constexpr const char* codecModuleEntryName = "qelt_codec_module";
using CodecModuleEntry = const CodecModule* (*)();

} // namespace qelt

extern "C" __attribute__((visibility("default"))) const qelt::CodecModule* qelt_codec_module();
