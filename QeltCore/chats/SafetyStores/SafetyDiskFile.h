#pragma once
// The small owner-tagged JSON file of a safety store: {"userId", "values", "users"},
// written whole and atomically (0600, in a private folder). Blocking: run it on a worker.

#include "Account/BlockedUser.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace qelt {

struct SafetyDiskFile {
    struct Payload {
        std::optional<QString> userId;
        QStringList values;
        std::optional<std::vector<BlockedUser>> users;
        friend bool operator==(const Payload&, const Payload&) = default;
    };

    std::optional<QString> url;

    // $XDG_DATA_HOME/qelt/safety.
    static QString directory();
    static SafetyDiskFile in(const std::optional<QString>& folder, const QString& name);

    // None for no file, one that does not decode, no "values", or a key of another type.
    std::optional<Payload> read() const;
    // Failures are ignored: the store in memory stays what counts.
    void write(const Payload& payload) const;
    void remove() const;

    static QByteArray encoded(const Payload& payload);
    static std::optional<Payload> decoded(const QByteArray& bytes);
    // The file as the parsed tree reads it: what the one-pass reading of decoded must give,
    // text for text, and what it falls back on where that reading refuses.
    static std::optional<Payload> decodedThroughTheTree(const QByteArray& bytes);
};

} // namespace qelt
