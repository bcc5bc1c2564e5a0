// Renders the events and polls pages (the month calendar with a day's cards, an event's
// details, the create forms and their date picker, the polls column, the poll archive and a poll's votes), light
// and dark, at the window's width and at its narrowest: CommunityShots <folder>. The server
// is a made-up one in this program; nothing is fetched.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Account/CurrentUserSource.h"
#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "Community/CommunityOpeners.h"
#include "Community/EventPages.h"
#include "Community/PollPages.h"
#include "CommunityServices/CommunityServices.h"
#include "Dates/DartDateTime.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "Polls/PollsText.h"
#include "Realtime/RealtimePorts.h"
#include "SectionKit/SectionDateTimePicker.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using namespace qelt;

QByteArray at(int dayOffset, int hour, int minute)
{
    // Times are set from today's date in local time and sent as UTC with a Z: at(0, 9, 0) in a
    // zone three hours ahead gives 06:00Z. Adding the days to the date and not to a moment keeps
    // nine o'clock at nine across a clock change. In a zone five hours behind, at(3, 23, 30) is
    // 04:30Z of the day after, so a reader has to convert back before choosing the day.
    const QDate today = QDate::currentDate();
    return QDateTime(today.addDays(dayOffset), QTime(hour, minute)).toUTC().toString(Qt::ISODate).toUtf8();
}

class MadeUpServer final : public HTTPExchangePort {
public:
    // Only the path of the request is looked at; the token and the cancelling play no part. Paths
    // are compared whole, so /polls does not catch /polls/archived and the order of the tests is
    // free.
    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken) const override
    {
        if (request.path == u"/families/mine")
            co_return APIResponse(200, R"([{"status": "approved", "role": "member", "family": {"id": "fam-petrov", "name": "Петровы"}}])");
        // The raw strings are cut around each time: a piece ends with the JSON quote that opens
        // the value, and the next piece starts with the one that closes it. e1 and e2 fall on the
        // day of the run, e3 and e4 three and nine days on, which can be in the next month.
        if (request.path == u"/events")
            co_return APIResponse(200, R"([{"id": "e1", "title": "Пироги на даче у бабушки", "startsAt": ")" + at(0, 9, 0)
                + R"(", "location": "Дача, Сосновка", "familyName": "Петровы", "myRsvp": "going",
                     "description": "Привозите пироги и складные стулья."},
                    {"id": "e2", "title": "День рождения бабушки", "startsAt": ")" + at(0, 15, 0)
                + R"(", "location": "Кафе «Самовар»", "familyName": "Петровы"},
                    {"id": "e3", "title": "Звонок с родными из Владивостока", "startsAt": ")" + at(3, 23, 30) + R"("},
                    {"id": "e4", "title": "Разбор семейного альбома", "startsAt": ")" + at(9, 12, 0) + R"("}])");
        if (request.path == u"/events/e1/details")
            co_return APIResponse(200, R"({"id": "e1", "title": "Пироги на даче у бабушки", "startsAt": ")" + at(0, 9, 0)
                + R"(", "endsAt": ")" + at(0, 18, 0) + R"(", "location": "Дача, Сосновка", "familyName": "Петровы",
                     "creatorName": "Мария Ивановна", "createdAt": ")" + at(-5, 10, 0) + R"(",
                     "description": "Привозите пироги и складные стулья.",
                     "participants": [{"name": "Анна Смирнова", "rsvp": "going"}, {"name": "Мария Ивановна", "rsvp": "going"},
                                      {"name": "Ольга Петрова", "rsvp": "maybe"}, {"name": "Дмитрий Петров", "rsvp": "declined"}]})");
        // Three states of a poll: p1 open with a vote of one's own, p2 with counts and total left
        // out, p3 closed. In p1 the counts 2, 1 and 0 add up to the total of 3 and match the
        // voters, and d3, the signed-in user, is among the voters of the own choice o1; a change
        // to one needs the others changed too.
        if (request.path == u"/polls")
            co_return APIResponse(200, R"([{"id": "p1", "question": "Что готовим на дачу?", "votesPublic": true, "allowCustom": true,
                     "closesAt": ")" + at(10, 17, 0) + R"(", "total": 3, "myOptionId": "o1",
                     "options": [{"id": "o1", "text": "Шашлык", "count": 2, "voters": [{"userId": "d1", "userName": "Анна"}, {"userId": "d3", "userName": "Мария"}]},
                                 {"id": "o2", "text": "Плов", "count": 1, "voters": [{"userId": "d4", "userName": "Дмитрий"}]},
                                 {"id": "o3", "text": "Уха", "count": 0, "voters": []}]},
                    {"id": "p2", "question": "Когда собираемся на день рождения?",
                     "options": [{"id": "a", "text": "В субботу"}, {"id": "b", "text": "В воскресенье"}]},
                    {"id": "p3", "question": "Как назовём семейный чат?", "closed": true, "total": 2,
                     "options": [{"id": "x", "text": "Смирновы", "count": 0}, {"id": "y", "text": "Наш дом", "count": 2}]}])");
        if (request.path == u"/polls/archived")
            co_return APIResponse(200, R"([{"id": "p9", "question": "Куда едем летом?", "total": 5},
                    {"id": "p8", "question": "Какой торт заказать?", "total": 4}])");
        if (request.path == u"/polls/p1/details")
            co_return APIResponse(200, R"({"id": "p1", "question": "Что готовим на дачу?", "total": 3, "createdAt": ")" + at(-2, 12, 0)
                + R"(", "closesAt": ")" + at(10, 17, 0) + R"(", "votes": [{"userName": "Анна Смирнова", "optionText": "Шашлык", "createdAt": ")"
                + at(-1, 9, 5) + R"("}, {"userName": "Мария Ивановна", "optionText": "Шашлык"}, {"userName": "Дмитрий Петров", "optionText": "Плов"}]})");
        // A request for a path not listed ends at once with an error and does not leave a page
        // waiting.
        co_return APIResponse(404, R"({"message": "нет"})");
    }
};

