#include "Media/VoiceTempo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelt {

VoiceTempo::VoiceTempo(std::shared_ptr<const std::vector<float>> source, int sampleRate)
    : m_source(std::move(source))
    , m_hop(std::max(sampleRate / 100, 8))
    , m_search(std::max(sampleRate / 125, 4))
{
    m_fadeIn.resize(std::size_t(m_hop));
    for (qint64 i = 0; i < m_hop; ++i) // the rising half of a Hann window: in and out sum to one
        m_fadeIn[std::size_t(i)] = float(0.5 - 0.5 * std::cos(std::numbers::pi * (double(i) + 0.5) / double(m_hop)));
}

void VoiceTempo::setSpeed(double speed)
{
    const double next = std::clamp(speed, 0.5, 4.0);
    if (next == m_speed)
        return;
    const qint64 here = position();
    m_speed = next;
    seek(here);
}

void VoiceTempo::seek(qint64 sample)
{
    const qint64 size = qint64(m_source->size());
    const qint64 to = std::clamp<qint64>(sample, 0, size);
    m_pending.clear();
    m_read = 0;
    m_copying = m_speed == 1.0;
    m_copyAt = to;
    // The next hop heard starts at `to`: the frame before it begins a hop earlier.
    m_frame = to - m_hop;
    m_nominal = double(m_frame);
}

qint64 VoiceTempo::position() const
{
    if (m_copying)
        return m_copyAt;
    const qint64 left = qint64(m_pending.size() - m_read);
    // The pending hop stands for `hop × speed` samples of the source.
    const qint64 end = m_frame + m_hop;
    return std::clamp<qint64>(end - qint64(std::llround(double(left) * m_speed)), 0, qint64(m_source->size()));
}

bool VoiceTempo::atEnd() const
{
    if (m_copying)
        return m_copyAt >= qint64(m_source->size());
    return m_read >= m_pending.size() && m_frame + m_hop >= qint64(m_source->size());
}

qint64 VoiceTempo::bestStart(qint64 nominal, qint64 natural) const
{
    // Coarse steps first, then the neighbours of the best one.
    auto score = [&](qint64 start) {
        double sum = 0;
        for (qint64 k = 0; k < m_hop; k += 2)
            sum += double(at(start + k)) * double(at(natural + k));
        return sum;
    };
    qint64 best = nominal;
    double bestScore = score(nominal);
    for (qint64 d = -m_search; d <= m_search; d += 4) {
        const double s = score(nominal + d);
        if (s > bestScore) {
            bestScore = s;
            best = nominal + d;
        }
    }
    const qint64 coarse = best;
    for (qint64 d = -3; d <= 3; ++d) {
        const double s = score(coarse + d);
        if (s > bestScore) {
            bestScore = s;
            best = coarse + d;
        }
    }
    return std::max<qint64>(best, 0);
}

void VoiceTempo::nextHop()
{
    const qint64 natural = m_frame + m_hop; // how the current frame goes on
    m_nominal += double(m_hop) * m_speed;
    const qint64 next = bestStart(qint64(std::llround(m_nominal)), natural);
    m_pending.resize(std::size_t(m_hop));
    m_read = 0;
    for (qint64 i = 0; i < m_hop; ++i) {
        const float in = m_fadeIn[std::size_t(i)];
        m_pending[std::size_t(i)] = at(natural + i) * (1.f - in) + at(next + i) * in;
    }
    // Never behind the ideal place by more than the search, so the speed holds.
    m_frame = next;
}

qint64 VoiceTempo::render(float* out, qint64 count)
{
    const qint64 size = qint64(m_source->size());
    if (m_copying) {
        const qint64 n = std::clamp<qint64>(size - m_copyAt, 0, count);
        std::copy_n(m_source->data() + m_copyAt, n, out);
        m_copyAt += n;
        return n;
    }
    qint64 written = 0;
    while (written < count) {
        if (m_read >= m_pending.size()) {
            if (m_frame + m_hop >= size)
                break;
            nextHop();
        }
        const qint64 n = std::min<qint64>(count - written, qint64(m_pending.size() - m_read));
        std::copy_n(m_pending.data() + m_read, n, out + written);
        m_read += std::size_t(n);
        written += n;
    }
    return written;
}

} // namespace qelt
