// A call media module of another version: the program must refuse it before using its entry.

#include "CallMedia/CallMediaModule.h"

#include <cstdlib>

namespace {

qelt::CallMediaModuleEntry* entry()
{
    // Never asked: a module of another version is refused on its version alone.
    std::abort();
}

} // namespace

extern "C" __attribute__((visibility("default"))) const qelt::CallMediaModuleSymbol qelt_call_media_module{
    qelt::CallMediaModule::version + 998, &entry};
