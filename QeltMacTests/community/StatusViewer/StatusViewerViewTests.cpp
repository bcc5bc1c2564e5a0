#include "StatusViewer/StatusViewerView.h"

#include "MediaViewer/MacStatusVideoPlayer.h"
#include "MediaViewer/ViewerButton.h"
#include "Account/LocalSettingsStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StoryMediaLoader114.h"
#include "StatusViewer/StatusViewerModel.h"
#include "StatusesStore/StatusGroups.h"
#include "StatusesStore/StatusesSectionModel.h"
#include "StatusesStore/StatusesFixture.h"
#include "ViewKit/ViewTheme.h"

#include "Harness/AccessibleTree.h"
#include "Harness/InkHeight.h"

#include "MediaViewer/ProtectedStoryMediaMac.h"
#include "MediaViewer/ViewerButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/LinkifiedText.h"
#include "ViewKit/UserAvatar.h"
#include <QtGui/QTextDocument>

#include <QtTest/QTest>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolTip>

#include <cstddef>

using namespace qelt;
using namespace qelt::test;

namespace {

class PictureLoader : public StoryMediaLoader114 {
public:
    QImage thumbnail() const override { return {}; }
    QImage image() const override
    {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }
    bool failed() const override { return false; }
    std::optional<bool> admitted() const override { return true; }
};

// A picture loader always made in the same place while none is there: the one the model makes
// again for the same status takes the address of the one it replaced, as the allocator often
// gives it.
class SamePlaceLoader final : public PictureLoader {
public:
    static void* operator new(std::size_t size)
    {
        if (taken || size > sizeof(slot))
            return ::operator new(size);
        taken = true;
        return slot;
    }
    static void operator delete(void* place)
    {
        if (place == slot)
            taken = false;
        else
            ::operator delete(place);
    }

    static inline bool taken = false;
    alignas(std::max_align_t) static inline unsigned char slot[512];
};

TEST(StatusViewerLinks, OnlyWebMailAndPhoneLinksOfACaptionOpen)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://example.org/a", true}, {"http://example.org", true}, {"mailto:a@example.org", true},
        {"tel:+79001234567", true},      {"file:///etc/passwd", false}, {"qelt-x:open", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [url, opens] : cases)
        EXPECT_EQ(StatusViewerView::opensLink(QUrl(url)), opens) << url;
}

class StatusViewerViewTest : public StatusesTest {
protected:
    void SetUp() override
    {
        StatusesTest::SetUp();
        StatusViewerModel::Makers makers;
        makers.loader = [](const StatusItem&, bool) -> std::unique_ptr<StoryMediaLoader114> {
            return std::make_unique<PictureLoader>();
        };
        section = std::make_unique<StatusesSectionModel>(*store, &seen, nullptr);
        model = std::make_unique<StatusViewerModel>(*section, nullptr, std::move(makers));
        StatusViewerActions actions;
        actions.like = [this](const StatusItem& item) { liked << item.id; };
        view = std::make_unique<StatusViewerView>(*model, actions);
        view->resize(900, 600);
        view->show();
        model->setForeground(true);
        model->setTabVisible(true);
        StatusGroup group;
        group.author.id = QStringLiteral("u2");
        for (const char* id : {"s0", "s1", "s2"}) {
            StatusItem item = storyEnding(id, "u2", 3600);
            item.videoUrl = QStringLiteral("/api/statuses/stories/media/%1/original").arg(id);
            group.items.push_back(item);
        }
        model->open({group}, QStringLiteral("u2"));
    }
    void TearDown() override
    {
        view.reset();
        model.reset();
        section.reset();
    }

    UserDefaults defaults{UserDefaults::inMemory};
    StatusSeenBook seen{defaults};
    std::unique_ptr<StatusesSectionModel> section;
    std::unique_ptr<StatusViewerModel> model;
    std::unique_ptr<StatusViewerView> view;
    QStringList liked;
};

