#pragma once
// The bars of a voice message that carries no waveform: 40 heights drawn from the
// message's address, so the same message looks the same on every drawing and after a
// restart. Pure; any thread.

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

inline constexpr int placeholderWaveformCount = 40;

// The stored waveform as it is when it holds a value; otherwise 40 levels in [0.15, 1)
// from a SplitMix64 sequence seeded with the FNV-1a hash of the seed's UTF-8 bytes.
std::vector<double> placeholderWaveform(const std::optional<std::vector<double>>& stored, const QString& seed);
// FNV-1a, 64 bits.
quint64 placeholderWaveformHash(const QByteArray& bytes);

} // namespace qelt
