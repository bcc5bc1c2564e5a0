/*
 * Plays the sounds of a call through two ports, one that makes tone players and one that tells
 * time, and implements the first on Qt sound effects. Each looping sound keeps its player with a
 * guard timer that stops it, while the connect, end and busy tones share one player slot. A Qt
 * player is handed out before it can sound: its WAV file is written on a worker, the multimedia
 * module loads separately, and the player hears of both in either order. The later of the two
 * starts the tone if it is still wanted.
 */
#include "CallMedia/MacCallSound.h"

#include "Shell/MultimediaModule.h"
#include "Shell/ProgramModule.h"
#include "Support/SerialQueue.h"

#include "CallSystem/CallTones.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QCoreApplication>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>

#include <algorithm>
#include <cmath>

namespace qelt {

QByteArray MacCallSound::ringtoneWAV()
{
    static const QByteArray wav = [] {
        constexpr double rate = 44100;
        constexpr int note = 6615;
        constexpr double notes[] = {659.25, 783.99, 987.77, 1318.51};
        CallTones::Samples samples;
        // Two groups of 4 x 6615 note samples and 5292 of silence, plus 70560 of closing silence:
        // 2 x 31752 + 70560 = 134064, or 3.04 s at 44.1 kHz.
        samples.reserve(134064);
        for (int group = 0; group < 2; ++group) {
            for (const double f : notes) {
                for (int i = 0; i < note; ++i) {
                    const double t = i / rate;
                    // Both ramps last 220 samples, about 5 ms, so a note starts and ends near zero
                    // and does not click.
                    const double attack = std::min(i / 220.0, 1.0);
                    const double release = std::min((note - i) / 220.0, 1.0);
                    const double decay = std::exp(-9 * t);
                    // The overtone adds at most 0.35 to the sine's 1, so dividing by 1.35 keeps
                    // the sum within 1 and the peak under 0.33, about 10813 as a sample.
                    const double value = (std::sin(2 * M_PI * f * t) + 0.35 * std::sin(4 * M_PI * f * t)) / 1.35
                        * 0.33 * attack * decay * release;
                    samples.push_back(qint16(std::clamp(value, -1.0, 1.0) * 32767));
                }
            }
            samples.insert(samples.end(), 5292, 0);
        }
        samples.insert(samples.end(), 70560, 0);
        return CallTones::wav(samples, rate);
    }();
    return wav;
}

MacCallSound::MacCallSound(std::shared_ptr<CallTonePlayers> players, std::shared_ptr<CallClock> clock,
                           std::function<std::optional<QString>()> output, QObject* parent)
    : QObject(parent), m_players(std::move(players)), m_clock(std::move(clock)), m_output(std::move(output))
{
}

MacCallSound::~MacCallSound()
{
    // The timers' callbacks capture this, so none may fire after it is gone.
    for (auto* timer : {&m_ringGuard, &m_ringbackGuard, &m_lostBeepTimer, &m_lostBeepGuard})
        if (*timer)
            (*timer)->cancel();
}

namespace {

void cancel(std::shared_ptr<CallTimer>& timer)
{
    if (timer)
        std::exchange(timer, nullptr)->cancel();
}

void drop(std::unique_ptr<CallTonePlayer>& player)
{
    if (player)
        std::exchange(player, nullptr)->stop();
}

} // namespace

std::unique_ptr<CallTonePlayer> MacCallSound::loadTone(const QString& name, const std::optional<QByteArray>& fallback,
                                                       bool loop)
{
    const std::optional<QString> output = m_output ? m_output() : std::nullopt;
    // A bundled tone that cannot be made into a player falls through to the fallback, as a missing
    // one does; with no fallback the tone is skipped.
    if (const auto bundled = m_players->bundled(name)) {
        if (auto player = m_players->make(*bundled, loop, output))
            return player;
    }
    if (!fallback)
        return nullptr;
    return m_players->make(*fallback, loop, output);
}

void MacCallSound::startRingtone()
{
    // A second start leaves the ring and its guard running; a player that has gone quiet is
    // replaced.
    if (m_ringtone && m_ringtone->isPlaying())
        return;
    // The ringtone rings where the call will be heard: the chosen call output, else the system's.
    auto player = m_players->make(ringtoneWAV(), true, m_output ? m_output() : std::nullopt);
    if (!player)
        return;
    player->play();
    m_ringtone = std::move(player);
    // A guard left from an earlier ring would cut the new one short: with 10 s left on it, after
    // 10 s instead of 60.
    cancel(m_ringGuard);
    m_ringGuard = m_clock->after(ringtoneGuard, this, [this] { stopRingtone(); });
}

void MacCallSound::stopRingtone()
{
    cancel(m_ringGuard);
    drop(m_ringtone);
}

void MacCallSound::startRingback()
{
    if (m_ringback && m_ringback->isPlaying())
        return;
    auto player = loadTone(QStringLiteral("call_ringback"), CallTones::ringbackWAV(), true);
    if (!player)
        return;
    player->play();
    m_ringback = std::move(player);
    cancel(m_ringbackGuard);
    m_ringbackGuard = m_clock->after(ringbackGuard, this, [this] { stopRingback(); });
}

void MacCallSound::stopRingback()
{
    cancel(m_ringbackGuard);
    drop(m_ringback);
}

void MacCallSound::startLostBeep()
{
    // The timer marks the beep as active, since the player is silent between beeps and isPlaying()
    // would say no.
    if (m_lostBeepTimer)
        return;
    const std::optional<QString> output = m_output ? m_output() : std::nullopt;
    auto player = m_players->make(CallTones::lostBeepWAV(), false, output);
    if (!player)
        return;
    player->play();
    m_lostBeep = std::move(player);
    m_lostBeepTimer = m_clock->every(lostBeepRepeat, this, [this] {
        if (m_lostBeep) {
            m_lostBeep->stop();
            m_lostBeep->play();
        }
    });
    m_lostBeepGuard = m_clock->after(lostBeepGuard, this, [this] { stopLostBeep(); });
}

void MacCallSound::stopLostBeep()
{
    cancel(m_lostBeepTimer);
    cancel(m_lostBeepGuard);
    drop(m_lostBeep);
}

void MacCallSound::connectTone()
{
    // The ringback ends even when no connect tone is bundled, as this tone has no fallback.
    stopRingback();
    auto player = loadTone(QStringLiteral("call_connect"), std::nullopt, false);
    if (player && player->play())
        m_oneShot = std::move(player);
}

void MacCallSound::endTone(const QString& name)
{
    stopRingback();
    stopLostBeep();
    // One end or busy tone at a time: a second while one plays is not started.
    if (m_hangupUntil && *m_hangupUntil > m_clock->now())
        return;
    auto player = loadTone(name, CallTones::hangupWAV(), false);
    if (!player || !player->play())
        return;
    const double seconds = player->duration();
    m_oneShot = std::move(player);
    // A tone of 0.6 s blocks the next for 600000 microseconds from now, counted from play() even
    // if the file is still being written.
    m_hangupUntil = Date::fromMicroseconds(m_clock->now().microsecondsSinceEpoch + qint64(seconds * 1e6));
}

void MacCallSound::hangupTone()
{
    endTone(QStringLiteral("call_end"));
}

void MacCallSound::busyTone()
{
    endTone(QStringLiteral("call_busy"));
}

void MacCallSound::stopTones()
{
    // The ringtone and a connect, end or busy tone already playing go on.
    stopRingback();
    stopLostBeep();
}

namespace {

// WAV bytes have the length of their data after a 44-byte header.
double wavSeconds(const QByteArray& wav)
{
    if (wav.size() < 44)
        return 0;
    // Little-endian. Each byte goes through quint8 first, because a signed char such as 0x88 would
    // spread its sign over the upper bits.
    const auto u32 = [&](int at) {
        return quint32(quint8(wav[at])) | quint32(quint8(wav[at + 1])) << 8 | quint32(quint8(wav[at + 2])) << 16
            | quint32(quint8(wav[at + 3])) << 24;
    };
    // Bytes 28 to 31 hold the bytes per second. 16-bit mono at 44.1 kHz gives 88200, so the
    // ringtone's 268128 data bytes last 3.04 s. Zero gives a length of 0 instead of a division by
    // it.
    const quint32 byteRate = u32(28);
    return byteRate ? double(wav.size() - 44) / byteRate : 0;
}

// Being ready takes both the effect and the file path; a failure of either is final, and play()
// then answers false.
class QtTonePlayer final : public CallTonePlayer {
public:
    // Where a player hears that its file is written and the module is there; cleared when
    // the player goes.
    struct Life {
        QtTonePlayer* owner;
    };

