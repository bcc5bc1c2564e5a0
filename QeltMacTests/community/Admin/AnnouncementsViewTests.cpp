// The announcements page over a store whose server the test answers.

#include "Admin/AnnouncementsView.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/IconButton.h"

#include "Api/FakeExchange.h"
#include "Harness/AccessibleTree.h"
#include "Harness/TestTask.h"

#include "Account/SectionUnreadStore.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "CommunityKit/CommunityContext.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionStates.h"
#include "Announcements/AnnouncementsStore.h"
#include "AdminStorePorts/AdminStorePorts.h"
#include "SectionKit/SectionTextSheet.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Announcements/AnnouncementsText.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QTextLayout>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

// Each page gets a store of its own, while the client, the disk cache, the context and the
// counters are shared by all pages of a test. What one page loaded for a family can therefore be
// remembered for the next, and tests that need a blank start pass another family. The server is
// played through list, listStatus, publishStatus and publishBody, which are read at each request
// and can be changed between two steps.
class AnnouncementsViewTest : public ::testing::Test {
protected:
    AnnouncementsViewTest()
    {
        // A POST to the announcements gets the publish answer, any other POST, such as the seen
        // mark, an empty 204. Everything else gets the list, whatever its path.
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            sent << rawValue(request.method) + u' ' + request.path;
            if (request.method == HTTPMethod::Post) {
                // Only JSON bodies are kept. The seen mark carries none, which lets the tests
                // count bodies as publishes.
                if (const auto* body = request.body.as<APIRequest::Body::JSON>())
                    bodies << body->value;
                return request.path == u"/announcements" ? APIResponse(publishStatus, publishBody) : APIResponse(204, "");
            }
            return APIResponse(listStatus, list);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        context = CommunityContext::make(*client, nullptr);
        counters = std::make_unique<SectionUnreadStore>(*client, nullptr);
    }
    ~AnnouncementsViewTest() override
    {
        // The context is ended while the client it was made over is still alive: the object itself
        // is a member and is destroyed only after this body has run. The counters, also built over
        // the client, go before it for the same reason.
        context->end();
        counters.reset();
        client.reset();
    }
    // The page comes back sized but not shown, so a test can look at it before its first load and
    // starts that load with show(). The fixed size keeps the geometry the same from run to run.
    std::unique_ptr<AnnouncementsView> page(bool admin = false, QString family = QStringLiteral("fam-petrov"))
    {
        AnnouncementsView::Links links;
        // The role is copied into the function, so it stays valid after this method returns.
        links.isAdmin = [admin] { return admin; };
        auto view = std::make_unique<AnnouncementsView>(
            std::make_unique<StoreAnnouncements>(std::make_unique<AnnouncementsStore>(
                family, AnnouncementsAPI(*client), context, counters.get())),
            std::move(links));
        view->resize(600, 700);
        return view;
    }
    // Whole entries are compared, method and path together, so "GET /announcements" does not count
    // a longer path.
    int count(const QString& line) const { return int(sent.count(line)); }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::shared_ptr<CommunityContext> context;
    std::unique_ptr<SectionUnreadStore> counters;
    // In this raw string the \n stays a backslash and an n, which JSON reads as a line break
    // inside the text.
    QByteArray list = R"([{"id": "a1", "authorName": "Мария Петрова", "text": "Сбор на даче в субботу.\nБерите пироги.",
        "createdAt": "2024-05-01T09:05:00Z", "familyId": "fam-petrov"}])";
    int listStatus = 200;
    int publishStatus = 200;
    // This is an error's body, seen by the user only together with a failing publishStatus. With
    // 200 the publish succeeds all the same.
    QByteArray publishBody = R"({"message": "Слишком часто"})";
    QStringList sent;
    QList<JSONValue> bodies;
};

TEST_F(AnnouncementsViewTest, ShowsTheCardsAndMarksTheSectionSeenOnce)
{
    auto view = page();
    // Building the page loads nothing; the state leaves 0 only after it is shown.
    EXPECT_EQ(view->shownState(), 0);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownState() == 3; }, 5000));
    test::expectReadable(view.get());
    ASSERT_EQ(view->list()->model()->rowCount(), 1);
    // The comparison stops before the time of day, so it does not depend on how that is written.
    EXPECT_TRUE(view->list()->model()->index(0, 0).data().toString().startsWith("Мария Петрова, 1 мая, "));
    EXPECT_NE(view->publishButton(), nullptr);
    view->hide();
    view->show();
    // A second mark would go out from the event loop, so it gets a moment to appear before the
    // count. Without the wait the check could pass too early.
    QTest::qWait(20);
    EXPECT_EQ(count("POST /reads/announcements/seen"), 1);
}

