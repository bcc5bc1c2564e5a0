// Renders the families section (the memberships list, the empty state, a family's page
// with its crest, counts, hub strip and actions), the chat's hub strip and the moderation
// page, light and dark, at the window's width, at its narrowest beside the list and alone in a
// narrow window, to PNG files:
// FamiliesShots <folder>.

#include "Account/SectionUnread.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "CommunityServices/CommunityServices.h"
#include "Families/FamiliesSection.h"
#include "Families/FamiliesText.h"
#include "Families/FamiliesStores.h"
#include "Families/FamilyDetailStore.h"
#include "Families/FamilyHub.h"
#include "Families/FamilyModerationStore.h"
#include "Families/FamilyScreens.h"
#include "PaneNavigation/PaneNavigator.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using namespace qelt;

// The demo's families as anna sees them; with `empty` she has none.
class MadeUpServer final : public HTTPExchangePort {
public:
    // exchange() reads this on each /families/mine request, so main can flip it between two
    // sections while the same server object stays behind the client. The other answers do not look
    // at it.
    bool empty = false;
    // Every answer is ready at once, since nothing is awaited here. Paths are compared whole,
    // apart from the "/join" ending, so "/families/fam-petrov" does not catch
    // "/families/fam-petrov/requests".
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        // The reference stays valid for the whole call because request is taken by value and so
        // lives in the coroutine's own frame.
        const QString& path = request.path;
        // The four memberships differ in what a row has to show: a moderator, a plain member, a
        // pending one without a count and a rejected one with a very long name. fam-petrov stands
        // first because main opens the front item, and it is the one family that has a page and
        // requests below.
        if (path == u"/families/mine")
            co_return APIResponse(200, empty ? QByteArray("[]") : QByteArray(R"([
                {"id": "m1", "role": "moderator", "status": "approved",
                 "family": {"id": "fam-petrov", "name": "Петровы", "_count": {"memberships": 5}}},
                {"id": "m2", "role": "user", "status": "approved",
                 "family": {"id": "fam-smirnov", "name": "Смирновы", "_count": {"memberships": 2}}},
                {"id": "m3", "role": "user", "status": "pending", "family": {"id": "fam-kuz", "name": "Кузнецовы"}},
                {"id": "m4", "role": "user", "status": "rejected",
                 "family": {"id": "fam-long", "name": "Очень-очень-длинная-фамилия-Сергеевых-Кузнецовых"}}])"));
        // The answer is the same whatever was searched for. The entry at index 1, fam-petrovskie,
        // is not among the memberships above, which matters for the join in main.
        if (path == u"/families/search")
            co_return APIResponse(200, R"([
                {"id": "fam-petrov", "name": "Петровы", "_count": {"memberships": 5}},
                {"id": "fam-petrovskie", "name": "Петровские", "_count": {"memberships": 1}},
                {"id": "fam-long", "name": "Петровы-Водкины-Сосновские из Тверской губернии", "_count": {"memberships": 21}}])");
        // Matching the ending accepts a join to any family id; the 204 carries no body.
        if (path.endsWith(u"/join"))
            co_return APIResponse(204, QByteArray());
        if (path == u"/families/fam-petrov")
            co_return APIResponse(200, R"({"id": "fam-petrov", "name": "Петровы",
                "description": "Род Петровых из Сосновки: собираем древо и встречаемся летом на даче.",
                "_count": {"memberships": 5, "persons": 6}, "myMembership": {"role": "moderator", "status": "approved"}})");
        // One request comes with a message and one without, so both forms of the row are drawn.
        if (path == u"/families/fam-petrov/requests")
            co_return APIResponse(200, R"([
                {"id": "j1", "message": "Я внучка Марии Ивановны", "user": {"login": "olya", "lastName": "Петрова", "firstName": "Ольга"}},
                {"id": "j2", "user": {"login": "dima", "lastName": "Петров", "firstName": "Дмитрий"}}])");
        if (path == u"/families/fam-petrov/tree/requests/pending")
            co_return APIResponse(200, R"([{"id": "t1", "kind": "add_person",
                "payload": {"lastName": "Петров", "firstName": "Пётр"}, "author": {"lastName": "Петрова", "firstName": "Ольга"}}])");
        // A path that is not listed gets an error answer instead of leaving its caller waiting. A
        // new view that asks for something else needs its own branch above.
        co_return APIResponse(404, R"({"message": "Not found"})");
    }
};

