#include "ViewKit/AvatarDecoration.h"
#include "ViewKit/ProfilePhotoSheet.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include "FakeAvatarDecorations.h"
#include "Harness/AccessibleTree.h"

#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <QtCore/QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace qelt;

namespace {

using FakeDecorations = test::FakeAvatarDecorations;
using test::people;

class AvatarDecorationTest : public ::testing::Test {
protected:
    AvatarDecorationTest() { AvatarDecorationSource::handTo(host, &source); }
    ~AvatarDecorationTest() override
    {
        avatars.clear();
        settle();
        SparkleClock::shared().setReduceMotion(false);
    }
    UserAvatar* avatar(std::optional<QString> userID, double radius = 17)
    {
        UserAvatarInput input;
        input.firstName = QStringLiteral("Анна");
        input.radius = radius;
        input.userID = std::move(userID);
        avatars.push_back(std::make_unique<UserAvatar>(input, &host));
        return avatars.back().get();
    }
    // The registry's push of this pass has happened.
    static void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return !AvatarViewportRegistry::shared().hasPendingPush(); }, 10000));
    }
    FakeDecorations source;
    QWidget host;
    std::vector<std::unique_ptr<UserAvatar>> avatars;
};


} // namespace

TEST_F(AvatarDecorationTest, AvatarsShownInOnePassAreTrackedInOnePush)
{
    host.show();
    settle();
    source.tracked.clear();
    for (int i = 0; i < 20; ++i)
        avatar(QStringLiteral("p%1").arg(i % 15))->show(); // five people shown twice
    avatar(std::nullopt)->show();                            // nobody: never tracked
    settle();
    ASSERT_EQ(source.tracked.size(), 1u);
    EXPECT_EQ(source.tracked[0].size(), 15);
    EXPECT_EQ(source.consumers, QSet<QUuid>{AvatarViewportRegistry::shared().consumer()});
}

TEST_F(AvatarDecorationTest, APersonStaysTrackedUntilTheLastAvatarGoes)
{
    host.show();
    UserAvatar* first = avatar(QStringLiteral("anna"));
    UserAvatar* second = avatar(QStringLiteral("anna"));
    avatar(QStringLiteral("boris"));
    for (auto& a : avatars)
        a->show();
    settle();
    EXPECT_EQ(source.tracked.back(), people({"anna", "boris"}));

    first->hide();
    settle();
    EXPECT_EQ(source.tracked.back(), people({"anna", "boris"}));
    // Gone, not hidden: its destructor tells the registry.
    avatars.erase(std::find_if(avatars.begin(), avatars.end(), [&](auto& a) { return a.get() == second; }));
    settle();
    EXPECT_EQ(source.tracked.back(), people({"boris"}));
    host.hide(); // the window going hides every avatar in it
    settle();
    EXPECT_TRUE(source.tracked.back().isEmpty());
}

TEST_F(AvatarDecorationTest, AnAvatarThatChangesItsPersonIsReplacedInOnePush)
{
    AvatarViewportRegistry registry;
    const QUuid token = QUuid::createUuid();
    registry.setVisible(token, QStringLiteral("anna"), &source);
    registry.setVisible(token, QStringLiteral("boris"), &source);
    registry.setVisible(QUuid::createUuid(), std::nullopt, &source); // nobody: removes nothing, adds nothing
    EXPECT_TRUE(QTest::qWaitFor([&] { return !registry.hasPendingPush(); }, 10000));
    ASSERT_EQ(source.tracked.size(), 1u);
    EXPECT_EQ(source.tracked[0], people({"boris"}));
    EXPECT_TRUE(source.consumers.contains(registry.consumer()));
}

TEST_F(AvatarDecorationTest, OnlyAPersonsAvatarWithASourceIsDecorated)
{
    EXPECT_TRUE(avatar(QStringLiteral("anna"))->isDecorated());
    EXPECT_EQ(avatars.back()->size(), QSize(34 + 16, 34 + 16));
    EXPECT_FALSE(avatar(std::nullopt)->isDecorated());
    EXPECT_EQ(avatars.back()->size(), QSize(34, 34));
    AvatarDecorationSource::handTo(host, nullptr);
    EXPECT_FALSE(avatar(QStringLiteral("anna"))->isDecorated());
    AvatarDecorationSource::handTo(host, &source);
    EXPECT_TRUE(avatars.back()->isDecorated());
}

