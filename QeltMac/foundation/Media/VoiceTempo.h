#pragma once
// Plays decoded voice samples faster without raising the voice: at 1.5x and 2x the
// output is cut from overlapping 20 ms frames of the source, each placed where it best
// continues the one before (waveform-similarity overlap-add), so the pitch stays and only
// the time shrinks. At 1x the source is copied as it is. The speed may change between
// any two reads.

#include <QtCore/QtGlobal>

#include <memory>
#include <vector>

namespace qelt {

class VoiceTempo {
public:
    VoiceTempo(std::shared_ptr<const std::vector<float>> source, int sampleRate);

    void setSpeed(double speed);
    double speed() const { return m_speed; }
    // Moves to a sample of the source.
    void seek(qint64 sample);
    // Fills `out` with up to `count` samples; fewer only at the end of the source.
    qint64 render(float* out, qint64 count);
    // The sample of the source being heard next.
    qint64 position() const;
    bool atEnd() const;

private:
    void nextHop();
    qint64 bestStart(qint64 nominal, qint64 natural) const;
    float at(qint64 i) const { return i >= 0 && i < qint64(m_source->size()) ? (*m_source)[std::size_t(i)] : 0.f; }

    std::shared_ptr<const std::vector<float>> m_source;
    qint64 m_hop;    // half a frame
    qint64 m_search; // how far a frame may move to match
    std::vector<float> m_fadeIn;
    double m_speed = 1.0;
    // The frame whose second half is heard next, and its ideal place.
    qint64 m_frame = 0;
    double m_nominal = 0;
    std::vector<float> m_pending; // the hop rendered and not yet read
    std::size_t m_read = 0;
    qint64 m_copyAt = 0; // at 1x: the next sample to copy
    bool m_copying = true;
};

} // namespace qelt
