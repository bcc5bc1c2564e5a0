#pragma once
// The announcements of one family, or the general list: the community list store over
// the announcements' remembered list, reloaded on reconnection while shown and on the
// account's "announcements" change, with publishing and the section marked seen.

#include "Announcements/AnnouncementsAPI.h"
#include "CommunityKit/RemoteListStore.h"

namespace qelt {

class SectionUnreadStore;

class AnnouncementsStore final : public RemoteListStore<Announcement> {
    Q_OBJECT
public:
    AnnouncementsStore(std::optional<QString> familyId, AnnouncementsAPI api, std::shared_ptr<CommunityContext> context,
                       SectionUnreadStore* sectionUnread = nullptr, QObject* parent = nullptr);

    const std::optional<QString>& familyId() const { return m_familyId; }
    // The text trimmed; false, with nothing sent, when nothing is left. The request's
    // failure is thrown and nothing is told; on success every announcements list reloads.
    QCoro::Task<bool> publish(QString text);
    // Never fails; nothing without the section counters.
    QCoro::Task<void> markSeen();

private:
    std::optional<QString> m_familyId;
    AnnouncementsAPI m_api;
    QPointer<SectionUnreadStore> m_sectionUnread;
};

} // namespace qelt
