#pragma once
// The bulk of a frame's picture: standard Base64 read from ASCII bytes a block at a
// time, with the widest instructions the processor has (chosen once, at first use).

#include <QtCore/QByteArray>
#include <QtCore/QStringView>

#include <optional>
#include <vector>

namespace qelt {

struct BroadcastBase64 {
    // Reads whole groups of four letters of the standard alphabet from the front of
    // `in` (padding is not a letter) and writes three bytes for each to `out`, which
    // has room for three bytes for every whole group of `size`. Stops before the first
    // group that holds anything else, or at the last whole group; answers the number of
    // letters read, a multiple of four. What it writes past the bytes of the groups read
    // (within that room) means nothing.
    using Blocks = qsizetype (*)(const char* in, qsizetype size, char* out);

    static qsizetype decodeBlocks(const char* in, qsizetype size, char* out);

    // A whole text of standard Base64 with padding, nothing else; none otherwise.
    static std::optional<QByteArray> decodeStrict(QStringView text);

    // Every form this processor can run, the plain one first; for tests and benchmarks.
    struct Form {
        const char* name;
        Blocks blocks;
    };
    static std::vector<Form> forms();
};

} // namespace qelt