// The cards stand in the section column: centred, at most 760 wide less 20 at each side,
// 14 below the top and 10 apart.
TEST_F(AnnouncementsViewTest, TheCardsStandInTheSectionColumn)
{
    list = R"([{"id": "a1", "authorName": "Мария Петрова", "text": "Раз", "createdAt": "2024-05-01T09:05:00Z"},
        {"id": "a2", "authorName": "Дмитрий", "text": "Два", "createdAt": "2024-05-01T09:06:00Z"}])";
    auto view = page();
    // The page has to be wider than the 760 column, or centring could not be told from standing at
    // the left edge.
    view->resize(1000, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownState() == 3; }, 5000));
    QWidget* viewport = view->list()->viewport();
    viewport->repaint();
    const QImage shot = viewport->grab().toImage();
    const int width = viewport->width();
    const int outer = std::min(width, 760);
    // With a viewport 1000 wide the column starts at (1000 - 760) / 2 = 120, and the card 20
    // further in, at 140.
    const int left = (width - outer) / 2 + 20;
    // A viewport no wider than the column gives exactly 20 here, and the test stops rather than
    // pass without having checked the centring.
    ASSERT_GT(left, 20);
    // The first painted column of a line through the first card, and the painted rows of a
    // column through both cards.
    const QRect first = view->list()->visualRect(view->list()->model()->index(0, 0));
    // 14 down is the card's top edge, and 8 more puts the line inside the card, where a scan from
    // either side must meet it.
    const int midY = first.top() + 14 + 8;
    int plateLeft = -1;
    // The pixel at the very edge serves as the background colour, so no theme colour has to be
    // known. The loop ends at the first pixel that differs; if none does, plateLeft stays -1 and
    // the check fails.
    for (int x = 0; x < shot.width() && plateLeft < 0; ++x)
        if (shot.pixelColor(x, midY) != shot.pixelColor(0, midY))
            plateLeft = x;
    EXPECT_NEAR(plateLeft, left, 1);
    int plateRight = -1;
    for (int x = shot.width() - 1; x >= 0 && plateRight < 0; --x)
        if (shot.pixelColor(x, midY) != shot.pixelColor(shot.width() - 1, midY))
            plateRight = x;
    // Both ends are painted pixels, hence the + 1. In a full column the card is 760 - 40 = 720
    // wide.
    EXPECT_NEAR(plateRight - plateLeft + 1, outer - 40, 2);
    const int x = left + 60;
    std::vector<bool> painted;
    // Here the topmost pixel is the background: the 14 above the first card leave it free.
    for (int y = 0; y < shot.height(); ++y)
        painted.push_back(shot.pixelColor(x, y) != shot.pixelColor(x, 0));
    // Finds the first row at or after from with the given value, or -1. A -1 passed on as the next
    // start becomes a huge unsigned number, so the following search finds nothing either and the
    // assertions below catch it.
    const auto firstFrom = [&](std::size_t from, bool value) {
        for (std::size_t y = from; y < painted.size(); ++y)
            if (painted[y] == value)
                return int(y);
        return -1;
    };
    const int top = firstFrom(0, true);
    EXPECT_NEAR(top, 14, 1);
    // The first background row after the card's top is the start of the gap, and the next painted
    // row is the second card. Their distance is the 10 being tested.
    const int gapFrom = firstFrom(std::size_t(top), false);
    const int secondTop = firstFrom(std::size_t(gapFrom), true);
    ASSERT_GT(gapFrom, top);
    EXPECT_NEAR(secondTop - gapFrom, 10, 1);
}

// Photos handed out when the test delivers them.
class HeldPhotos final : public KitImageSource {
public:
    // Nothing is delivered here, so a page stays in its waiting state until the test calls a held
    // function. The order of pending is the order of asking.
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        asked << url;
        pending.push_back(std::move(deliver));
    }
    QList<QUrl> asked;
    std::vector<std::function<void(const QImage&)>> pending;
};

