// A complaint's picture: its address, the large sheet, the card's thumbnail and menu,
// and the resolution buttons lit under the pointer.

#include "Admin/AdminReportsScreen.h"
#include "ViewKit/Toast.h"
#include "AdminStorePorts/AdminStorePorts.h"

#include "Api/FakeExchange.h"
#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Api/AppConfig.h"
#include "Cache/JSONDiskCache.h"
#include "SafetyStores/AdminReportsStore.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {
namespace {

using test::FakeExchange;
using test::runTask;

// Pictures the test hands out when it wants to: held until delivered, or at once.
class HeldImages final : public KitImageSource {
public:
    // An address in ready is answered before load returns, any other waits. The waiting case lets
    // a test look at the loading state for as long as it likes.
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        asked << url;
        if (ready.contains(url))
            deliver(ready.value(url));
        else
            pending.emplace_back(url, std::move(deliver));
    }
    // Everyone waiting gets the same image, whatever the address; a null image plays a failed
    // load. The list is taken out before the calls because a callback may ask for another picture,
    // which would change the list being walked. Such a request waits for the next delivery.
    void deliverAll(const QImage& image)
    {
        auto waiting = std::move(pending);
        pending.clear();
        for (auto& [url, deliver] : waiting)
            deliver(image);
    }
    QList<QUrl> asked;
    QHash<QUrl, QImage> ready;
    std::vector<std::pair<QUrl, std::function<void(const QImage&)>>> pending;
};

// Sets the picture source for one scope. Declare it after the source and before the sheets: then
// the sheets go first, the setting next and the source last. Leaving resets to no source, not to
// an earlier one, so scopes do not nest.
struct SourceScope {
    explicit SourceScope(KitImageSource* source) { KitImageSource::setCurrent(source); }
    ~SourceScope() { KitImageSource::setCurrent(nullptr); }
};

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

// Unreadable JSON is reported as a test failure and yields an empty report, so the caller goes on
// with a valid object. ASSERT cannot be used in a function that returns a value.
AdminReport report(const char* json)
{
    const std::optional<AdminReport> read = AdminReport::fromJSON(JSONValue::fromData(QByteArray(json)));
    EXPECT_TRUE(read.has_value());
    return read.value_or(AdminReport{});
}

// The address is a path on the server, so the tests using it also go through its completion with
// the server's base address.
const char* photoReport = R"({"id":"r1","targetType":"post","targetId":"p1","reason":"other","owner":{"id":"u2","name":"Мария"},
    "preview":{"text":"Вечер на даче","mediaUrl":"/uploads/demo/dacha.png","contentKind":"image"}})";

