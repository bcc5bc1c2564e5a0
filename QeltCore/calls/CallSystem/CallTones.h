#pragma once
// The call sounds synthesized in code: the ringback tone, the lost-connection beeps and
// the hang-up beeps as signed 16-bit mono samples, and the WAV form of any samples.

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

#include <array>
#include <vector>

namespace qelt {

struct CallTones {
    static constexpr double sampleRate = 8000;
    static constexpr double ringbackFrequency = 425;
    static constexpr double ringbackTone = 1;
    static constexpr double ringbackSilence = 3;
    static constexpr double lostBeepFrequency = 1000;
    static constexpr double lostBeepLength = 0.2;
    static constexpr double lostBeepGap = 0.15;
    static constexpr double lostBeepPeriod = 4;
    static constexpr std::array<double, 2> hangupFrequencies{400, 1200};
    static constexpr double hangupBeep = 0.035;
    static constexpr double hangupGap = 0.2;
    static constexpr double hangupDuration = 0.3;
    static constexpr double hangupAmplitude = 0.54;

    using Samples = std::vector<qint16>;

    static Samples ringbackSamples(); // 32000: 1 s of tone, 3 s of silence
    static Samples lostBeepSamples(); // 4400: beep, gap, beep
    static Samples hangupSamples();   // 2400: two short beeps

    // A 44-byte PCM header, then the samples little-endian. A rate that is not a
    // number, negative or too large for the header's fields is written as 0 or the
    // largest rate the fields hold.
    static QByteArray wav(const Samples& samples, double sampleRate);

    static QByteArray ringbackWAV() { return wav(ringbackSamples(), sampleRate); }
    static QByteArray lostBeepWAV() { return wav(lostBeepSamples(), sampleRate); }
    static QByteArray hangupWAV() { return wav(hangupSamples(), sampleRate); }
};

} // namespace qelt
