#pragma once
// A photo or video picked in the gallery, as a private copy the application owns: the
// file is copied into the temporary media folder under a new UUID and its own extension,
// readable and writable by the user only. Files that are empty, of unknown size or larger
// than 512 MiB are refused. The copy blocks: run it on the media worker.

#include <QtCore/QUrl>

#include <optional>

namespace qelt {

struct MacPhotoSelection {
    static constexpr qint64 maxBytes = 536'870'912;

    QUrl url;

    // None when the file is refused or cannot be copied; then nothing is left behind.
    static std::optional<MacPhotoSelection> importFile(const QUrl& picked);

    friend bool operator==(const MacPhotoSelection&, const MacPhotoSelection&) = default;
};

} // namespace qelt
