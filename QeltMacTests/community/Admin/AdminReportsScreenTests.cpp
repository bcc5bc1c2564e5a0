// The complaints screen over a queue whose server the test answers.

#include "Admin/AdminPanelScreen.h"
#include "Admin/AdminReportsScreen.h"
#include "AdminStorePorts/AdminStorePorts.h"

#include "Api/FakeExchange.h"
#include "Harness/InkHeight.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Account/ServerSettingsStore.h"
#include "SafetyStores/AdminConsole.h"
#include "SafetyStores/AdminReportsStore.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/CenteredNote.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolTip>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

// Three open complaints: r1 and r2 are about the same message m1, while r3 is about a user and
// names no reporter. The tests address them by row, 0 to 2, so the order matters. In r1
// openReportsOnTarget is 2 and counts r1 itself, so its card tells of 1 more.
const QByteArray twoOnOneMessage =
    R"({"items":[{"id":"r1","targetType":"message","targetId":"m1","reason":"spam","owner":{"id":"u2","name":"Мария"},
        "reporter":{"name":"Сергей"},"openReportsOnTarget":2,"preview":{"text":"Заработок","chat":{"title":"Семья"}}},
       {"id":"r2","targetType":"message","targetId":"m1","reason":"abuse","owner":{"id":"u2"}},
       {"id":"r3","targetType":"user","targetId":"u9","reason":"other","comment":"грубит"}],"openCount":3})";

// Puts the real store, client and cache over a FakeExchange, so a test decides what the server
// says and sees what was asked. A test sets answer or admin first and builds its screen
// afterwards, because the first load begins once the screen is shown.
class AdminReportsScreenTest : public ::testing::Test {
protected:
    // The body runs after the default member initialisers, so tokens, settings and answer already
    // exist when the client is built over them.
    AdminReportsScreenTest()
    {
        // The handler logs a request before answering it, and looks answer up again at each call.
        // A test can therefore assign a new answer halfway through, and it holds from the next
        // request on.
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            sent << rawValue(request.method) + u' ' + request.path;
            return answer(request);
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        // The tokens are saved and the task run to its end here, so a test starts signed in. A
        // constructor cannot hold an ASSERT, which returns from the function, hence EXPECT.
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        // The store gets a function rather than a value, so a test that sets admin to false after
        // this constructor is still heard.
        store = std::make_unique<AdminReportsStore>(SafetyAPI(*client), nullptr, [this] { return admin; });
    }
    ~AdminReportsScreenTest() override
    {
        // The handler writes to sent and calls answer, and both are declared after store and
        // client, so they would be destroyed before them. Dropping the store and then the client
        // it works through ends them while the two are still there.
        store.reset();
        client.reset();
    }
    // Counts the log entries that contain POST in capitals. A decision on a complaint goes out as
    // a POST, so 0 means that nothing was decided.
    int posts() const { return int(sent.filter(QStringLiteral("POST")).size()); }

    std::shared_ptr<FakeExchange> exchange;
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    // Read by the store through the function given to it, so it has to outlive the store.
    bool admin = true;
    std::unique_ptr<AdminReportsStore> store;
    // By default a GET of whatever path gets the three complaints, and other methods are told that
    // two complaints were closed.
    std::function<APIResponse(const APIRequest&)> answer = [](const APIRequest& r) {
        if (r.method == HTTPMethod::Get)
            return APIResponse(200, twoOnOneMessage);
        return APIResponse(200, R"({"closedReports":2})");
    };
    // Requests in the order they were made, as the method, a space and the path, for example "POST
    // /admin/reports/r1/resolve". The body is not kept.
    QStringList sent;
};

TEST_F(AdminReportsScreenTest, SomeoneWhoIsNoAdministratorAsksNothingAndKeepsTheSpinner)
{
    // Set before the screen exists, so that its first load already meets the refusal.
    admin = false;
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.show();
    QCoreApplication::processEvents();
    // The states these tests rely on are 0 for the spinner, 1 for a failed first load, 2 for the
    // empty note and 3 for the list of cards.
    EXPECT_EQ(screen.shownState(), 0);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(AdminReportsScreenTest, ACardUnderThePointerLightsItsBorderAsWellAsItsFill)
{
    // The card is painted into an image with and without the pointer's state, and the pixel on its
    // top edge is compared with the two borders it could have.
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    // The answer arrives through the event loop, so the test has to wait for it. It is an ASSERT
    // because the code below dereferences report(0), which needs a loaded row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    const KitColors& colors = ViewTheme::current().colors();
    const QModelIndex index = screen.model()->index(0);
    // Calls the delegate directly with the hover flag set by hand, so the result does not depend
    // on where the real pointer is.
    const auto painted = [&](bool hover) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 600, screen.list()->itemDelegate()->sizeHint(option, index).height());
        option.state = hover ? QStyle::State_MouseOver : QStyle::State_None;
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(colors.background);
        QPainter p(&image);
        screen.list()->itemDelegate()->paint(&p, option, index);
        // The painter has to let go of the image before the image is handed back.
        p.end();
        return image;
    };
    // The border is stroked over the plate's fill; antialiasing makes it only near its colour,
    // so each edge is told by the look it comes closer to.
    const auto expected = [&](bool hover, bool litBorder) {
        // Lays the background, the fill and the border over one another in a single pixel, so
        // translucent colours come out as they do on the card. Fill and border are chosen apart,
        // which gives a wrong candidate that differs from the right one in its border alone.
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        one.fill(colors.background);
        QPainter p(&one);
        p.fillRect(QRect(0, 0, 1, 1), AdminHoverCard::fill(hover, colors));
        p.fillRect(QRect(0, 0, 1, 1), AdminHoverCard::border(litBorder, colors));
        p.end();
        return QColor(one.pixel(0, 0));
    };
    // The sum of the differences in the three channels: (10, 10, 10) and (13, 8, 10) are 5 apart.
    // Alpha plays no part.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // If both borders looked the same over the lit fill, neither could be the closer one and the
    // comparison below would tell nothing.
    ASSERT_NE(expected(true, true), expected(true, false));
    for (bool hover : {false, true}) {
        // Names the hover state in a failure's message, as both passes run the same checks.
        SCOPED_TRACE(hover);
        // The plate's top edge, in the middle of the card.
        const int top = static_cast<AdminReportDelegate*>(screen.list()->itemDelegate())
                            ->card(*screen.model()->report(0), 600)
                            .box.top();
        // Column 300 is the middle of the 600 wide row, far from the card's corners, where the
        // edge may curve away from the top line.
        const QColor edge(painted(hover).pixel(300, top));
        // With hover false the edge has to be closer to the unlit border than to the lit one, and
        // with hover true the other way round.
        EXPECT_LT(distance(edge, expected(hover, hover)), distance(edge, expected(hover, !hover)));
    }
}

