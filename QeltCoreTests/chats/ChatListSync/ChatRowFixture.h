/*
 * Lets a test describe a chat by naming just the fields that matter to it. Every setter writes
 * into the one held ChatSummary and returns the same Row, so calls chain, and the conversion at
 * the end hands over a copy. The ids helper goes the other way and reduces a list of chats to
 * something short enough to compare.
 */
#pragma once
// Chat-list rows for the tests, written field by field: Row("a").type("direct").unread(2).

#include "Chats/ChatSummary.h"

#include <QtCore/QString>

#include <vector>

namespace qelt::test {

class Row {
public:
    explicit Row(QString id = QString()) { m_chat.id = std::move(id); }
    // Not explicit, so a Row can stand in a braced list of ChatSummary or initialise one directly.
    operator ChatSummary() const { return m_chat; }
    ChatSummary chat() const { return m_chat; }

// The name is both the setter and the ChatSummary field, so the two must match exactly. For an
// optional field such as peerId, passing "" stores a present but empty string, while leaving the
// call out keeps it absent.
#define QELT_ROW_FIELD(name, type)                                                                                     \
    Row& name(type value)                                                                                              \
    {                                                                                                                  \
        m_chat.name = std::move(value);                                                                                \
        return *this;                                                                                                  \
    }
    QELT_ROW_FIELD(type, QString)
    QELT_ROW_FIELD(title, QString)
    QELT_ROW_FIELD(avatarURL, QString)
    QELT_ROW_FIELD(readOnly, bool)
    QELT_ROW_FIELD(isSystemAccount, bool)
    QELT_ROW_FIELD(peerId, QString)
    QELT_ROW_FIELD(systemKey, QString)
    QELT_ROW_FIELD(familyId, QString)
    QELT_ROW_FIELD(lastText, QString)
    QELT_ROW_FIELD(unread, qint64)
    QELT_ROW_FIELD(pinnedAt, Date)
    QELT_ROW_FIELD(muted, bool)
    QELT_ROW_FIELD(lastSenderId, QString)
    QELT_ROW_FIELD(lastSenderName, QString)
    QELT_ROW_FIELD(lastKind, QString)
    QELT_ROW_FIELD(lastDurationMs, qint64)
    QELT_ROW_FIELD(lastListened, bool)
    QELT_ROW_FIELD(lastCallMissed, bool)
    QELT_ROW_FIELD(lastCallVideo, bool)
    QELT_ROW_FIELD(lastStatus, QString)
    QELT_ROW_FIELD(archived, bool)
    QELT_ROW_FIELD(markedUnread, bool)
    QELT_ROW_FIELD(peerBlocked, bool)
#undef QELT_ROW_FIELD

private:
    ChatSummary m_chat;
};

// The rows' ids, in their order.
inline std::vector<QString> ids(const std::vector<ChatSummary>& chats)
{
    std::vector<QString> result;
    for (const auto& c : chats)
        result.push_back(c.id);
    return result;
}

} // namespace qelt::test