// The window back in front makes the status's loader again; its picture shows, not the
// spinner of a media view left on the loader that went.
TEST_F(StatusViewerViewTest, AStatusLoadedAgainShowsItsPictureWhereverItsLoaderIsMade)
{
    StatusViewerModel::Makers makers;
    std::vector<const void*> places;
    makers.loader = [&](const StatusItem&, bool thumbnailOnly) -> std::unique_ptr<StoryMediaLoader114> {
        if (thumbnailOnly)
            return std::make_unique<PictureLoader>();
        auto loader = std::make_unique<SamePlaceLoader>();
        places.push_back(loader.get());
        return loader;
    };
    StatusViewerModel model(*section, nullptr, std::move(makers));
    StatusViewerView view(model, StatusViewerActions{});
    view.resize(900, 600);
    view.show();
    model.setForeground(true);
    model.setTabVisible(true);
    StatusGroup group;
    group.author.id = QStringLiteral("u2");
    for (const char* id : {"s0", "s1"}) {
        StatusItem item = storyEnding(id, "u2", 3600);
        item.videoUrl = QStringLiteral("/api/statuses/stories/media/%1/original").arg(id);
        // Played again only while it lives by the real clock.
        item.expiresAt114 = Date::fromMicroseconds(Date::now().microsecondsSinceEpoch + 3600LL * 1000000);
        group.items.push_back(item);
    }
    model.open({group}, QStringLiteral("u2"));
    const auto shows = [&] {
        auto* media = view.findChild<ProtectedStoryMediaMac*>();
        return media ? std::optional(media->shows()) : std::nullopt;
    };
    EXPECT_EQ(shows(), ProtectedStoryMediaMac::Shows::picture);
    ASSERT_TRUE(model.gate());
    EXPECT_TRUE(model.gate()->isReady());

    model.setForeground(false);
    model.setForeground(true);
    ASSERT_EQ(places.size(), 2u);
    ASSERT_EQ(places[0], places[1]);
    QApplication::processEvents();
    // The new gate hears the picture is on screen, so its time runs; and the picture is painted.
    ASSERT_TRUE(model.gate());
    EXPECT_TRUE(model.gate()->isReady());
    const QImage shot = view.grab().toImage();
    // Beside the middle, clear of a centre glyph and its soft shadow.
    EXPECT_EQ(shot.pixelColor(view.width() / 2 - 120, view.height() / 2), QColor(Qt::darkGreen));
}

TEST_F(StatusViewerViewTest, TheLeftThirdGoesBackAndTheRestForward)
{
    const int third = view->width() / 3;
    const int y = view->height() / 2 + 80; // below the arrows, on the media
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(third + 1, y));
    EXPECT_EQ(model->itemIndex(), 1);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(third + 1, y));
    EXPECT_EQ(model->itemIndex(), 2);
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(third - 1, y));
    EXPECT_EQ(model->itemIndex(), 1);
    EXPECT_TRUE(view->previousArrow()->isEnabled());
    QTest::mouseClick(view->previousArrow(), Qt::LeftButton);
    EXPECT_EQ(model->itemIndex(), 0);
    EXPECT_FALSE(view->previousArrow()->isEnabled());
    EXPECT_TRUE(view->nextArrow()->isEnabled());
}

// No step back from the first status: its arrow is not drawn; the next one is, white on its disc.
TEST_F(StatusViewerViewTest, AnArrowWithNoStepThatWayIsNotDrawn)
{
    QApplication::processEvents();
    ASSERT_FALSE(view->previousArrow()->isEnabled());
    ASSERT_TRUE(view->nextArrow()->isEnabled());
    const QImage shot = view->grab().toImage();
    const auto brightest = [&](const QRect& rect) {
        int most = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                most = std::max(most, qGray(shot.pixel(x, y)));
        return most;
    };
    // Both arrows lie over the black beside the picture.
    EXPECT_LT(brightest(view->previousArrow()->geometry()), 8);
    EXPECT_GT(brightest(view->nextArrow()->geometry()), 200);
    // Their chevrons are the bold symbol.
    for (QWidget* arrow : {view->previousArrow(), view->nextArrow()}) {
        auto* button = qobject_cast<ViewerButton*>(arrow);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->weight(), KitIcons::Weight::bold);
    }
}

