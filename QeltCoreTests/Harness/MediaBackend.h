#pragma once
// The test machine's GStreamer lacks elements its player needs (making a QMediaPlayer
// crashes there); the FFmpeg backend plays. Included by a test file, it is chosen while
// the program's statics are made, before anything of Qt Multimedia starts.

#include <QtCore/QtGlobal>

namespace qelt::test {

// One per test file (internal linkage), so that no file's choice depends on another being linked.
[[maybe_unused]] static const bool ffmpegMediaBackendChosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

} // namespace qelt::test