// An avatar wears the source of the window it is in: made outside any, put into one,
// moved to another, and that window's source taken back.
TEST_F(AvatarDecorationTest, AnAvatarWearsTheSourceOfTheWindowItIsIn)
{
    FakeDecorations other;
    other.states.insert(QStringLiteral("anna"), {true, AvatarStoryState115::none});
    QWidget otherWindow;
    AvatarDecorationSource::handTo(otherWindow, &other);
    UserAvatarInput input;
    input.radius = 17;
    input.userID = QStringLiteral("anna");
    UserAvatar avatar(input);
    EXPECT_FALSE(avatar.isDecorated());
    EXPECT_EQ(avatar.size(), QSize(34, 34));

    auto* inner = new QWidget(&host); // a pane inside the window
    avatar.setParent(inner);
    EXPECT_TRUE(avatar.isDecorated());
    EXPECT_EQ(avatar.size(), QSize(34 + 16, 34 + 16));
    EXPECT_FALSE(avatar.decoration().online);

    avatar.setParent(&otherWindow);
    EXPECT_TRUE(avatar.decoration().online);
    // What the source tells reaches the avatars of its window only.
    other.set(QStringLiteral("anna"), {false, AvatarStoryState115::viewed});
    EXPECT_EQ(avatar.decoration().ring, AvatarStoryState115::viewed);
    source.set(QStringLiteral("anna"), {true, AvatarStoryState115::none});
    EXPECT_EQ(avatar.decoration().ring, AvatarStoryState115::viewed);

    AvatarDecorationSource::handTo(otherWindow, nullptr);
    EXPECT_FALSE(avatar.isDecorated());
    EXPECT_EQ(avatar.size(), QSize(34, 34));
    avatar.setParent(nullptr);
}

// An avatar whose ring opens the stories is a stop of the keyboard: focused, it shows it.
TEST_F(AvatarDecorationTest, AnAvatarThatTakesTheFocusShowsAnAccentOutlineWhileItHasIt)
{
    source.states.insert(QStringLiteral("anna"), {false, AvatarStoryState115::viewed});
    UserAvatar* ringed = avatar(QStringLiteral("anna"));
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_EQ(ringed->focusPolicy(), Qt::TabFocus);
    const auto edge = [&] {
        const QImage image = ringed->grab().toImage();
        return image.pixelColor(QPoint(1, ringed->height() / 2) * image.devicePixelRatio());
    };
    const QColor accent = ViewTheme::current().colors().primary;
    const auto isAccent = [&](const QColor& c) {
        return c.alpha() > 200
            && std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                    + std::abs(c.blue() - accent.blue())
                < 24;
    };
    ringed->clearFocus();
    EXPECT_FALSE(isAccent(edge())) << edge().name().toStdString();
    ringed->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ringed->hasFocus());
    EXPECT_TRUE(isAccent(edge())) << edge().name().toStdString() << " for " << accent.name().toStdString();
    ringed->clearFocus();
    EXPECT_FALSE(isAccent(edge())) << edge().name().toStdString();
}

// Two windows of two sources: each source keeps the presence of its own window's people.
TEST_F(AvatarDecorationTest, EachSourceTracksThePeopleShownInItsWindows)
{
    FakeDecorations other;
    QWidget otherWindow;
    AvatarDecorationSource::handTo(otherWindow, &other);
    host.show();
    otherWindow.show();
    avatar(QStringLiteral("anna"))->show();
    UserAvatarInput input;
    input.userID = QStringLiteral("boris");
    auto* boris = new UserAvatar(input, &otherWindow);
    boris->show();
    settle();
    ASSERT_FALSE(source.tracked.empty());
    ASSERT_FALSE(other.tracked.empty());
    EXPECT_EQ(source.tracked.back(), people({"anna"}));
    EXPECT_EQ(other.tracked.back(), people({"boris"}));
    // Its last person gone, a source is told it has nobody.
    delete boris;
    settle();
    EXPECT_TRUE(other.tracked.back().isEmpty());
    EXPECT_EQ(source.tracked.back(), people({"anna"}));
}

