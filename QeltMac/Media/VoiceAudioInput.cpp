/*
 * Captures sound from the default microphone and hands it on as 16-bit mono chunks through the
 * samples signal. start() opens the device and notes its rate, channel count and sample type;
 * readAvailable() uses those fields to convert what each readyRead brings. The rate stays the
 * device's own, with no resampling, so a consumer has to ask for it after start(). stop() delivers
 * the remainder before it closes the source.
 */
#include "Media/VoiceAudioInput.h"

#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioFormat>
#include <QtMultimedia/QAudioSource>
#include <QtMultimedia/QMediaDevices>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qelt {

VoiceAudioInput::~VoiceAudioInput() = default;

SystemVoiceAudioInput::SystemVoiceAudioInput(QObject* parent)
    : VoiceAudioInput(parent)
{
}

SystemVoiceAudioInput::~SystemVoiceAudioInput() { stop(); }

QCoro::Task<VoiceAudioInput::Access> SystemVoiceAudioInput::requestAccess()
{
    // The answer rests only on whether a default input exists.
    co_return QMediaDevices::defaultAudioInput().isNull() ? Access::denied : Access::granted;
}

bool SystemVoiceAudioInput::start()
{
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(24'000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // Where 24 kHz mono is not offered, the device's preferred format is taken; readAvailable()
    // understands 16-bit and float samples only, so another sample type is replaced by 16-bit.
    if (!device.isFormatSupported(format)) {
        format = device.preferredFormat();
        if (format.sampleFormat() != QAudioFormat::Int16 && format.sampleFormat() != QAudioFormat::Float)
            format.setSampleFormat(QAudioFormat::Int16);
    }
    m_rate = format.sampleRate();
    m_channels = std::max(1, format.channelCount());
    m_float = format.sampleFormat() == QAudioFormat::Float;
    m_source = std::make_unique<QAudioSource>(device, format);
    m_device = m_source->start();
    if (!m_device || m_source->error() != QAudio::NoError) {
        m_source.reset();
        m_device = nullptr;
        return false;
    }
    connect(m_device, &QIODevice::readyRead, this, &SystemVoiceAudioInput::readAvailable);
    return true;
}

void SystemVoiceAudioInput::stop()
{
    if (!m_source)
        return;
    if (m_device) {
        // Must come before the source is stopped and destroyed, since m_device belongs to it.
        readAvailable();
        m_device->disconnect(this);
    }
    m_source->stop();
    m_source.reset();
    m_device = nullptr;
}

void SystemVoiceAudioInput::readAvailable()
{
    if (!m_device)
        return;
    const QByteArray raw = m_device->readAll();
    if (raw.isEmpty())
        return;
    if (!m_float && m_channels == 1) {
        Q_EMIT samples(raw);
        return;
    }
    // Mixed down: the mean of the channels of each frame.
    const int width = m_float ? 4 : 2;
    // Counts whole frames: 1920 bytes of stereo float are 1920 / 8 = 240 frames, giving 480 bytes
    // of mono.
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
                std::memcpy(&v, at, 4);
                sum += double(v) * 32767.0;
            } else {
                qint16 v;
                std::memcpy(&v, at, 2);
                sum += v;
            }
        }
        // Clamped because float input may exceed full scale: a mean of 1.5 becomes 49150 and is
        // cut to 32767.
        out[f] = qint16(std::clamp(std::lround(sum / m_channels), -32768L, 32767L));
    }
    Q_EMIT samples(mono);
}

} // namespace qelt
