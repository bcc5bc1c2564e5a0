#pragma once
// What a chat-list row offers: the swipe buttons at both edges, the menu of further
// actions with its dangerous part, the context menu, which actions ask first and how,
// the texts of success and failure, and whether a call can start from the row.

#include "Chats/ChatSummary.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <exception>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

enum class SwipeKind { unread, read, pin, unpin, more, archive, unarchive };

template <>
inline constexpr std::array<SwipeKind, 7> allCases<SwipeKind>{SwipeKind::unread,   SwipeKind::read, SwipeKind::pin,
                                                              SwipeKind::unpin,    SwipeKind::more, SwipeKind::archive,
                                                              SwipeKind::unarchive};

QString rawValue(SwipeKind kind);
template <> std::optional<SwipeKind> fromRawValue<SwipeKind>(QStringView raw);
QString label(SwipeKind kind);
// Drawn in green.
bool isGreen(SwipeKind kind);

enum class MoreItem { mute, unmute, info, favoriteAdd, favoriteRemove, clear, block, unblock, delete_ };

template <>
inline constexpr std::array<MoreItem, 9> allCases<MoreItem>{
    MoreItem::mute,  MoreItem::unmute, MoreItem::info,    MoreItem::favoriteAdd, MoreItem::favoriteRemove,
    MoreItem::clear, MoreItem::block,  MoreItem::unblock, MoreItem::delete_};

QString rawValue(MoreItem item); // "delete" for delete_
template <> std::optional<MoreItem> fromRawValue<MoreItem>(QStringView raw);

struct MoreMenu {
    std::vector<MoreItem> main;
    std::vector<MoreItem> danger; // listed after main

    friend bool operator==(const MoreMenu&, const MoreMenu&) = default;
};

struct ChatConfirm {
    QString title;
    QString text;
    QString button;

    friend bool operator==(const ChatConfirm&, const ChatConfirm&) = default;
};

struct ChatSwipeRules {
    static inline const QString archivedDone = QStringLiteral("Чат в архиве");
    static inline const QString unarchivedDone = QStringLiteral("Чат вернулся в список");
    static inline const QString clearedDone = QStringLiteral("Чат очищен");
    static inline const QString deletedDone = QStringLiteral("Чат удалён");
    static inline const QString notSupported = QStringLiteral("Сервер пока этого не умеет — скоро обновим");

    static std::vector<SwipeKind> start(const ChatSummary& chat, bool inArchive);
    static std::vector<SwipeKind> end(bool inArchive);
    static MoreMenu moreMenu(const ChatSummary& chat, bool favorite);
    static QString moreTitle(MoreItem item, const ChatSummary& chat);
    // None: the action runs at once.
    static std::optional<ChatConfirm> confirm(MoreItem item, const ChatSummary& chat);
    static QString who(const ChatSummary& chat);
    // A 404 means the server does not know the action yet. Call only with a thrown exception.
    static QString errorText(const std::exception_ptr& error);

    static std::vector<ChatSummary> mainChats(const std::vector<ChatSummary>& chats);
    static std::vector<ChatSummary> archivedChats(const std::vector<ChatSummary>& chats);

    ChatSwipeRules() = delete;
};

struct ChatRowMenuAction110 {
    struct Select {
        friend bool operator==(const Select&, const Select&) = default;
    };
    std::variant<SwipeKind, MoreItem, Select> value;

    static ChatRowMenuAction110 swipe(SwipeKind kind) { return {kind}; }
    static ChatRowMenuAction110 more(MoreItem item) { return {item}; }
    static ChatRowMenuAction110 select() { return {Select{}}; }

    friend bool operator==(const ChatRowMenuAction110&, const ChatRowMenuAction110&) = default;
};

struct ChatRowActions110 {
    // Calling by a full swipe is off.
    static constexpr bool allowsFullCallSwipe = false;

    // The context menu: select first, then read state and archive, then the further
    // actions, blocking only where it makes sense (not oneself, not the system account).
    // Pinning stays on the swipe.
    static std::vector<ChatRowMenuAction110> menu(const ChatSummary& chat, bool favorite,
                                                  const std::optional<QString>& myID);
    static bool canCall(const ChatSummary& chat, const std::optional<QString>& myID);
    // The same chat, whatever its last message or counts say.
    static bool sameIdentity(const ChatSummary& a, const ChatSummary& b);

    ChatRowActions110() = delete;
};

} // namespace qelt
