/*
 * Loads the codec module once and hands out its function table, accepting the table only when its
 * version matches.
 */
#include "Media/CodecModule.h"

#include "Media/Codecs/CodecEntry.h"

#include "Shell/ProgramModule.h"

#include <mutex>

namespace qelt {

namespace {

const CodecModule* load()
{
    const CodecModule* table = nullptr;
    ProgramModule::load("libqelt-codecs.so", codecModuleEntryName, [&table](void* symbol) {
        auto entry = reinterpret_cast<CodecModuleEntry>(symbol);
        table = entry ? entry() : nullptr;
        return table && table->builtVersion == CodecModule::version;
    }, "the media codecs");
    return table;
}

} // namespace

const CodecModule& CodecModule::get()
{
    static std::mutex loading;
    static const CodecModule* loaded = nullptr;
    std::lock_guard lock(loading);
    // Assigned only after load() returns, so a load that throws leaves the pointer null and the
    // mutex released.
    if (!loaded)
        loaded = load();
    return *loaded;
}

} // namespace qelt