// A complaint's time is subdued as its other secondary lines are: the text colour at 75 %, in
// either theme, never the secondary text colour.
TEST_F(AdminReportsScreenTest, ACardsTimeIsTheTextColourAtThreeQuarters)
{
    // One complaint with a time, assigned before the screen is built so that the first load brings
    // it.
    answer = [](const APIRequest& r) {
        if (r.method == HTTPMethod::Get)
            return APIResponse(200, R"({"items":[{"id":"r1","targetType":"user","targetId":"u9","reason":"other",
                "createdAt":"2026-03-05T14:07:00.000Z","reporter":{"name":"Сергей"}}],"openCount":1})");
        return APIResponse(200, R"({"closedReports":1})");
    };
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    ViewTheme& theme = ViewTheme::current();
    // A copy, not a reference: the loop replaces the theme's colours, and this is what is put back
    // at the end.
    const KitColors before = theme.colors();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The delegate takes its colours from the shared theme, so the same screen can be painted
        // in both looks without loading anything again.
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        const KitColors& colors = theme.colors();
        const QModelIndex index = screen.model()->index(0);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 600, screen.list()->itemDelegate()->sizeHint(option, index).height());
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(colors.background);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&image);
            screen.list()->itemDelegate()->paint(&p, option, index);
        }
        const AdminReportCard card =
            static_cast<AdminReportDelegate*>(screen.list()->itemDelegate())->card(*screen.model()->report(0), 600);
        // The time stands at the right end of the title's row.
        const QRect row(card.box.center().x(), card.box.top(), card.box.right() - card.box.center().x(),
                        card.titleHeight + 20);
        // Both counts are of exact matches. The inside of a stroke is fully covered and has the
        // exact colour, while its antialiased edges fall in between and count for neither.
        int secondary = 0, subdued = 0;
        QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
        // The expected pixel is the text colour at 0.75 over the card's own fill, since that is
        // what lies under the time. Black on white, for example, would give about 64 in each
        // channel.
        one.fill(colors.card);
        {
            QPainter p(&one);
            p.fillRect(0, 0, 1, 1, withOpacity(colors.text, 0.75));
        }
        const QRgb threeQuarters = one.pixel(0, 0);
        // Were the two colours equal, the same pixels would count as both and the two expectations
        // below could not hold together.
        ASSERT_NE(threeQuarters, colors.textSecondary.rgb());
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                // A comparison adds 1 when it is true and 0 when it is not.
                secondary += image.pixel(x, y) == colors.textSecondary.rgb();
                subdued += image.pixel(x, y) == threeQuarters;
            }
        EXPECT_EQ(secondary, 0);
        EXPECT_GT(subdued, 0);
    }
    // ViewTheme::current() is shared by the whole process, so colours left behind would reach the
    // tests that run after this one.
    theme.setColors(before);
}

// The placeholder symbol has no size of its own: it is as large as body text at the text scale.
TEST(AdminReportCard, AThumbnailsPlaceholderSymbolIsBodyTextsSize)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The guard puts the scale back however the test ends, and the theme is shared with the other
    // tests.
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        // The expected side is worked out from the body style's unscaled size times the scale, so
        // a symbol that ignored the scale would pass at 1.0 and fail at 1.5.
        EXPECT_DOUBLE_EQ(AdminReportCard::thumbSymbolSide(),
                         KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * scale));
    }
}

// Until the picture comes, its square shows the «photo» symbol at the body text's size: it
// grows with the text scale inside the square, which stays 64.
TEST_F(AdminReportsScreenTest, AThumbnailsPlaceholderSymbolGrowsWithTheTextScale)
{
    // The preview has a picture's address and no text, which gives the card its picture square.
    answer = [](const APIRequest& r) {
        if (r.method == HTTPMethod::Get)
            return APIResponse(200, R"({"items":[{"id":"r1","targetType":"post","targetId":"p1","reason":"other",
                "preview":{"thumbUrl":"https://media.example.org/t.jpg"},"reporter":{"name":"Сергей"}}],"openCount":1})");
        return APIResponse(200, R"({"closedReports":1})");
    };
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    // Sets the scale, then measures, lays out and paints the card afresh, and returns how many
    // rows of the square have ink in them.
    const auto symbolHeight = [&](double scale) {
        theme.setTextScale(scale);
        const KitColors& colors = theme.colors();
        const QModelIndex index = screen.model()->index(0);
        auto* delegate = static_cast<AdminReportDelegate*>(screen.list()->itemDelegate());
        QStyleOptionViewItem option;
        // The height is asked for after the scale is set, as larger text makes a taller card.
        option.rect = QRect(0, 0, 600, delegate->sizeHint(option, index).height());
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(colors.background);
        {
            QPainter p(&image);
            delegate->paint(&p, option, index);
        }
        const AdminReportCard card = delegate->card(*screen.model()->report(0), 600);
        // Checked at both scales, so a taller symbol cannot be explained by a larger square.
        EXPECT_EQ(card.thumb.size(), QSize(AdminReportCard::thumbSide, AdminReportCard::thumbSide));
        // The symbol's ink: clearly darker than the square's fill beside it.
        const int plate = image.pixelColor(card.thumb.left() + 4, card.thumb.center().y()).lightness();
        // The plate is sampled 4 in from the square's left edge, beside the symbol. A pixel is ink
        // when it is more than 60 darker on the 0 to 255 scale: on a plate of 240 that is anything
        // under 180.
        return test::inkedRows(card.thumb, [&](int x, int y) { return image.pixelColor(x, y).lightness() < plate - 60; });
    };
    // The height at scale 1.0 has to be above zero, or the comparison that follows would hold for
    // a symbol that is never drawn.
    const int base = symbolHeight(1.0);
    EXPECT_GT(base, 0);
    // Asks for 1.35 times instead of the full 1.5, as the height is counted in whole rows. A
    // symbol 20 rows high has to reach 27, where exact growth would give 30.
    EXPECT_GE(symbolHeight(1.5), int(base * 1.35)) << base;
}

