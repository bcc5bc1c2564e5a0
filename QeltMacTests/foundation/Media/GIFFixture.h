#pragma once
// Writes small GIF files for the tests: a canvas, frames of one colour each with
// their delays, an optional loop block, and padding to an exact size.

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <optional>

namespace qelt::test {

struct GIFFrame {
    int width = 1;
    int height = 1;
    int delayCentiseconds = 10;
    quint8 colour = 1; // index into a four-colour table
};

inline void appendLE16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// LZW with 8-bit minimum code size and 9-bit codes throughout: a clear code before
// the table would need 10 bits, so every decoder reads it.
inline QByteArray lzwFrame(int pixels, quint8 colour)
{
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            codes.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    put(256);
    int sinceClear = 0;
    for (int i = 0; i < pixels; ++i) {
        if (sinceClear == 250) {
            put(256);
            sinceClear = 0;
        }
        put(colour);
        ++sinceClear;
    }
    put(257);
    if (count > 0)
        codes.append(char(bits & 0xFF));
    QByteArray blocks;
    blocks.append(char(8));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray chunk = codes.mid(at, 255);
        blocks.append(char(chunk.size()));
        blocks.append(chunk);
    }
    blocks.append(char(0));
    return blocks;
}

inline QByteArray gif(int canvasWidth, int canvasHeight, const QList<GIFFrame>& frames,
                      std::optional<int> loopCount = std::nullopt)
{
    QByteArray out("GIF89a");
    appendLE16(out, canvasWidth);
    appendLE16(out, canvasHeight);
    out.append(char(0xF0 | 0x07)); // global table of 256 colours
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 256; ++i) {
        out.append(char(i * 40 % 256));
        out.append(char(i * 80 % 256));
        out.append(char(i * 120 % 256));
    }
    if (loopCount) {
        out.append("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01", 16);
        appendLE16(out, *loopCount);
        out.append(char(0));
    }
    for (const GIFFrame& frame : frames) {
        out.append("\x21\xF9\x04\x00", 4);
        appendLE16(out, frame.delayCentiseconds);
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2C));
        appendLE16(out, 0);
        appendLE16(out, 0);
        appendLE16(out, frame.width);
        appendLE16(out, frame.height);
        out.append(char(0));
        out.append(lzwFrame(frame.width * frame.height, frame.colour));
    }
    out.append(char(0x3B));
    return out;
}

// Adds a comment block before the trailer so the file is exactly `size` bytes.
inline QByteArray paddedTo(QByteArray gifBytes, qsizetype size)
{
    qsizetype extra = size - gifBytes.size();
    if (extra < 5)
        return gifBytes;
    QByteArray comment("\x21\xFE", 2);
    qsizetype data = extra - 3; // introducer, label, terminator
    while (data > 0) {
        qsizetype block = std::min<qsizetype>(data, 256);
        // A block costs its length byte too, and a zero-length one would end the comment.
        if (data - block == 1)
            block -= 1;
        comment.append(char(block - 1));
        comment.append(QByteArray(block - 1, 'p'));
        data -= block;
    }
    comment.append(char(0));
    gifBytes.insert(gifBytes.size() - 1, comment);
    return gifBytes;
}

} // namespace qelt::test