TEST(ReportPictureAddress, ServerPathsFollowTheServerAndOnlyWebAddressesAreOpened)
{
    // A path gets the server's address in front, a full web address stays as it is with its query,
    // and mediaUrl serves where thumbUrl is absent. The rest must give nothing: no address, an
    // empty one, schemes other than the web's even when they end like a picture, and //other.host,
    // which starts with a slash like a server path but names another host.
    const struct {
        const char* preview;
        std::optional<QString> address;
    } cases[] = {
        {R"({"thumbUrl":"/uploads/t.jpg"})", AppConfig::apiBaseURL() + QStringLiteral("/uploads/t.jpg")},
        {R"({"thumbUrl":"https://media.example.org/a.jpg?s=2"})", QStringLiteral("https://media.example.org/a.jpg?s=2")},
        {R"({"mediaUrl":"/m/photo.webp"})", AppConfig::apiBaseURL() + QStringLiteral("/m/photo.webp")},
        {R"({"text":"только текст"})", std::nullopt},
        {R"({"thumbUrl":""})", std::nullopt},
        {R"({"thumbUrl":"httpx://evil.example/x.png"})", std::nullopt},
        {R"({"thumbUrl":"file:///etc/passwd.png"})", std::nullopt},
        {R"({"thumbUrl":"javascript:alert(1)//.png"})", std::nullopt},
        {R"({"thumbUrl":"//other.host/x.png"})", std::nullopt},
    };
    for (const auto& c : cases) {
        const QByteArray json = QByteArray(R"({"id":"r","targetType":"post","targetId":"p","reason":"spam","preview":)")
            + c.preview + "}";
        const std::optional<QUrl> url = reportPictureAddress(report(json.constData()));
        SCOPED_TRACE(c.preview);
        // Checked before the addresses are compared: past this line both are present or both are
        // absent, so reading c.address below is allowed.
        ASSERT_EQ(url.has_value(), c.address.has_value());
        if (url) {
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.address);
        }
    }
}

TEST(ReportActionButton, OnlyLeavingIsOutlinedPlainlyAndThePointerLightsTheFill)
{
    const KitColors& colors = ViewTheme::current().colors();
    // The outline separates the one action that changes nothing from the two that do: the plain
    // input border against the danger colour at 0.7.
    EXPECT_EQ(ReportActionButton::outline(AdminReportAction::dismiss, colors), colors.inputBorder);
    for (AdminReportAction action : {AdminReportAction::deleteContent, AdminReportAction::banUser})
        EXPECT_EQ(ReportActionButton::outline(action, colors), withOpacity(colors.danger, 0.7));
    EXPECT_EQ(ReportActionButton::fill(false, colors), colors.card);
    EXPECT_EQ(ReportActionButton::fill(true, colors), colors.hover);
}

// The sheet lies on the background of the theme in force, also after a switch of theme.
TEST(ReportMediaSheet, LiesOnTheBackgroundOfTheThemeInForce)
{
    // This complaint has no preview, so the sheet needs no picture and the test no picture source.
    ReportMediaSheet sheet(report(R"({"id":"r","targetType":"post","targetId":"p","reason":"spam"})"), [] {});
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // Dark comes twice so that a switch back is covered as well. The palette is read straight
    // after each switch, without an event loop in between, so the sheet must follow at once.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        EXPECT_EQ(sheet.palette().color(QPalette::Window), theme.colors().background);
        EXPECT_TRUE(sheet.autoFillBackground());
    }
    // The theme is shared by all tests of the program. Only EXPECT is used above, so this line is
    // always reached.
    theme.setColors(before);
}

// The title's bar is 44 high at the usual text scale and grows with a larger one.
TEST(ReportMediaSheet, TheTitlesBarGrowsWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    // The guard puts the scale back even when the ASSERT below leaves the test early; other tests
    // count on 1.0.
    const auto restore = qScopeGuard([&] { theme.setTextScale(1.0); });
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        // The sheet is built after the scale is set, so this covers the size at opening; a change
        // while it is open has its own test.
        ReportMediaSheet sheet(report(R"({"id":"r","targetType":"post","targetId":"p","reason":"spam"})"), [] {});
        const auto* title = sheet.findChild<QWidget*>(QStringLiteral("sheetTitle"));
        ASSERT_NE(title, nullptr);
        const int line = QFontMetrics(title->font()).height();
        if (scale == 1.0)
            EXPECT_EQ(title->height(), 44);
        else
            EXPECT_GT(title->height(), 44);
        // As much room about the line as at the usual scale.
        EXPECT_EQ(title->height() - line, 44 - QFontMetrics(KitFonts::font(KitFonts::baseSize(KitTextStyle::headline),
                                                                            QFont::DemiBold)).height());
    }
}

// A text scale changed while the sheet is open reaches the title's font and its bar, and
// going back gives the bar its 44 again.
TEST(ReportMediaSheet, TheTitleFollowsATextScaleChangedWhileItIsOpen)
{
    ViewTheme& theme = ViewTheme::current();
    const auto restore = qScopeGuard([&] { theme.setTextScale(1.0); });
    theme.setTextScale(1.0);
    ReportMediaSheet sheet(report(R"({"id":"r","targetType":"post","targetId":"p","reason":"spam"})"), [] {});
    // The same label is read before and after each change, so the sheet must update it in place,
    // not replace it.
    const auto* title = sheet.findChild<QWidget*>(QStringLiteral("sheetTitle"));
    ASSERT_NE(title, nullptr);
    const double usualSize = title->font().pointSizeF();
    theme.setTextScale(1.3);
    EXPECT_NEAR(title->font().pointSizeF(), usualSize * 1.3, 0.01);
    EXPECT_EQ(title->height(), theme.sideForText(44, KitTextStyle::headline));
    EXPECT_GT(title->height(), 44);
    theme.setTextScale(1.0);
    // Going back gives exactly the first size. A sheet that multiplied the current size at each
    // change would drift away from it.
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), usualSize);
    EXPECT_EQ(title->height(), 44);
}