namespace {

// The decoration of one state, painted at dpr 1 around a 34-point avatar centred in a
// 60-point image; the avatar itself is left out so that only the decoration shows.
QImage decoration(const AvatarDecorationState& state, bool reduceMotion, std::optional<double> phase)
{
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QPointF centre(30, 30);
    AvatarDecorationPainter::paintBehind(painter, centre, 17, state);
    AvatarDecorationPainter::paintFront(painter, centre, 17, state, reduceMotion, phase);
    return image;
}

QColor at(const QImage& image, double radius, double degrees)
{
    const double a = degrees * M_PI / 180;
    return image.pixelColor(int(std::floor(30 + radius * std::cos(a))), int(std::floor(30 + radius * std::sin(a))));
}

} // namespace

TEST(AvatarDecorationPainter, LayersFollowTheState)
{
    using S = AvatarStoryState115;
    struct Case {
        const char* name;
        AvatarDecorationState state;
        bool reduceMotion;
        bool glow, ring, greenRing, halo;
    };
    const std::vector<Case> cases{
        {"offline, no statuses", {false, S::none}, false, false, false, false, false},
        {"online", {true, S::none}, false, true, false, false, false},
        {"unseen", {false, S::unseen}, false, false, true, true, true},
        {"unseen, reduced motion", {false, S::unseen}, true, false, true, true, false},
        {"viewed", {false, S::viewed}, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = decoration(c.state, c.reduceMotion, std::nullopt);
        // 1.5 outside the ring, beside a dash: the online glow, or the ring's own blurred glow.
        const QColor glow = at(image, 17 + 5.5, 1);
        EXPECT_EQ(glow.alpha() > 6, c.glow || c.halo) << glow.alpha();
        if (c.glow) {
            EXPECT_GT(glow.green(), glow.red());
        }
        // The ring on its circle (r + 3), at an angle inside a dash.
        const QColor ring = at(image, 17 + 3, 1);
        EXPECT_EQ(ring.alpha() > 200, c.ring) << ring.alpha();
        if (c.ring) {
            EXPECT_EQ(ring.green() > ring.red() + 60, c.greenRing) << ring.name().toStdString();
        }
        // Nothing is drawn inside the avatar: its own circle covers it.
        EXPECT_EQ(at(image, 10, 45).alpha() > 0, c.glow);
    }
}

// The ring and the glow are the system's green and grey of the theme in force, the kept
// pictures included: a switch of theme never shows the other theme's green.
TEST(AvatarDecorationPainter, TheRingAndTheGlowAreTheSystemColoursOfTheThemeInForce)
{
    using S = AvatarStoryState115;
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    const auto near = [](QColor seen, QColor wanted) {
        seen = seen.toRgb();
        return std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green())
                   + std::abs(seen.blue() - wanted.blue())
               <= 3;
    };
    UserAvatarInput input;
    input.firstName = QStringLiteral("Анна");
    input.colorUserID = QStringLiteral("u1");
    input.radius = 17;
    const RowPictures kept;
    struct Case {
        const char* name;
        bool dark;
        QColor green;
    };
    // Twice over, so that each theme finds the other's pictures kept.
    const Case cases[] = {{"light", false, QColor(52, 199, 89)}, {"dark", true, QColor(48, 209, 88)},
                          {"light again", false, QColor(52, 199, 89)}, {"dark again", true, QColor(48, 209, 88)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theme.setColors(KitColors::fromPalette(c.dark ? Palette::darkDefault() : Palette::lightDefault()));
        const QImage unseen = decoration({true, S::unseen}, true, std::nullopt);
        EXPECT_TRUE(near(at(unseen, 17 + 3, 1), c.green)) << at(unseen, 20, 1).name().toStdString();
        EXPECT_TRUE(near(at(unseen, 10, 45).toRgb(), c.green)) << "the online glow";
        const QImage viewed = decoration({false, S::viewed}, false, std::nullopt);
        EXPECT_TRUE(near(at(viewed, 17 + 3, 1), QColor(142, 142, 147)));
        // A list's rows keep the decorated disc as one picture.
        QImage row(60, 60, QImage::Format_ARGB32_Premultiplied);
        row.fill(Qt::transparent);
        {
            QPainter p(&row);
            kept.paintAvatar(p, QRectF(0, 0, 60, 60), input, QStringLiteral("Анна|u1"),
                             AvatarDecorationLook::of({true, S::unseen}, true));
        }
        EXPECT_TRUE(near(at(row, 17 + 3, 1), c.green)) << at(row, 20, 1).name().toStdString();
    }
    theme.setColors(before);
}

// The unseen ring's glow is a shadow of the ring blurred by 3 points in green at 0.35: beside
// the stroke it stays well under that opacity and fades within a few points, as a blur does;
// widened strokes would stand at their full opacity up to where they end.
TEST(AvatarDecorationPainter, TheUnseenRingGlowsAsABlurOfItself)
{
    const QImage image = decoration({false, AvatarStoryState115::unseen}, false, std::nullopt);
    // Inside a dash (1 degree), outward from the stroke's outer edge at r + 4.
    std::vector<int> out;
    for (double beyond : {0.5, 1.5, 2.5, 5.5})
        out.push_back(at(image, 17 + 4 + beyond, 1).alpha());
    EXPECT_GT(out[0], 10);
    EXPECT_LE(out[0], int(0.35 * 255 / 2)) << "the blur spreads the 2-point stroke";
    EXPECT_GT(out[0], out[1]);
    EXPECT_GT(out[1], out[2]);
    EXPECT_LT(out[2] * 4, out[0]) << "a Gaussian fades faster than a stack of strokes";
    EXPECT_EQ(out[3], 0);
    // The shadow falls on the avatar's side of the ring as well.
    EXPECT_GT(at(image, 17 + 1.5, 1).alpha(), 10);
    // Without the glow the same places hold nothing but the stroke's own edge.
    const QImage plain = decoration({false, AvatarStoryState115::unseen}, true, std::nullopt);
    EXPECT_LT(at(plain, 17 + 4 + 1.5, 1).alpha(), 2);
}

TEST(AvatarDecorationPainter, SparklesSitOutsideTheCircleAt120DegreeSteps)
{
    const std::vector<QPointF> points = AvatarStorySparkles115::offsets(34, 34, 0);
    ASSERT_EQ(points.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const double a = k * 2 * M_PI / 3;
        EXPECT_NEAR(points[k].x(), 18 * std::cos(a), 1e-9);
        EXPECT_NEAR(points[k].y(), 18 * std::sin(a), 1e-9);
    }
    EXPECT_TRUE(AvatarStorySparkles115::offsets(0, 34, 0).empty());
    EXPECT_TRUE(AvatarStorySparkles115::offsets(34, 34, std::nan("")).empty());

    // A white diamond at 0 degrees, only for an unseen ring without reduced motion.
    const auto sparkle = [](const AvatarDecorationState& state, bool reduceMotion) {
        const QColor c = decoration(state, reduceMotion, 0.0).pixelColor(30 + 18, 30);
        return c.alpha() > 150 && c.red() > 200 && c.blue() > 200;
    };
    EXPECT_TRUE(sparkle({false, AvatarStoryState115::unseen}, false));
    EXPECT_FALSE(sparkle({false, AvatarStoryState115::unseen}, true));
    EXPECT_FALSE(sparkle({false, AvatarStoryState115::viewed}, false));
}

TEST(SparkleClock, TurnsOnlyWhileActiveAwakeAndWatched)
{
    double now = 100;
    SparkleClock clock([&] { return now; });
    clock.setActive(true);
    EXPECT_DOUBLE_EQ(clock.phase(), 90);
    EXPECT_FALSE(clock.isRunning()); // nobody sparkles
    QObject listener;
    clock.listen(&listener, true);
    EXPECT_TRUE(clock.isRunning());
    struct Case {
        const char* name;
        bool active, powerSaving, reduceMotion;
        bool running;
        double phase;
    };
    const std::vector<Case> cases{
        {"inactive", false, false, false, false, 0},
        {"power saving", true, true, false, false, 0},
        {"reduced motion", true, false, true, false, 90},
        {"all well", true, false, false, true, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.setActive(c.active);
        clock.setPowerSaving(c.powerSaving);
        clock.setReduceMotion(c.reduceMotion);
        EXPECT_EQ(clock.isRunning(), c.running);
        EXPECT_DOUBLE_EQ(clock.phase(), c.phase);
    }
    clock.listen(&listener, false);
    EXPECT_FALSE(clock.isRunning());
}

TEST_F(AvatarDecorationTest, TheRingTakesClicksAndKeysOnlyWhileShown)
{
    source.states.insert(QStringLiteral("anna"), {true, AvatarStoryState115::viewed});
    UserAvatar* a = avatar(QStringLiteral("anna"));
    host.show();
    std::vector<AvatarStoryState115> activated;
    QObject::connect(a, &UserAvatar::ringActivated, [&](AvatarStoryState115 s) { activated.push_back(s); });
    EXPECT_EQ(a->toolTip(), UserAvatar::ringHelp);
    const QPoint centre(25, 25);
    QTest::mouseClick(a, Qt::LeftButton, {}, centre);       // the avatar beneath the ring counts
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(1, 1)); // the corner is outside the ring
    QTest::keyClick(a, Qt::Key_Space);
    EXPECT_EQ(activated, (std::vector<AvatarStoryState115>{AvatarStoryState115::viewed, AvatarStoryState115::viewed}));

    source.states.insert(QStringLiteral("anna"), {true, AvatarStoryState115::none});
    Q_EMIT source.changed();
    EXPECT_EQ(a->decoration().ring, AvatarStoryState115::none);
    EXPECT_TRUE(a->toolTip().isEmpty());
    QTest::mouseClick(a, Qt::LeftButton, {}, centre);
    EXPECT_EQ(activated.size(), 2u);
}

// An unseen ring opens the statuses at once; a viewed one asks "Открыть" first: the
// profile photo, the statuses or nothing. The statuses' end closes whatever it opened.
TEST_F(AvatarDecorationTest, AnUnseenRingOpensTheStatusesAndAViewedOneAsksFirst)
{
    source.states.insert(QStringLiteral("anna"), {false, AvatarStoryState115::unseen});
    UserAvatar* a = avatar(QStringLiteral("anna"));
    host.show();
    const QPoint centre(25, 25);
    QTest::mouseClick(a, Qt::LeftButton, {}, centre);
    EXPECT_EQ(source.opened, std::vector<QString>{QStringLiteral("anna")});
    EXPECT_FALSE(a->openChoice());
    ASSERT_TRUE(a->statusesSheet());
    QPointer<QDialog> watched = a->statusesSheet();
    watched->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watched; }));

    source.set(QStringLiteral("anna"), {false, AvatarStoryState115::viewed});
    QTest::mouseClick(a, Qt::LeftButton, {}, centre);
    EXPECT_EQ(source.opened.size(), 1u);
    QDialog* choice = a->openChoice();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->windowTitle(), AvatarOpenChoice::titleText);
    QStringList titles;
    for (QPushButton* b : choice->findChildren<QPushButton*>())
        titles << b->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Фото профиля"), QStringLiteral("Статус"), QStringLiteral("Отмена")}));
    QTest::mouseClick(choice->findChild<QPushButton*>(QStringLiteral("chooseStatus")), Qt::LeftButton);
    EXPECT_EQ(source.opened.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !a->openChoice(); }));

    // The photo: without an image source nothing can load, so the person symbol shows.
    QTest::mouseClick(a, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(a->openChoice());
    QTest::mouseClick(a->openChoice()->findChild<QPushButton*>(QStringLiteral("choosePhoto")), Qt::LeftButton);
    auto* photo = qobject_cast<ProfilePhotoSheet*>(a->photoSheet());
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->phase(), ProfilePhotoSheet::Phase::none);
    EXPECT_EQ(photo->doneButton()->text(), QStringLiteral("Готово"));
    EXPECT_EQ(source.opened.size(), 2u);

    // The statuses expire: the photo and a new question go.
    QTest::mouseClick(a, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(a->openChoice());
    source.set(QStringLiteral("anna"), {false, AvatarStoryState115::none});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !a->openChoice() && !a->photoSheet(); }));
}

