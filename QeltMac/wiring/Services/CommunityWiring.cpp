#include "Services/CommunityWiring.h"

#include "Support/SharedTask.h"

#include "Admin/AnnouncementsView.h"
#include "CommunityServices/CommunityServices.h"
#include "MainState/MainState.h"
#include "SectionKit/FamilySections.h"
#include "AdminStorePorts/AdminStorePorts.h"
#include "Services/AppServices.h"

namespace qelt::CommunityWiring {

void install(AppServices& services, MainState& state)
{
    AppServices* s = &services;
    MainState* main = &state;
    FamilySections::setPage(SectionKey::announcements,
                            [s, main](const QString& familyId, std::function<void()> closePane,
                                      PaneNavigator* navigator, QWidget* parent) {
                                return announcementsPage(*s, *main, familyId, std::move(closePane), navigator, parent);
                            });
}

QWidget* announcementsPage(AppServices& services, MainState& state, const QString& familyId,
                           std::function<void()> closePane, PaneNavigator* navigator, QWidget* parent)
{
    CommunityServices* community = services.community().current();
    if (!community)
        return nullptr;
    std::optional<QString> family;
    if (!familyId.isEmpty()) {
        family = familyId;
    } else {
        const QList<Membership> approved = community->myFamilies().approved();
        if (!approved.isEmpty())
            family = approved.first().family.id;
    }
    AnnouncementsView::Links links;
    AuthSession* auth = &services.auth();
    links.isAdmin = [auth] {
        const std::optional<User> user = auth->user();
        return user && user->isAdmin;
    };
    QPointer<MainState> main(&state);
    // The page the proposals chat is asked from; nothing opens once it is gone.
    auto page = std::make_shared<QPointer<QWidget>>();
    links.openProposals = [main, closePane, page, family] {
        startDetached([main, closePane, page, family]() -> QCoro::Task<void> {
            auto opening = FamilySections::openSectionProposals(SectionKey::announcements, family, main, closePane,
                                                         [page] { return !page->isNull(); });
            co_await std::move(opening);
        });
    };
    auto* view = new AnnouncementsView(std::make_unique<StoreAnnouncements>(community->announcementsStore(std::move(family))),
                                       std::move(links), navigator, parent);
    *page = view;
    return view;
}

} // namespace qelt::CommunityWiring
