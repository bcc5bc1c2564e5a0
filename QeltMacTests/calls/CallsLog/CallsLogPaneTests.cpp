/*
 * Drives the call history list and its pane through a fake repository whose answers the test
 * releases one by one, so loading, empty, failed and filled states can each be held still and
 * examined. A test builds a Rig, shows a view over its links, answers or fails a request by index,
 * then reads the model, the message, the prompt or painted pixels. Calls placed, chats opened and
 * refreshes of the missed count are collected in the Rig. Tests that change the shared text scale
 * put it back afterwards.
 */
#include "CallsLog/CallLogRow.h"
#include "CallsLog/CallsLogView.h"

#include "../../wiring/Services/Eventually.h"
#include "CallHistory/CallDiagnosticsStore.h"
#include "CallHistory/CallsLogStore.h"
#include "CallLog/CallLog.h"
#include "Chats/SystemAccount066.h"
#include "CallsLog/CallDiagnosticsView.h"
#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"
#include "Support/SharedTask.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtCore/QScopeGuard>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

using namespace qelt;
using namespace qelt::test;

namespace {

// Rows are stamped in this zone, so the expected times do not depend on the machine's own.
const QTimeZone utc = QTimeZone::utc();
// 2026-03-10 23:59:30 UTC.
const Date lateEvening = Date::fromMilliseconds(1'773'187'170'000);

// One call as a test describes it. Tests fill it by position, so swapping fields of the same type,
// such as the three flags, would compile and quietly change the data.
struct Entry {
    QString id;
    QString chatId;
    QString type = QStringLiteral("group");
    std::optional<QString> title;
    std::optional<QString> peer;
    bool video = false;
    bool missed = false;
    bool outgoing = false;
    std::optional<QString> systemKey;
    QString callerName;
    // Counted back from lateEvening: 10 gives 23:49:30, which a row shows as 23:49. A larger
    // number is an older call.
    qint64 minutesAgo = 60;
};

// Turns an Entry into the JSON object the repository would return for one call.
JSONValue entryJSON(const Entry& e)
{
    JSONObject object({{"id", JSONValue(e.id)},
                       {"chatId", JSONValue(e.chatId)},
                       {"chatType", JSONValue(e.type)},
                       {"video", JSONValue(e.video)},
                       {"status", JSONValue(e.missed ? QStringLiteral("missed") : QStringLiteral("answered"))},
                       {"direction", JSONValue(e.outgoing ? QStringLiteral("outgoing") : QStringLiteral("incoming"))},
                       {"createdAt", JSONValue(QDateTime::fromMSecsSinceEpoch(
                                                   lateEvening.milliseconds() - e.minutesAgo * 60'000, Qt::UTC)
                                                   .toString(Qt::ISODateWithMs))}});
    // Optional values are left out when unset, not written as null, so the parser meets a missing
    // key. setting returns the changed object, hence the assignment back.
    if (e.title)
        object = object.setting(QStringLiteral("chatTitle"), JSONValue(*e.title));
    if (e.peer)
        object = object.setting(QStringLiteral("peerId"), JSONValue(*e.peer));
    if (e.systemKey)
        object = object.setting(QStringLiteral("systemKey"), JSONValue(*e.systemKey));
    if (!e.callerName.isEmpty())
        object = object.setting(QStringLiteral("callerName"), JSONValue(e.callerName));
    return JSONValue(object);
}

// Wraps the entries, in the order given, as one page. Without next the page has no nextBefore key,
// which the view takes as the end of the history.
JSONValue pageJSON(const std::vector<Entry>& entries, std::optional<QString> next = std::nullopt)
{
    JSONArray items;
    for (const Entry& e : entries)
        items.push_back(entryJSON(e));
    JSONObject page({{"items", JSONValue(std::move(items))}});
    if (next)
        page = page.setting(QStringLiteral("nextBefore"), JSONValue(*next));
    return JSONValue(page);
}

// Answers the test releases, in the order asked.
struct FakeServer {
    // One request waiting for the test: the query it came with, the gate that holds it and the
    // answer it will get.
    struct Pending {
        CallsLogRepository::Query query;
        SharedTask gate;
        // Still empty when the gate opens means that the request fails.
        std::optional<JSONValue> answer;
    };
    // Requests are only appended, so an index keeps pointing at the same request for the whole
    // test. Each slot is shared with the coroutine waiting on it.
    std::deque<std::shared_ptr<Pending>> requests;
    // The page remembered from an earlier run. It has to be set before the view is shown; empty
    // means nothing was remembered.
    std::optional<JSONValue> saved;

    // The closures keep a pointer to this server, so it must stay in place and outlive every store
    // made from the repository.
    CallsLogRepository repository()
    {
        CallsLogRepository repo;
        repo.get = [this](QString, CallsLogRepository::Query query) -> QCoro::Task<JSONValue> {
            auto slot = std::make_shared<Pending>();
            slot->query = query;
            // Queued before the wait, so a test can count the request and read its query while it
            // is still unanswered.
            requests.push_back(slot);
            // After this point the body uses only its own slot, not the captured server.
            co_await slot->gate;
            // An opened gate with no answer is thrown as an error, the way a lost connection would
            // reach the store.
            if (!slot->answer)
                throw std::runtime_error("offline");
            co_return *slot->answer;
        };
        repo.savedFirstPage = [this] { return saved; };
        return repo;
    }
    void reply(std::size_t index, JSONValue json)
    {
        // The answer goes in before the gate opens; the other way round, the resumed request could
        // find none and fail. An index never asked for makes at() throw.
        requests.at(index)->answer = std::move(json);
        requests.at(index)->gate.finish();
    }
    // Opens the gate and leaves the answer empty, which the waiting request turns into an
    // exception.
    void fail(std::size_t index) { requests.at(index)->gate.finish(); }
};

// The links a CallsLogView needs, each wired to a field the test can read or set. They capture
// this, so a Rig must not be moved and has to be declared before its views.
struct Rig {
    Rig()
    {
        // Each call makes a new store over the same server, so requests from all of a Rig's views
        // land in one queue.
        links.history = [this] {
            return std::make_unique<CallsLogStore>(server.repository(), [this] { ++missedRefreshes; });
        };
        links.refreshMissed = [this] { ++missedRefreshes; };
        // Notes the request first, then reports outcome at once from inside the call, with no wait
        // in between.
        links.call = [this](ChatCallRequest request, std::function<void(ChatCallOutcome)> placed) {
            calls.push_back(request);
            placed(outcome);
        };
        links.openChat = [this](const ChatRoute& route) { opened.push_back(route); };
        // Stands in for the phone book: a known id gives its name there, while no id or an unknown
        // one gives the fallback.
        links.names = [this](const std::optional<QString>& id, const QString& fallback) {
            return id && names.contains(*id) ? names.value(*id) : fallback;
        };
        // Reads the field at each call, so a test moves the view's clock by assigning now.
        links.now = [this] { return now; };
        links.zone = utc;
    }
    // Showing the view is what starts the first load: one request is already queued on return,
    // unanswered. Set the remembered page and the names before this.
    std::unique_ptr<CallsLogView> shown()
    {
        auto view = std::make_unique<CallsLogView>(links);
        view->resize(420, 700);
        view->show();
        return view;
    }
    FakeServer server;
    CallsLogLinks links;
    // Raised from two sides, by the store's callback and by the view's refreshMissed link, so an
    // expected value counts both.
    int missedRefreshes = 0;
    std::vector<ChatCallRequest> calls;
    ChatCallOutcome outcome = ChatCallOutcome::started;
    std::vector<ChatRoute> opened;
    QHash<QString, QString> names;
    Date now = lateEvening;
};

// The titles as the model gives them, from the top row down, one for each group.
std::vector<QString> titles(const CallsLogView& view)
{
    std::vector<QString> out;
    for (int row = 0; row < view.model().groupCount(); ++row)
        out.push_back(view.model().title(row));
    return out;
}

// Newest first, 10 to 50 minutes before lateEvening. It makes three rows: the three neighbours
// calls fold into one group, then a missed video call from d2, then a service chat marked by its
// system key.
const std::vector<Entry> family{
    {QStringLiteral("1"), QStringLiteral("neighbours"), QStringLiteral("group"), QStringLiteral("Соседи"),
     std::nullopt, false, false, false, std::nullopt, QStringLiteral("Пётр"), 10},
    {QStringLiteral("2"), QStringLiteral("neighbours"), QStringLiteral("group"), QStringLiteral("Соседи"),
     std::nullopt, false, false, false, std::nullopt, QStringLiteral("Пётр"), 20},
    {QStringLiteral("3"), QStringLiteral("neighbours"), QStringLiteral("group"), QStringLiteral("Соседи"),
     std::nullopt, false, false, false, std::nullopt, QStringLiteral("Пётр"), 30},
    {QStringLiteral("4"), QStringLiteral("dm-sergey"), QStringLiteral("direct"), QStringLiteral("Сергей"),
     QStringLiteral("d2"), true, true, false, std::nullopt, {}, 40},
    {QStringLiteral("5"), QStringLiteral("svc"), QStringLiteral("direct"), QStringLiteral("Поддержка"),
     QStringLiteral("d9"), false, false, false, QStringLiteral("support"), {}, 50},
};

// Answers the open question by its button's text. The prompt box must exist; a text that matches
// no button is recorded as a failure and the box stays open.
void pressPrompt(CallsLogView& view, const QString& text)
{
    for (QAbstractButton* button : view.promptBox()->buttons())
        if (button->text() == text) {
            // Leaves straight after the click, since the box and the buttons being walked may go
            // away with it.
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

} // namespace

// Starts from one missed incoming audio call in a group and changes it case by case, so each row
// of the table shows what its own change does.
TEST(CallLogRowFacts, WhatARowShowsOfItsCall)
{
    CallLogEntry entry = CallLogEntry::make(QStringLiteral("1"), QStringLiteral("c"), QStringLiteral("group"),
                                            QStringLiteral("Соседи"), std::nullopt, std::nullopt, std::nullopt, false,
                                            QStringLiteral("Пётр"), std::nullopt, std::nullopt, true, 0, false, Date{0});
    struct Case {
        const char* name;
        std::function<void(CallLogEntry&)> change;
        // The number of calls folded into the row. The text mentions it from 2 upwards: 0 and 1
        // add nothing, 12 adds " (12)".
        qsizetype count;
        bool missed;
        QString direction, kind;
        std::optional<QString> caller, button;
    };
    const QString in = QStringLiteral("phone.arrow.down.left"), out = QStringLiteral("phone.arrow.up.right");
    // Missed in red applies to incoming calls only: the outgoing case is still marked missed in
    // its entry and yet expects false.
    const std::vector<Case> cases{
        {"missed incoming, one call", {}, 1, true, in, QStringLiteral("Аудиовызов VAMO"),
         QStringLiteral("Звонил: Пётр"), QStringLiteral("phone")},
        {"below two has no count", {}, 0, true, in, QStringLiteral("Аудиовызов VAMO"), QStringLiteral("Звонил: Пётр"),
         QStringLiteral("phone")},
        {"two calls", [](CallLogEntry& e) { e.video = true; }, 2, true, in, QStringLiteral("Видеовызов VAMO (2)"),
         QStringLiteral("Звонил: Пётр"), QStringLiteral("video.fill")},
        {"missed outgoing is not red", [](CallLogEntry& e) { e.outgoing = true; }, 12, false, out,
         QStringLiteral("Аудиовызов VAMO (12)"), QStringLiteral("Звонил: Пётр"), QStringLiteral("phone")},
        {"a private chat has no caller line",
         [](CallLogEntry& e) {
             // The caller's name stays set, so the missing caller line comes from the chat type
             // alone.
             e.chatType = QStringLiteral("direct");
             e.missed = false;
         },
         1, false, in, QStringLiteral("Аудиовызов VAMO"), std::nullopt, QStringLiteral("phone")},
        {"a system chat has no button", [](CallLogEntry& e) { e.systemKey = QStringLiteral("rules"); }, 1, true, in,
         QStringLiteral("Аудиовызов VAMO"), QStringLiteral("Звонил: Пётр"), std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that changes do not pile up.
        CallLogEntry e = entry;
        // The first two cases leave the function empty, and calling an empty std::function throws.
        if (c.change)
            c.change(e);
        const CallLogRowFacts facts = CallLogRowFacts::of(e, c.count, e.displayTitle());
        EXPECT_EQ(facts.missedIncoming, c.missed) << c.name;
        EXPECT_EQ(facts.directionSymbol, c.direction) << c.name;
        EXPECT_EQ(facts.kindText, c.kind) << c.name;
        EXPECT_EQ(facts.callerLine, c.caller) << c.name;
        EXPECT_EQ(facts.buttonSymbol, c.button) << c.name;
    }
}

// In a narrow pane the kind text takes two lines; the direction arrow beside it stays
// centred on both. Read from the painted row: the title is in the missed red, so the
// grey in the arrow's column is the arrow alone.
TEST(CallsLogView, TheDirectionArrowIsCentredOnAKindTextOfTwoLines)
{
    Rig rig;
    auto view = rig.shown();
    // Narrow enough that a video call's kind text with a count of 12 no longer fits beside the
    // arrow in one line.
    view->resize(300, 400);
    ASSERT_EQ(rig.server.requests.size(), 1u);
    std::vector<Entry> twelve;
    // Twelve missed calls of one chat fold into a single row, which gives the long text and the
    // red title together.
    for (int i = 0; i < 12; ++i)
        twelve.push_back({QString::number(i), QStringLiteral("dm-sergey"), QStringLiteral("direct"),
                          QStringLiteral("Сергей"), QStringLiteral("d2"), true, true, false, std::nullopt, {}, 10 + i});
    rig.server.reply(0, pageJSON(twelve));
    ASSERT_TRUE(eventually([&] { return view->message() == nullptr; }));
    QAbstractItemModel* model = view->listView()->model();
    ASSERT_GE(model->rowCount(), 1);
    QCoreApplication::processEvents();
    const QRect row = view->listView()->visualRect(model->index(0, 0));
    const QImage shot = view->listView()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A pixel of bare background: 4 past the avatar, while the text column starts at 14, and 2
    // below the row's top.
    const QColor background = shot.pixelColor(row.left() + CallLogRowDelegate::kPadX + CallLogRowDelegate::kAvatar + 4,
                                               row.top() + 2);
    // Grey means nearly equal channels and a clear distance from the background. A pixel of 120,
    // 120, 128 has a spread of 8 and passes the first test; the missed red has a far wider spread
    // and is left out.
    const auto grey = [&](int x, int y) {
        const QColor c = shot.pixelColor(x, y);
        const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
        return spread < 24 && std::abs(c.lightness() - background.lightness()) > 40;
    };
    // The arrow's column, and the kind text's right of it.
    const int textLeft = row.left() + CallLogRowDelegate::kPadX + CallLogRowDelegate::kAvatar + 14;
    // The first and last pixel rows with grey ink between two columns, or -1 and -1 when there is
    // none.
    const auto inkRows = [&](int from, int to) {
        int top = -1, bottom = -1;
        for (int y = row.top(); y < row.bottom(); ++y)
            for (int x = from; x < to; ++x)
                if (grey(x, y)) {
                    top = top < 0 ? y : top;
                    bottom = y;
                    // One grey pixel is enough for a row, so only the walk along x ends here.
                    break;
                }
        return std::pair{top, bottom};
    };
    // The arrow is sought in the first 12 pixels and the kind text from 20 on, so neither is
    // measured as part of the other.
    const auto [arrowTop, arrowBottom] = inkRows(textLeft, textLeft + 12);
    const auto [kindTop, kindBottom] = inkRows(textLeft + 20, textLeft + 60);
    // Rules out the -1 of an empty column, which would make the centres below meaningless.
    ASSERT_GE(arrowTop, 0);
    ASSERT_GE(kindTop, 0);
    const double line = QFontMetricsF(ViewTheme::current().sizeFont(13)).height();
    // The ink of one line is lower than the line's full height, so a greater extent proves a
    // second line.
    ASSERT_GT(kindBottom - kindTop, line) << "the kind text wraps";
    // Compares the middles: ink from 30 to 41 has its middle at 35.5. Three pixels are allowed for
    // the glyphs' uneven edges.
    EXPECT_NEAR((arrowTop + arrowBottom) / 2.0, (kindTop + kindBottom) / 2.0, 3);
}

// The call button's symbol and the empty history's picture are set in points like the
// texts beside them: they grow with the text scale, the button's circle stays 40.
TEST(CallsLogView, TheCallButtonsSymbolAndTheMessagesPictureGrowWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The theme is shared by the whole program, so the scale is put back on every way out of the
    // test.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const auto buttonInk = [&](double scale) {
        // Set before the view is built, so the whole row is laid out and painted at this scale.
        theme.setTextScale(scale);
        Rig rig;
        auto view = rig.shown();
        rig.server.reply(0, pageJSON({{QStringLiteral("1"), QStringLiteral("dm-anna"), QStringLiteral("direct"),
                                       QStringLiteral("Анна"), QStringLiteral("u2"), false, false, true,
                                       std::nullopt, {}, 10}}));
        // An EXPECT and not an ASSERT, because a failed ASSERT returns without a value and this
        // lambda returns one.
        EXPECT_TRUE(eventually([&] { return view->message() == nullptr; }));
        QCoreApplication::processEvents();
        QAbstractItemModel* model = view->listView()->model();
        const QRect row = view->listView()->visualRect(model->index(0, 0));
        const QImage shot = view->listView()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The strip of the row that holds the call button. QRect::right() is the last pixel
        // inside, hence the + 1: a row of 420 from 0 has right() 419, and its edge is 420.
        const QRect button(row.right() + 1 - CallLogRowDelegate::kPadX - CallLogRowDelegate::kButton, row.top(),
                           CallLogRowDelegate::kButton, row.height());
        return inkHeight(shot, button, systemColor(SystemColor::blue, theme.colors().palette.isDark()));
    };
    const auto pictureSide = [&](double scale) {
        theme.setTextScale(scale);
        CallsLogMessage message(QStringLiteral("phone"), QStringLiteral("Нет звонков"), QStringLiteral("Пусто"),
                                nullptr);
        return message.icon()->width();
    };
    const int button = buttonInk(1.0);
    // Without ink at scale 1 the comparison below would pass on zero.
    EXPECT_GT(button, 0);
    // Half as large again is expected, less some room for rounding to pixels: a symbol of 16 has
    // to reach 21, where the exact size would be 24.
    EXPECT_GE(buttonInk(1.5), int(button * 1.35)) << button;
    const int picture = pictureSide(1.0);
    EXPECT_GE(pictureSide(1.5), int(picture * 1.45)) << picture;
    // A change of scale while the message shows takes the new size too.
    theme.setTextScale(1.0);
    CallsLogMessage shown(QStringLiteral("phone"), QStringLiteral("Нет звонков"), QStringLiteral("Пусто"), nullptr);
    theme.setTextScale(1.5);
    // The message made at scale 1 must now match one built new at 1.5, so it has to follow the
    // theme while it exists.
    EXPECT_EQ(shown.icon()->width(), pictureSide(1.5));
}

TEST(CallsLogView, LoadsOnFirstShowAndGroupsLikeCalls)
{
    Rig rig;
    auto view = rig.shown();
    // The request is still held at its gate, so the loading state lasts as long as the test looks
    // at it.
    ASSERT_NE(view->message(), nullptr);
    EXPECT_EQ(view->message()->titleLabel()->text(), CallsLogTexts::loadingTitle);
    EXPECT_NE(view->message()->spinner(), nullptr);
    ASSERT_EQ(rig.server.requests.size(), 1u);
    rig.server.reply(0, pageJSON(family));
    ASSERT_TRUE(eventually([&] { return view->message() == nullptr; }));
    EXPECT_EQ(titles(*view), (std::vector<QString>{QStringLiteral("Соседи"), QStringLiteral("Сергей"),
                                                    QStringLiteral("Поддержка")}));
    // The calls with ids 1 to 3 share a chat and stand next to each other, so they count as one
    // row of three.
    EXPECT_EQ(view->model().group(0).count(), 3);
    // The page that arrived refreshed the missed count once.
    EXPECT_EQ(rig.missedRefreshes, 1);
    expectReadable(view.get());
}

// The refresh button's symbol grows with the text scale, as the search field beside it.
TEST(CallsLogView, TheRefreshSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1);
    Rig rig;
    auto view = rig.shown();
    const auto inkRows = [&] {
        QToolButton* refresh = view->refreshButton();
        // Given its hinted size anew on each measurement, since the hint can change with the scale
        // and no layout pass is awaited here.
        refresh->resize(refresh->sizeHint());
        const QColor ink = theme.colors().text;
        QImage drawn(refresh->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        // Empty render flags leave out the widget's window background, so the transparent image
        // receives the button's own painting only.
        refresh->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        int top = -1, bottom = -1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                // Counts solid pixels whose three channels together differ from the text colour by
                // less than 90, which leaves out faint smoothed edges.
                if (c.alpha() > 128 && std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green())
                                               + std::abs(c.blue() - ink.blue()) < 90) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
            }
        // Both ends count: ink from row 5 to row 18 is 14 rows high. No ink gives 0.
        return top < 0 ? 0 : bottom - top + 1;
    };
    const int plain = inkRows();
    // A real symbol has to be there first, or the growth below would be measured on a speck.
    ASSERT_GT(plain, 6);
    theme.setTextScale(1.5);
    // The same view is measured again, so the button has to take the new scale without being
    // rebuilt.
    EXPECT_GE(inkRows(), plain * 1.35);
}

TEST(CallsLogView, AnEmptyHistoryRefreshesAndAFailureReloads)
{
    Rig rig;
    auto view = rig.shown();
    rig.server.reply(0, pageJSON({}));
    // The loading state is a message too, but one without a symbol, so waiting for the symbol
    // waits for the load to end.
    ASSERT_TRUE(eventually([&] { return view->message() && view->message()->symbol(); }));
    EXPECT_EQ(view->message()->symbol(), QStringLiteral("phone.down"));
    EXPECT_EQ(view->message()->titleLabel()->text(), CallsLogTexts::emptyTitle);
    // The picture over the title is decoration to a reader.
    ASSERT_NE(view->message()->icon(), nullptr);
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(view->message()->icon());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->state().invisible);
    // The empty state's button refreshes: no loading state in between.
    qobject_cast<QPushButton*>(view->message()->action())->click();
    ASSERT_EQ(rig.server.requests.size(), 2u);
    EXPECT_EQ(view->message()->titleLabel()->text(), CallsLogTexts::emptyTitle);
    // A failed refresh leaves the empty state as it was: the error page belongs to a load that had
    // no earlier result.
    rig.server.fail(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->message()->titleLabel()->text(), CallsLogTexts::emptyTitle);