TEST(ReportMediaSheet, ShowsTheLoadedPictureFittedAndOpensItsFullAddress)
{
    HeldImages images;
    SourceScope scope(&images);
    QList<QUrl> opened;
    int closed = 0;
    const AdminReport shown = report(photoReport);
    // The last argument stands in for opening a browser, so the test learns the address and
    // nothing opens.
    ReportMediaSheet sheet(shown, [&] { ++closed; }, nullptr, [&](const QUrl& url) { opened << url; });
    sheet.resize(640, 560);
    sheet.show();
    EXPECT_EQ(sheet.title(), shown.targetLabel() + QStringLiteral(" · Другое"));
    EXPECT_EQ(sheet.picture(), ReportMediaSheet::Picture::loading);
    // One sheet, one request, although it was built and shown.
    ASSERT_EQ(images.asked.size(), 1);
    const QUrl address = *reportPictureAddress(shown);
    EXPECT_EQ(images.asked.front(), address);

    // A wide picture smaller than the area is scaled up to the area's width, centred.
    images.deliverAll(picture(200, 50));
    EXPECT_EQ(sheet.picture(), ReportMediaSheet::Picture::shown);
    // The picture is four times as wide as high, so the width is the limit: in an area 640 wide it
    // would be drawn 160 high, with empty room above and below.
    const QRect fitted = sheet.pictureRect();
    EXPECT_EQ(fitted.width(), sheet.pictureArea()->width());
    EXPECT_LT(fitted.height(), sheet.pictureArea()->height());
    // Halving an odd height rounds, which the tolerance of 1 allows for.
    EXPECT_NEAR(fitted.center().y(), sheet.pictureArea()->height() / 2, 1);

    ASSERT_NE(sheet.browserButton(), nullptr);
    sheet.browserButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{address});
    // Looking at the picture in the browser leaves the sheet open; only the done button closes it.
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(sheet.doneButton()->isDefault());
    sheet.doneButton()->click();
    EXPECT_EQ(closed, 1);
}

