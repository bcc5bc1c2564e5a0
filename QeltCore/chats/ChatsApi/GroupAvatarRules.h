#pragma once
// What a group's new avatar file must be before it is uploaded.

#include "Chats/ChatRoute.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct GroupAvatarRules {
    static constexpr qint64 maxBytes = 12'582'912; // 12 MiB

    // Throws APIError.http with a "message": 400 for an extension other than jpg,
    // jpeg, png, webp or gif and for an unreadable or empty file, 413 above maxBytes.
    static void validateFile(const QString& path);
    // The 413 refusal of a file above maxBytes.
    [[noreturn]] static void refuseTooLarge();
    // Only an owner or admin of a plain group or private chat (no peer, section or
    // family) changes its photo.
    static bool canChange(const ChatRoute& route, const std::optional<QString>& myRole);

    GroupAvatarRules() = delete;
};

} // namespace qelt
