// Renders the own profile sheet (its root page, an upload running, a section page),
// the settings window's profile page narrow and wide, the person card (loaded, failed,
// blocked) and decorated avatars to PNG files, light and dark: ProfileShots <folder>.
// The server is a made-up one in this program; nothing is fetched. Runs under any
// platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/CurrentUserSource.h"
#include "Account/ProfileStore.h"
#include "Account/SecurityStore.h"
#include "Account/UserCardStore.h"
#include "SecurityPages/SecurityPane.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "Profile/MyProfileSheet.h"
#include "Profile/PersonCardView.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using namespace qelt;

// Boris's card for "/users/u2"; every other person is unknown.
class MadeUpServer final : public HTTPExchangePort {
public:
    // Answers at once without awaiting anything, and ignores the token. Paths are compared whole,
    // and whatever is not listed, such as "/users/nobody", ends in the 404 that gives the failed
    // card.
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        // The two sessions differ in shape: s1 names its device outright, while s2 has only a user
        // agent, so the security page is drawn with both.
        if (request.path == QStringLiteral("/users/me/sessions"))
            co_return APIResponse(200, R"([{"id": "s1", "deviceKind": "desktop", "deviceName": "Этот компьютер",
                "ip": "127.0.0.1", "createdAt": "2026-12-01T09:00:00Z"}, {"id": "s2", "userAgent": "VAMO Android 3.2",
                "ip": "10.0.0.7", "createdAt": "2026-11-20T18:30:00Z"}])");
        // One body serves both ids, with the asked id spliced in. "/users/" is seven characters,
        // so mid(7) of "/users/u3" is "u3" and the card carries the id it was asked for.
        if (request.path == QStringLiteral("/users/u2") || request.path == QStringLiteral("/users/u3"))
            co_return APIResponse(200, R"({"id": ")" + request.path.mid(7).toUtf8() + R"(", "login": "boris",
                "firstName": "Борис", "lastName": "Петров", "phone": "+7 900 123-45-67",
                "birthDate": "1985-07-14", "gender": "male", "maritalStatus": "married",
                "bio": "Собираю семейный архив, люблю рыбалку."})");
        co_return APIResponse(404, R"({"message": "Пользователь не найден"})");
    }
};

// The signed-in user, with the same id u1 that main gives to the cache. The bio and the birth date
// are filled so that the profile has them to show.
class Alice final : public CurrentUserSource {
public:
    Alice()
    {
        m_user.id = QStringLiteral("u1");
        m_user.login = QStringLiteral("alice");
        m_user.firstName = QStringLiteral("Алиса");
        m_user.lastName = QStringLiteral("Иванова");
        m_user.bio = QStringLiteral("Веду наше семейное древо с 2019 года.");
        m_user.birthDate = BirthDay{1990, 3, 5};
    }
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }

private:
    User m_user;
};

// Every state of the decoration, one person each.
class Decorations final : public AvatarDecorationSource {
public:
    AvatarDecorationState state(const QString& userID) const override
    {
        // The digits after the first letter choose the state: "p3" gives 3. An id without a number
        // there gives 0, which is offline with no story.
        const int n = userID.mid(1).toInt();
        // Worked through for the row in main: p0 has nothing, p1 is online, p2 has an unseen
        // story, p3 a viewed one, and p4 is both online and unseen.
        return {n == 1 || n == 4, n == 2 || n == 4 ? AvatarStoryState115::unseen
                                  : n == 3      ? AvatarStoryState115::viewed
                                                : AvatarStoryState115::none};
    }
    // The states are fixed, so there is nothing to follow and no change to announce.
    void track(QSet<QString>, QUuid) override {}
};

