#pragma once
// The microphone as the voice recorder sees it: asked for once per recording, then a
// stream of mono 16-bit PCM chunks on the main thread. The application's input reads
// the system's default audio input; tests hand in their own samples.

#include "Shell/MultimediaModule.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QCoro/QCoroTask>

#include <memory>


namespace qelt {

class VoiceAudioInput : public QObject {
    Q_OBJECT
public:
    enum class Access { granted, denied };

    using QObject::QObject;
    ~VoiceAudioInput() override;

    // Whether there is a microphone the application may use. The desktop asks nobody:
    // no input device is the refusal.
    virtual QCoro::Task<Access> requestAccess() = 0;
    // Starts the chunks; false when the input cannot be opened.
    virtual bool start() = 0;
    // Stops the chunks; what was captured before has been delivered.
    virtual void stop() = 0;
    // The rate of the delivered samples, once started.
    virtual int sampleRate() const = 0;
    // Why the input cannot start, in Russian, when it knows; else empty.
    virtual QString failure() const { return {}; }

Q_SIGNALS:
    // Mono signed 16-bit samples in the machine's byte order.
    void samples(const QByteArray& pcm);
};

// The default audio input through the multimedia module (loaded on a worker by the first
// request): asked for mono 24 kHz 16-bit; another format the device insists on is mixed
// down to mono 16-bit at the device's rate. Without the module it does not start and
// failure() says why.
class SystemVoiceAudioInput final : public VoiceAudioInput {
    Q_OBJECT
public:
    // `load` answers the module (shared() unless a test gives another).
    explicit SystemVoiceAudioInput(QObject* parent = nullptr, MultimediaModule::Loader load = {});
    ~SystemVoiceAudioInput() override;

    QCoro::Task<Access> requestAccess() override;
    bool start() override;
    void stop() override;
    int sampleRate() const override { return m_rate; }
    QString failure() const override { return m_failure; }

private:
    void readAvailable();

    const MultimediaModule::Loader m_load;
    QString m_failure;
    std::unique_ptr<AudioCapturePort> m_source;
    int m_rate = 0;
    int m_channels = 1;
    bool m_float = false;
};

} // namespace qelt
