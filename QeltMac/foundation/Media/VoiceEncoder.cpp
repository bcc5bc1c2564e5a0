/*
 * Forwards each call to an encoder that the codec module creates in the constructor, so the
 * encoding itself stays behind that module's interface.
 */
#include "Media/VoiceEncoder.h"

#include "Media/CodecModule.h"

namespace qelt {

VoiceEncoder::VoiceEncoder(const QString& path, int inputRate)
    : d(CodecModule::get().newVoiceEncoder(path, inputRate))
{
}

VoiceEncoder::~VoiceEncoder() = default;

void VoiceEncoder::write(const std::int16_t* samples, std::size_t count) { d->write(samples, count); }

void VoiceEncoder::finish() { d->finish(); }

std::int64_t VoiceEncoder::samplesWritten() const { return d->samplesWritten(); }

} // namespace qelt
