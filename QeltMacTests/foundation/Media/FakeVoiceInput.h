#pragma once
// A microphone that plays what the test writes: synthetic PCM chunks, a refusal, an
// input that cannot open, or an access question held open until the test answers it.

#include "Media/VoiceAudioInput.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <memory>

#include <cmath>
#include <numbers>

namespace qelt::test {

class FakeVoiceInput final : public VoiceAudioInput {
public:
    Access access = Access::granted;
    bool opens = true;
    // What failure() says when the input does not open.
    QString why;
    int rate = 24'000;
    // While set, requestAccess() waits for answer().
    bool holdAccess = false;
    int asked = 0;
    int starts = 0;
    int stops = 0;
    bool running = false;

    QCoro::Task<Access> requestAccess() override
    {
        ++asked;
        if (holdAccess) {
            m_answer = std::make_shared<QPromise<void>>();
            m_answer->start();
            QFuture<void> answered = m_answer->future();
            co_await answered;
        }
        co_return access;
    }
    bool start() override
    {
        ++starts;
        running = opens;
        return opens;
    }
    void stop() override
    {
        ++stops;
        running = false;
    }
    int sampleRate() const override { return rate; }
    QString failure() const override { return opens ? QString() : why; }

    void answer()
    {
        if (m_answer)
            m_answer->finish();
    }

    // `ms` of a sine at `amplitude` (0..1) in chunks of 20 ms, as a device delivers them.
    void play(int ms, double amplitude, double hz = 440)
    {
        const qint64 total = qint64(rate) * ms / 1000;
        const qint64 chunk = rate / 50;
        for (qint64 at = 0; at < total; at += chunk) {
            const qint64 n = std::min(chunk, total - at);
            QByteArray pcm(n * 2, Qt::Uninitialized);
            auto* out = reinterpret_cast<qint16*>(pcm.data());
            for (qint64 i = 0; i < n; ++i)
                out[i] = qint16(std::lround(amplitude * 32767
                                            * std::sin(2 * std::numbers::pi * hz * double(m_phase++) / rate)));
            Q_EMIT samples(pcm);
        }
    }

private:
    std::shared_ptr<QPromise<void>> m_answer;
    qint64 m_phase = 0;
};

} // namespace qelt::test