// Muted, the sound button shows the crossed speaker and offers to turn the sound on.
TEST_F(StatusViewerViewTest, TheSoundButtonShowsTheCrossedSpeakerWhileMuted)
{
    UserDefaults settingsDefaults{UserDefaults::inMemory};
    LocalSettings settings(settingsDefaults);
    LocalSettingsStore localSettings(settings);
    view.reset();
    model.reset();
    section = std::make_unique<StatusesSectionModel>(*store, &seen, &localSettings);
    model = std::make_unique<StatusViewerModel>(*section, nullptr, StatusViewerModel::Makers{});
    view = std::make_unique<StatusViewerView>(*model, StatusViewerActions{});
    view->resize(900, 600);
    view->show();
    model->setForeground(true);
    model->setTabVisible(true);
    StatusGroup group;
    group.author.id = QStringLiteral("u3");
    StatusItem item = storyEnding(QStringLiteral("v0"), QStringLiteral("u3"), 3600);
    item.kind = QStringLiteral("video");
    item.videoUrl = QStringLiteral("/api/statuses/stories/media/v0/original");
    group.items.push_back(item);
    model->open({group}, QStringLiteral("u3"));
    auto* sound = qobject_cast<ViewerButton*>(view->soundButton());
    ASSERT_TRUE(sound);
    ASSERT_FALSE(sound->isHidden());
    section->setMuted(false);
    EXPECT_EQ(sound->symbol(), QStringLiteral("speaker.wave.2.fill"));
    EXPECT_EQ(sound->toolTip(), QStringLiteral("Выключить звук"));
    section->setMuted(true);
    EXPECT_EQ(sound->symbol(), QStringLiteral("speaker.slash.fill"));
    EXPECT_EQ(sound->toolTip(), QStringLiteral("Включить звук"));
    view.reset();
    model.reset();
    section.reset();
}

TEST_F(StatusViewerViewTest, TheLikePillAsksTheHostAndTheCenterShowsThePause)
{
    QTest::mouseClick(view->likePill(), Qt::LeftButton);
    EXPECT_EQ(liked, QStringList{"s0"});
    QTest::mouseClick(view->pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(model->pausedByUser());
    EXPECT_EQ(view->pauseButton()->toolTip(), "Продолжить (пробел)");
    // The bars: the first one filling, nothing past it; black around the picture.
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, view->height() / 2), QColor(Qt::black));
}

// The centre's pause glyph keeps its point size at every text scale: only the viewer's texts grow.
TEST_F(StatusViewerViewTest, TheCentresPauseGlyphKeepsItsSizeAtEveryTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    QTest::mouseClick(view->pauseButton(), Qt::LeftButton);
    ASSERT_TRUE(model->pausedByUser());
    // The rows about the middle that the light glyph inks, against the pixel 120 to its left.
    const auto glyphHeight = [&] {
        const QImage shot = view->grab().toImage();
        const int middle = view->width() / 2;
        return test::inkedRows(QRect(middle - 50, shot.height() / 2 - 80, 100, 160), [&](int x, int y) {
            return shot.pixelColor(x, y).lightness() > shot.pixelColor(middle - 120, y).lightness() + 60;
        });
    };
    theme.setTextScale(1.0);
    const int base = glyphHeight();
    theme.setTextScale(1.5);
    const int grown = glyphHeight();
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    EXPECT_NEAR(grown, base, 1) << base << " -> " << grown;
}

