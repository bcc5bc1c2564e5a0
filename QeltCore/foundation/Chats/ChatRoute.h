#pragma once
// Everything needed to open a chat and show it before anything of it is loaded.
// Every way of making a route to the system account gives the same route:
// read-only, marked as the system account, with its fixed title and avatar.

#include "Values/Date.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace qelt {

struct ChatSummary;
struct MessageSearchHit;

struct ChatRoute {
    bool readOnly = false;
    bool isSystemAccount = false;
    QString chatId;
    QString title;
    std::optional<QString> peerId;
    QString type;
    std::optional<QString> systemKey;
    std::optional<QString> avatarURL;
    std::optional<QString> familyId;
    std::optional<QString> highlightMessageId;
    std::optional<Date> highlightAt;

    // The given fields, then the system-account rule.
    static ChatRoute make(QString chatId, QString title, std::optional<QString> peerId, QString type,
                          std::optional<QString> systemKey = std::nullopt,
                          std::optional<QString> avatarURL = std::nullopt,
                          std::optional<QString> familyId = std::nullopt,
                          std::optional<QString> highlightMessageId = std::nullopt,
                          std::optional<Date> highlightAt = std::nullopt, bool readOnly = false,
                          bool isSystemAccount = false);
    // A chat-list row ("Чат" without a title), then the rule.
    static ChatRoute fromChat(const ChatSummary& chat);
    // The hit's chat, opened at the found message, then the rule.
    static ChatRoute fromHit(const MessageSearchHit& hit);
    // A family's main chat ("Фамилия" without a title): no peer, no section key.
    static ChatRoute family(const ChatSummary& chat);
    // A subgroup of the family ("Подгруппа" without a title): a group without peer,
    // section key or avatar.
    static ChatRoute subgroup(const ChatSummary& chat, QString familyId);

    bool canGroupCall() const;
    // Not read-only, not the system account, no section key, and a direct chat only
    // with its peer known.
    bool canCall() const;
    // A group or private chat without peer, section key or family.
    bool canAddPeople() const;
    bool isFamilyChat() const;
    // The family's section chats, where members' messages are proposals.
    bool isModeratedChat() const;
    bool isEventsChat() const;
    bool isAnnouncementsChat() const;
    bool isVotingChat() const;

    // A route whose peer is the system account is made read-only, marked, and given
    // the account's title and avatar; any other route is left as it is.
    void applySystemAccountRule();

    friend bool operator==(const ChatRoute&, const ChatRoute&) = default;
};

size_t qHash(const ChatRoute& route, size_t seed = 0) noexcept;

} // namespace qelt

template<>
struct std::hash<qelt::ChatRoute> {
    size_t operator()(const qelt::ChatRoute& route) const noexcept { return qelt::qHash(route); }
};