    QtTonePlayer(double seconds, bool loop, const std::optional<QString>& output)
        : m_seconds(seconds), m_loop(loop), m_output(output)
    {
    }
    ~QtTonePlayer() override { m_life->owner = nullptr; }

    const std::shared_ptr<Life>& life() const { return m_life; }
    // The tone's file is there (or could not be written).
    void fileWritten(const std::optional<QString>& path)
    {
        if (!path) {
            fail();
            return;
        }
        m_path = *path;
        becomeReady();
    }
    // The sound effects are there (or cannot be had).
    void moduleLoaded(const MultimediaModule::Loaded& module)
    {
        if (!module.ports || !(m_effect = module.ports->newSoundEffect())) {
            fail();
            return;
        }
        m_effect->setLoopCount(m_loop ? 0 : 1);
        m_effect->setOutput(m_output);
        becomeReady();
    }

    bool play() override
    {
        if (m_failed || (m_effect && m_effect->status() == SoundEffectPort::Status::error))
            return false;
        // A tone heard for the first time plays once its file is written.
        if (!m_ready) {
            // True although nothing sounds yet, so the caller keeps the player and starts its
            // guard; becomeReady() plays it.
            m_wanted = true;
            return true;
        }
        m_effect->play();
        return true;
    }
    void stop() override
    {
        // Without this a tone stopped before it was ready would start late, when nobody wants it
        // any more.
        m_wanted = false;
        if (m_effect)
            m_effect->stop();
    }
    bool isPlaying() const override
    {
        // Waiting and loading count as playing, or a repeated start would replace a player that is
        // about to sound.
        return m_wanted
            || (m_effect && (m_effect->isPlaying() || m_effect->status() == SoundEffectPort::Status::loading));
    }
    double duration() const override { return m_seconds; }

private:
    void fail()
    {
        m_failed = true;
        m_wanted = false;
    }
    void becomeReady()
    {
        // Called after each of the two arrivals; the first finds the other part missing and
        // leaves.
        if (!m_effect || m_path.isEmpty() || m_failed)
            return;
        m_effect->setSource(QUrl::fromLocalFile(m_path));
        m_ready = true;
        if (std::exchange(m_wanted, false))
            m_effect->play();
    }