// The statuses open in one sheet, which a second press brings forward rather than
// doubling, and which goes with the person's statuses.
TEST_F(AvatarDecorationTest, TheRingsStatusesSheetIsOneAndGoesWithTheStatuses)
{
    source.states.insert(QStringLiteral("anna"), {false, AvatarStoryState115::unseen});
    UserAvatar* a = avatar(QStringLiteral("anna"));
    host.show();
    const QPoint centre(25, 25);
    QTest::mouseClick(a, Qt::LeftButton, {}, centre);
    QPointer<QDialog> sheet = a->statusesSheet();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(a, Qt::LeftButton, {}, centre);
    EXPECT_EQ(a->statusesSheet(), sheet.data());
    EXPECT_EQ(source.opened.size(), 1u);

    source.set(QStringLiteral("anna"), {false, AvatarStoryState115::viewed});
    EXPECT_TRUE(sheet);
    source.set(QStringLiteral("anna"), {false, AvatarStoryState115::none});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }));
    EXPECT_EQ(a->statusesSheet(), nullptr);
}

// A loaded photo shows; one that fails to load says so.
TEST(ProfilePhotoSheet, ShowsThePictureOrSaysItCouldNotLoad)
{
    struct Source final : KitImageSource {
        std::function<void(const QImage&)> pending;
        void load(const QUrl&, QObject*, std::function<void(const QImage&)> deliver) override { pending = deliver; }
    } images;
    KitImageSource* before = KitImageSource::current();
    KitImageSource::setCurrent(&images);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "loads");
        ProfilePhotoSheet sheet(QStringLiteral("https://example.org/a.jpg"));
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(sheet.phase(), ProfilePhotoSheet::Phase::loading);
        // A sheet of one size, not a window to stretch.
        EXPECT_EQ(sheet.size(), QSize(520, 550));
        EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());
        ASSERT_TRUE(images.pending);
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        images.pending(fails ? QImage() : picture);
        EXPECT_EQ(sheet.phase(), fails ? ProfilePhotoSheet::Phase::failed : ProfilePhotoSheet::Phase::loaded);
        QLabel* failed = sheet.findChild<QLabel*>(QStringLiteral("photoFailed"));
        EXPECT_EQ(!failed->isHidden(), fails);
        // A plain text of the sheet, in the text colour.
        EXPECT_EQ(failed->palette().color(QPalette::WindowText), ViewTheme::current().colors().text);
    }
    KitImageSource::setCurrent(before);
}

