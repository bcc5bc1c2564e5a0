#pragma once
// The user's own channels as the chat list draws them, and the port through which the
// list reads and acts on them; the row actions are the channels' own swipe rules. With
// an empty port the list works without any channel.

#include "ChatListActions/ChannelSwipeRules.h"
#include "Values/Date.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>

#include <optional>
#include <vector>

namespace qelt {

struct ListChannelPost {
    QString id;
    QString text;
    std::optional<Date> createdAt;
    friend bool operator==(const ListChannelPost&, const ListChannelPost&) = default;
};

struct ListChannel {
    QString id;
    QString name;
    QString slug;
    bool subscribed = true;
    bool pinned = false;
    bool muted = false;
    std::optional<QString> role; // "owner" for the channel's owner
    std::optional<Date> createdAt;
    std::optional<ListChannelPost> lastPost;
    std::optional<QString> avatarUrl;

    // The second line: the last post, else "Канал · @slug".
    QString preview() const;
    // The last post's time when it has one, else the creation time.
    std::optional<Date> activity() const;
    // The channel as the swipe rules read it.
    VamoChannel channel() const;
    static ListChannel of(const VamoChannel& channel);

    friend bool operator==(const ListChannel&, const ListChannel&) = default;
};

class ChatListChannels : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const std::vector<ListChannel>& mine() const = 0;
    virtual const QSet<QString>& rowsInFlight() const = 0;
    // Set while the chat list is on screen; not published.
    virtual void setVisible(bool visible) = 0;
    virtual void refreshSoon() = 0;
    // The failure text, none on success or when nothing was done.
    virtual QCoro::Task<std::optional<QString>> perform(ChannelSwipeAction action, QString channelId) = 0;
    // As perform, returning at once: answered() gets its text on context, unless context
    // or these channels went meanwhile.
    void run(ChannelSwipeAction action, QString channelId, QObject* context,
             std::function<void(std::optional<QString>)> answered);

Q_SIGNALS:
    void mineChanged();
    void rowsInFlightChanged();
};

// No channels at all.
class NoChatListChannels final : public ChatListChannels {
    Q_OBJECT
public:
    using ChatListChannels::ChatListChannels;
    const std::vector<ListChannel>& mine() const override { return m_none; }
    const QSet<QString>& rowsInFlight() const override { return m_noIds; }
    void setVisible(bool) override {}
    void refreshSoon() override {}
    QCoro::Task<std::optional<QString>> perform(ChannelSwipeAction, QString) override { co_return std::nullopt; }

private:
    std::vector<ListChannel> m_none;
    QSet<QString> m_noIds;
};

} // namespace qelt