// An ordinary photo (not a protected story) shows its picture from the image source, fitted
// on black, and its time starts once it is there; one without an address says it cannot open.
TEST_F(StatusViewerViewTest, AnOrdinaryPhotoShowsItsPictureAndStartsItsTime)
{
    struct Pictures final : KitImageSource {
        QList<QUrl> asked;
        bool fails = false;
        void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
        {
            asked << url;
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            deliver(fails ? QImage() : image);
        }
    };
    const struct {
        const char* what;
        QString videoUrl;
        bool fails;
        bool shown;
    } cases[] = {{"picture", QStringLiteral("/uploads/statuses/p1.jpg"), false, true},
                 {"broken picture", QStringLiteral("/uploads/statuses/p1.jpg"), true, false},
                 {"no address", QString(), false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pictures pictures;
        pictures.fails = c.fails;
        KitImageSource::setCurrent(&pictures);
        StatusGroup group;
        group.author.id = QStringLiteral("u3");
        StatusItem item = status(QStringLiteral("p1"), QStringLiteral("u3"));
        item.videoUrl = c.videoUrl;
        ASSERT_FALSE(item.protectedMedia114);
        group.items.push_back(item);
        model->open({group}, QStringLiteral("u3"));
        QCoreApplication::processEvents();
        EXPECT_EQ(pictures.asked.size(), c.videoUrl.isEmpty() ? 0 : 1);
        ASSERT_TRUE(model->gate());
        EXPECT_EQ(model->gate()->isReady(), c.shown);
        const QImage shot = view->grab().toImage();
        const QColor middle = shot.pixelColor(view->width() / 2, view->height() / 2 + 60);
        EXPECT_EQ(middle == QColor(Qt::darkGreen), c.shown) << middle.name().toStdString();
        // Fitted whole: black beside a picture wider than tall in a wider view.
        EXPECT_EQ(shot.pixelColor(40, view->height() / 2), QColor(Qt::black));
        // The painted failure is read out too.
        EXPECT_EQ(view->failureElement()->isVisibleTo(view.get()), !c.shown);
        if (!c.shown) {
            QAccessibleInterface* failure = QAccessible::queryAccessibleInterface(view->failureElement());
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->role(), QAccessible::StaticText);
            EXPECT_EQ(failure->text(QAccessible::Name), QStringLiteral("Фото не открывается"));
        }
        KitImageSource::setCurrent(nullptr);
    }
}

// The host's picture loader, when it gives one, is the one asked: the viewer's own size.
TEST_F(StatusViewerViewTest, AnOrdinaryPhotoIsAskedOfTheHostsLoaderWhenThereIsOne)
{
    QList<QUrl> asked;
    StatusViewerActions actions;
    actions.loadPhoto = [&asked](const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) {
        asked << url;
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        deliver(image);
    };
    view = std::make_unique<StatusViewerView>(*model, actions);
    view->resize(900, 600);
    view->show();
    StatusGroup group;
    group.author.id = QStringLiteral("u3");
    group.items.push_back(status(QStringLiteral("p2"), QStringLiteral("u3")));
    model->open({group}, QStringLiteral("u3"));
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().path().endsWith(QStringLiteral("/uploads/statuses/p2.jpg"))) << asked.front().toString().toStdString();
    ASSERT_TRUE(model->gate());
    EXPECT_TRUE(model->gate()->isReady());
    EXPECT_EQ(view->grab().toImage().pixelColor(view->width() / 2, view->height() / 2 + 60), QColor(Qt::darkGreen));
}

// The counts are painted: a screen reader hears them with the pill's action, and again when
// the store's copy of the status changes.
TEST_F(StatusViewerViewTest, ThePillsTellTheirCounts)
{
    EXPECT_EQ(view->likePill()->accessibleName(), QStringLiteral("Нравится: 0"));
    EXPECT_EQ(view->commentsPill()->accessibleName(), QStringLiteral("Комментарии: 0"));
    StatusItem liked = model->currentItem().value();
    liked.likes = 3;
    liked.comments = 2;
    store->setState(StatusesStore::State::loaded({liked}));
    EXPECT_EQ(view->likePill()->accessibleName(), QStringLiteral("Нравится: 3"));
    EXPECT_EQ(view->commentsPill()->accessibleName(), QStringLiteral("Комментарии: 2"));
}

// A change of the text scale while a status plays lays the pills out again at once: their
// counts never run past their capsules.
TEST_F(StatusViewerViewTest, ThePillsTakeTheirSizeAgainWhenTheTextScaleChanges)
{
    StatusItem liked = model->currentItem().value();
    liked.likes = 12345;
    store->setState(StatusesStore::State::loaded({liked}));
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(2.0);
    const QSize hint = view->likePill()->sizeHint();
    const QRect pill = view->likePill()->geometry();
    theme.setTextScale(before);
    EXPECT_EQ(pill.size(), QSize(hint.width(), 32));
}

