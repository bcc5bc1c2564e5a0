/*
 * Answers a feed's request for a contact card at once from what is already read, or starts a read
 * in the background and answers with nothing. When the read ends, changed() is emitted so that the
 * feed can ask again. Addresses being read and addresses that gave no card are remembered, which
 * keeps repeated requests from starting repeated reads. All of it belongs to one sign-in, numbered
 * by m_signIn, and a read that ends under another number is discarded.
 */
#include "ChatAttachments/AppContactCards.h"

#include "ContactCardPresentation110/ContactCardPresentation110.h"
#include "Support/SerialQueue.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

namespace qelt {

AppContactCards::AppContactCards(MediaFiles& files, std::function<std::optional<QString>()> owner, QObject* parent)
    : FeedContactCards(parent)
    , m_files(files)
    , m_owner(std::move(owner))
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.contact-cards"),
                                             SerialQueue::Priority::utility))
{
}

// Defined here because the header only declares the types its unique_ptr members own, and deleting
// them needs the full types.
AppContactCards::~AppContactCards() = default;

ContactCardPresentation110* AppContactCards::presentationFor(const QString& owner)
{
    if (!m_presentation || m_presentation->owner() != owner) {
        // Another sign-in: nothing read under the last one is shown or kept.
        ++m_signIn;
        m_reading.clear();
        m_missed.clear();
        // A copy, so the check below does not depend on this object being alive.
        auto owners = m_owner;
        m_presentation = std::make_unique<ContactCardPresentation110>(
            owner, [owners, owner] { return owners && owners() == std::optional<QString>(owner); });
    }
    return m_presentation.get();
}

void AppContactCards::endSignIn()
{
    // The number has to move here as well: if the same user signs in again, the owner's id is
    // equal and could not tell an old read from a new one.
    ++m_signIn;
    m_presentation.reset();
    m_reading.clear();
    m_missed.clear();
}

std::optional<ContactCard110> AppContactCards::card(const Attachment& attachment)
{
    const std::optional<QString> owner = m_owner ? m_owner() : std::nullopt;
    if (!owner || owner->isEmpty() || attachment.url.isEmpty())
        return std::nullopt;
    ContactCardPresentation110* cards = presentationFor(*owner);
    const auto always = [] { return true; };
    if (std::optional<ContactCard110> known = cards->card(attachment.url, always))
        return known;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto missed = m_missed.constFind(attachment.url);
    // With the pause of 60000 ms, a miss noted at 100000 is still answered with nothing at 159999
    // and read again from 160000.
    if (m_reading.contains(attachment.url) || (missed != m_missed.cend() && now - *missed < retryAfterMs))
        return std::nullopt;
    // Noted before the read starts, so a further request for the address during the read stops at
    // the check above.
    m_reading.insert(attachment.url);
    QPointer<AppContactCards> self(this);
    QPointer<ContactCardPresentation110> presentation(cards);
    const QString url = attachment.url;
    // A card not uploaded yet (sending, or failed to send) is read where it lies.
    const std::optional<QString> local = attachment.localPath();
    auto read = local ? ContactCardPresentation110::localFileReader(*local, *m_worker)
                      : ContactCardPresentation110::mediaFileReader(m_files, url);
    // The lambda captures nothing and takes all it needs as parameters: the coroutine's frame
    // keeps its parameters across the wait, while captures would go with the temporary lambda at
    // the end of this statement.
    [](QPointer<AppContactCards> self, QPointer<ContactCardPresentation110> presentation, QString url,
       ContactCardPresentation110::Reader read, quint64 signIn) -> QCoro::Task<void> {
        std::optional<ContactCard110> card;
        if (presentation) {
            auto resolving = presentation->resolve(url, [] { return true; }, std::move(read));
            card = co_await std::move(resolving);
        }
        // A stale read leaves without touching m_reading: the set was cleared with the old
        // sign-in, and the same address in it now would belong to a newer read.
        if (!self || self->m_signIn != signIn || !presentation || self->m_presentation.get() != presentation.data())
            co_return;
        self->m_reading.remove(url);
        // The pause counts from the end of the read, not its start, so a slow download does not
        // use it up.
        if (!card)
            self->m_missed.insert(url, QDateTime::currentMSecsSinceEpoch());
        else
            self->m_missed.remove(url);
        // Either way the tile says something new.
        Q_EMIT self->changed();
    }(self, presentation, url, std::move(read), m_signIn);
    return std::nullopt;
}

} // namespace qelt