TEST(ReportMediaSheet, EveryWayOutClosesItOnce)
{
    HeldImages images;
    SourceScope scope(&images);
    // The last way leaves twice in a row. The owner drops the sheet when it is told of the
    // closing, so a second call would reach it for a sheet already given up.
    const struct {
        const char* name;
        std::function<void(ReportMediaSheet&)> leave;
    } ways[] = {
        {"Escape", [](ReportMediaSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
        {"Return", [](ReportMediaSheet& s) { QTest::keyClick(&s, Qt::Key_Return); }},
        {"window closed", [](ReportMediaSheet& s) { s.close(); }},
        {"Готово then Escape", [](ReportMediaSheet& s) {
             s.doneButton()->click();
             s.reject();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        int closed = 0;
        // The sheet stands on the test's stack, so it must only report its closing and never
        // delete itself.
        ReportMediaSheet sheet(report(photoReport), [&] { ++closed; });
        sheet.show();
        way.leave(sheet);
        EXPECT_EQ(closed, 1);
    }
}

TEST(ReportMediaSheet, AFailedPictureShowsTheSymbolAndNoAddressShowsNothingButDone)
{
    HeldImages images;
    SourceScope scope(&images);
    ReportMediaSheet failed(report(photoReport), [] {});
    // The picture arrives before the sheet is ever shown, so the request was already made while it
    // was being built.
    images.deliverAll(QImage());
    EXPECT_EQ(failed.picture(), ReportMediaSheet::Picture::failed);
    EXPECT_TRUE(failed.pictureRect().isEmpty());
    // A picture that cannot be drawn here still has an address, so the way to the browser stays.
    EXPECT_NE(failed.browserButton(), nullptr);

    ReportMediaSheet bare(report(R"({"id":"r2","targetType":"message","targetId":"m","reason":"spam","preview":{"text":"x"}})"),
                          [] {});
    EXPECT_EQ(bare.picture(), ReportMediaSheet::Picture::none);
    EXPECT_EQ(bare.browserButton(), nullptr);
    EXPECT_NE(bare.doneButton(), nullptr);
    // The one request is the failed sheet's; without an address nothing is asked.
    EXPECT_EQ(images.asked.size(), 1);
}

// The failure's "photo" is set in the system font of 48: it grows with the text scale.
TEST(ReportMediaSheet, AFailedPicturesSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    theme.setTextScale(1.0);
    HeldImages images;
    SourceScope scope(&images);
    ReportMediaSheet sheet(report(photoReport), [] {});
    images.deliverAll(QImage());
    sheet.show();
    QWidget* area = sheet.pictureArea();
    // Counts the rows of the picture area that hold anything but the surface colour, which gives
    // the drawn height of the symbol. Pending events run first, so a change of scale has taken
    // effect before the area is captured.
    const auto symbolHeight = [&] {
        QApplication::processEvents();
        const QImage shot = area->grab().toImage();
        const QColor surface = theme.colors().surface;
        return test::inkedRows(shot.rect(), [&](int x, int y) { return !test::nearColour(shot.pixelColor(x, y), surface); });
    };
    const int base = symbolHeight();
    theme.setTextScale(1.5);
    const int grown = symbolHeight();
    // An empty area would give 0 both times, and 0 is near 0 * 1.5; this keeps the comparison from
    // passing on nothing. With a base of 40 the second height must lie between 57 and 63.
    ASSERT_GT(base, 0);
    EXPECT_NEAR(grown, base * 1.5, 3) << base << " -> " << grown;
}

// The order fixes the rows used below: row 0 is the post with a picture by u2, row 1 the message
// with text only by u3.
const QByteArray photoAndText = QByteArray(R"({"items":[)") + photoReport
    + R"(,{"id":"r2","targetType":"message","targetId":"m1","reason":"spam","owner":{"id":"u3","name":"Ольга"},"preview":{"text":"Заработок"}}]})";

// The page under test reads the real reports store over a fake exchange, and pictures come from a
// source the test controls. The page's port is built on a reference to the store, so each test
// keeps its page local and it is gone before the fixture takes the store down.
class ReportMediaScreenTest : public ::testing::Test {
protected:
    ReportMediaScreenTest()
    {
        auto exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            // The same two complaints are served at each reading, so the rows stay as they are
            // whatever has been resolved.
            if (request.method == HTTPMethod::Get)
                return APIResponse(200, photoAndText);
            ++posts;
            // The hook runs inside the request, before its answer, which is the one moment when
            // the test can see a resolution under way.
            if (duringPost)
                duringPost();
            return APIResponse(200, R"({"closedReports":1})");
        });
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache")));
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        tokens.save(QStringLiteral("access"), QStringLiteral("refresh"));
        cache->setUser(QStringLiteral("me"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("access"))));
        store = std::make_unique<AdminReportsStore>(SafetyAPI(*client), nullptr, [] { return true; });
        KitImageSource::setCurrent(&images);
    }
    ~ReportMediaScreenTest() override
    {
        // The source is withdrawn before anything is destroyed; images, declared first, is the
        // last member to go.
        KitImageSource::setCurrent(nullptr);
        store.reset();
        client.reset();
    }
    // The rectangle is in the coordinates of the list's viewport, the ones mouse events use, and
    // is useful only once the list is filled and laid out.
    QRect cardRect(AdminReportsScreen& screen, int row)
    {
        return screen.list()->visualRect(screen.model()->index(row));
    }

    HeldImages images;
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<AdminReportsStore> store;
    int posts = 0;
    std::function<void()> duringPost;
};

TEST_F(ReportMediaScreenTest, TheThumbnailOpensTheSheetWhichClosingDrops)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 10000));
    auto* delegate = qobject_cast<AdminReportDelegate*>(screen.list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // The delegate lays the card out for the row's real width, so these rectangles are those on
    // the screen, counted from the row's corner.
    const AdminReportCard photo = delegate->card(*screen.model()->report(0), cardRect(screen, 0).width());
    const AdminReportCard text = delegate->card(*screen.model()->report(1), cardRect(screen, 1).width());
    ASSERT_FALSE(photo.thumb.isEmpty());
    EXPECT_TRUE(text.thumb.isEmpty());
    EXPECT_EQ(photo.thumb.size(), QSize(AdminReportCard::thumbSide, AdminReportCard::thumbSide));

    // The thumbnail is asked for once, painted in place when it comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !images.asked.isEmpty(); }, 10000));
    images.deliverAll(picture(300, 200));
    const QUrl address = *reportPictureAddress(*screen.model()->report(0));
    // The thumbnail is kept in the delegate under its address, which is why the repaint below
    // finds it and the count of requests stays at one.
    EXPECT_FALSE(delegate->thumbnail(address).isNull());
    screen.list()->viewport()->repaint();
    EXPECT_EQ(images.asked.count(address), 1);

    // A click beside the picture, inside its square, opens the sheet.
    const QPoint at = cardRect(screen, 0).topLeft() + photo.thumb.bottomRight() - QPoint(2, 2);
    QTest::mouseClick(screen.list()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_NE(screen.mediaSheet(), nullptr);
    EXPECT_EQ(screen.mediaSheet()->reportId(), QStringLiteral("r1"));
    // The guarded pointer turns null when the sheet is deleted, so the test can watch an object it
    // does not own.
    QPointer<ReportMediaSheet> sheet = screen.mediaSheet();
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The page forgets the sheet at once, while its deletion may come later from the event loop,
    // once the key press that closed it has been handled. Hence the wait below.
    EXPECT_EQ(screen.mediaSheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 10000));
    EXPECT_EQ(posts, 0);
}