TEST_F(AnnouncementsViewTest, AnAuthorsPhotoIsAskedOnceAndPaintedWhenItComesTheInitialsMeanwhile)
{
    HeldPhotos photos;
    KitImageSource::setCurrent(&photos);
    // A shared pointer runs its deleter even when it holds null, which makes this a scope guard.
    // Declared after photos, it takes the source out of use before photos is destroyed, also when
    // an ASSERT leaves the test early.
    const std::shared_ptr<void> unset(nullptr, [](void*) { KitImageSource::setCurrent(nullptr); });
    // Two cards share one address and the third has none, so three cards must lead to a single
    // request.
    list = R"([{"id": "a1", "authorName": "Мария Петрова", "authorAvatar": "https://media.example.org/m.jpg", "text": "Раз",
        "createdAt": "2024-05-01T09:05:00Z"},
        {"id": "a2", "authorName": "Мария Петрова", "authorAvatar": "https://media.example.org/m.jpg", "text": "Два",
        "createdAt": "2024-05-01T09:06:00Z"},
        {"id": "a3", "authorName": "Дмитрий", "text": "Без фото", "createdAt": "2024-05-01T09:07:00Z"}])";
    auto view = page();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownState() == 3; }, 10000));
    auto* delegate = qobject_cast<AnnouncementDelegate*>(view->list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // The repaint is immediate, so the cards have been drawn when the requests are counted.
    view->list()->viewport()->repaint();
    // One photo for both of her cards; none asked for a card without one.
    EXPECT_EQ(photos.asked, QList<QUrl>{QUrl(QStringLiteral("https://media.example.org/m.jpg"))});
    // Asking is not having: until the delivery the delegate must not claim a photo, or it would
    // have nothing to draw in place of the initials.
    EXPECT_FALSE(delegate->pictures().hasPhoto(QStringLiteral("https://media.example.org/m.jpg")));

    QImage photo(64, 64, QImage::Format_RGB32);
    photo.fill(Qt::red);
    ASSERT_FALSE(photos.pending.empty());
    photos.pending.front()(photo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate->pictures().hasPhoto(QStringLiteral("https://media.example.org/m.jpg")); }, 10000));
    view->list()->viewport()->repaint();
    // The second painting finds the photo already there and must not ask again.
    EXPECT_EQ(photos.asked.size(), 1);
    // The card's disc shows the photo's colour where the initials were.
    const QRect row = view->list()->visualRect(view->list()->model()->index(0, 0));
    const QImage shot = view->list()->viewport()->grab(row).toImage();
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // Only pure red counts; pixels blended at the disc's edge do not. More than 100 of them
        // cannot come from a stray line or a letter.
        for (int x = 0; x < shot.width(); ++x)
            red += shot.pixelColor(x, y) == QColor(Qt::red);
    }
    EXPECT_GT(red, 100);
}

// A publish that went out shows no notice, also one that waits for a moderator: the list
// the store refreshes is what the page shows of it.
TEST_F(AnnouncementsViewTest, APublishThatWentOutSaysNothing)
{
    // Four forms of a successful answer: a pending flag, a pending status, a plain announcement
    // and an empty body. Each is sent with status 200 and each must leave the toast empty.
    const struct {
        const char* answer;
        std::optional<QString> toast;
    } cases[] = {
        {R"({"id": "an9", "text": "Сбор", "pending": true})", std::nullopt},
        {R"({"id": "an9", "text": "Сбор", "status": "pending"})", std::nullopt},
        {R"({"id": "an9", "text": "Сбор", "createdAt": "2024-05-01T09:05:00Z"})", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        publishBody = c.answer;
        // The family's name is derived from the answer, so each case has its own and starts with
        // nothing remembered from the case before.
        auto view = page(false, QStringLiteral("fam-") + QString::number(qHash(QByteArray(c.answer))));
        view->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownState() == 3; }, 10000));
        // The first load has already asked for the list, so the reload is recognised by the count
        // going beyond this number, not by the request's presence.
        const int lists = count("GET /announcements");
        view->openComposer();
        ASSERT_NE(view->composer(), nullptr);
        view->composer()->editor()->setPlainText(QStringLiteral("Сбор"));
        view->composer()->confirm();
        // The lists reload once the answer is in; the notice is set by then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return count("GET /announcements") > lists; }, 10000));
        EXPECT_EQ(count("POST /announcements"), 1);
        EXPECT_EQ(view->toast()->message(), c.toast);
        // The next case counts its publishes from zero again; otherwise its expected single POST
        // would come to two.
        sent.clear();
    }
}

