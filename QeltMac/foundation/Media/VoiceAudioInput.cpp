/*
 * Captures sound through a port of the multimedia module and emits it as mono 16-bit chunks.
 * start() settles the sample format once, and readAvailable() relies on it for each chunk, whether
 * the port calls back or stop() asks for the rest. A held m_source marks a running capture;
 * without one, stop() and readAvailable() do nothing.
 */
#include "Media/VoiceAudioInput.h"

#include "Shell/ProgramModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qelt {

VoiceAudioInput::~VoiceAudioInput() = default;

SystemVoiceAudioInput::SystemVoiceAudioInput(QObject* parent, MultimediaModule::Loader load)
    : VoiceAudioInput(parent)
    , m_load(std::move(load))
{
}

SystemVoiceAudioInput::~SystemVoiceAudioInput() { stop(); }

QCoro::Task<VoiceAudioInput::Access> SystemVoiceAudioInput::requestAccess()
{
    // The module maps and relocates libraries: on its worker, longer than a frame. The
    // loader is copied: the input may go while the module loads.
    QCoro::Task<const MultimediaModule::Loaded*> loading = MultimediaModule::module().loaded(m_load);
    const MultimediaModule::Loaded& module = *co_await std::move(loading);
    // Without the module the start tells why.
    if (!module.ports)
        co_return Access::granted;
    co_return module.ports->hasAudioInput() ? Access::granted : Access::denied;
}

bool SystemVoiceAudioInput::start()
{
    // A repeated start first delivers the earlier capture's remaining samples, while the old
    // format fields still describe them.
    stop();
    const MultimediaModule::Loaded& module = MultimediaModule::module().get(m_load);
    m_failure = module.error;
    if (!module.ports)
        return false;
    m_source = module.ports->newAudioCapture();
    const std::optional<AudioCapturePort::Format> format =
        m_source ? m_source->start(24'000, [this] { readAvailable(); }) : std::nullopt;
    if (!format) {
        m_source.reset();
        return false;
    }
    m_rate = format->rate;
    // At least 1, because readAvailable() divides by it.
    m_channels = std::max(1, format->channels);
    m_float = format->isFloat;
    return true;
}

void SystemVoiceAudioInput::stop()
{
    if (!m_source)
        return;
    // Must come before the reset, or the samples still waiting in the port would be lost.
    readAvailable();
    m_source->stop();
    m_source.reset();
}

void SystemVoiceAudioInput::readAvailable()
{
    if (!m_source)
        return;
    const QByteArray raw = m_source->readAll();
    if (raw.isEmpty())
        return;
    if (!m_float && m_channels == 1) {
        Q_EMIT samples(raw);
        return;
    }
    // Mixed down: the mean of the channels of each frame.
    const int width = m_float ? 4 : 2;
    // Stereo float takes 8 bytes a frame, so 1920 bytes make 240 frames and 480 bytes of output.
    const qsizetype frames = raw.size() / (width * m_channels);
    QByteArray mono(frames * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(mono.data());
    const char* in = raw.constData();
    for (qsizetype f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < m_channels; ++c) {
            const char* at = in + (f * m_channels + c) * width;
            if (m_float) {
                float v;
                // Copied bytewise because the buffer promises no alignment for a float.
                std::memcpy(&v, at, 4);
                sum += double(v) * 32767.0;
            } else {
                qint16 v;
                std::memcpy(&v, at, 2);
                sum += v;
            }
        }
        // Stereo floats 0.5 and -0.25 sum to 8191.75, and their mean rounds to 4096. The clamp
        // keeps floats beyond 1.0 from wrapping round.
        out[f] = qint16(std::clamp(std::lround(sum / m_channels), -32768L, 32767L));
    }
    Q_EMIT samples(mono);
}

} // namespace qelt
