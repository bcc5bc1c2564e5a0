/*
 * Resolves contact cards by key and keeps at most maxCards of them for one owner. Both card() and
 * resolve() pass through allows() first, which empties the cache once the owner no longer holds.
 * On a miss, resolve() awaits the given reader, asks allows() again and only then stores the card.
 * The two reader factories supply such readers, for a server address or a local file.
 */
#include "ContactCardPresentation110/ContactCardPresentation110.h"

#include "MediaCache/MediaFiles.h"
#include "Support/AwaitOnWorker.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>

namespace qelt {

ContactCardPresentation110::ContactCardPresentation110(QString owner, Check isCurrent, QObject* parent)
    : QObject(parent), m_owner(std::move(owner)), m_isCurrent(std::move(isCurrent))
{
}

void ContactCardPresentation110::wipe()
{
    m_cards.clear();
    m_order.clear();
}

bool ContactCardPresentation110::allows(const Check& admission)
{
    // A missing or refusing admission leaves the cards in place; only a lost owner wipes them.
    if (!m_owner.isEmpty() && m_isCurrent && m_isCurrent())
        return admission && admission();
    wipe();
    return false;
}

std::optional<ContactCard110> ContactCardPresentation110::card(const QString& key, const Check& admission)
{
    if (!allows(admission))
        return std::nullopt;
    const auto found = m_cards.constFind(key);
    if (found == m_cards.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<std::optional<ContactCard110>> ContactCardPresentation110::resolve(QString key, Check admission,
                                                                               Reader read)
{
    if (!allows(admission))
        co_return std::nullopt;
    if (const auto found = m_cards.constFind(key); found != m_cards.cend())
        co_return ContactCard110(*found);
    // The object may be destroyed during the wait, so members are reached only through this
    // pointer afterwards.
    QPointer<ContactCardPresentation110> self(this);
    std::optional<ContactCard110> card;
    if (read) {
        auto reading = read();
        card = co_await std::move(reading);
    }
    // The chat may have closed, or the sign-in moved, while the file was read.
    if (!self || !self->allows(admission) || !card)
        co_return std::nullopt;
    self->m_cards.insert(key, *card);
    // Two resolutions of one key can both miss and read; removing it first keeps the key in the
    // order once, as the newest.
    self->m_order.removeAll(key);
    // The new card is already in the hash but not yet in the order: with 256 other keys the oldest
    // goes, and both end at 256.
    if (self->m_order.size() >= maxCards)
        self->m_cards.remove(self->m_order.takeFirst());
    self->m_order.append(key);
    co_return card;
}

QString ContactCardPresentation110::downloadFolder()
{
    return QDir::tempPath() + QStringLiteral("/mac-contact110");
}

ContactCardPresentation110::Reader ContactCardPresentation110::mediaFileReader(MediaFiles& files, QString url,
                                                                               QString folder)
{
    QPointer<MediaFiles> media(&files);
    // The captures live in the closure, not in the coroutine frame, so a Reader must outlive its
    // task; resolve() ensures this by holding it as a parameter.
    return [media, url = std::move(url), folder = std::move(folder)]() -> QCoro::Task<std::optional<ContactCard110>> {
        if (!media)
            co_return std::nullopt;
        const std::optional<QUrl> address = media->address(url);
        if (!address)
            co_return std::nullopt;
        // Filled on the worker before the awaiting frame resumes.
        auto card = std::make_shared<std::optional<ContactCard110>>();
        auto reading = media->readOnce(*address, ContactCard110::maxBytes, folder,
                                       [card](const QString& path) { *card = ContactCard110::read(path); });
        if (!co_await std::move(reading))
            co_return std::nullopt; // the feed tells the card unread then
        co_return *card;
    };
}

ContactCardPresentation110::Reader ContactCardPresentation110::localFileReader(QString path, SerialQueue& worker)
{
    // Only the queue's address is kept, so the worker must outlive the reader.
    SerialQueue* queue = &worker;
    return [path = std::move(path), queue]() -> QCoro::Task<std::optional<ContactCard110>> {
        auto work = [path] { return ContactCard110::read(path); };
        auto reading = awaitOnWorker(*queue, std::move(work));
        co_return co_await std::move(reading);
    };
}

} // namespace qelt
