#pragma once
// A new private file (0600, created exclusively, never through a link) as the output of a
// libav muxer: the muxer writes, seeks and reads back through our own descriptor.
// Blocking; for the workers.

#include <QtCore/QString>

struct AVFormatContext;
struct AVIOContext;

namespace qelt {

class PrivateAVOutput {
public:
    // Throws std::runtime_error when the file cannot be created.
    explicit PrivateAVOutput(const QString& path);
    ~PrivateAVOutput();
    PrivateAVOutput(const PrivateAVOutput&) = delete;
    PrivateAVOutput& operator=(const PrivateAVOutput&) = delete;

    // Makes the muxer write here.
    void attach(AVFormatContext* format);
    // Flushed to the disk; false when a write failed.
    bool flush();

private:
    int m_fd = -1;
    AVIOContext* m_io = nullptr;
};

} // namespace qelt