// The picture's area starts 8 below the "Готово" row, which is padded 12.
TEST(ProfilePhotoSheet, ThePictureStandsEightBelowTheDoneRow)
{
    ProfilePhotoSheet sheet(std::nullopt);
    sheet.setAttribute(Qt::WA_DeleteOnClose, false);
    sheet.show();
    QCoreApplication::processEvents();
    QWidget* picture = sheet.findChild<QLabel*>(QStringLiteral("photoFailed"))->parentWidget();
    ASSERT_TRUE(picture && picture != &sheet);
    const QRect done = sheet.doneButton()->geometry();
    EXPECT_EQ(picture->geometry().top(), done.bottom() + 1 + 12 + 8);
}

// Without an address the sheet shows the person symbol of 120 points, at the text scale.
TEST(ProfilePhotoSheet, ThePlaceholderSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto symbolWidth = [&](double scale) {
        theme.setTextScale(scale);
        ProfilePhotoSheet sheet(std::nullopt);
        sheet.setAttribute(Qt::WA_DeleteOnClose, false);
        sheet.show();
        QCoreApplication::processEvents();
        QWidget* picture = sheet.findChild<QLabel*>(QStringLiteral("photoFailed"))->parentWidget();
        const QImage image = picture->grab().toImage();
        const QColor ink = theme.colors().textSecondary;
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 0 && std::abs(c.red() - ink.red()) < 4
                    && std::abs(c.green() - ink.green()) < 4 && std::abs(c.blue() - ink.blue()) < 4) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right < left ? 0 : right - left + 1;
    };
    const int usual = symbolWidth(1.0);
    const int large = symbolWidth(1.5);
    theme.setTextScale(before);
    EXPECT_GT(usual, 60);
    EXPECT_GE(large, usual * 4 / 3);
}

