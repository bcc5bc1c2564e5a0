/*
 * Loads an animation from disk and decodes it under fixed limits. readFile yields bytes of bounded
 * length, and decode tests the length again because it can be given bytes from elsewhere. decode
 * settles the type from the leading bytes, then the canvas, frame count and loop count, and
 * derives from the frame count one scaling side for the whole animation. Refusals travel as Error
 * through fail, while operating system errors leave readFile as std::system_error.
 */
#include "Media/ChatGIFDecoder116.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageReader>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelt {

namespace {

using Failure = ChatGIFDecoder116::Failure;

[[noreturn]] void fail(Failure failure)
{
    throw ChatGIFDecoder116::Error(failure);
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool isGIF(const QByteArray& data)
{
    // back() needs a non-empty array; it is reached only once six header bytes have matched. The
    // last byte must be the GIF trailer, so a file cut short is refused, and so is one with other
    // bytes after it.
    return (data.startsWith("GIF87a") || data.startsWith("GIF89a")) && data.back() == char(0x3B);
}

bool isPNG(const QByteArray& data)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return data.startsWith(signature);
}

quint32 bigEndian32(const QByteArray& data, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return quint32(quint8(data[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The PNG reader shows only the first frame of an animated PNG; its animation
// control chunk (before the image data) tells the frame count.
int pngFrameCount(const QByteArray& data)
{
    qsizetype at = 8;
    // A chunk is length, type, data and checksum, 12 bytes beyond its data, so the bound covers
    // the length and type read here. From 8, an IHDR of 13 data bytes leads to 8 + 12 + 13 = 33.
    while (at + 12 <= data.size()) {
        const quint32 length = bigEndian32(data, at);
        const QByteArray type = data.mid(at + 4, 4);
        // The clamp keeps a count above INT32_MAX from turning negative; a count of zero passes
        // through and decode refuses it.
        if (type == "acTL" && length >= 8 && at + 8 + 4 <= data.size())
            return int(std::min<quint32>(bigEndian32(data, at + 8), quint32(INT32_MAX)));
        if (type == "IDAT" || type == "IEND")
            break;
        if (length > quint32(data.size()))
            break;
        at += 12 + qsizetype(length);
    }
    return 1;
}

} // namespace

QString ChatGIFDecoder116::Error::description() const
{
    return failure == Failure::invalid ? QStringLiteral("animation invalid") : QStringLiteral("animation too large");
}

QByteArray ChatGIFDecoder116::readFile(const QUrl& url)
{
    if (!url.isLocalFile())
        fail(Failure::invalid);
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    Descriptor file;
    // No following of a link, and no waiting on a pipe: both are refused below anyway.
    file.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file.fd < 0) {
        if (errno == ELOOP)
            fail(Failure::invalid);
        throw std::system_error(errno, std::generic_category(), "open");
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        throw std::system_error(errno, std::generic_category(), "fstat");
    if (!S_ISREG(info.st_mode))
        fail(Failure::invalid);
    if (info.st_size < 1 || info.st_size > maxInputBytes)
        fail(Failure::tooLarge);
    // One byte over the limit: a file that grows past it after fstat fills the array and is
    // refused below, instead of being cut silently.
    QByteArray bytes(maxInputBytes + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(file.fd, bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "read");
        }
        if (got == 0)
            break;
        total += got;
    }
    if (total < 1 || total > maxInputBytes)
        fail(Failure::tooLarge);
    bytes.truncate(total);
    return bytes;
}

int ChatGIFDecoder116::frameBudgetSide(int frameCount)
{
    // Four bytes a pixel. With 160,000 pixels per frame the root is 400 and the side 392; with
    // 250,000 it is 492, which the cap lowers to 480.
    const qint64 perFrame = maxDecodedBytes / std::max(frameCount, 1) / 4;
    const int side = int(std::floor(std::sqrt(double(perFrame)))) - 8;
    return std::min(side, maxScaledSide);
}

double ChatGIFDecoder116::frameDelay(int milliseconds)
{
    return ChatAnimation116::delay(milliseconds / 1000.0);
}

// Shifts the reader's numbering back to the file's before ChatAnimation116 applies its rule: -1
// becomes 0, 0 becomes absent, 3 stays 3.
std::optional<int> ChatGIFDecoder116::repetitions(int loopCount)
{
    // The reader answers -1 for the file's "endless" 0 and 0 when there is no loop block.
    const std::optional<qint64> gifLoopCount =
        loopCount < 0 ? std::optional<qint64>(0) : loopCount == 0 ? std::nullopt : std::optional<qint64>(loopCount);
    const std::optional<qint64> plays = ChatAnimation116::repetitions(gifLoopCount);
    return plays ? std::optional<int>(int(*plays)) : std::nullopt;
}

ChatGIFDecoded116 ChatGIFDecoder116::decode(const QByteArray& data, bool sticker, const std::function<bool()>& cancelled)
{
    if (data.isEmpty() || data.size() > maxInputBytes)
        fail(Failure::tooLarge);
    const bool gif = isGIF(data);
    if (!gif && !(sticker && isPNG(data)))
        fail(Failure::invalid);
    // Six signature bytes and seven of the screen descriptor. The canvas size is read below from
    // bytes 6 to 9, low byte first, so 0x40 0x01 means 320.
    if (gif && data.size() < 13)
        fail(Failure::invalid);

    // QBuffer wants a pointer to a non-const array and reads from it in place, so copy must
    // outlive buffer and reader.
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, gif ? QByteArrayLiteral("gif") : QByteArrayLiteral("png"));
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        fail(Failure::invalid);
    // Frames are drawn on the GIF's canvas, whose size the header gives; the reader
    // answers the first frame's own rectangle instead.
    const QSize size = gif ? QSize(quint8(data[6]) | quint8(data[7]) << 8, quint8(data[8]) | quint8(data[9]) << 8)
                           : reader.size();
    if (!size.isValid())
        fail(Failure::invalid);
    const int count = gif ? reader.imageCount() : pngFrameCount(data);
    if (count < 1)
        fail(Failure::invalid);
    if (size.width() < 1 || size.width() > maxSide || size.height() < 1 || size.height() > maxSide
        || count > maxFrames || (!gif && count != 1))
        fail(Failure::tooLarge);
    const int loopCount = reader.loopCount();

    const int side = frameBudgetSide(count);
    ChatGIFDecoded116 decoded;
    decoded.width = size.width();
    decoded.height = size.height();
    for (int index = 0; index < count; ++index) {
        if (cancelled && cancelled())
            throw CancellationError();
        // A frame that fails to decode refuses the whole animation; the frames already gathered
        // are dropped.
        QImage frame = reader.read();
        if (frame.isNull() || frame.width() < 1 || frame.width() > maxSide || frame.height() < 1
            || frame.height() > maxSide)
            fail(Failure::invalid);
        // Asked after read(), the delay belongs to the frame just read.
        const int delay = reader.nextImageDelay();
        if (frame.width() > side || frame.height() > side)
            frame = frame.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (frame.format() != QImage::Format_ARGB32_Premultiplied)
            frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Counts the lines as stored, after scaling and conversion to four bytes a pixel, which is
        // what frameBudgetSide assumed.
        decoded.bytes += qint64(frame.bytesPerLine()) * frame.height();
        if (decoded.bytes > maxDecodedBytes)
            fail(Failure::tooLarge);
        decoded.frames.append(std::move(frame));
        decoded.delays.append(gif ? frameDelay(delay) : 0.1);
    }
    decoded.repetitions = gif ? repetitions(loopCount) : 1;
    return decoded;
}

} // namespace qelt