    std::unique_ptr<SoundEffectPort> m_effect;
    double m_seconds;
    bool m_loop;
    std::optional<QString> m_output;
    QString m_path;
    bool m_ready = false;
    bool m_wanted = false;
    bool m_failed = false;
    const std::shared_ptr<Life> m_life = std::make_shared<Life>(Life{this});
};

// Writes the tone once, named by its bytes; none when it cannot be written. On the worker.
std::optional<QString> writeTone(const QString& folder, const QString& path, const QByteArray& wav)
{
    // The name is a hash of the content, so an existing file already holds these bytes.
    if (QFile::exists(path))
        return path;
    if (!QDir().mkpath(folder))
        return std::nullopt;
    // Written under another name and renamed when complete, so a write cut off halfway leaves no
    // short file that the check above would accept.
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return std::nullopt;
    file.close();
    // QFile::rename does not overwrite, so it fails when the file has appeared meanwhile; that
    // file has the same bytes and will do.
    if (!QFile::rename(path + QStringLiteral(".part"), path) && !QFile::exists(path))
        return std::nullopt;
    return path;
}

class QtTonePlayers final : public CallTonePlayers {
public:
    QtTonePlayers(std::shared_ptr<SerialQueue> worker, MultimediaModule::Loader load)
        : m_worker(worker ? std::move(worker) : std::make_shared<SerialQueue>(QStringLiteral("ru.soluvan.qelt.call-tones")))
        , m_load(std::move(load))
    {
    }

    std::optional<QByteArray> bundled(const QString& name) override
    {
        QFile file(QStringLiteral(":/sounds/call/") + name + QStringLiteral(".wav"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }

    std::unique_ptr<CallTonePlayer> make(const QByteArray& wav, bool loop, const std::optional<QString>& output) override
    {
        // Qt plays sound effects from files: each tone is written once, on the worker.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/call-tones");
        const QString path = folder + QLatin1Char('/')
            + QString::fromLatin1(QCryptographicHash::hash(wav, QCryptographicHash::Sha1).toHex()) + QStringLiteral(".wav");
        auto player = std::make_unique<QtTonePlayer>(wavSeconds(wav), loop, output);
        std::weak_ptr<QtTonePlayer::Life> life = player->life();
        MultimediaModule::module().whenLoaded(qApp, [life](const MultimediaModule::Loaded& module) {
            if (const auto alive = life.lock(); alive && alive->owner)
                alive->owner->moduleLoaded(module);
        }, m_load);
        if (m_written->contains(path)) {
            player->fileWritten(path);
            return player;
        }
        std::weak_ptr<QSet<QString>> written = m_written;
        m_worker->submit([folder, path, wav, life, written] {
            const std::optional<QString> done = writeTone(folder, path, wav);
            QMetaObject::invokeMethod(
                qApp,
                [done, life, written] {
                    // Only a success is remembered, so a tone that could not be written is tried
                    // again by the next make().
                    if (const auto known = written.lock(); known && done)
                        known->insert(*done);
                    if (const auto alive = life.lock(); alive && alive->owner)
                        alive->owner->fileWritten(done);
                },
                Qt::QueuedConnection);
        });
        return player;
    }

private:
    const std::shared_ptr<SerialQueue> m_worker;
    const MultimediaModule::Loader m_load;
    // Main thread only.
    const std::shared_ptr<QSet<QString>> m_written = std::make_shared<QSet<QString>>();
};

} // namespace

std::shared_ptr<CallTonePlayers> makeQtCallTonePlayers(std::shared_ptr<SerialQueue> worker,
                                                       MultimediaModule::Loader load)
{
    return std::make_shared<QtTonePlayers>(std::move(worker), std::move(load));
}

} // namespace qelt