// A complaint as a screen reader meets it: named by what it is about, its picture and its
// buttons inside it where they are drawn, each pressed as its click, and its menu.
TEST_F(ReportMediaScreenTest, AScreenReaderReadsEachComplaintWithItsPictureAndButtons)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 10000));
    test::expectReadable(&screen);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(screen.list());
    std::vector<QAccessibleInterface*> cards;
    // Other children of the list are passed over by their role; only the complaints are counted.
    for (int i = 0; i < list->childCount(); ++i)
        if (list->child(i)->role() == QAccessible::ListItem)
            cards.push_back(list->child(i));
    ASSERT_EQ(cards.size(), 2u) << test::dumpAccessibleTree(&screen).toStdString();
    // Screen readers and the model share one text, so changing the row's data changes what is read
    // aloud.
    EXPECT_EQ(cards[0]->text(QAccessible::Name), screen.model()->index(0).data().toString());
    const auto partNames = [](QAccessibleInterface* card) {
        QStringList names;
        for (int i = 0; i < card->childCount(); ++i)
            names << card->child(i)->text(QAccessible::Name);
        return names;
    };
    // The order matters as well: first the picture, then the resolutions in the order in which the
    // report offers them.
    QStringList expected{ReportMediaSheet::openLarge};
    for (AdminReportAction action : screen.model()->report(0)->actions())
        expected << title(action);
    EXPECT_EQ(partNames(cards[0]), expected);
    EXPECT_FALSE(partNames(cards[1]).contains(ReportMediaSheet::openLarge));
    for (int i = 0; i < cards[0]->childCount(); ++i) {
        EXPECT_EQ(cards[0]->child(i)->role(), QAccessible::Button);
        // Assistive tools find a part by its place, so a button reported outside its card could
        // not be pointed at.
        EXPECT_TRUE(cards[0]->rect().contains(cards[0]->child(i)->rect()));
    }
    // The picture opens large; a resolution asks as its click does.
    cards[0]->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(screen.mediaSheet(), nullptr);
    EXPECT_EQ(screen.mediaSheet()->reportId(), QStringLiteral("r1"));
    screen.mediaSheet()->close();
    // The button is looked up by its name, as the actions offered depend on the complaint.
    QAccessibleInterface* remove = nullptr;
    for (int i = 0; i < cards[1]->childCount(); ++i)
        if (cards[1]->child(i)->text(QAccessible::Name) == title(AdminReportAction::deleteContent))
            remove = cards[1]->child(i);
    ASSERT_TRUE(remove);
    remove->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(screen.dialog(), nullptr);
    screen.dialog()->reject();
    // Pressing only opened the question, and refusing it sent nothing.
    EXPECT_EQ(posts, 0);
    cards[1]->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // The action has to return with the menu still open; a menu run in its own event loop would
    // keep the test from getting here.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->actions().isEmpty());
    // An open popup would go on receiving the input meant for the tests that follow.
    menu->close();
}

TEST_F(ReportMediaScreenTest, TheCardMenuOffersTheResolutionsAndThePictureOnlyWhereThereIsOne)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 10000));
    // Separators are left out, so the grouping of the menu may change without touching the test;
    // the order of the entries may not.
    const auto titles = [](QMenu& menu) {
        QStringList list;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator())
                list << action->text();
        }
        return list;
    };
    // The menu is handed over to the caller and not shown, so its entries can be read and
    // triggered without a popup.
    std::unique_ptr<QMenu> photo = screen.cardMenu(0);
    EXPECT_EQ(titles(*photo), (QStringList{QStringLiteral("Оставить"), QStringLiteral("Удалить содержимое"),
                                           QStringLiteral("Заблокировать автора"), QStringLiteral("Написать"),
                                           QStringLiteral("Профиль"), ReportMediaSheet::openLarge}));
    std::unique_ptr<QMenu> text = screen.cardMenu(1);
    EXPECT_FALSE(titles(*text).contains(ReportMediaSheet::openLarge));

    // The list compared above ends with the entry for the large picture, so the last action is the
    // one to trigger.
    photo->actions().constLast()->trigger();
    ASSERT_NE(screen.mediaSheet(), nullptr);
    EXPECT_EQ(screen.mediaSheet()->reportId(), QStringLiteral("r1"));
    screen.mediaSheet()->doneButton()->click();
    EXPECT_EQ(screen.mediaSheet(), nullptr);

    // A complaint being resolved has an empty menu.
    std::optional<bool> emptyWhileResolved;
    duringPost = [&] { emptyWhileResolved = screen.cardMenu(1)->isEmpty(); };
    // The resolution is started on the store, and its POST calls the hook, which builds the menu
    // of the very complaint being resolved.
    runTask(store->resolve(*screen.model()->report(1), AdminReportAction::dismiss));
    EXPECT_EQ(emptyWhileResolved, true);
}

