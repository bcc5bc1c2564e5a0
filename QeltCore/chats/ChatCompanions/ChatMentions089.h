#pragma once
// Mentions of chat members, written "@" and the member's login: who may be mentioned,
// where mentions stand in a text, the composer's open query at its caret, the edit that
// picking a member makes, and the display form that shows members' names.
//
// Positions and lengths are in UTF-16 code units, the unit of the text views.

#include "ChatsApi/ChatInfoValues.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUuid>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace qelt {

// The chat's roster as the composer knows it.
struct ChatMentionContext089 {
    QUuid identity; // of the roster snapshot; only compared
    QString chatID;
    QString viewerID;
    std::vector<ChatMember> members; // in roster order
    bool canAccess = false;          // the viewer may see this roster
    QSet<QString> excludedIDs;       // never offered or projected

    friend bool operator==(const ChatMentionContext089&, const ChatMentionContext089&) = default;
};

struct ChatMentionRules089 {
    struct Range {
        qsizetype location = 0;
        qsizetype length = 0;

        qsizetype end() const { return location + length; }
        friend bool operator==(const Range&, const Range&) = default;
    };

    // The text views' not-found location.
    static constexpr qsizetype notFound = std::numeric_limits<qsizetype>::max();

    struct Token {
        Range range;   // the whole mention, "@" included
        QString login; // as written, without "@"
        friend bool operator==(const Token&, const Token&) = default;
    };
    struct Query {
        Range range;    // from the "@" to the end of the word the caret stands in
        QString prefix; // typed between "@" and the caret
        friend bool operator==(const Query&, const Query&) = default;
    };
    struct Edit {
        QString text;
        Range caret; // length 0
        friend bool operator==(const Edit&, const Edit&) = default;
    };
    struct Span {
        Range canonicalRange; // the token in the stored text
        Range displayRange;   // its label in the display text
        QString memberID;
        friend bool operator==(const Span&, const Span&) = default;
    };
    struct Projection {
        QString text;
        std::vector<Span> spans; // in text order
        friend bool operator==(const Projection&, const Projection&) = default;
    };

    // 1 to 32 ASCII letters, digits or "_".
    static bool validLogin(const std::optional<QString>& login);
    // The members that may be mentioned, in roster order: every record of a member
    // carries one valid login, and no other member's login differs from it in case only.
    static std::vector<ChatMember> members(const ChatMentionContext089& context, bool excludingSelf);
    // Mentions outside links and e-mail addresses, in text order.
    static std::vector<Token> tokens(QStringView text);
    // The mention being typed at a caret (an empty selection on a character boundary).
    static std::optional<Query> query(QStringView text, Range selection);
    // Writes the picked member's login over the query and puts the caret after one white
    // space behind it; none when the text moved on since `expected` was taken or the
    // member is no longer a candidate.
    static std::optional<Edit> insert(const ChatMember& member, QStringView text, Range selection,
                                      const Query& expected, const ChatMentionContext089& context);
    // The text with each mention of a candidate shown as "@" and its display name (or its
    // login when the name is blank).
    static Projection project(QStringView text, const ChatMentionContext089& context,
                              const std::function<QString(const ChatMember&)>& displayName);

    ChatMentionRules089() = delete;
};

} // namespace qelt
