#pragma once
// What a group's new avatar file must be before it is uploaded.

#include <QtCore/QString>

namespace qelt {

struct GroupAvatarRules {
    static constexpr qint64 maxBytes = 12'582'912; // 12 MiB

    // Throws APIError.http with a "message": 400 for an extension other than jpg,
    // jpeg, png, webp or gif and for an unreadable or empty file, 413 above maxBytes.
    static void validateFile(const QString& path);

    GroupAvatarRules() = delete;
};

} // namespace qelt