    // A second Rig, because the first view has already loaded once and can no longer show a failed
    // first load.
    Rig failing;
    auto broken = failing.shown();
    failing.server.fail(0);
    ASSERT_TRUE(eventually([&] { return broken->message() && broken->message()->symbol(); }));
    EXPECT_EQ(broken->message()->symbol(), QStringLiteral("wifi.slash"));
    EXPECT_EQ(broken->message()->titleLabel()->text(), CallsLogTexts::errorTitle);
    EXPECT_EQ(broken->message()->textLabel()->text(), CallsLogStore::loadError);
    // Here the same kind of button loads again, and a good answer replaces the error with the
    // rows.
    qobject_cast<QPushButton*>(broken->message()->action())->click();
    ASSERT_EQ(failing.server.requests.size(), 2u);
    failing.server.reply(1, pageJSON(family));
    ASSERT_TRUE(eventually([&] { return broken->message() == nullptr; }));
    EXPECT_EQ(broken->model().groupCount(), 3);
}

TEST(CallsLogView, ARememberedPageShowsAtOnceAndStaysWhenTheLoadFails)
{
    Rig rig;
    // Set before the view is shown, so the rows are there with no loading state and no wait.
    rig.server.saved = pageJSON(family);
    auto view = rig.shown();
    EXPECT_EQ(view->message(), nullptr);
    EXPECT_EQ(view->model().groupCount(), 3);
    // The remembered page does not replace the load: the request goes out all the same, and its
    // failure must not clear the rows.
    ASSERT_EQ(rig.server.requests.size(), 1u);
    rig.server.fail(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->message(), nullptr);
    EXPECT_EQ(view->model().groupCount(), 3);
}