TEST_F(AvatarDecorationTest, AScreenReaderSkipsTheAvatarUnlessItsRingOpensTheStories)
{
    UserAvatar* bare = avatar(QStringLiteral("boris"));
    source.states.insert(QStringLiteral("anna"), {true, AvatarStoryState115::unseen});
    UserAvatar* ringed = avatar(QStringLiteral("anna"));
    host.show();
    QAccessibleInterface* hidden = QAccessible::queryAccessibleInterface(bare);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->state().invisible);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(ringed);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->state().invisible);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), UserAvatar::ringHelp);
    EXPECT_EQ(button->text(QAccessible::Description), QStringLiteral("Есть новые истории"));
    std::vector<AvatarStoryState115> activated;
    QObject::connect(ringed, &UserAvatar::ringActivated, [&](AvatarStoryState115 s) { activated.push_back(s); });
    ASSERT_TRUE(button->actionInterface());
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(activated, (std::vector<AvatarStoryState115>{AvatarStoryState115::unseen}));
    test::expectReadable(&host);

    // The ring gone, the avatar is decoration again.
    source.states.insert(QStringLiteral("anna"), {true, AvatarStoryState115::none});
    Q_EMIT source.changed();
    EXPECT_TRUE(button->state().invisible);
    EXPECT_TRUE(button->actionInterface()->actionNames().isEmpty());
}