// The pills' glyph is set in their body font: it grows with the text scale as the count does.
TEST_F(StatusViewerViewTest, ThePillsGlyphGrowsWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // The light rows left of the count, where the outlined heart stands on the dim capsule.
    const auto glyphHeight = [&] {
        QCoreApplication::processEvents();
        const QImage shot = view->grab().toImage();
        const QRect pill = view->likePill()->geometry();
        const int side = int(std::ceil(KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * theme.textScale())));
        return test::inkedRows(QRect(pill.left() + 12, pill.top(), side, pill.height()),
                               [&](int x, int y) { return shot.pixelColor(x, y).lightness() > 150; });
    };
    theme.setTextScale(1.0);
    const int base = glyphHeight();
    theme.setTextScale(1.5);
    const int grown = glyphHeight();
    theme.setTextScale(before);
    ASSERT_GT(base, 0);
    EXPECT_GE(grown, base * 1.3) << base << " -> " << grown;
}

// At a large text scale the header's row grows to hold the name over the time left, so
// neither is cut, and the round buttons stay centred on it.
TEST_F(StatusViewerViewTest, TheHeaderRowGrowsWithTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const QRect usual = view->authorButton()->geometry();
    theme.setTextScale(2.0);
    QCoreApplication::processEvents();
    const QRect author = view->authorButton()->geometry();
    const QRect pause = view->pauseButton()->geometry();
    const int lines = QFontMetrics(theme.styleFont(KitTextStyle::headline)).height() + 2
                    + QFontMetrics(theme.styleFont(KitTextStyle::caption)).height();
    theme.setTextScale(before);
    EXPECT_EQ(usual.height(), 36);
    EXPECT_GE(author.height(), lines);
    EXPECT_EQ(author.top(), usual.top());
    EXPECT_EQ(pause.size(), QSize(32, 32));
    EXPECT_NEAR(pause.center().y(), author.center().y(), 1);
}

// The bottom shade covers the block: 36 above the pills, or above the caption when there is one.
TEST_F(StatusViewerViewTest, TheBottomShadeStarts36AboveWhatTheBlockHolds)
{
    EXPECT_EQ(view->bottomBlockTop(), 600 - 18 - 32 - 36);
    StatusGroup group;
    group.author.id = QStringLiteral("u3");
    StatusItem captioned = storyEnding(QStringLiteral("c0"), QStringLiteral("u3"), 3600);
    captioned.videoUrl = QStringLiteral("/api/statuses/stories/media/c0/original");
    captioned.caption = QStringLiteral("Закат на море");
    group.items.push_back(captioned);
    model->open({group}, QStringLiteral("u3"));
    QCoreApplication::processEvents();
    QWidget* caption = nullptr;
    for (QLabel* child : view->findChildren<QLabel*>())
        if (child->text().contains(QStringLiteral("Закат на море")) && !child->isHidden())
            caption = child;
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(view->bottomBlockTop(), caption->y() - 36);
    EXPECT_EQ(caption->geometry().bottom() + 1 + 12, view->likePill()->y());
}

// A change of the text scale while a captioned status plays gives the caption its new size
// and lays the block out again at once: the caption is as high as its lines, above the pills.
TEST_F(StatusViewerViewTest, TheCaptionTakesANewTextScaleAtOnce)
{
    StatusGroup group;
    group.author.id = QStringLiteral("u3");
    StatusItem captioned = storyEnding(QStringLiteral("c0"), QStringLiteral("u3"), 3600);
    captioned.videoUrl = QStringLiteral("/api/statuses/stories/media/c0/original");
    captioned.caption = QStringLiteral("Закат на море и тихий вечер у самой воды");
    group.items.push_back(captioned);
    model->open({group}, QStringLiteral("u3"));
    QCoreApplication::processEvents();
    QLabel* caption = nullptr;
    for (QLabel* child : view->findChildren<QLabel*>())
        if (child->text().contains(QStringLiteral("Закат на море")) && !child->isHidden())
            caption = child;
    ASSERT_NE(caption, nullptr);
    const int before = caption->height();
    ViewTheme& theme = ViewTheme::current();
    const double scale = theme.textScale();
    theme.setTextScale(2.0);
    const QString font = caption->font().key(), wanted = theme.sizeFont(16).key();
    const int height = caption->height(), lines = caption->heightForWidth(caption->width());
    const int bottom = caption->geometry().bottom(), pill = view->likePill()->y();
    const int blockTop = view->bottomBlockTop(), top = caption->y();
    theme.setTextScale(scale);
    EXPECT_EQ(font, wanted);
    EXPECT_GT(height, before);
    EXPECT_EQ(height, lines);
    EXPECT_EQ(bottom + 1 + 12, pill);
    EXPECT_EQ(blockTop, top - 36);
}

