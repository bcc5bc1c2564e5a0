// Renders the moderation queue (families and proposals, the empty queue), a family's
// announcements (the list, the empty list for an administrator, a failed first load),
// the admin panel's figures and accounts, and the server's storage with a checked cleanup,
// light and dark, wide and at the pane's narrow width: AdminShots <folder>. The server is
// a made-up one in this program; nothing is fetched. Runs under any platform;
// QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Admin/AdminModerationScreen.h"
#include "Admin/AdminPanelScreen.h"
#include "Admin/AnnouncementsView.h"
#include "Announcements/AnnouncementsStore.h"
#include "Moderation/ModerationStore.h"
#include "AdminStorePorts/AdminStorePorts.h"
#include "Admin/AdminStorageScreen.h"
#include "SafetyStores/AdminConsole.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "CommunityKit/CommunityContext.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"

#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <QCoro/QCoroTask>

namespace {

using namespace qelt;

// Selects what the made-up server answers for the shot being taken. Main switches it between
// shots, so one server and one client serve the whole run.
enum class Mode { full, empty, failed };

// Times are reckoned back from now, so the announcements look equally old whenever the program
// runs: at(90) is an hour and a half ago, and at(2 * 24 * 60), which is 2880 minutes, is two days
// ago. The result is UTC in ISO form, as UTF-8 bytes ready to be joined into the JSON.
QByteArray at(int minutesAgo)
{
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODate).toUtf8();
}

class MadeUpServer final : public HTTPExchangePort {
public:
    // Not owned, and read without a null check, so it must be set before the first request. The
    // pointer is what lets the answers change although exchange is const.
    Mode* mode = nullptr;
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        // Both special modes are tested before the path, so they apply to all requests alike. The
        // empty answer is a JSON array, which suits the list paths; the shots that read objects,
        // the figures and the storage, run in full mode.
        if (*mode == Mode::failed)
            co_return APIResponse(503, R"({"message": "Сервер недоступен. Попробуйте позже."})");
        if (*mode == Mode::empty)
            co_return APIResponse(200, "[]");
        if (request.path == u"/families/pending")
            co_return APIResponse(200, R"([{"id": "fam-ivanov", "name": "Ивановы", "description": "Род Ивановых из Рязани: кузнецы и учителя, с 1880-х годов в Скопине",
                "createdBy": {"firstName": "Ольга", "lastName": "Петрова"}}])");
        if (request.path == u"/events/pending-moderation")
            co_return APIResponse(200, R"([{"id": "ev-proposal", "title": "Семейный квест в парке", "family": {"name": "Петровы"}}])");
        if (request.path == u"/announcements/pending-moderation")
            co_return APIResponse(200, R"([{"id": "an-proposal", "text": "В воскресенье уборка на кладбище, кто сможет? Нужны грабли, мешки и пара машин, чтобы отвезти мусор; собираемся у ворот в десять утра, потом чай у бабушки.", "family": {"name": "Петровы"}}])");
        if (request.path == u"/polls/pending-moderation")
            co_return APIResponse(200, R"([{"id": "po-new", "question": "Куда поедем летом?"}])");
        if (request.path == u"/admin/stats")
            co_return APIResponse(200, R"({"users": 5, "families": 2, "posts": 14, "events": 3, "chats": 9, "messages": 1287})");
        // Main waits for exactly four rows before it shoots the panel, so adding or removing an
        // account here means changing that number too. The first account, d4, is also the user the
        // program is signed in as.
        if (request.path == u"/admin/users")
            co_return APIResponse(200, R"([
                {"id": "d4", "firstName": "Дмитрий", "lastName": "Петров", "login": "dima", "isAdmin": true, "isActive": true},
                {"id": "d1", "firstName": "Анна", "lastName": "Смирнова", "login": "anna", "isAdmin": false, "isActive": true},
                {"id": "d3", "firstName": "Мария", "lastName": "Петрова", "middleName": "Ивановна", "login": "mama", "isAdmin": true, "isActive": true},
                {"id": "d7", "firstName": "Константин", "lastName": "Верхнеднепровский-Оболенский", "login": "kostya-verkhnedneprovsky", "isAdmin": false, "isActive": false}])");
        // The file counts agree: 42 + 1204 + 96 + 3 = 1345, the same total the cleanup preview
        // reports as scanned. Keep them in step when a folder is changed.
        if (request.path == u"/maintenance/disk")
            co_return APIResponse(200, R"({"uploadDir": "/srv/vamo/uploads", "totalFiles": 1345, "totalBytes": 2952790016,
                "dirs": [{"dir": "avatars", "files": 42, "bytes": 18874368}, {"dir": "chat", "files": 1204, "bytes": 2254857830},
                         {"dir": "statuses", "files": 96, "bytes": 671088640}, {"dir": "heritage", "files": 3, "bytes": 6291456, "isProtected": true}],
                "disk": {"freeBytes": 13102000000, "totalBytes": 42949672960}})");
        // The preview adds up as well: 1340 referenced, 3 candidates and 2 skipped as fresh make
        // the 1345 scanned, and the three sample sizes, 2,400,000 + 48,000,000 + 12,500,000, make
        // the 62,900,000 candidate bytes.
        if (request.path == u"/maintenance/cleanup/preview")
            co_return APIResponse(200, R"({"dryRun": true, "scheduleEnabled": true, "scannedFiles": 1345, "referencedInDb": 1340,
                "candidates": 3, "candidateBytes": 62900000, "skippedFresh": 2,
                "sample": [{"rel": "chat/2026-11/7f3a.jpg", "size": 2400000, "ageHours": 310, "reason": "unreferenced"},
                           {"rel": "chat/2026-11/91bc.mp4", "size": 48000000, "ageHours": 402.5, "reason": "unreferenced"},
                           {"rel": "statuses/old/12.mp4", "size": 12500000, "ageHours": 200, "reason": "expired"}]})");
        if (request.path == u"/announcements")
            co_return APIResponse(200, "[{\"id\": \"an-dacha\", \"authorName\": \"Мария Петрова\", \"text\": \"В субботу открываем дачный сезон: ключи у Марии Ивановны, электричка в 8:40.\", \"createdAt\": \"" + at(90)
                + "\"}, {\"id\": \"an-album\", \"authorName\": \"Дмитрий Петров\", \"text\": \"Соберём старые фотографии для семейного альбома — несите к бабушке до конца месяца.\\nСканирую сам, верну в целости.\", \"createdAt\": \""
                + at(2 * 24 * 60) + "\"}]");
        // In full mode a path without a branch above ends here as an error, so a screen that
        // starts asking for something new needs its answer added.
        co_return APIResponse(404, R"({"message": "нет"})");
    }
};

