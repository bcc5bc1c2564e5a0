#pragma once
// The width-to-height ratios remembered for pictures by address, as a feed sizes its
// tiles by them before a picture arrives. Safe from any thread: rows are laid out on
// workers too.

#include <QtCore/QString>

#include <optional>

namespace qelt {

class MediaRatios {
public:
    virtual ~MediaRatios() = default;
    virtual std::optional<double> ratio(const QString& key) = 0;
    // Ignores what the implementation cannot keep (not finite, not above 0).
    virtual void set(double ratio, const QString& key) = 0;
};

} // namespace qelt