// A long caption shows its first four lines, centred, the fourth ending with «…».
TEST_F(StatusViewerViewTest, ALongCaptionKeepsToFourLinesAndEndsTheFourthWithAnEllipsis)
{
    StatusGroup group;
    group.author.id = QStringLiteral("u3");
    StatusItem captioned = storyEnding(QStringLiteral("c0"), QStringLiteral("u3"), 3600);
    captioned.videoUrl = QStringLiteral("/api/statuses/stories/media/c0/original");
    const QString caption = QStringLiteral("Закат на море и тихий вечер https://a.ru ").repeated(20);
    captioned.caption = caption;
    group.items.push_back(captioned);
    model->open({group}, QStringLiteral("u3"));
    QCoreApplication::processEvents();
    LinkifiedText* label = view->findChild<LinkifiedText*>();
    ASSERT_NE(label, nullptr);
    QTextDocument shown;
    shown.setHtml(label->text());
    EXPECT_TRUE(shown.toPlainText().endsWith(QStringLiteral("…")));
    EXPECT_TRUE(caption.startsWith(shown.toPlainText().chopped(1)));
    // The whole caption as shown, without the blank it ends with.
    EXPECT_EQ(label->accessibleName(), *captioned.shownCaption());
    EXPECT_EQ(label->width(), 560);
    // Four lines of the label's own layout, not a fifth cut by its height.
    QLabel fourLines;
    fourLines.setFont(label->font());
    fourLines.setWordWrap(true);
    fourLines.setText(QStringLiteral("1<br>2<br>3<br>4"));
    EXPECT_EQ(label->height(), fourLines.heightForWidth(560));
    EXPECT_EQ(label->geometry().bottom() + 1 + 12, view->likePill()->y());
}

// The caption shows without the white space round it (line breaks, a byte order mark), and
// one of white space alone shows no caption at all.
TEST_F(StatusViewerViewTest, TheCaptionShowsTrimmedAndABlankOneShowsNone)
{
    struct Case {
        QString caption;
        std::optional<QString> shown;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("\n\n  Закат на море \n"), QStringLiteral("Закат на море")},
        {QStringLiteral("\uFEFFЗакат\u00A0"), QStringLiteral("Закат")},
        {QStringLiteral("\uFEFF\n "), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        StatusGroup group;
        group.author.id = QStringLiteral("u3");
        StatusItem captioned = storyEnding(QStringLiteral("c0"), QStringLiteral("u3"), 3600);
        captioned.videoUrl = QStringLiteral("/api/statuses/stories/media/c0/original");
        captioned.caption = c.caption;
        group.items.push_back(captioned);
        model->open({group}, QStringLiteral("u3"));
        QCoreApplication::processEvents();
        LinkifiedText* label = view->findChild<LinkifiedText*>();
        if (!c.shown) {
            EXPECT_EQ(label, nullptr);
            EXPECT_EQ(view->bottomBlockTop(), 600 - 18 - 32 - 36);
            continue;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->accessibleName(), *c.shown);
        QTextDocument shown;
        shown.setHtml(label->text());
        EXPECT_EQ(shown.toPlainText(), *c.shown);
    }
}

// The caption over a picture: a soft black shadow follows its letters, beside and between
// them, and nowhere far from them.
TEST(StatusViewerGlyph, TheCaptionsShadowFollowsItsLetters)
{
    QLabel caption(QStringLiteral("Закат"));
    caption.setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    caption.resize(120, 40);
    caption.setAlignment(Qt::AlignCenter);
    QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        StatusViewerView::paintCaptionShadow(painter, caption, QPointF(40, 30));
    }
    int shaded = 0;
    for (int y = 30; y < 70; ++y)
        for (int x = 40; x < 160; ++x)
            shaded += qRed(canvas.pixel(x, y)) < 235;
    EXPECT_GT(shaded, 50) << "a shade round the letters";
    EXPECT_EQ(canvas.pixel(2, 2), QColor(Qt::white).rgba()) << "far away";
    EXPECT_EQ(canvas.pixel(45, 32), QColor(Qt::white).rgba()) << "the label's empty corner";
}