class Mama final : public CurrentUserSource {
public:
    Mama()
    {
        // The same id as the cache's user in main() and as a voter of p1. Being an admin is set
        // here, on the user, while the membership the server reports has the role of a plain
        // member.
        m_user.id = QStringLiteral("d3");
        m_user.isAdmin = true;
    }
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }

private:
    User m_user;
};

class Silent final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

void settle()
{
    // Runs for the full 400 ms whether or not there is work, since nothing here tells when a page
    // has finished loading. With 18 pictures to a look, 36 in a run, the waits alone add up to
    // about 14 seconds.
    const QDeadlineTimer deadline(400);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    // Must come before the QApplication, whose constructor chooses the platform.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    // Read after the QApplication is made, which takes Qt's own options out of argc and argv.
    const ShotFolder shots = shotFolder(argc, argv, "CommunityShots");
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;

    // From here to the context, objects are built on ones declared above them, so the order has to
    // stay; the scratch folder, being first, is removed after the cache that lies in it is gone.
    QTemporaryDir scratch;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache(scratch.filePath(QStringLiteral("cache")));
    cache.setUser(QStringLiteral("d3"));
    cache.whenLoaded().waitForFinished();
    auto server = std::make_shared<MadeUpServer>();
    APIClient client(server, tokens, cache);
    // Sets up a signed-in state: the tokens are stored first, then the client is told, and both
    // are done before a page sends a request. The made-up server does not read them.
    tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
    QCoro::waitFor(client.didSaveTokens(QStringLiteral("access")));
    Silent silent;
    SocketEventRouter router(silent);
    CommunityServices community(client, &router);
    Mama mama;
    const CommunityViewContext context{std::make_shared<CommunityPagesPort>(&community, &mama), nullptr};

    int failures = 0;
    using Open = std::function<void(PaneNavigator&)>;
    const auto shot = [&](const QString& name, int width, int height, const Open& open) {
        // A new navigator and stack for each picture keep pages from piling up on one another. The
        // page is opened on a stack already shown, and settle() gives its requests and layout time
        // before it is drawn.
        PaneNavigator navigator([](PaneNavigator&) { return new QWidget; }, QStringLiteral("Семья"), [] {});
        PaneStack stack(navigator);
        fillWithBackground(stack);
        stack.resize(width, height);
        stack.show();
        open(navigator);
        settle();
        if (!saveShot(stack, shots.dir.filePath(name)))
            ++failures;
    };
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        for (const int width : {760, 420}) {
            // For light and 760 this is -light-760.png. The extra calendar shot below cuts the
            // last eight characters, -760.png, and puts -1100.png in their place, which works
            // because the width has three digits.
            const QString tag = QStringLiteral("-%1-%2.png").arg(dark ? u"dark"_qs : u"light"_qs).arg(width);
            shot(u"calendar"_qs + tag, width, 1100, [&](PaneNavigator& nav) { CommunityPages::openEventsPage(context, u"fam-petrov"_qs, nav); });
            // Wider than a card: the day's cards keep to the leading edge under the calendar.
            if (width == 760)
                shot(u"calendar"_qs + tag.chopped(8) + u"-1100.png"_qs, 1100, 1100,
                     [&](PaneNavigator& nav) { CommunityPages::openEventsPage(context, u"fam-petrov"_qs, nav); });
            shot(u"events-list"_qs + tag, width, 900, [&](PaneNavigator& nav) { CommunityPages::openEventsList(context, u"fam-petrov"_qs, nav); });
            shot(u"event-details"_qs + tag, width, 800, [&](PaneNavigator& nav) {
                FamilyEvent event;
                event.id = u"e1"_qs;
                CommunityPages::openEventDetails(context, event, &nav);
            });
            shot(u"event-form"_qs + tag, width, 900, [&](PaneNavigator& nav) {
                CommunityPages::openCreateEventForm(context, context.community->events(u"fam-petrov"_qs), &nav);
            });
            shot(u"polls"_qs + tag, width, 1000, [&](PaneNavigator& nav) { CommunityPages::openPollsPage(context, u"fam-petrov"_qs, nav); });
            shot(u"poll-form"_qs + tag, width, 900, [&](PaneNavigator& nav) {
                CommunityPages::openCreatePollForm(context, context.community->polls(u"fam-petrov"_qs), &nav);
            });
            shot(u"poll-archive"_qs + tag, width, 500, [&](PaneNavigator& nav) { CommunityPages::openPollArchive(context, &nav); });
            shot(u"poll-details"_qs + tag, width, 700, [&](PaneNavigator& nav) { CommunityPages::openPollDetails(context, u"p1"_qs, &nav); });
        }
        // The date and time picker the two forms open.
        const QDateTime now = QDateTime::currentDateTime();
        // All three moments come from one reading of the clock, so the third, three days on, lies
        // between now and a year from now.
        SectionDateTimePicker picker(PollsText::deadlineTitle, now, now.addDays(365), now.addDays(3), {});
        picker.show();
        settle();
        if (!saveShot(picker, shots.dir.filePath(QStringLiteral("date-picker-%1.png").arg(dark ? u"dark"_qs : u"light"_qs))))
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