TEST(CallsLogView, SearchesThePhoneBookNameOfEveryEntrysPeer)
{
    Rig rig;
    // Both the direct call from Сергей and the group entry added below have d2 as their peer.
    rig.names.insert(QStringLiteral("d2"), QStringLiteral("Сосед Серёжа"));
    std::vector<Entry> entries = family;
    // A group entry is searched under its peer's name in the phone book too, a name its row does not show.
    entries.push_back({QStringLiteral("6"), QStringLiteral("club"), QStringLiteral("group"), QStringLiteral("Клуб"),
                       QStringLiteral("d2"), false, false, true, std::nullopt, {}, 70});
    rig.server.saved = pageJSON(entries);
    auto view = rig.shown();
    struct Case {
        QString query;
        std::vector<QString> shown;
    };
    // Case is ignored, and the phone book name takes the place of the direct chat's own title:
    // "Сергей" finds nothing, as that row now reads "Сосед Серёжа". A single space is searched as
    // written and finds the two entries whose peer's name contains one.
    const std::vector<Case> cases{
        {QStringLiteral("СОС"), {QStringLiteral("Соседи"), QStringLiteral("Сосед Серёжа"), QStringLiteral("Клуб")}},
        {QStringLiteral("серёж"), {QStringLiteral("Сосед Серёжа"), QStringLiteral("Клуб")}},
        {QStringLiteral(" "), {QStringLiteral("Сосед Серёжа"), QStringLiteral("Клуб")}},
        {QStringLiteral("Сергей"), {}},
        {QString(), {QStringLiteral("Соседи"), QStringLiteral("Сосед Серёжа"), QStringLiteral("Поддержка"),
                     QStringLiteral("Клуб")}},
    };
    for (const Case& c : cases) {
        // The filter takes effect at once, so the titles are read without a wait. The empty query
        // comes last and brings all four rows back.
        view->searchField()->setText(c.query);
        EXPECT_EQ(titles(*view), c.shown) << c.query.toStdString();
    }
}