// The short time of a complaint tells its full date and time under the pointer; the rest of
// the title's row, and a complaint without a time, tell nothing.
TEST_F(AdminReportsScreenTest, ACardsTimeTellsTheFullDateAndTimeUnderThePointer)
{
    // The first complaint has a time and the second has none, so the same point can be tried on
    // both cards.
    answer = [](const APIRequest& r) {
        if (r.method == HTTPMethod::Get)
            return APIResponse(200, R"({"items":[{"id":"r1","targetType":"user","targetId":"u9","reason":"other",
                "createdAt":"2026-03-05T14:07:00.000Z","reporter":{"name":"Сергей"}},
                {"id":"r2","targetType":"user","targetId":"u8","reason":"other","reporter":{"name":"Анна"}}],
                "openCount":2})");
        return APIResponse(200, R"({"closedReports":1})");
    };
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    QListView* list = screen.list();
    auto* delegate = static_cast<AdminReportDelegate*>(list->itemDelegate());
    // Asks for a tooltip at a point of the viewport and returns its text, or an empty string when
    // none appears.
    const auto tipAt = [&](QPoint at) {
        // A tooltip goes a moment after it is told to.
        QToolTip::hideText();
        // Without this wait, a tip left over from the previous point would be read as the answer
        // for this one.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
        // The event carries the point twice, in the viewport's coordinates and in the screen's.
        // sendEvent delivers it before returning, so the tip can be read straight away.
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // The same moment as createdAt in the answer above.
    const Date created = Date::fromMilliseconds(QDateTime::fromString(QStringLiteral("2026-03-05T14:07:00Z"),
                                                                      Qt::ISODate).toMSecsSinceEpoch());
    for (int rowIndex : {0, 1}) {
        SCOPED_TRACE(rowIndex);
        // The row is in viewport coordinates while the card's rectangles count from the row's own
        // corner, so row.topLeft() is added to each point.
        const QRect row = list->visualRect(screen.model()->index(rowIndex));
        const AdminReportCard& card = delegate->card(*screen.model()->report(rowIndex), row.width());
        const QPoint timeEnd = row.topLeft() + QPoint(card.box.right() - 20, card.box.top() + 20);
        const QPoint titleStart = row.topLeft() + QPoint(card.box.left() + 20, card.box.top() + 20);
        // The screen shows local time, so the expected text is built in the system's zone and the
        // test holds wherever it runs.
        EXPECT_EQ(tipAt(timeEnd), rowIndex == 0 ? AdminReportCard::stampTip(created, QTimeZone::systemTimeZone())
                                                : QString());
        EXPECT_EQ(tipAt(titleStart), QString());
    }
    // The tooltip belongs to the application, not to this screen, so it is taken down before the
    // next test.
    QToolTip::hideText();
}

TEST(AdminReportCard, TheTimesTooltipIsTheLongDateAndTheShortTime)
{
    // A fixed zone makes the texts below the same on all machines. Moscow is 3 hours ahead of UTC
    // on both dates.
    const QTimeZone moscow("Europe/Moscow");
    const auto at = [](const char* iso) {
        return Date::fromMilliseconds(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch());
    };
    // 14:07 UTC is 17:07 in Moscow, and the day is written without a leading zero.
    EXPECT_EQ(AdminReportCard::stampTip(at("2026-03-05T14:07:00Z"), moscow), QStringLiteral("5 марта 2026 г. в 17:07"));
    // Three hours after 21:05 on 31 December is 00:05 on 1 January, so the day, the month and the
    // year have to be taken in the zone as well as the time.
    EXPECT_EQ(AdminReportCard::stampTip(at("2025-12-31T21:05:00Z"), moscow), QStringLiteral("1 января 2026 г. в 00:05"));
}

