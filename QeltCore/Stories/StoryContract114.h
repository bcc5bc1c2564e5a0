#pragma once
// Fixed limits of the versioned stories contract.

#include <QtCore/QtGlobal>

namespace qelt {

struct StoryContract114 {
    // The largest story photo or video file (30 MiB).
    static constexpr qint64 maxUploadBytes = 31457280;
};

} // namespace qelt