// The question names the chat as written: a name that looks like markup is read and drawn
// as those characters, in the informative line too.
TEST(CallsLogView, TheRecallQuestionShowsAMarkupNameAsText)
{
    Rig rig;
    const QString name = QStringLiteral("<b>Соседи</b>");
    rig.server.saved = pageJSON({{QStringLiteral("1"), QStringLiteral("neighbours"), QStringLiteral("group"), name,
                                  std::nullopt, false, false, false, std::nullopt, QStringLiteral("Пётр"), 10}});
    auto view = rig.shown();
    view->askToRecall(view->model().group(0).newest());
    ASSERT_TRUE(view->promptBox());
    // The object name Qt itself gives to this label inside QMessageBox; the box has no accessor
    // for it.
    auto* line = view->promptBox()->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(line);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(line);
    ASSERT_TRUE(read);
    // Had the name been taken as rich text, its tags would be missing from what is read out.
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Позвонить: ") + name);
}

TEST(CallsLogView, ARecallIsAskedFirstAndFollowsTheMenusChoice)
{
    Rig rig;
    rig.server.saved = pageJSON(family);
    auto view = rig.shown();
    const CallLogEntry neighbours = view->model().group(0).newest();

    view->askToRecall(neighbours);
    ASSERT_TRUE(view->promptBox());
    EXPECT_EQ(view->promptBox()->text(), QStringLiteral("Позвонить?"));
    EXPECT_EQ(view->promptBox()->informativeText(), QStringLiteral("Позвонить: Соседи"));
    pressPrompt(*view, CallUI::RecallPrompt::cancel);
    // Cancelling clears the question and places no call.
    EXPECT_FALSE(view->prompt());
    EXPECT_TRUE(rig.calls.empty());

    // The menu's video keeps the audio wording and places a video call.
    view->chooseRecall(neighbours, true);
    EXPECT_EQ(view->promptBox()->text(), QStringLiteral("Позвонить?"));
    pressPrompt(*view, CallUI::RecallPrompt::confirm);
    // The call is awaited because it need not be placed before the click returns.
    ASSERT_TRUE(eventually([&] { return !rig.calls.empty(); }));
    EXPECT_EQ(rig.calls[0].chatId, QStringLiteral("neighbours"));
    EXPECT_TRUE(rig.calls[0].video);
    EXPECT_EQ(rig.calls[0].title, std::optional<QString>(QStringLiteral("Соседи")));
    // Taken from the chat type: false for this group, true for the private chat called below.
    EXPECT_EQ(rig.calls[0].direct, std::optional<bool>(false));
    EXPECT_FALSE(rig.calls[0].route);

    // Refused media: the toast, no call.
    rig.outcome = ChatCallOutcome::noPermission;
    // recall skips the question. The entry was a video call in a private chat, so both flags come
    // out true without being passed in.
    view->recall(view->model().group(1).newest());
    ASSERT_TRUE(eventually([&] { return rig.calls.size() == 2u; }));
    EXPECT_TRUE(rig.calls[1].video);
    EXPECT_EQ(rig.calls[1].direct, std::optional<bool>(true));
    // The request did reach the link; it is the outcome handed back that brings up the toast.
    EXPECT_EQ(view->toastText(), CallUI::RecallPrompt::noPermission);
}