// The reported text reads as body text and stops after six lines; the author and the chat
// are subdued; the reporter's comment is shown whole.
TEST(AdminReportCard, TheReportedTextStopsAfterSixLinesAndTheAuthorAndChatAreSubdued)
{
    // The layout is a static function of a report and a width, so this needs neither a screen nor
    // a store.
    AdminReport report;
    report.id = QStringLiteral("r1");
    report.targetType = ReportTargetType::message;
    report.reasonLabel = QStringLiteral("Оскорбления");
    report.previewText = QStringLiteral("Очень длинное сообщение, которое повторяется. ").repeated(40);
    report.ownerName = QStringLiteral("Ира");
    report.chatTitle = QStringLiteral("Семья");
    report.comment = QStringLiteral("Пишет это уже неделю. ").repeated(30);
    const AdminReportCard card = AdminReportCard::layout(report, 600);
    // The four lines are the preview, the author, the chat and the comment, in that order.
    // lineLooks and lineHeights go by the same index.
    ASSERT_EQ(card.lines.size(), 4);
    ASSERT_EQ(card.lineLooks.size(), 4u);
    EXPECT_EQ(card.lineLooks[0].style, KitTextStyle::body);
    EXPECT_EQ(card.lineLooks[0].opacity, 1);
    for (int i : {1, 2}) {
        EXPECT_EQ(card.lineLooks[std::size_t(i)].style, KitTextStyle::subheadline);
        EXPECT_EQ(card.lineLooks[std::size_t(i)].opacity, 0.75);
    }
    EXPECT_EQ(card.lineLooks[3].opacity, 1);
    const QFontMetrics body(ViewTheme::current().styleFont(KitTextStyle::body));
    const QFontMetrics sub(ViewTheme::current().styleFont(KitTextStyle::subheadline));
    // Six lines of the preview, not the many it would wrap to; the comment wraps fully.
    EXPECT_LT(card.lineHeights[0], 7 * body.lineSpacing());
    EXPECT_GE(card.lineHeights[0], 6 * body.height() - 2);
    // The comment is taller than six lines of the subheadline style, which shows that the
    // preview's limit does not apply to it.
    EXPECT_GT(card.lineHeights[3], 6 * sub.lineSpacing());

    // With the content gone and no preview left, the first line becomes the notice of that and
    // takes the subdued look in place of the body style.
    report.previewText.reset();
    report.contentExists = false;
    const AdminReportCard gone = AdminReportCard::layout(report, 600);
    EXPECT_EQ(gone.lines.front(), AdminReportsTexts::contentGone);
    EXPECT_EQ(gone.lineLooks.front().style, KitTextStyle::subheadline);
    EXPECT_EQ(gone.lineLooks.front().opacity, 0.75);
}

// The footer is a row: a long reporter's name wraps short of the further complaints' count,
// with the row's 8, a space of at least 8 and 8 again between them, never under it.
TEST(AdminReportCard, ALongReportersNameWrapsShortOfTheCountBesideIt)
{
    AdminReport report;
    report.id = QStringLiteral("r1");
    report.targetType = ReportTargetType::message;
    report.reasonLabel = QStringLiteral("Спам");
    // Repeated three times so that the name cannot fit in one line beside the count.
    report.reporterName = QStringLiteral("Константинопольская Александра Владимировна ").repeated(3);
    report.openOnTarget = 3;
    const AdminReportCard card = AdminReportCard::layout(report, 600);
    ASSERT_TRUE(card.more.has_value());
    // The content is as wide as the box less its padding on both sides, and the count stands at
    // its right end. If the content were 500 wide and the count 120, the count would start at 380
    // and the name could be at most 356 wide, which leaves the 24 that 8, 8 and 8 make.
    const double inner = card.box.width() - 2 * AdminHoverCard::padding;
    const double moreLeft = inner - card.moreText.size().width();
    EXPECT_LE(card.footerText.size().width(), moreLeft - 24);
    const QFontMetrics small(ViewTheme::current().styleFont(KitTextStyle::footnote));
    EXPECT_GT(card.footerHeight, small.height()); // it wraps rather than runs on
    // The row centres the count on the wrapped name.
    const double moreMiddle = card.moreTop + card.moreText.size().height() / 2;
    EXPECT_NEAR(moreMiddle, card.footerTop + card.footerHeight / 2.0, 1);

    // One open complaint is the report itself, so there is no further one to count and the name
    // may go past the limit checked above.
    report.openOnTarget = 1;
    const AdminReportCard alone = AdminReportCard::layout(report, 600);
    EXPECT_FALSE(alone.more.has_value());
    EXPECT_GT(alone.footerText.size().width(), moreLeft - 24); // the whole row is its own
}

// The title keeps room for the time only where the complaint has one.
TEST(AdminReportCard, ATitleWithoutATimeTakesTheRowsWidth)
{
    AdminReport report;
    report.id = QStringLiteral("r1");
    report.targetType = ReportTargetType::message;
    // Four repeats make the title wrap, so its width shows how much room it was given and not how
    // long the text is.
    report.reasonLabel = QStringLiteral("Оскорбления и угрозы в адрес участников ").repeated(4);
    const AdminReportCard plain = AdminReportCard::layout(report, 600);
    const double inner = plain.box.width() - 2 * AdminHoverCard::padding;
    EXPECT_TRUE(plain.stamp.isEmpty());
    // Wider than a title beside a time may be, which shows that no place is held for a missing
    // one. It still stops at least 16 short of the content's right edge.
    EXPECT_GT(plain.titleText.size().width(), inner - AdminReportCard::stampWidth);
    EXPECT_LE(plain.titleText.size().width(), inner - 16);

    // What matters is that there is a time at all; the moment itself is not checked.
    report.createdAt = Date::fromMilliseconds(1'750'000'000'000);
    const AdminReportCard timed = AdminReportCard::layout(report, 600);
    EXPECT_FALSE(timed.stamp.isEmpty());
    EXPECT_LE(timed.titleText.size().width(), inner - AdminReportCard::stampWidth);
}

// The card's parts stand 8 apart (title, the preview row, the comment, the footer), the
// lines beside the picture 4, and the buttons 2 more below the footer.
TEST(AdminReportCard, ItsPartsStandEightApartAndItsButtonsTenBelowTheFooter)
{
    // There is no preview, so the lines are the author at 0, the chat at 1 and the comment at 2.
    AdminReport report;
    report.id = QStringLiteral("r1");
    report.targetType = ReportTargetType::message;
    report.reasonLabel = QStringLiteral("Спам");
    report.ownerName = QStringLiteral("Ира");
    report.chatTitle = QStringLiteral("Семья");
    report.comment = QStringLiteral("Снова реклама");
    // The first position under a line, so subtracting it from the next line's top gives the gap
    // between them.
    const auto bottom = [](const AdminReportCard& card, int line) {
        return card.lineTops[std::size_t(line)] + card.lineHeights[std::size_t(line)];
    };
    const AdminReportCard card = AdminReportCard::layout(report, 600);
    ASSERT_EQ(card.lines.size(), 3);
    ASSERT_EQ(card.lineTops.size(), 3u);
    // Worked out backwards from the first line: 8 above it has to be the place where the title,
    // begun one padding below the box's top, ends.
    const int titleBottom = card.lineTops[0] - 8;
    EXPECT_EQ(titleBottom, card.box.top() + AdminHoverCard::padding + card.titleHeight);
    EXPECT_EQ(card.lineTops[1] - bottom(card, 0), 4); // author, then chat beside no picture
    EXPECT_EQ(card.lineTops[2] - bottom(card, 1), 8); // the comment is a part of its own
    EXPECT_EQ(card.footerTop - bottom(card, 2), 8);
    ASSERT_FALSE(card.buttons.empty());
    // The usual 8 between parts and the 2 more that the buttons get.
    EXPECT_EQ(card.buttons.front().second.top() - (card.footerTop + card.footerHeight), 10);

    report.comment.reset();
    const AdminReportCard plain = AdminReportCard::layout(report, 600);
    EXPECT_EQ(plain.footerTop - bottom(plain, 1), 8);
}