TEST_F(ReportMediaScreenTest, TheCardMenuOffersTheAuthorsChatAndCardButNoChatWithOneself)
{
    std::vector<QString> cards;
    AdminReportsScreen::Links links;
    // The signed-in user is u2, the author of the complaint in row 0, which makes that content
    // one's own; row 1 belongs to u3.
    links.me = [] { return std::optional<QString>(QStringLiteral("u2")); };
    // Returning true reports the card as opened. The list of cards is declared before the page, so
    // it outlives the function that fills it.
    links.people.openUserCard = [&](const QString& userId, PaneNavigator*) {
        cards.push_back(userId);
        return true;
    };
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), std::move(links), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 10000));
    // Gives null where the menu has no such entry, which is what the test of one's own content
    // looks for.
    const auto find = [](QMenu& menu, const QString& title) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    // The administrator's own content: the card, no chat.
    std::unique_ptr<QMenu> own = screen.cardMenu(0);
    EXPECT_EQ(find(*own, QStringLiteral("Написать")), nullptr);
    ASSERT_NE(find(*own, QStringLiteral("Профиль")), nullptr);
    std::unique_ptr<QMenu> other = screen.cardMenu(1);
    ASSERT_NE(find(*other, QStringLiteral("Написать")), nullptr);
    find(*other, QStringLiteral("Профиль"))->trigger();
    // Exactly one card was opened, for the author of the complaint whose menu was used.
    EXPECT_EQ(cards, std::vector<QString>{QStringLiteral("u3")});
    // Without a way to open a chat the page says the screen is not there yet.
    find(*other, QStringLiteral("Написать"))->trigger();
    EXPECT_EQ(screen.toast()->message(), std::optional<QString>(QStringLiteral("Экран в разработке")));
}

TEST_F(ReportMediaScreenTest, ThePointerLightsTheButtonUnderItAndLeavingPutsItOut)
{
    AdminReportsScreen screen(std::make_unique<StoreAdminReports>(*store), nullptr);
    screen.resize(700, 800);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.shownState() == 3; }, 10000));
    auto* delegate = qobject_cast<AdminReportDelegate*>(screen.list()->itemDelegate());
    const QRect row = cardRect(screen, 1);
    const AdminReportCard card = delegate->card(*screen.model()->report(1), row.width());
    ASSERT_GE(card.buttons.size(), 2u);
    QWidget* viewport = screen.list()->viewport();
    // A move with no button held, which is hovering and not dragging. It is handled before the
    // call returns, so the delegate can be asked right away.
    const auto move = [&](QPoint at) {
        QMouseEvent event(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };
    // The corner of the rounded button counts.
    move(row.topLeft() + card.buttons[1].second.topLeft());
    ASSERT_TRUE(delegate->hovered().has_value());
    // The lit button is remembered as the complaint's id with the action, so the same action on
    // another card stays unlit.
    EXPECT_EQ(delegate->hovered()->first, QStringLiteral("r2"));
    EXPECT_EQ(delegate->hovered()->second, card.buttons[1].first);
    move(row.topLeft() + card.buttons[0].second.center());
    // Moving straight to the neighbour passes the light on; one pair is held, so two buttons
    // cannot be lit together.
    EXPECT_EQ(delegate->hovered()->second, card.buttons[0].first);
    // Two pixels below the row's top edge there is no button, though the pointer is still on the
    // same row.
    move(row.topLeft() + QPoint(row.width() / 2, 2));
    EXPECT_FALSE(delegate->hovered().has_value());
    // A button is lit again first, or the leaving below would have nothing to put out.
    move(row.topLeft() + card.buttons[0].second.center());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(delegate->hovered().has_value());
}

} // namespace
} // namespace qelt