// Every chat made here belongs to fam-petrov, the family that the hub strip and the subgroups page
// in main are built for. The texts go through fromUtf8 because the titles are Cyrillic.
ChatSummary chat(const char* id, const char* title, const char* type, qint64 unread = 0)
{
    ChatSummary c;
    c.id = QString::fromUtf8(id);
    c.title = QString::fromUtf8(title);
    c.type = QString::fromUtf8(type);
    c.familyId = QStringLiteral("fam-petrov");
    c.unread = unread;
    c.lastText = QStringLiteral("Кто едет в субботу?");
    return c;
}

// Runs the event loop for the full 300 ms and has no early way out. processEvents returns as soon
// as nothing is pending, so the loop keeps asking until the deadline; that way answers, timers and
// repaints that are queued late are still handled.
void settle()
{
    const QDeadlineTimer deadline(300);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Shows the widget, lets it settle and writes what it looks like at that moment, so changes made
// just before the call get their 300 ms too. It returns false when the picture is null or cannot
// be written, and prints the path only for a file that was saved. Calling it again on a widget
// already on screen just settles and grabs once more.
bool saved(QWidget& widget, const QString& path)
{
    fillWithBackground(widget);
    widget.show();
    settle();
    if (!widget.grab().save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

// Builds one client over the made-up server, then walks through two looks and three widths. Each
// of these six combinations makes a section without families, a section with them that is led from
// page to page, and then the moderation, hub and subgroups views on their own. A failed save does
// not stop the run; it only turns the exit code into 1.
int main(int argc, char** argv)
{
    using namespace qelt;
    // Has to come before QApplication, which picks its platform plugin while it is being
    // constructed.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "FamiliesShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;

    // Declared before the cache that writes into it, so the folder is removed only after the cache
    // is gone.
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    cache.setUser(QStringLiteral("d1"));
    // Blocks until the cache has loaded for this user, so that no request starts against a
    // half-loaded one.
    cache.whenLoaded().waitForFinished();
    auto server = std::make_shared<MadeUpServer>();
    APIClient client(server, tokens, cache);
    // The token is stored first and the client is told about it second, with the same string.
    // waitFor keeps the event loop running until the client has finished with it, so the requests
    // below start signed in.
    tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
    QCoro::waitFor(client.didSaveTokens(QStringLiteral("access")));

    auto context = std::make_shared<FamiliesContext>();
    // The unread counts cover none, one digit and three digits (0, 3 and 150).
    std::vector<ChatSummary> chats{chat("petrovy", "Петровы", "family"), chat("dacha", "Дача в Сосновке", "group", 3),
                                   chat("recipes", "Рецепты бабушки", "group"), chat("sport", "Спорт", "group", 150)};
    SectionUnread unread;
    unread.events = 2;
    unread.voting = 1;
    // The callbacks hold references to locals of main, which outlive every view below. Each call
    // returns a copy, so a view cannot change the list for the next one.
    context->chats = [&chats] { return chats; };
    context->sectionUnread = [&unread] { return unread; };
    context->eventCounts = [] { return std::optional(EventDayCounts{0, 2, 0, 3}); };
    context->user = [] {
        User anna;
        anna.lastName = QStringLiteral("Петрова");
        return std::optional(anna);
    };

    int failures = 0;
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        for (const int width : {1000, 720, 360}) {
            // The pages beside the list, or alone in the narrow section (a window of 420 beside the rail).
            const int paneWidth = width >= FamiliesSection::wideFrom ? width - 340 : width;
            // Part of every file name, for example "dark-720" in section-family-dark-720.png, so
            // that no combination overwrites another's file.
            const QString tag = QStringLiteral("%1-%2").arg(dark ? u"dark"_qs : u"light"_qs).arg(width);
            for (const bool empty : {false, true}) {
                // Must be set before the section is made, because the section's loading asks for
                // /families/mine and gets whatever the flag says at that moment.
                server->empty = empty;
                // New services for each pass, so the stores filled with families are not reused
                // for the empty state. They are declared before the section and therefore
                // destroyed after it.
                CommunityServices community(client, nullptr);
                // The callback refers to this pass's services while the context lives on until the
                // end of main, so it is cleared again at the end of the pass.
                context->families = [&community] { return FamiliesPagesPort(&community); };
                FamiliesSection section(FamiliesPagesPort(&community).myFamilies(), context);
                section.resize(width, 640);
                section.show();
                // Gives the memberships time to arrive. Opening the front item below relies on
                // them being loaded and not empty.
                settle();
                // Only the narrow section needs a shot of the list by itself, taken before a
                // family is opened over it; in the wide one the list stays beside the page.
                if (!empty && width < FamiliesSection::wideFrom)
                    failures += !saved(section, shots.dir.filePath(u"section-list-"_qs + tag + u".png"_qs));
                if (!empty)
                    section.open(community.myFamilies().items()->front());
                failures += !saved(section, shots.dir.filePath((empty ? u"section-empty-"_qs : u"section-family-"_qs) + tag + u".png"_qs));
                if (!empty) {
                    // A page pushed over the family's own, with the one way back.
                    section.navigator().push(
                        [&community](PaneNavigator& nav) -> QWidget* {
                            // Here the page gets the section's navigator, while the moderation
                            // view shot on its own further down gets none.
                            return new FamilyModerationView(FamiliesPagesPort(&community).familyModeration(u"fam-petrov"_qs),
                                                            u"Петровы"_qs, &nav);
                        },
                        FamiliesText::moderationTitle(u"Петровы"_qs));
                    settle();
                    failures += !saved(section, shots.dir.filePath(u"section-pushed-"_qs + tag + u".png"_qs));
                    section.find();
                    failures += !saved(section, shots.dir.filePath(u"section-find-"_qs + tag + u".png"_qs));
                    if (auto* find = section.findChild<FindFamilyView*>()) {
                        find->field()->setText(QStringLiteral("Петров"));
                        // The results have to be in before join(1), which picks by position. In
                        // the made-up answer that is fam-petrovskie, and the settling inside
                        // saved() then lets the 204 arrive before the picture is taken.
                        find->search();
                        settle();
                        find->join(1);
                        failures += !saved(section, shots.dir.filePath(u"section-found-"_qs + tag + u".png"_qs));
                    }
                    section.create();
                    failures += !saved(section, shots.dir.filePath(u"section-create-"_qs + tag + u".png"_qs));
                }
                // Drops the reference to the services before they are destroyed at the closing
                // brace. The hub strip and the subgroups below are therefore drawn with no
                // families callback set.
                context->families = {};
            }
            {
                CommunityServices community(client, nullptr);
                FamilyModerationView moderation(FamiliesPagesPort(&community).familyModeration(u"fam-petrov"_qs), u"Петровы"_qs, nullptr);
                moderation.resize(paneWidth, 640);
                failures += !saved(moderation, shots.dir.filePath(u"moderation-joins-"_qs + tag + u".png"_qs));
                moderation.setTab(1);
                failures += !saved(moderation, shots.dir.filePath(u"moderation-tree-"_qs + tag + u".png"_qs));
            }
            {
                ChatFamilyHub hub(context, u"fam-petrov"_qs, u"Петровы"_qs);
                // The strip is as tall as it asks to be at this point; only its width follows the
                // pane.
                hub.resize(paneWidth, hub.sizeHint().height());
                failures += !saved(hub, shots.dir.filePath(u"hub-strip-"_qs + tag + u".png"_qs));
                SubgroupsView subgroups(context, u"fam-petrov"_qs, u"Петровы"_qs, true, nullptr);
                subgroups.resize(paneWidth, 480);
                failures += !saved(subgroups, shots.dir.filePath(u"subgroups-"_qs + tag + u".png"_qs));
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