// The column: 24 at each side inside at most 720, centred; 10 between cards; 18 above the first and below the last.
TEST_F(AdminReportsScreenTest, CardsStand24InFromTheSidesOfACentredColumnOfAtMost720And10Apart)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    // A first, a middle and a last card are needed, as the first and the last have different
    // margins from the rest.
    ASSERT_EQ(screen.model()->rowCount(), 3);
    auto* delegate = static_cast<AdminReportDelegate*>(screen.list()->itemDelegate());
    // Returns a copy, so the three cards can be held and compared together after further calls to
    // card().
    const auto cardAt = [&](int row, int width) -> AdminReportCard {
        return delegate->card(*screen.model()->report(row), width);
    };
    struct Case {
        int width, left, right;
    };
    // At 420 the row is narrower than 720, so the column is the whole row and a card runs from 24
    // to 396. At 1000 the column begins at (1000 - 720) / 2 = 140, so a card runs from 164 to 836.
    for (const Case& c : {Case{420, 24, 420 - 24}, Case{1000, (1000 - 720) / 2 + 24, (1000 - 720) / 2 + 720 - 24}}) {
        SCOPED_TRACE(c.width);
        const AdminReportCard first = cardAt(0, c.width), middle = cardAt(1, c.width), last = cardAt(2, c.width);
        for (const AdminReportCard* card : {&first, &middle, &last}) {
            EXPECT_EQ(card->box.left(), c.left);
            // Left plus width is used because QRect::right() is one less than that.
            EXPECT_EQ(card->box.left() + card->box.width(), c.right);
            for (const auto& [action, rect] : card->buttons)
                EXPECT_TRUE(card->box.contains(rect)) << int(action);
        }
        EXPECT_EQ(first.box.top(), 18);
        // The gap is shared between two rows: what the upper one leaves under its card and what
        // the lower one leaves above its own come to 10 together.
        EXPECT_EQ((first.height - (first.box.top() + first.box.height())) + middle.box.top(), 10);
        EXPECT_EQ((middle.height - (middle.box.top() + middle.box.height())) + last.box.top(), 10);
        EXPECT_EQ(last.height - (last.box.top() + last.box.height()), 18);
    }
    // The rows on screen follow the same column: a click on a button of the last card resolves it.
    const QRect row = screen.list()->visualRect(screen.model()->index(2));
    const AdminReportCard& shown = delegate->card(*screen.model()->report(2), row.width());
    EXPECT_EQ(row.height(), shown.height);
    const auto dismiss = std::find_if(shown.buttons.begin(), shown.buttons.end(),
                                      [](const auto& b) { return b.first == AdminReportAction::dismiss; });
    ASSERT_NE(dismiss, shown.buttons.end());
    // The button's rectangle counts from the row's corner, so the row's place in the viewport is
    // added to hit it.
    QTest::mouseClick(screen.list()->viewport(), Qt::LeftButton, {}, row.topLeft() + dismiss->second.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(screen.toast()->message(), QStringLiteral("Жалоба закрыта, содержимое оставлено"));
}