TEST_F(AnnouncementsViewTest, TheEmptyHintFollowsTheRoleAndAFailedFirstLoadOffersARetry)
{
    list = "[]";
    // Both roles use the same family and the same empty list, so the hint can differ only because
    // of the role.
    for (const bool admin : {true, false}) {
        auto view = page(admin);
        view->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownState() == 2; }, 5000));
        EXPECT_EQ(view->emptyView()->hintLabel()->text(), admin ? "Опубликуйте первое — кнопка внизу"
                                                                : "Предложите — кнопка внизу");
        EXPECT_EQ(view->emptyView()->titleLabel()->text(), "Пока нет объявлений");
    }
    listStatus = 500;
    list = R"({"message": "Сервер недоступен"})";
    // Two pages have been shown so far, one for each role, and each marked the section once.
    const int seen = count("POST /reads/announcements/seen");
    EXPECT_EQ(seen, 2);
    // Another family: nothing of it is remembered.
    auto failing = page(false, QStringLiteral("fam-smirnov"));
    failing->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failing->shownState() == 1; }, 5000));
    // The page's first showing marks the section seen, whatever the list does.
    QTest::qWait(20);
    // From 2 to 3: the failing page marks the section as well.
    EXPECT_EQ(count("POST /reads/announcements/seen"), seen + 1);
    listStatus = 200;
    list = "[]";
    const int before = count("GET /announcements");
    QPushButton* retry = failing->findChild<SectionErrorView*>()->retryButton();
    ASSERT_NE(retry, nullptr);
    // The server has recovered by now, so the button alone leads from state 1 to the empty list in
    // state 2.
    retry->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failing->shownState() == 2; }, 5000));
    EXPECT_GT(count("GET /announcements"), before);
    // Still 3: a retry loads the list again but is not a new showing of the page.
    EXPECT_EQ(count("POST /reads/announcements/seen"), seen + 1);
}

// Pushed onto a pane's stack, the page offers «Назад» to the page below it.
TEST_F(AnnouncementsViewTest, APagePushedOnAStackGoesBack)
{
    PaneNavigator nav([](PaneNavigator&) { return new QWidget; }, QStringLiteral("Семья"));
    // The push puts a page above the root, a stack of two, before the view is built. The view is
    // made by hand and not by the stack, so going back does not destroy it under the test.
    nav.push([](PaneNavigator&) { return new QWidget; }, AnnouncementsText::title);
    AnnouncementsView::Links links;
    AnnouncementsView view(std::make_unique<StoreAnnouncements>(std::make_unique<AnnouncementsStore>(
                               QStringLiteral("fam-back"), AnnouncementsAPI(*client), context, counters.get())),
                           std::move(links), &nav);
    view.resize(600, 700);
    view.show();
    ASSERT_TRUE(view.scaffold());
    ASSERT_TRUE(view.scaffold()->backButton());
    // A widget is visible only when its parents are shown too, which is why the view is shown
    // first.
    EXPECT_TRUE(view.scaffold()->backButton()->isVisible());
    view.scaffold()->backButton()->click();
    // The click took the top entry off and left the root: two became one.
    EXPECT_EQ(nav.stack().size(), 1u);
}

TEST_F(AnnouncementsViewTest, PublishingClosesTheSheetAndAFailureKeepsTheText)
{
    auto view = page();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownState() == 3; }, 5000));
    // The publish will be refused, with the message from publishBody as the reason to show.
    publishStatus = 429;
    view->openComposer();
    ASSERT_TRUE(view->composer());
    view->composer()->editor()->setPlainText(QStringLiteral("  Автобус в 8:40 \n"));
    view->composer()->confirm();
    // The sheet is gone as soon as it is confirmed, before any answer. The text must therefore be
    // kept elsewhere, in the page's draft.
    EXPECT_FALSE(view->composer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->toast()->message().has_value(); }, 5000));
    EXPECT_EQ(view->toast()->message(), QStringLiteral("Слишком часто"));
    ASSERT_EQ(bodies.size(), 1);
    // The spaces and the line break around the text are not sent, and the page adds its family.
    EXPECT_EQ(bodies[0], JSONValue::fromData(R"({"text": "Автобус в 8:40", "familyId": "fam-petrov"})"));
    EXPECT_FALSE(view->draft().isEmpty());
    view->openComposer();
    ASSERT_TRUE(view->composer());
    // The draft is compared trimmed, so it may keep the text as typed or as sent.
    EXPECT_EQ(view->composer()->editor()->toPlainText().trimmed(), "Автобус в 8:40");

    publishStatus = 200;
    const int lists = count("GET /announcements");
    // The sheet is confirmed without typing anything: the second publish lives on the draft alone.
    view->composer()->confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("GET /announcements") > lists; }, 5000));
    EXPECT_EQ(bodies.size(), 2);
    // Success is what empties the draft. Emptied at the confirmation instead, the failure above
    // would have lost the text.
    EXPECT_TRUE(view->draft().isEmpty());

    // Cancelling sends nothing.
    view->openComposer();
    view->composer()->reject();
    EXPECT_FALSE(view->composer());
    // The moment is there for a publish that should not come; the count of 2 is the refused one
    // and the one that went through.
    QTest::qWait(20);
    EXPECT_EQ(bodies.size(), 2);
}

