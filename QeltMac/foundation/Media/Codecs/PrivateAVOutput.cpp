/*
 * Bridges libav's byte stream callbacks to a file descriptor. The callbacks receive the address of
 * m_fd, turn errno into libav errors, and retry reads and writes that a signal interrupted. The
 * object must outlive the muxer's use of it, and flush belongs after the trailer.
 */
#include "Media/Codecs/PrivateAVOutput.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
}

namespace qelt {

namespace {

int readIn(void* opaque, uint8_t* buffer, int size)
{
    const int fd = *static_cast<int*>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        return n == 0 ? AVERROR_EOF : int(n);
    }
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int writeOut(void* opaque, const uint8_t* buffer, int size)
#else
int writeOut(void* opaque, uint8_t* buffer, int size)
#endif
{
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buffer + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += int(n);
    }
    return size;
}

int64_t seekTo(void* opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    // libav asks for the size through the seek callback, and the position must stay put then.
    // AVSEEK_FORCE is a hint lseek does not know, so it is masked out below.
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

} // namespace

PrivateAVOutput::PrivateAVOutput(const QString& path)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw std::runtime_error("output file not created");
    constexpr int size = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(size));
    if (buffer)
        m_io = avio_alloc_context(buffer, size, 1, &m_fd, readIn, writeOut, seekTo);
    if (!m_io) {
        // A constructor that throws runs no destructor, so the buffer and the descriptor are
        // released here.
        av_free(buffer);
        ::close(m_fd);
        throw std::runtime_error("no memory");
    }
}

PrivateAVOutput::~PrivateAVOutput()
{
    if (m_io) {
        // libav may have replaced the buffer given at the start, so the current one is freed,
        // before its context.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void PrivateAVOutput::attach(AVFormatContext* format)
{
    format->pb = m_io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
}

bool PrivateAVOutput::flush()
{
    avio_flush(m_io);
    return m_io->error >= 0 && ::fsync(m_fd) == 0;
}

} // namespace qelt