// The last card in view right after the first page asks for the next one at once; while it
// loads, a small spinner stands under the last card, 10 below it, and takes the list's edge.
TEST_F(AdminReportsScreenTest, TheNextPageShowsASpinnerUnderTheLastCardWhileItLoads)
{
    const QString pathOfList = QStringLiteral("/admin/reports");
    int gets = 0;
    // The first GET brings the three known complaints and says there are more; later ones bring
    // the second page.
    answer = [&](const APIRequest& r) {
        if (r.method != HTTPMethod::Get)
            return APIResponse(200, R"({"closedReports":1})");
        // The hold is set from within the first answer, so that answer still gets through and it
        // is the request for the next page that waits.
        if (++gets == 1) {
            // The page after this one waits until the test lets it come.
            exchange->hold(pathOfList);
            QByteArray first = twoOnOneMessage;
            // nextBefore is what tells the store that another page follows.
            first.replace(R"("openCount":3)", R"("openCount":3,"nextBefore":"c1")");
            return APIResponse(200, first);
        }
        // The second page repeats r3 and adds r4, so dropping the duplicate leaves four cards, not
        // five. It has no nextBefore, which ends the paging.
        return APIResponse(200, R"({"items":[{"id":"r3"},{"id":"r4","targetType":"user","targetId":"u8","reason":"spam"}]})");
    };
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange->waiting() == 1; }, 5000));
    // Gives the screen a turn of the event loop to show the loading row before the model is looked
    // at.
    QCoreApplication::processEvents();
    auto* delegate = static_cast<AdminReportDelegate*>(screen.list()->itemDelegate());
    // Three cards and the row of the spinner. That row has no report, so report() is null for it
    // and a caller has to check.
    ASSERT_EQ(screen.model()->rowCount(), 4);
    EXPECT_TRUE(screen.model()->isMoreRow(3));
    EXPECT_EQ(screen.model()->report(3), nullptr);
    EXPECT_TRUE(delegate->isSpinning());
    const QRect last = screen.list()->visualRect(screen.model()->index(2));
    const QRect more = screen.list()->visualRect(screen.model()->index(3));
    const AdminReportCard& card = delegate->card(*screen.model()->report(2), last.width());
    // 5 under the card and 5 above the spinner's 8: the cards' own gap of 10.
    EXPECT_EQ(card.height - (card.box.top() + card.box.height()), 5);
    EXPECT_EQ(more.top(), last.bottom() + 1);
    // 55 in all: 5 as its half of the gap, 8 above the spinner, the spinner's 16, 8 below it and
    // the list's bottom edge of 18, which the last card gives up while this row stands.
    EXPECT_EQ(more.height(), 5 + 8 + 16 + 8 + 18);
    // The spinner is drawn in its 16 points across the middle of the column, nothing elsewhere.
    const KitColors& colors = ViewTheme::current().colors();
    // The loading row is painted alone, at the size it has on screen but from the corner of the
    // image, so the rows of pixels below count from its own top.
    QImage image(more.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(colors.background);
    {
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), more.size());
        delegate->paint(&p, option, screen.model()->index(3));
    }
    // Tells whether any pixel of the area differs from the plain background.
    const auto inked = [&](const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != QColor(colors.background).rgb())
                    return true;
        return false;
    };
    const int mid = more.width() / 2;
    // 5 and 8 above it put the spinner at 13, so it covers pixel rows 13 to 28. Rows 12 and 29
    // belong to none of the checks, which leaves room for soft edges.
    EXPECT_TRUE(inked(QRect(mid - 8, 13, 16, 16)));
    // A pixel of antialiasing either way.
    EXPECT_FALSE(inked(QRect(0, 0, more.width(), 12)));
    EXPECT_FALSE(inked(QRect(0, 30, more.width(), more.height() - 30)));

    exchange->release();
    // Waits for the number of reports, because the number of rows is 4 both with the spinner and
    // with the fourth card.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model()->reportCount() == 4; }, 5000));
    EXPECT_EQ(screen.model()->rowCount(), 4);
    EXPECT_FALSE(screen.model()->isMoreRow(3));
    EXPECT_EQ(screen.model()->report(3)->id, QStringLiteral("r4"));
    EXPECT_FALSE(delegate->isSpinning());
    // A third request would mean that the list went on asking after a page without nextBefore.
    EXPECT_EQ(gets, 2);
}

// While a decision is on its way the card's buttons give way to a small spinner in a frame
// as wide as the card's content and 32 high; they come back when it ends.
TEST_F(AdminReportsScreenTest, ACardBeingResolvedShowsASpinnerInPlaceOfItsButtons)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    auto* delegate = static_cast<AdminReportDelegate*>(screen.list()->itemDelegate());
    const int width = screen.list()->visualRect(screen.model()->index(2)).width();
    // Copied while the buttons are still there, as the card is laid out anew once the decision
    // starts and the two are compared below.
    const AdminReportCard before = delegate->card(*screen.model()->report(2), width);
    ASSERT_FALSE(before.buttons.empty());
    // Holds the decision on r3 alone, so the card stays in its busy state until release().
    exchange->hold(QStringLiteral("/admin/reports/r3/resolve"));
    screen.act(*screen.model()->report(2), AdminReportAction::dismiss);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exchange->waiting() == 1; }, 5000));
    QCoreApplication::processEvents();
    const AdminReportCard& busy = delegate->card(*screen.model()->report(2), width);
    EXPECT_TRUE(busy.buttons.empty());
    EXPECT_EQ(busy.spinner.height(), 32);
    EXPECT_EQ(busy.spinner.width(), before.box.width() - 2 * AdminHoverCard::padding);
    // The spinner's frame begins where the row of buttons began, so the parts above it do not
    // move.
    EXPECT_EQ(busy.spinner.top(), before.buttons.front().second.top());
    // QRect::bottom() is the last row inside on both sides, so the difference is exactly the
    // padding.
    EXPECT_EQ(busy.box.bottom(), busy.spinner.bottom() + AdminHoverCard::padding);
    // The list has to measure the row again, or the card would be drawn into a row of its former
    // height.
    EXPECT_EQ(screen.list()->visualRect(screen.model()->index(2)).height(), busy.height);
    EXPECT_TRUE(delegate->isSpinning());
    // Nothing to press on it, and its menu is empty.
    EXPECT_TRUE(screen.cardMenu(2)->actions().isEmpty());
    exchange->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_FALSE(delegate->isSpinning());
}