TEST(CallsLogView, TheRowReachedByTheKeyboardIsOutlinedAndSpaceOrReturnAsksToCallBack)
{
    Rig rig;
    rig.server.saved = pageJSON(family);
    auto view = rig.shown();
    // Keyboard focus needs an active window, and the outline is drawn for the focused row.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QListView* list = view->listView();
    ASSERT_GT(view->model().groupCount(), 1);
    // The pixel just inside the row's left edge, at its middle.
    const auto edge = [&](int row) {
        const QRect box = list->visualRect(list->model()->index(row, 0));
        const QImage image = list->viewport()->grab().toImage();
        // The grab is in device pixels while the row is in logical ones, so the point is scaled:
        // 1, 30 on a screen of ratio 2 reads 2, 60.
        return image.pixelColor(QPoint(box.left() + 1, box.center().y()) * image.devicePixelRatio());
    };
    const QColor accent = ViewTheme::current().colors().primary;
    EXPECT_NE(edge(0), accent);
    // Focus arrives as by the Tab key, makes the first row current and outlines it; before that no
    // row is marked.
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(edge(0), accent);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_NE(edge(0), accent);
    EXPECT_EQ(edge(1), accent);
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(view->promptBox());
    // Keeps the question Space asked, to compare it below with the one askToRecall puts for the
    // second row.
    const QString asked = view->promptBox()->informativeText();
    pressPrompt(*view, CallUI::RecallPrompt::cancel);
    // The second row's call, as a click on it asks.
    view->askToRecall(view->model().group(1).newest());
    ASSERT_TRUE(view->promptBox());
    EXPECT_EQ(asked, view->promptBox()->informativeText());
    pressPrompt(*view, CallUI::RecallPrompt::cancel);
}

