/*
 * Gives the program one static table of the codec functions; the entries are positional, so their
 * order must follow the fields of CodecModule.
 */
#include "Media/Codecs/CodecEntry.h"

#include "Media/Codecs/Codecs.h"

#include <type_traits>

const qelt::CodecModule* qelt_codec_module()
{
    using namespace qelt;
    static const CodecModule table{
        CodecModule::version,    &Codecs::newVoiceEncoder, &Codecs::decodeVoice,
        &Codecs::transcodeVideo, &Codecs::probeVideo,      &Codecs::isPlayableVideo, &Codecs::posterFrame,
    };
    return &table;
}

static_assert(std::is_same_v<decltype(&qelt_codec_module), qelt::CodecModuleEntry>);