TEST_F(AdminReportsScreenTest, ShowsTheCardsAndDeletesAfterAConfirmationWithTheSiblings)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    ASSERT_EQ(screen.model()->rowCount(), 3);
    EXPECT_EQ(screen.model()->index(0).data().toString(), QStringLiteral("Сообщение · Спам или реклама"));
    // Laid out apart from the screen, at a fixed width, since this part is about what the card
    // says.
    const AdminReportCard card = AdminReportCard::layout(*screen.model()->report(0), 600);
    EXPECT_TRUE(card.lines.contains(QStringLiteral("Чат: Семья")));
    EXPECT_EQ(card.footer, QStringLiteral("Пожаловался(ась): Сергей"));
    EXPECT_EQ(card.more, QStringLiteral("Ещё жалоб на это: 1"));
    ASSERT_EQ(card.buttons.size(), 3u);

    // Deleting opens a question first. Nothing may be sent until it is answered, which the count
    // of POSTs below confirms.
    screen.act(*screen.model()->report(0), AdminReportAction::deleteContent);
    ASSERT_NE(screen.dialog(), nullptr);
    EXPECT_EQ(screen.dialog()->text(), QStringLiteral("Сообщение · Спам или реклама"));
    EXPECT_EQ(posts(), 0);
    // Changed before the confirmation, so a list read after the decision has r3 alone, as a server
    // would answer once both complaints about m1 are closed.
    answer = [](const APIRequest& r) {
        return r.method == HTTPMethod::Get ? APIResponse(200, R"({"items":[{"id":"r3"}]})")
                                           : APIResponse(200, R"({"closedReports":2})");
    };
    screen.dialog()->findChild<QPushButton*>(QStringLiteral("confirmYes"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(screen.toast()->message(), QStringLiteral("Содержимое удалено"));
    EXPECT_TRUE(sent.contains(QStringLiteral("POST /admin/reports/r1/resolve")));
    // One decision on r1 takes r2 with it, because both are about the same message, and the three
    // rows become one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model()->rowCount() == 1; }, 5000));
}

TEST_F(AdminReportsScreenTest, AScreenReaderHearsWhatACardSaysUnderItsTitle)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    // The parts are joined by a full stop in the order they stand on the card. The title is left
    // out here because it is the row's display text.
    EXPECT_EQ(screen.model()->index(0).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Заработок. Автор: Мария. Чат: Семья. Пожаловался(ась): Сергей. Ещё жалоб на это: 1"));
    // r3 has neither a preview nor a reporter: the missing parts are skipped, and the reporter is
    // given by the general word for a user.
    EXPECT_EQ(screen.model()->index(2).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Комментарий: грубит. Пожаловался(ась): Пользователь"));
}

TEST_F(AdminReportsScreenTest, ABanWarnsFirstAndAFailureIsTold)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    // The warning names the message's author, taken from owner in r1.
    screen.act(*screen.model()->report(0), AdminReportAction::banUser);
    ASSERT_NE(screen.dialog(), nullptr);
    EXPECT_EQ(screen.dialog()->text(), QStringLiteral("Заблокировать автора?"));
    EXPECT_EQ(screen.dialog()->informativeText(), QStringLiteral("Мария больше не сможет войти в VAMO."));
    // Turning the question down has to leave the server alone, so the events are let through
    // before the POSTs are counted.
    screen.dialog()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(posts(), 0);

    // Dismissing asks nothing; the server's refusal is the notice, the card stays.
    answer = [](const APIRequest& r) {
        // The list goes on loading as before and the decision alone fails, so the notice can come
        // from nothing but the refused request.
        return r.method == HTTPMethod::Get ? APIResponse(200, twoOnOneMessage)
                                           : APIResponse(500, R"({"message":"Сервер недоступен"})");
    };
    screen.act(*screen.model()->report(2), AdminReportAction::dismiss);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(screen.toast()->message(), QStringLiteral("Не получилось: Сервер недоступен"));
    EXPECT_EQ(screen.model()->rowCount(), 3);
}

// No open complaint: the shield over "Открытых жалоб нет"; a failed first load: its message
// in the text colour at 0.75 over «Повторить».
TEST_F(AdminReportsScreenTest, AnEmptyQueueShowsTheShieldNoteAndAFailureItsSubduedMessage)
{
    // Replaced before the screen is built, so the first load already finds an empty queue.
    answer = [](const APIRequest&) { return APIResponse(200, R"({"items": []})"); };
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 2; }, 5000));
    auto* note = screen.findChild<CenteredNote*>();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Открытых жалоб нет"));
    // The symbol stands over the text: the note paints more than its label does.
    const QImage shot = note->grab().toImage();
    // Whatever is painted above the label's top has to be the symbol. The ground colour is read
    // next to the corner, and more than 20 other pixels are asked for.
    const QRect label = note->findChild<QLabel*>()->geometry();
    int inked = 0;
    const QColor ground = shot.pixelColor(1, 1);
    for (int y = 0; y < std::max(0, label.top() - 2); ++y)
        for (int x = 0; x < shot.width(); ++x)
            inked += shot.pixelColor(x, y) != ground;
    EXPECT_GT(inked, 20);

    // A store of its own, since the fixture's has already loaded an empty queue and this has to be
    // a first load. It is declared before the screen that shows it and so outlives it.
    AdminReportsStore failing(SafetyAPI(*client), nullptr, [this] { return admin; });
    answer = [](const APIRequest&) { return APIResponse(500, R"({"message": "Сервер недоступен"})"); };
    AdminReportsScreen broken(std::make_unique<StoreAdminReports>(failing), nullptr);
    broken.resize(700, 800);
    broken.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken.shownState() == 1; }, 5000));
    const QColor ink = broken.failureLabel()->palette().color(QPalette::WindowText);
    // Alpha is kept in whole steps, so 0.75 may not come back exactly: 191 of 255 is 0.749.
    EXPECT_NEAR(ink.alphaF(), 0.75, 0.01);
}

// Delivers one mouse event straight to a widget. Here held means the buttons down after the event,
// so a press and a drag pass the left button and a release passes none.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    // Qt expects a move to name no button as its cause; the one being dragged with is told by held
    // alone.
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The reported text is selected with the pointer and copied with Ctrl+C; a press elsewhere
// in the card drops the selection.
TEST_F(AdminReportsScreenTest, TheReportedTextIsSelectedWithThePointerAndCopied)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    QListView* list = screen.list();
    QWidget* viewport = list->viewport();
    const QRect row = list->visualRect(screen.model()->index(0));
    auto* delegate = static_cast<AdminReportDelegate*>(list->itemDelegate());
    // Laid out at the row's real width, so the text wraps as on screen and the points worked out
    // from it hit the right letters.
    const AdminReportCard& card = delegate->card(*screen.model()->report(0), row.width());
    ASSERT_TRUE(card.preview);
    const QTextLine first = card.preview->lineAt(0);
    // Turns a position in the first line into a point of the viewport: the row's corner, the
    // preview's place in the card, the cursor's x, and half the line's height to stay within it.
    const auto at = [&](int position) {
        return row.topLeft() + card.previewRect.topLeft()
            + QPoint(int(first.cursorToX(position)), int(first.height() / 2));
    };
    // One pixel to the right of the text's start, so the press falls on the first letter and not
    // on its edge.
    sendMouse(viewport, QEvent::MouseButtonPress, at(0) + QPoint(1, 0), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseMove, at(5), Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, at(5), Qt::NoButton);
    // A drag from position 0 to position 5 takes the first five letters.
    EXPECT_EQ(screen.selectedText(), QStringLiteral("Зараб"));
    // Emptied first, so that text left there earlier cannot pass for the copied one.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Зараб"));

    // A double click inside the word takes all nine letters of it, whatever was selected before.
    sendMouse(viewport, QEvent::MouseButtonDblClick, at(2), Qt::LeftButton);
    EXPECT_EQ(screen.selectedText(), QStringLiteral("Заработок"));
    // The footer is no part of the reported text.
    const QPoint footer = row.topLeft() + QPoint(card.previewRect.left() + 4, card.height - 60);
    // Pressed and released at one point, so this is a plain click and not a new drag.
    sendMouse(viewport, QEvent::MouseButtonPress, footer, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, footer, Qt::NoButton);
    EXPECT_TRUE(screen.selectedText().isEmpty());
    // None of the clicks above may have landed on a button and decided a complaint.
    EXPECT_EQ(posts(), 0);
}