// A screen reader meets each row as it is painted: what it says (a missed call as missed, the
// time it shows),
// its call button inside it where it is drawn, and a press and a menu as the mouse has.
TEST(CallsLogView, AScreenReaderReadsEachRowWithItsCallButton)
{
    Rig rig;
    rig.server.saved = pageJSON(family);
    auto view = rig.shown();
    expectReadable(view.get());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->listView());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    std::vector<QAccessibleInterface*> rows;
    // Only list items are kept, so other children of the list do not upset the row count.
    for (int i = 0; i < list->childCount(); ++i)
        if (QAccessibleInterface* c = list->child(i); c && c->role() == QAccessible::ListItem)
            rows.push_back(c);
    ASSERT_EQ(rows.size(), 3u) << dumpAccessibleTree(view.get()).toStdString();
    struct Case {
        QString name;
        QString button;
    };
    const Case cases[] = {
        // The time each row shows is read last.
        {QStringLiteral("Соседи, Входящий Аудиовызов VAMO (3), Звонил: Пётр, 23:49"), QStringLiteral("Позвонить")},
        {QStringLiteral("Сергей, Пропущенный Видеовызов VAMO, 23:19"), QStringLiteral("Видеозвонок")},
        {QStringLiteral("Поддержка, Входящий Аудиовызов VAMO, 23:09"), QString()},
    };
    // In screen coordinates, because accessible rectangles are given in them.
    const QRect shown(view->listView()->viewport()->mapToGlobal(QPoint(0, 0)), view->listView()->viewport()->size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        EXPECT_EQ(rows[i]->text(QAccessible::Name), cases[i].name);
        EXPECT_EQ(rows[i]->parent(), list);
        // Parent, child and index must agree, since a reader walks the tree in both directions.
        EXPECT_EQ(list->indexOfChild(rows[i]), int(i));
        EXPECT_TRUE(shown.contains(rows[i]->rect()));
        // The service chat has no call button, so its row has no child at all.
        EXPECT_EQ(rows[i]->childCount(), cases[i].button.isEmpty() ? 0 : 1);
        if (cases[i].button.isEmpty())
            continue;
        QAccessibleInterface* button = rows[i]->child(0);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), cases[i].button);
        EXPECT_EQ(button->parent(), rows[i]);
        EXPECT_TRUE(rows[i]->rect().contains(button->rect()));
        // A lookup by screen point inside the row must find the button and not stop at the row.
        EXPECT_EQ(rows[i]->childAt(button->rect().center().x(), button->rect().center().y()), button);
    }

    // The call button asks to call back, as a click does; so does the row.
    rows[0]->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(view->promptBox());
    EXPECT_EQ(view->promptBox()->informativeText(), QStringLiteral("Позвонить: Соседи"));
    pressPrompt(*view, CallUI::RecallPrompt::cancel);
    rows[1]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(view->promptBox());
    EXPECT_EQ(view->promptBox()->informativeText(), QStringLiteral("Позвонить: Сергей"));
    pressPrompt(*view, CallUI::RecallPrompt::cancel);
    // The menu the right button opens.
    ASSERT_TRUE(rows[0]->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    rows[0]->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // The action has to return with the menu still open, as the menu is looked up only afterwards.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->actions().isEmpty());
    // Closed here so that an open popup does not take the input of a later test.
    menu->close();
}