// Sends the event straight to the widget and returns when it has been handled, so its effect can
// be checked on the next line. held is what remains pressed after the event: the left button for a
// press or a drag, nothing for a release. A move names no button of its own, as in Qt's own
// events.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A card's text is laid out whole inside its card and selected with the pointer: a drag
// over it, a double click on a word; Ctrl+C copies what is selected, a press off the text
// drops it.
TEST_F(AnnouncementsViewTest, ACardsTextIsSelectedWithThePointerAndCopiedWithCtrlC)
{
    // Twelve times the 24 characters of the sentence make 288 before the line break, enough to
    // wrap at this page's width.
    const QString text = QStringLiteral("Сбор на даче в субботу. ").repeated(12) + QStringLiteral("\nБерите пироги.");
    QByteArray escaped = text.toUtf8();
    // A bare line break is not allowed inside a JSON string, so it is written as the two
    // characters \n.
    escaped.replace("\n", "\\n");
    list = R"([{"id": "a1", "authorName": "Мария Петрова", "text": ")" + escaped
        + R"(", "createdAt": "2024-05-01T09:05:00Z"}])";
    auto view = page();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->shownState() == 3; }, 5000));
    QListView* listView = view->list();
    QWidget* viewport = listView->viewport();
    const Announcement* shown = nullptr;
    ASSERT_TRUE(view->port().items() && view->port().items()->size() == 1);
    // The pointer reaches into the list held by the port and holds only while that list is not
    // replaced; nothing below reloads it.
    shown = &view->port().items()->front();
    ASSERT_EQ(shown->text, text);
    const QRect row = listView->visualRect(listView->model()->index(0, 0));
    // The card is measured by the page's own layout code for the row's width, so the test aims at
    // the text without a copy of the measurements. The result counts from the card's corner, hence
    // the shifts by the row's corner below.
    const AnnouncementCardLayout card = AnnouncementCardLayout::of(*shown, row.width());
    const QRect textRect = card.text.translated(row.topLeft());
    const std::unique_ptr<QTextLayout> laid = AnnouncementCardLayout::laidText(text, card.text.width());
    // Wrapped over several lines, every one of them inside the card's measured height.
    ASSERT_GT(laid->lineCount(), 2);
    const QTextLine last = laid->lineAt(laid->lineCount() - 1);
    EXPECT_EQ(row.height(), card.height);
    // bottom() of a QRect is its last row, one less than the edge, hence the + 1. The last line
    // must leave at least 14 free beneath it.
    EXPECT_LE(textRect.top() + last.y() + last.height(), row.bottom() + 1 - 14);

    const QTextLine first = laid->lineAt(0);
    // Turns a character position into a point half-way down the first line. Position 4 is just
    // behind the first word, so a drag from 0 to 4 takes its four letters.
    const auto onFirstLine = [&](int at) {
        return QPoint(textRect.left() + int(first.cursorToX(at)), textRect.top() + int(first.height() / 2));
    };
    sendMouse(viewport, QEvent::MouseButtonPress, onFirstLine(0) + QPoint(1, 0), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, onFirstLine(4), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, onFirstLine(4), Qt::NoButton);
    EXPECT_EQ(view->selectedText(), QStringLiteral("Сбор"));
    // Emptied first, so the word found afterwards must come from the key press.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(listView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Сбор"));

    // A drag that runs past the card takes the rest of the text, its line break kept.
    sendMouse(viewport, QEvent::MouseButtonPress, onFirstLine(0) + QPoint(1, 0), Qt::LeftButton);
    // The pointer ends 300 below the row, still with the button held. The selection must stop at
    // the end of this text.
    sendMouse(viewport, QEvent::MouseMove, QPoint(textRect.right(), row.bottom() + 300), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, QPoint(textRect.right(), row.bottom() + 300), Qt::NoButton);
    EXPECT_EQ(view->selectedText(), text);

    // The word starts at character 8, so the double click lands behind its first letter, inside
    // the word and not on its edge.
    const int word = int(text.indexOf(QStringLiteral("даче")));
    sendMouse(viewport, QEvent::MouseButtonDblClick, onFirstLine(word + 1), Qt::LeftButton);
    EXPECT_EQ(view->selectedText(), QStringLiteral("даче"));

    // A press on the author's photo is off the text.
    sendMouse(viewport, QEvent::MouseButtonPress, card.avatar.center() + row.topLeft(), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, card.avatar.center() + row.topLeft(), Qt::NoButton);
    EXPECT_TRUE(view->selectedText().isEmpty());
}

} // namespace
} // namespace qelt
