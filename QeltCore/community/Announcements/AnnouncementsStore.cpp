#include "Announcements/AnnouncementsStore.h"

#include "Account/SectionUnreadStore.h"
#include "Values/Trimming.h"

namespace qelt {

AnnouncementsStore::AnnouncementsStore(std::optional<QString> familyId, AnnouncementsAPI api,
                                       std::shared_ptr<CommunityContext> context, SectionUnreadStore* sectionUnread,
                                       QObject* parent)
    : RemoteListStore<Announcement>([api, familyId](TaskContext ctx) { return api.list(familyId, std::move(ctx)); },
                                    [api, familyId](const TaskContext& ctx) { return api.savedList(familyId, ctx); },
                                    context, {}, parent)
    , m_familyId(std::move(familyId))
    , m_api(api)
    , m_sectionUnread(sectionUnread)
{
    if (!context)
        return;
    if (SocketEventRouter* events = context->events())
        reloadOnEvents(*events, {});
    reloadOn(context->bus(), [](const CommunityChange& change) { return change.is<CommunityChange::Announcements>(); });
}

QCoro::Task<bool> AnnouncementsStore::publish(QString text)
{
    const QString body = trimmed(text);
    if (body.isEmpty())
        co_return false;
    checkCurrent();
    // Told through the shared bus even when the page that published has gone meanwhile:
    // the other lists still show what is now out of date.
    const std::shared_ptr<CommunityContext> shared = context();
    auto sending = m_api.create(body, m_familyId, requestContext());
    co_await std::move(sending);
    if (shared)
        shared->publish(CommunityChange::announcements());
    co_return true;
}

QCoro::Task<void> AnnouncementsStore::markSeen()
{
    if (!m_sectionUnread)
        co_return;
    try {
        auto marking = m_sectionUnread->markSeen(QStringLiteral("announcements"));
        co_await std::move(marking);
    } catch (...) {
    }
}

} // namespace qelt