// The pause or play glyph over a picture: its shadow is soft and reaches all round, not a
// hard copy one point below.
TEST(StatusViewerGlyph, TheCentreGlyphsShadowIsSoftAllRound)
{
    const QRectF box(73, 73, 54, 54);
    // Where the glyph itself lies.
    QImage bare(200, 200, QImage::Format_ARGB32_Premultiplied);
    bare.fill(Qt::white);
    {
        QPainter painter(&bare);
        KitIcons::paint(painter, QStringLiteral("pause.fill"), box, Qt::black);
    }
    QRect glyph;
    for (int y = 0; y < bare.height(); ++y)
        for (int x = 0; x < bare.width(); ++x)
            if (qRed(bare.pixel(x, y)) < 128)
                glyph |= QRect(x, y, 1, 1);
    ASSERT_FALSE(glyph.isEmpty());

    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        StatusViewerView::paintCentreGlyph(painter, box, QStringLiteral("pause.fill"), 0.55);
    }
    // Dark where the shadow spreads: above and beside the glyph as well as below it.
    EXPECT_LT(qRed(canvas.pixel(glyph.left() + 2, glyph.top() - 3)), 250) << "above";
    EXPECT_LT(qRed(canvas.pixel(glyph.left() - 3, glyph.center().y())), 250) << "beside";
    EXPECT_LT(qRed(canvas.pixel(glyph.left() + 2, glyph.bottom() + 3)), 250) << "below";
    EXPECT_EQ(canvas.pixel(2, 2), QColor(Qt::white).rgba()) << "far away";
}

// The caption casts a soft black shadow all round its letters: pixels beside them come
// out darker than the shade of their row (white letters alone only lighten it), above the
// letters as well as below them.
TEST_F(StatusViewerViewTest, TheCaptionCastsASoftShadowAllRound)
{
    StatusGroup group;
    group.author.id = QStringLiteral("u3");
    StatusItem captioned = storyEnding(QStringLiteral("c0"), QStringLiteral("u3"), 3600);
    captioned.videoUrl = QStringLiteral("/api/statuses/stories/media/c0/original");
    captioned.caption = QStringLiteral("ЖЖЖ");
    group.items.push_back(captioned);
    model->open({group}, QStringLiteral("u3"));
    QCoreApplication::processEvents();
    LinkifiedText* label = view->findChild<LinkifiedText*>();
    ASSERT_NE(label, nullptr);
    const QImage shot = view->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QRect box(QPointF(QPointF(label->geometry().topLeft()) * ratio).toPoint(),
                    (QSizeF(label->size()) * ratio).toSize());
    // Rows of white letters, and the band of rows just above and just below them.
    int firstInk = -1, lastInk = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (QColor(shot.pixel(x, y)).lightness() > 200) {
                firstInk = firstInk < 0 ? y : firstInk;
                lastInk = y;
            }
    ASSERT_GE(firstInk, 0);
    // The shade at a row is that of the row's left end, far from the centred letters.
    const auto darkened = [&](int from, int to) {
        int count = 0;
        for (int y = std::max(0, from); y <= std::min(shot.height() - 1, to); ++y) {
            const int shade = QColor(shot.pixel(box.left() + 1, y)).lightness();
            for (int x = box.left(); x <= box.right(); ++x)
                count += QColor(shot.pixel(x, y)).lightness() < shade - 1;
        }
        return count;
    };
    const int reach = int(std::lround(3 * ratio));
    const int above = darkened(firstInk - reach, firstInk - 1);
    const int below = darkened(lastInk + 1, lastInk + reach);
    EXPECT_GT(above, 10);
    EXPECT_GT(below, 10);
    EXPECT_GT(darkened(box.top(), box.bottom()), 100);
}