TEST_F(AdminReportsScreenTest, TheFocusedCardLeavesTheContentOnReturnAndDeletesItOnDeleteAfterAsking)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    QListView* list = screen.list();
    // With no current row, the first Down has to land on row 0.
    list->setCurrentIndex(QModelIndex());
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_NE(screen.dialog(), nullptr);
    EXPECT_EQ(screen.dialog()->text(), QStringLiteral("Сообщение · Спам или реклама"));
    screen.dialog()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(posts(), 0);

    // A complaint about a person has no content to delete: Delete asks nothing.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Delete);
    // Null also shows that the question turned down above is gone and was not left as the current
    // dialog.
    EXPECT_EQ(screen.dialog(), nullptr);
    EXPECT_EQ(posts(), 0);

    // Return is pressed twice before the first decision is waited for, as an impatient user would
    // do.
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(screen.toast()->message(), QStringLiteral("Жалоба закрыта, содержимое оставлено"));
    // The whole list is compared, so a second POST from the second Return would fail it.
    EXPECT_EQ(sent.filter(QStringLiteral("POST")), QStringList{"POST /admin/reports/r3/resolve"});
}

TEST_F(AdminReportsScreenTest, ACardLaidOutOnceFollowsTheComplaintReadAgain)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 5000));
    auto* delegate = qobject_cast<AdminReportDelegate*>(screen.list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // Besides checking the old text, this lays r3 out once at width 600, so whatever the delegate
    // remembers of it is in place before the comment changes.
    EXPECT_FALSE(delegate->card(*screen.model()->report(2), 600).lines.contains(QStringLiteral("Комментарий: хамит")));
    answer = [](const APIRequest&) {
        return APIResponse(200, R"({"items":[{"id":"r3","targetType":"user","targetId":"u9","reason":"other","comment":"хамит"}]})");
    };
    // The refresh goes through the store and not through the screen, which has to follow the
    // change by itself.
    runTask(store->refresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model()->rowCount() == 1; }, 5000));
    // The same complaint at the same width, now in row 0: a layout remembered by these two alone
    // would still show the old comment.
    EXPECT_TRUE(delegate->card(*screen.model()->report(0), 600).lines.contains(QStringLiteral("Комментарий: хамит")));
}

TEST_F(AdminReportsScreenTest, TheHeritageButtonUploadsThePickedPictureAndRemovesItsCopy)
{
    ServerSettingsStore server(*client, RoutedEvents());
    // An empty value stands for a cancelled choice. The function below reads it at the time of the
    // call, so assigning it later changes the next pick.
    std::optional<QString> picked;
    QStringList removed;
    StoreAdminConsole::Picture picture;
    // picked and removed are captured by reference, so they are declared before the panel and
    // outlive it.
    picture.pick = [&picked](QWidget*, int maxSide) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(maxSide, 2000);
        co_return picked;
    };
    // Takes note of the path and leaves the file where it is; the temporary folder clears it away.
    picture.remove = [&removed](QString path) { removed << path; };
    // The panel loads other sections too, so they need an answer of the right shape: an object for
    // the statistics and an empty list for the rest.
    answer = [](const APIRequest& r) {
        if (r.path == u"/settings/heritage")
            return APIResponse(200, R"({"url": "https://cdn.example/heritage.jpg"})");
        return APIResponse(200, r.path == u"/admin/stats" ? QByteArray("{}") : QByteArray("[]"));
    };
    AdminPanelScreen panel(
        std::make_shared<StoreAdminConsole>(std::make_shared<AdminStore>(AdminAPI(*client), &server), std::move(picture)),
        nullptr);
    panel.show();
    EXPECT_EQ(panel.heritageButton()->text(), QStringLiteral("Загрузить фото"));
    EXPECT_EQ(panel.heritagePicture()->text(), QStringLiteral("Фото не задано"));

    // Cancelled: nothing goes up.
    panel.replaceHeritage();
    // There is no event to wait for when nothing should happen, so the loop runs for 20 ms to give
    // a wrong upload the chance to show itself.
    QTest::qWait(20);
    EXPECT_FALSE(sent.contains(QStringLiteral("POST /settings/heritage")));

    const QString path = folder.filePath(QStringLiteral("crest-1.jpg"));
    {
        // The block closes the file, so its contents are written out before the upload reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg");
    }
    picked = path;
    panel.replaceHeritage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.toast()->message().has_value(); }, 5000));
    EXPECT_EQ(panel.toast()->message(), QStringLiteral("Фото наследия обновлено для всех"));
    // Comparing the whole list shows that the picked copy was removed once, and that the cancelled
    // attempt removed nothing.
    EXPECT_EQ(removed, QStringList{path});
    EXPECT_EQ(panel.heritageButton()->text(), QStringLiteral("Заменить фото"));
    EXPECT_TRUE(panel.heritagePicture()->text().isEmpty());
}

} // namespace
} // namespace qelt
