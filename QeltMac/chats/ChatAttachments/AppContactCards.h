#pragma once
// The feed's contact cards of vCard files, for the signed-in account: downloaded once, at
// most a card's size, into the temporary folder and deleted as soon as read (the media
// files keep nothing of it), or read from this computer's file for one not uploaded yet
// on a worker of their own; kept for that sign-in only and dropped when it ends or another
// one comes. A file that holds no card is asked for again only after a pause, so that a
// feed that lays itself out often does not fetch it each time. Main thread.

#include "ChatFeed/FeedContactCards.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class ContactCardPresentation110;
class MediaFiles;
class SerialQueue;

class AppContactCards final : public FeedContactCards {
    Q_OBJECT
public:
    static constexpr qint64 retryAfterMs = 60'000;

    // `owner`: the signed-in user's id, none while nobody is.
    AppContactCards(MediaFiles& files, std::function<std::optional<QString>()> owner, QObject* parent = nullptr);
    ~AppContactCards() override;

    std::optional<ContactCard110> card(const Attachment& attachment) override;
    // The sign-in ended: every card read under it goes, and a read still running for it is
    // not kept, so the next sign-in (the same user's too) reads for itself.
    void endSignIn();
    bool failed(const Attachment& attachment) const override { return m_missed.contains(attachment.url); }

private:
    ContactCardPresentation110* presentationFor(const QString& owner);

    MediaFiles& m_files;
    std::function<std::optional<QString>()> m_owner;
    std::unique_ptr<SerialQueue> m_worker;
    std::unique_ptr<ContactCardPresentation110> m_presentation;
    // Which sign-in's cards are kept: a read that began under another one ends unseen.
    quint64 m_signIn = 0;
    QSet<QString> m_reading;
    // When a read that found no card ended, by address.
    QHash<QString, qint64> m_missed;
};

} // namespace qelt
