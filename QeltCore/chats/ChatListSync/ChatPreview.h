#pragma once
// The line under a chat-list row's title that tells what happened last in the chat:
// who wrote, a short text or a media word, and how far the user's own message got;
// with its spoken form for screen readers.

#include "Chats/ChatSummary.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

enum class LastTicks { sent, delivered, read };

template <>
inline constexpr std::array<LastTicks, 3> allCases<LastTicks>{LastTicks::sent, LastTicks::delivered, LastTicks::read};

QString rawValue(LastTicks ticks);
template <> std::optional<LastTicks> fromRawValue<LastTicks>(QStringView raw);
// "read" and "delivered" as they are; any other status, and none, reads as sent.
LastTicks lastTicksFromStatus(const std::optional<QString>& status);
QString spoken(LastTicks ticks);

enum class PreviewIcon { photo, video, voice, file, call, videoCall, callMissed, callNoAnswer };

QString spoken(PreviewIcon icon);

struct ChatPreview {
    static inline const QString noMessages = QStringLiteral("Нет сообщений");

    std::optional<QString> prefix; // "Name: " or "Вы: " in groups
    std::optional<LastTicks> ticks; // own messages only, never calls
    std::optional<PreviewIcon> icon;
    bool accent = false; // a voice message that was listened to
    bool alert = false; // a missed call from someone else
    QString text;

    // senderName is the caller's name for the last sender (a contact name, say); when
    // given it is used even when empty. Without a known own id no message counts as
    // the user's own.
    static ChatPreview of(const ChatSummary& chat, const std::optional<QString>& myId,
                          const std::optional<QString>& senderName);
    // Minutes, a colon and two digits of seconds: 65000 reads 1:05.
    static QString voiceDuration(qint64 ms);

    QString spoken() const;

    friend bool operator==(const ChatPreview&, const ChatPreview&) = default;
};

} // namespace qelt
