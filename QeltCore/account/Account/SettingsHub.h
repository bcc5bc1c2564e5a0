#pragma once
// Rules of the settings screens that are not tied to one store: the choices of
// the status lifetime, the range of the photo status duration, and the system
// chats the hub links to.

#include <QtCore/QString>

#include <array>
#include <concepts>
#include <optional>
#include <vector>

namespace qelt {

// A chat of the list that may be one of the service's system chats: it has a
// `systemKey` and a `title`, each a text or an optional text.
template<typename Chat>
concept SystemKeyedChat = requires(const Chat& chat) {
    chat.systemKey;
    chat.title;
};

// A system-keyed chat that counts unread messages.
template<typename Chat>
concept UnreadSystemChat = SystemKeyedChat<Chat> && requires(const Chat& chat) {
    { chat.unread } -> std::convertible_to<qint64>;
};

struct SettingsHub {
    struct StatusTtlOption {
        int hours;
        QString label;
        friend bool operator==(const StatusTtlOption&, const StatusTtlOption&) = default;
    };
    struct SecondsRange {
        int lower;
        int upper;
    };

    // In the order the screen offers them; 0 hours means statuses never disappear.
    static const std::array<StatusTtlOption, 7>& statusTtlOptions();
    // The label of the matching option, else the number followed by " ч".
    static QString statusTtlLabel(qint64 hours);

    static constexpr SecondsRange statusPhotoSecondsRange{2, 30};
    static int sliderSeconds(qint64 seconds);

    struct ServiceChatUnread {
        qint64 admins = 0;
        qint64 suggestions = 0;
        friend bool operator==(const ServiceChatUnread&, const ServiceChatUnread&) = default;
    };
    // The unread messages of every chat keyed "admins" (counted for administrators
    // only) and of every chat keyed "suggestions"; one pass, nothing allocated.
    template<UnreadSystemChat Chat>
    static ServiceChatUnread serviceChatUnread(const std::vector<Chat>& chats, bool isAdmin)
    {
        ServiceChatUnread sums;
        for (const Chat& chat : chats) {
            const QString* key = textOf(chat.systemKey);
            if (!key || key->isEmpty())
                continue;
            if (isAdmin && *key == adminsKey)
                sums.admins += chat.unread;
            else if (*key == suggestionsKey)
                sums.suggestions += chat.unread;
        }
        return sums;
    }

    static inline const QString suggestionsKey = QStringLiteral("suggestions");
    static inline const QString adminsKey = QStringLiteral("admins");

    // The first chat with the system key "suggestions"; none without a list.
    template<SystemKeyedChat Chat>
    static std::optional<Chat> suggestionsChat(const std::optional<std::vector<Chat>>& chats)
    {
        return firstWithKey(chats, suggestionsKey);
    }
    // The chat's title, or "Предложения" without one.
    template<SystemKeyedChat Chat>
    static QString suggestionsTitle(const Chat& chat)
    {
        return titleOr(chat.title, QStringLiteral("Предложения"));
    }
    // The first chat with the system key "admins"; none without a list.
    template<SystemKeyedChat Chat>
    static std::optional<Chat> adminChat(const std::optional<std::vector<Chat>>& chats)
    {
        return firstWithKey(chats, adminsKey);
    }
    // The chat's title, or "Админы" without one.
    template<SystemKeyedChat Chat>
    static QString adminChatTitle(const Chat& chat)
    {
        return titleOr(chat.title, QStringLiteral("Админы"));
    }

private:
    static const QString* textOf(const QString& text) { return &text; }
    static const QString* textOf(const std::optional<QString>& text) { return text ? &*text : nullptr; }

    // An optional title that is there is the title, even when empty; a plain text
    // can only say "none" by being empty.
    static QString titleOr(const std::optional<QString>& title, const QString& fallback)
    {
        return title.value_or(fallback);
    }
    static QString titleOr(const QString& title, const QString& fallback)
    {
        return title.isEmpty() ? fallback : title;
    }

    template<typename Chat>
    static std::optional<Chat> firstWithKey(const std::optional<std::vector<Chat>>& chats, const QString& key)
    {
        if (!chats)
            return std::nullopt;
        for (const Chat& chat : *chats) {
            const QString* chatKey = textOf(chat.systemKey);
            if (chatKey && *chatKey == key)
                return chat;
        }
        return std::nullopt;
    }
};

} // namespace qelt