// Runs the event loop until done returns true, for at most about three seconds. Without a
// condition it makes a single pass. Running out of time is not reported: the caller goes on and
// shoots the state the view has reached.
void settle(const std::function<bool()>& done = {})
{
    const QDeadlineTimer deadline(3000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (done && !done() && !deadline.hasExpired());
    // The condition can turn true before the view has been laid out and repainted for it; these
    // extra passes deliver events posted in the meantime.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin while it is being
    // constructed.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "AdminShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;

    // Declared before the cache that writes into it, so the folder is deleted only after the cache
    // is gone.
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    // The same id as the administrator in the made-up accounts and as the panel's own user.
    // Loading is waited for here, so the first screen does not race the cache.
    cache.setUser(QStringLiteral("d4"));
    cache.whenLoaded().waitForFinished();
    // Declared ahead of the server and the client, so the pointer handed over below stays valid
    // for as long as either can use it.
    Mode mode = Mode::full;
    auto server = std::make_shared<MadeUpServer>();
    server->mode = &mode;
    APIClient client(server, tokens, cache);
    // The tokens are stored first and the client is then told and waited for, so signing in is
    // finished before a screen sends a request.
    tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
    QCoro::waitFor(client.didSaveTokens(QStringLiteral("access")));

    int failures = 0;
    // A shot that cannot be saved is counted and the run goes on, so one failure does not cost the
    // remaining pictures.
    const auto save = [&](QWidget& widget, const QString& name) {
        if (!saveShot(widget, shots.dir.filePath(name)))
            ++failures;
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        // Set before the widgets are built, so each screen is created under the scheme it is shot
        // in.
        theme.setDark(dark);
        for (const auto& [name, shown] : {std::pair{QStringLiteral("full"), Mode::full}, std::pair{QStringLiteral("empty"), Mode::empty}}) {
            for (int width : {420, 760}) {
                // The empty queue is shot wide only, which leaves three moderation pictures for
                // each look.
                if (shown == Mode::empty && width == 420)
                    continue;
                // The server reads the mode when a request arrives, so it has to be right before
                // the screen exists and starts loading.
                mode = shown;
                auto context = CommunityContext::make(client, nullptr);
                AdminModerationScreen screen(std::make_unique<StoreModeration>(std::make_unique<ModerationStore>(
                                                 ModerationAPI(client), FamiliesAPI(client), context)),
                                             nullptr);
                screen.resize(width, 720);
                screen.show();
                // State 0 is taken as not yet loaded; whatever follows it, content or the empty
                // page, is what gets shot.
                settle([&] { return screen.shownState() != 0; });
                save(screen, QStringLiteral("moderation-%1-%2-%3.png").arg(name).arg(width).arg(look));
                // Ended after the picture is saved, while the screen that uses the context is
                // still alive.
                context->end();
            }
        }
        // One row for each announcements picture. The name goes into the file name together with
        // the width, so the two rows called list do not overwrite each other.
        const struct {
            QString name;
            Mode mode;
            bool admin;
            int width;
        } pages[] = {{QStringLiteral("list"), Mode::full, false, 760},
                     {QStringLiteral("list"), Mode::full, false, 420},
                     {QStringLiteral("empty-admin"), Mode::empty, true, 760},
                     {QStringLiteral("failed"), Mode::failed, false, 760}};
        for (const auto& page : pages) {
            mode = page.mode;
            auto context = CommunityContext::make(client, nullptr);
            AnnouncementsView::Links links;
            // The link captures its own copy of the flag and so does not depend on the table row.
            const bool admin = page.admin;
            links.isAdmin = [admin] { return admin; };
            links.openProposals = [] {};
            // Each its own family, so no list remembered by another shot shows.
            AnnouncementsView view(std::make_unique<StoreAnnouncements>(std::make_unique<AnnouncementsStore>(
                                       page.name + QString::number(page.width), AnnouncementsAPI(client), context)),
                                   std::move(links), nullptr);
            view.resize(page.width, 640);
            view.show();
            // A failed first load also leaves state 0, so this wait serves the 503 row as well as
            // the lists.
            settle([&] { return view.shownState() != 0; });
            save(view, QStringLiteral("announcements-%1-%2-%3.png").arg(page.name).arg(page.width).arg(look));
            context->end();
        }
        for (int width : {420, 760}) {
            mode = Mode::full;
            AdminPanelScreen::Links links;
            // Names the signed-in account, which is one of the four in the list.
            links.me = [] { return std::optional<QString>(QStringLiteral("d4")); };
            AdminPanelScreen panel(std::make_shared<StoreAdminConsole>(std::make_shared<AdminStore>(AdminAPI(client))),
                                   std::move(links), nullptr);
            panel.resize(width, 900);
            panel.show();
            // Waits for the whole account list; the number must match the accounts the server
            // returns.
            settle([&] { return panel.model()->rowCount() == 4; });
            save(panel, QStringLiteral("panel-%1-%2.png").arg(width).arg(look));
        }
        for (int width : {420, 760}) {
            mode = Mode::full;
            // Kept in a variable because the program starts the cleanup check on the store itself,
            // while the screen sees the same store through its port.
            auto store = std::make_shared<AdminStore>(AdminAPI(client));
            AdminStorageScreen screen(std::make_shared<StoreAdminConsole>(store), nullptr);
            screen.resize(width, 720);
            screen.show();
            // Two steps in this order: the disk figures first, then the cleanup check, then a
            // second wait until the screen has taken up its result. Without that wait the picture
            // could show the page before the check.
            settle([&] { return screen.diskState() == 2; });
            QCoro::waitFor(store->previewCleanup());
            settle([&] { return screen.cleanupState() == 3; });
            save(screen, QStringLiteral("storage-%1-%2.png").arg(width).arg(look));
        }
    }
    // The count is reduced to 0 or 1 for the exit code. A complete run saves 22 pictures, 11 for
    // each look.
    return failures == 0 ? 0 : 1;
}