// A service chat the list does not hold opens writable (the support chat takes messages);
// only the system account's own chat is read-only, by the route's rule.
TEST(CallsLogView, ASystemChatOpensInsteadOfCallingAndOnlyTheSystemAccountsIsReadOnly)
{
    Rig rig;
    rig.server.saved = pageJSON(family);
    auto view = rig.shown();
    const CallLogEntry service = view->model().group(2).newest();
    // The menu has the view as its parent, yet the test owns it and deletes it first, which also
    // takes it off the view's children.
    std::unique_ptr<QMenu> menu(view->makeMenu(service, view.get()));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), CallsLogView::openChatText);
    EXPECT_EQ(std::unique_ptr<QMenu>(view->makeMenu(view->model().group(0).newest(), view.get()))->actions().size(), 4);

    // For a service chat the question is skipped and the chat opens at once.
    view->askToRecall(service);
    EXPECT_FALSE(view->promptBox());
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_FALSE(rig.opened[0].readOnly);
    EXPECT_FALSE(rig.opened[0].isSystemAccount);
    EXPECT_EQ(rig.opened[0].systemKey, QStringLiteral("support"));
    EXPECT_EQ(rig.opened[0].title, QStringLiteral("Поддержка"));
    // The load is still unanswered, so this one refresh comes from opening the chat.
    EXPECT_EQ(rig.missedRefreshes, 1);

    // A chat of the list opens as the list makes it; one without a title is "Чат".
    rig.links.listRoute = [](const QString& chatId) -> std::optional<ChatRoute> {
        if (chatId != QStringLiteral("dm-sergey"))
            return std::nullopt;
        return ChatRoute::make(chatId, QStringLiteral("Сергей Смирнов"), QStringLiteral("d2"), QStringLiteral("direct"));
    };
    // A second view, built after listRoute was set. Both chats it opens are noted in the same Rig.
    CallsLogView listed(rig.links);
    listed.openChat(view->model().group(1).newest());
    CallLogEntry untitled = view->model().group(0).newest();
    untitled.chatTitle.reset();
    // The list does not know this chat, so the route is made from the entry, whose title has just
    // been removed.
    listed.openChat(untitled);
    ASSERT_EQ(rig.opened.size(), 3u);
    EXPECT_EQ(rig.opened[1].title, QStringLiteral("Сергей Смирнов"));
    EXPECT_EQ(rig.opened[2].title, CallsLogView::untitledChat);
    EXPECT_FALSE(rig.opened[2].readOnly);
    // One refresh for each of the three chats opened so far.
    EXPECT_EQ(rig.missedRefreshes, 3);

    CallLogEntry system = service;
    // The same service entry with only its peer changed, so the peer alone turns the route
    // read-only.
    system.peerId = SystemAccount066::peerID;
    view->openChat(system);
    ASSERT_EQ(rig.opened.size(), 4u);
    EXPECT_TRUE(rig.opened[3].readOnly);
    EXPECT_TRUE(rig.opened[3].isSystemAccount);
}

TEST(CallsLogView, PagesOlderCallsNearTheEndOnce)
{
    Rig rig;
    auto view = rig.shown();
    std::vector<Entry> first;
    // Eight different chats, so no calls fold together and the page gives eight rows.
    for (int i = 0; i < 8; ++i)
        first.push_back({QString::number(i), QStringLiteral("chat%1").arg(i), QStringLiteral("group"),
                         QStringLiteral("Чат %1").arg(i), std::nullopt, false, false, false, std::nullopt, {}, i});
    rig.server.reply(0, pageJSON(first, QStringLiteral("7")));
    // The rows fill less than the list: its end is on screen, so the next page is asked once.
    ASSERT_TRUE(eventually([&] { return rig.server.requests.size() == 2u; }));
    // The next page is asked for with the first page's nextBefore handed back as before.
    EXPECT_EQ(rig.server.requests[1]->query.value(QStringLiteral("before")), QStringLiteral("7"));
    EXPECT_TRUE(view->model().hasProgress());
    QCoreApplication::processEvents();
    // While that page is under way the end of the list is still in view, and yet it must not be
    // asked for again.
    EXPECT_EQ(rig.server.requests.size(), 2u);
    rig.server.reply(1, pageJSON({{QStringLiteral("8"), QStringLiteral("old"), QStringLiteral("group"),
                                   QStringLiteral("Старый"), std::nullopt, false, false, false, std::nullopt, {}, 90}}));
    ASSERT_TRUE(eventually([&] { return view->model().groupCount() == 9; }));
    EXPECT_FALSE(view->model().hasProgress());
    QCoreApplication::processEvents();
    // The second page named no further one, so reaching the end asks for nothing more.
    EXPECT_EQ(rig.server.requests.size(), 2u);
}

