/*
 * Hands voice decoding to the codec module and provides one serial queue, created on first use.
 */
#include "Media/VoiceDecoder.h"

#include "Media/CodecModule.h"
#include "Support/SerialQueue.h"

namespace qelt {

DecodedVoice VoiceDecoder::decode(const QString& path) { return CodecModule::get().decodeVoice(path); }

SerialQueue& VoiceDecoder::worker()
{
    static SerialQueue queue(QStringLiteral("voice-decode"));
    return queue;
}

} // namespace qelt
