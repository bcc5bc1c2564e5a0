#pragma once
// One item of a media batch the composer hands an open chat: the files of one album
// and its caption.

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct OutgoingMedia {
    struct File {
        QString path;
        std::optional<QString> name; // shown to the receiver
        QString kind = QStringLiteral("image");
        std::optional<qint64> width;
        std::optional<qint64> height;
        friend bool operator==(const File&, const File&) = default;
    };

    std::vector<File> files;
    std::optional<QString> text;

    friend bool operator==(const OutgoingMedia&, const OutgoingMedia&) = default;
};

} // namespace qelt