TEST(CallsLogView, TimeStampsMoveOnAtMidnight)
{
    Rig rig;
    rig.server.saved = pageJSON(family);
    auto view = rig.shown();
    const CallLogEntry newest = view->model().group(0).newest(); // 23:49 of 10 March
    EXPECT_EQ(view->delegate().stampText(newest), QStringLiteral("23:49"));
    EXPECT_TRUE(view->midnightTimer().isActive());
    // From 23:59:30 it is 30 seconds to midnight; the timer adds half a second so that it fires
    // inside the new day.
    EXPECT_EQ(view->midnightTimer().interval(), 30'500);
    // Moves the clock to 00:00:30 on 11 March, and dayChanged is called directly instead of
    // waiting for the timer.
    rig.now = Date::fromMilliseconds(lateEvening.milliseconds() + 60'000);
    view->dayChanged();
    EXPECT_EQ(view->delegate().stampText(newest), QStringLiteral("Вчера"));
    // The next midnight is a whole day less the 30 seconds gone: 86,370 seconds, or 86,370,500
    // milliseconds with the added half second.
    EXPECT_EQ(view->midnightTimer().interval(), (24 * 3600 - 30) * 1000 + 500);
}

TEST(CallsLogPane, OpensTheTechnicalRecordsAsASheetAndAFreshOneEachTime)
{
    // Declared before the log, which asks for this folder's path through a reference.
    QTemporaryDir dir;
    CallLog log([&dir] { return std::optional<QString>(dir.path()); }, [] { return Date{0}; }, utc, 3600);
    Rig rig;
    // Makes a new store on each call, so a reopened sheet does not show an earlier sheet's
    // records. It is set before the pane takes the links.
    rig.links.diagnostics = [&log] { return std::make_unique<CallDiagnosticsStore>(log); };
    CallsLogPane pane(rig.links);
    pane.resize(420, 700);
    pane.show();
    expectReadable(&pane);
    EXPECT_EQ(pane.diagnosticsButton()->toolTip(), CallDiagnosticsStore::title);
    pane.diagnosticsButton()->click();
    ASSERT_TRUE(pane.diagnostics());
    EXPECT_EQ(pane.diagnostics()->size(), QSize(560, 520));
    auto* records = pane.diagnostics()->findChild<CallDiagnosticsView*>();
    ASSERT_NE(records, nullptr);
    records->closeButton()->click();
    // The sheet need not be gone when the click returns, so its end is awaited before it is opened
    // again.
    ASSERT_TRUE(eventually([&] { return !pane.diagnostics(); }));
    pane.diagnosticsButton()->click();
    ASSERT_TRUE(pane.diagnostics());
    // A fresh sheet loads again.
    auto* again = pane.diagnostics()->findChild<CallDiagnosticsView*>();
    ASSERT_NE(again, nullptr);
    // The reopened sheet must finish a load of its own before the path is read.
    EXPECT_TRUE(eventually([&] { return !again->showsProgress(); }));
    EXPECT_EQ(again->pathLabel()->text(), dir.path() + QStringLiteral("/calls.log"));
}

namespace {

// The people whose avatars are on screen, as the rows tell the source, and one online.
class WatchingSource final : public AvatarDecorationSource {
public:
    AvatarDecorationState state(const QString& userID) const override
    {
        return AvatarDecorationState{userID == QStringLiteral("d2"), AvatarStoryState115::none};
    }
    // Each report replaces the last one, so tracked holds the current set and not all the people
    // ever seen.
    void track(QSet<QString> userIDs, QUuid) override { tracked = std::move(userIDs); }
    QSet<QString> tracked;
};

} // namespace

// A direct call's avatar wears its person's presence; a group call's stands for nobody.
TEST(CallsLogView, DirectRowsAvatarsWearTheirPersonsDecoration)
{
    // Lives outside the inner block, so it outlives the view that was handed its address.
    WatchingSource source;
    {
        Rig rig;
        auto view = rig.shown();
        // Handed over before the page is answered, so the source is in place when the rows arrive.
        AvatarDecorationSource::handTo(*view, &source);
        ASSERT_EQ(rig.server.requests.size(), 1u);
        rig.server.reply(0, pageJSON(family));
        ASSERT_TRUE(eventually([&] { return view->message() == nullptr; }));
        ASSERT_TRUE(eventually([&] { return !source.tracked.isEmpty(); }));
        // The neighbours group has no peer and adds nobody; the two private chats add d2 and d9.
        EXPECT_EQ(source.tracked, (QSet<QString>{QStringLiteral("d2"), QStringLiteral("d9")}));
        QAbstractItemModel* model = view->listView()->model();
        std::vector<std::optional<QString>> people;
        for (int row = 0; row < model->rowCount(); ++row)
            people.push_back(CallLogRowDelegate::personOf(model->index(row, 0)));
        EXPECT_EQ(people, (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("d2"), QStringLiteral("d9")}));
        const QRect row = view->listView()->visualRect(model->index(1, 0));
        const QRectF circle = CallLogRowDelegate::avatarCircle(row);
        EXPECT_EQ(circle.size(), QSizeF(CallLogRowDelegate::kAvatar, CallLogRowDelegate::kAvatar));
        // The middle between the row's first and last pixel: a row of height 61 from 60 ends at
        // 120, so the centre is 90.
        EXPECT_DOUBLE_EQ(circle.center().y(), row.top() + (row.height() - 1) / 2.0);
    }
}