// White pixels in a part of a picture: the glyphs and counts drawn over the dark media.
int whitePixels(const QImage& shot, const QRect& area)
{
    int count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x)
            count += QColor(shot.pixel(x, y)).lightness() > 200;
    return count;
}

TEST_F(StatusViewerViewTest, EveryStatusShowsItsViewsAndTheAuthorsButtonIsNamed)
{
    // Someone else's status: its views beside the pills; the header's author is read out.
    EXPECT_TRUE(view->showsViews());
    test::expectReadable(view.get());
    EXPECT_FALSE(view->authorButton()->accessibleName().isEmpty());
    const auto viewsArea = [&] {
        const QRect comments = view->commentsPill()->geometry();
        return QRect(comments.right() + 10, comments.top(), 120, comments.height());
    };
    EXPECT_GT(whitePixels(view->grab().toImage(), viewsArea()), 0);
    // Hovering over them says what they count.
    const QPoint over(view->commentsPill()->geometry().right() + 30, view->commentsPill()->geometry().center().y());
    QHelpEvent help(QEvent::ToolTip, over, view->mapToGlobal(over));
    QCoreApplication::sendEvent(view.get(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Просмотры"));
    QToolTip::hideText();
    // A screen reader hears the painted count, as it hears the pills'.
    QAccessibleInterface* views = QAccessible::queryAccessibleInterface(view->viewsElement());
    ASSERT_TRUE(views);
    EXPECT_TRUE(view->viewsElement()->isVisibleTo(view.get()));
    EXPECT_EQ(views->role(), QAccessible::StaticText);
    EXPECT_EQ(views->text(QAccessible::Name), QStringLiteral("Просмотры: 0"));
    EXPECT_TRUE(view->viewsElement()->geometry().contains(over));
    // The painted shades, bars and centre glyph are no element a reader meets.
    QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(view->overlay());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->role(), QAccessible::NoRole);

    StatusGroup mine;
    mine.author.id = QStringLiteral("me");
    StatusItem item = storyEnding(QStringLiteral("m0"), QStringLiteral("me"), 3600);
    item.mine = true;
    item.views = 7;
    item.videoUrl = QStringLiteral("/api/statuses/stories/media/m0/original");
    mine.items.push_back(item);
    model->open({mine}, QStringLiteral("me"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->showsViews());
    EXPECT_EQ(view->authorButton()->accessibleName().section(u',', 0, 0), QStringLiteral("Мой статус"));
    EXPECT_GT(whitePixels(view->grab().toImage(), viewsArea()), 0);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->viewsElement())->text(QAccessible::Name),
              QStringLiteral("Просмотры: 7"));
}

// The views label is as wide as its glyph and count: a long count at a large text scale is
// painted whole, to its last digit.
TEST_F(StatusViewerViewTest, ALongViewsCountAtALargeTextScaleIsPaintedWhole)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    StatusGroup group;
    group.author.id = QStringLiteral("u3");
    StatusItem item = storyEnding(QStringLiteral("v0"), QStringLiteral("u3"), 3600);
    item.views = 1234567890123;
    item.videoUrl = QStringLiteral("/api/statuses/stories/media/v0/original");
    group.items.push_back(item);
    model->open({group}, QStringLiteral("u3"));
    theme.setTextScale(2.0);
    QCoreApplication::processEvents();
    const QRect label = view->viewsElement()->geometry();
    const QFont font = theme.styleFont(KitTextStyle::body, QFont::DemiBold);
    const int glyph = int(std::ceil(KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * theme.textScale()))) + 6;
    const QImage shot = view->grab().toImage();
    theme.setTextScale(before);
    EXPECT_EQ(label.width(), glyph + QFontMetrics(font).horizontalAdvance(QStringLiteral("1234567890123")));
    ASSERT_LE(label.right(), view->width());
    // The last digits, past what a box of 80 beside the glyph would hold.
    const QRect tail(label.left() + glyph + 100, label.top(), label.right() - (label.left() + glyph + 100), label.height());
    ASSERT_GT(tail.width(), 20);
    EXPECT_GT(whitePixels(shot, tail), 0);
}

} // namespace