// Keeps the event loop turning until the condition holds, for three seconds at most, and then a
// little longer for events posted late. It returns the same way on success and on timeout, so a
// picture is taken in either case.
void settle(const std::function<bool()>& done = {})
{
    const QDeadlineTimer deadline(3000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (done && !done() && !deadline.hasExpired());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    // The platform must be settled before the QApplication below is constructed, since that is
    // when Qt loads it.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "ProfileShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    const QDir& folder = shots.dir;
    ShotTheme theme;

    // Outlives the cache declared after it, which writes into this folder; the folder is deleted
    // when main ends.
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    cache.setUser(QStringLiteral("u1"));
    APIClient client(std::make_shared<MadeUpServer>(), tokens, cache);
    tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
    QCoro::waitFor(client.didSaveTokens(QStringLiteral("access")));
    Alice alice;
    ProfileStore profile(client, nullptr, alice);

    int failures = 0;
    // Shows the widget, lets it lay itself out, then grabs it. Failures are only counted, so the
    // remaining pictures are still made.
    const auto save = [&](QWidget& widget, const QString& name) {
        widget.show();
        settle();
        const QString path = folder.filePath(name);
        if (widget.grab().save(path))
            std::printf("%s\n", qPrintable(path));
        else
            ++failures;
        // Hidden again so that finished windows do not pile up on a real screen. The sheet is
        // saved three times, and each save shows it anew.
        widget.hide();
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        theme.setDark(dark);
        MyProfileContext context;
        context.profile = &profile;
        // Builds the page behind a row of the sheet. Only the security page is photographed, so
        // only it is real; the other screens get a label with their title. The parent given to the
        // new widget owns it.
        context.page = [&profile](ProfileScreen screen, std::function<void()>, QWidget* parent) -> QWidget* {
            if (screen == ProfileScreen::security)
                return new SecurityPane(std::make_shared<StoreSecurity>(profile.makeSecurity()), parent);
            auto* page = new QLabel(MyProfileSheet::title(screen) + QStringLiteral("\n\nЭкран в разработке"), parent);
            page->setAlignment(Qt::AlignCenter);
            return page;
        };
        {
            MyProfileSheet sheet(context, [] {});
            save(sheet, QStringLiteral("profile-sheet-%1.png").arg(look));
            // Sets the look of an upload directly, with no upload running. It is cleared after the
            // picture, before the same sheet opens its section page.
            sheet.root()->picker()->setBusy(true);
            save(sheet, QStringLiteral("profile-sheet-uploading-%1.png").arg(look));
            sheet.root()->picker()->setBusy(false);
            sheet.open(ProfileScreen::security);
            // The sheet is hidden at this point, after the last save. These passes let the page
            // that was just opened load its sessions before it is photographed.
            settle();
            save(sheet, QStringLiteral("profile-sheet-security-%1.png").arg(look));
        }
        for (const auto& [size, width] : {std::pair{QStringLiteral("narrow"), 380}, std::pair{QStringLiteral("wide"), 900}}) {
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            // The lambda holds its own copy of the context, but the profile in it is a pointer to
            // main's store, which outlives the window.
            column->addWidget(makeProfileSettingsPage([context] { return context; }, &window));
            window.resize(width, 320);
            save(window, QStringLiteral("profile-settings-%1-%2.png").arg(size, look));
        }
        for (const auto& [size, width] : {std::pair{QStringLiteral("narrow"), 420}, std::pair{QStringLiteral("wide"), 900}}) {
            // Each width gets a new pane with a new security store, so the wide picture owes
            // nothing to the state of the narrow one.
            SecurityPane pane(std::make_shared<StoreSecurity>(profile.makeSecurity()));
            pane.resize(width, 560);
            save(pane, QStringLiteral("security-pane-%1-%2.png").arg(size, look));
        }

        // The person card: loaded, failed and blocked.
        struct Card {
            const char* name;
            QString userId;
            bool blocked;
        };
        // The server decides the first two cases: u2 is answered and "nobody" is not. u3 loads
        // just as u2 does and is blocked only through the link below.
        for (const Card& card : {Card{"loaded", QStringLiteral("u2"), false}, Card{"failed", QStringLiteral("nobody"), false},
                                 Card{"blocked", QStringLiteral("u3"), true}}) {
            UserCardLinks links;
            // Empty unless the card is the blocked one, so the comparison below is false for u2
            // and "nobody". It is captured by value and does not depend on the loop variable.
            const QString blockedId = card.blocked ? card.userId : QString();
            links.isBlocked = [blockedId](const QString& id) { return id == blockedId; };
            for (const PersonCardView::Sheet kind : {PersonCardView::Sheet::person, PersonCardView::Sheet::user}) {
                PersonCardView sheet(profile.makeUserCard(card.userId), links, [] {}, nullptr, kind);
                sheet.show();
                // Either outcome ends the wait. Waiting for the value alone would cost the failed
                // card the full three seconds each time.
                settle([&] { return sheet.store().state().value() || sheet.store().state().errorMessage(); });
                // The two markers take the case and the look, giving for example
                // "person-card-failed-dark.png".
                const QString name = kind == PersonCardView::Sheet::user ? QStringLiteral("user-card-%1-%2.png")
                                                                         : QStringLiteral("person-card-%1-%2.png");
                save(sheet, name.arg(QString::fromLatin1(card.name), look));
            }
        }

        // Decorated avatars: offline, online, unseen, viewed, online and unseen.
        Decorations decorations;
        {
            QWidget row;
            // Handed to the row before any avatar is added to it. The row keeps to a source
            // declared before it, so the source is destroyed after the row and its avatars.
            AvatarDecorationSource::handTo(row, &decorations);
            fillWithBackground(row);
            auto* layout = new QHBoxLayout(&row);
            layout->setSpacing(12);
            // Five people at two sizes make ten avatars. The ids run from p0 to p4, the range for
            // which the source has distinct answers; the shared name keeps the decoration the only
            // difference between people.
            for (int i = 0; i < 5; ++i) {
                for (const double radius : {17.0, 28.0}) {
                    UserAvatarInput input;
                    input.firstName = QStringLiteral("Анна");
                    input.lastName = QStringLiteral("Иванова");
                    input.radius = radius;
                    input.userID = QStringLiteral("p%1").arg(i);
                    layout->addWidget(new UserAvatar(input, &row));
                }
            }
            save(row, QStringLiteral("avatars-decorated-%1.png").arg(look));
        }
    }
    return failures == 0 ? 0 : 1;
}
