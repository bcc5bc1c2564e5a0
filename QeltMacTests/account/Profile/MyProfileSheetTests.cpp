#include "Profile/MyProfileSheet.h"
#include "Harness/InkHeight.h"

#include "Account/ProfileFixture.h"
#include "Account/ProfileStore.h"
#include "Camera/AvatarCropSheet.h"
#include "Media/MacStatusMedia.h"
#include "Media/TempMedia.h"
#include "../../foundation/ViewKit/FilePanelDriver.h"
#include "ViewKit/FilePanels.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/SettingsGroup.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <cmath>
#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <QtCore/QScopeGuard>
#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 15000); }

// A context whose pages are labels named by their screen and whose families section
// is counted.
struct Pages {
    MyProfileContext context(ProfileStore* profile = nullptr)
    {
        MyProfileContext c;
        c.profile = profile;
        c.page = [this](ProfileScreen screen, std::function<void()> saved, QWidget* parent) -> QWidget* {
            this->saved = std::move(saved);
            return new QLabel(MyProfileSheet::title(screen), parent);
        };
        c.showFamilies = [this] { ++families; };
        return c;
    }
    std::function<void()> saved;
    int families = 0;
};

void pressEscape(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Escape); }

} // namespace

TEST(MyProfileSheet, PushesPagesGoesBackOnEscapeAndClosesAtTheRoot)
{
    Pages pages;
    int closes = 0;
    MyProfileSheet sheet(pages.context(), [&] { ++closes; });
    sheet.show();
    EXPECT_TRUE(sheet.path().empty());
    EXPECT_EQ(sheet.currentPage(), sheet.root());
    EXPECT_FALSE(sheet.closeButton()->isHidden());
    EXPECT_EQ(sheet.closeButton()->text(), QStringLiteral("Закрыть"));
    EXPECT_TRUE(sheet.backButton()->isHidden());

    sheet.open(ProfileScreen::security);
    EXPECT_EQ(sheet.path(), std::vector<ProfileScreen>{ProfileScreen::security});
    EXPECT_EQ(qobject_cast<QLabel*>(sheet.currentPage())->text(), QStringLiteral("Безопасность"));
    EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("Безопасность"));
    EXPECT_TRUE(sheet.closeButton()->isHidden());
    // The title keeps to the middle whichever header button is hidden.
    const auto titleMiddle = [&] {
        sheet.layout()->activate();
        return sheet.titleLabel()->mapTo(&sheet, sheet.titleLabel()->rect().center()).x();
    };
    EXPECT_NEAR(titleMiddle(), MyProfileSheet::width / 2, 1);
    sheet.pop();
    EXPECT_NEAR(titleMiddle(), MyProfileSheet::width / 2, 1);
    sheet.open(ProfileScreen::security);
    pressEscape(&sheet); // back, not closed
    EXPECT_TRUE(sheet.path().empty());
    EXPECT_EQ(closes, 0);

    // The personal page's save goes back once; a second report on the root changes nothing.
    sheet.open(ProfileScreen::personal);
    ASSERT_TRUE(pages.saved);
    pages.saved();
    EXPECT_TRUE(sheet.path().empty());
    pages.saved();
    EXPECT_EQ(sheet.currentPage(), sheet.root());

    // Families leaves the sheet for the main window's section.
    sheet.open(ProfileScreen::families);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(pages.families, 1);
    EXPECT_TRUE(sheet.path().empty());

    pressEscape(&sheet);
    EXPECT_EQ(closes, 2);
    QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 3);
    // The title bar's close control (and a quit) asks the presenter and closes in any case.
    sheet.show();
    sheet.windowHandle()->close();
    EXPECT_EQ(closes, 4);
    EXPECT_FALSE(sheet.isVisible());
}

TEST(MyProfileSheet, TheRowsOpenTheirScreens)
{
    Pages pages;
    MyProfileSheet sheet(pages.context(), [] {});
    sheet.show();
    const std::vector<ProfileLinkRow*>& rows = sheet.root()->rows();
    ASSERT_EQ(rows.size(), 5u);
    // The settings pages' titled card: "Профиль" over it, the rows inset 14 by the card.
    auto* group = sheet.root()->findChild<SettingsGroup*>();
    ASSERT_TRUE(group);
    EXPECT_EQ(sheet.root()->findChild<HubSection*>(), nullptr);
    EXPECT_EQ(group->titleLabel()->text(), QStringLiteral("Профиль"));
    EXPECT_EQ(rows.front()->mapTo(group->card(), QPoint(0, 0)), QPoint(14, 14));
    EXPECT_EQ(rows.front()->layout()->contentsMargins(), QMargins());
    struct Case {
        std::size_t row;
        QString title;
        std::optional<ProfileScreen> pushed;
    };
    const std::vector<Case> cases{
        {0, QStringLiteral("Личные данные"), ProfileScreen::personal},
        {2, QStringLiteral("Фамилии и древо"), std::nullopt},
        {3, QStringLiteral("Семья и родные"), ProfileScreen::relatives},
        {4, QStringLiteral("Безопасность"), ProfileScreen::security},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(rows[c.row]->titleLabel()->text(), c.title);
        rows[c.row]->click();
        if (c.pushed) {
            EXPECT_EQ(sheet.path(), std::vector<ProfileScreen>{*c.pushed});
            sheet.pop();
        } else {
            EXPECT_TRUE(sheet.path().empty());
        }
    }
    EXPECT_EQ(pages.families, 1);
    EXPECT_EQ(MyProfileSheet::title(ProfileScreen::relatives), QStringLiteral("Моя семья"));
}

// The rows, and the settings window's profile row, are plain buttons: under the pointer or held
// down, each looks as it does at rest.
TEST(MyProfileSheet, ALinkRowHasNoHoverOrPressedFill)
{
    Pages pages;
    MyProfileSheet sheet(pages.context(), [] {});
    sheet.show();
    QWidget settings;
    auto* page = makeProfileSettingsPage([&] { return pages.context(); }, &settings);
    settings.resize(700, 500);
    settings.show();
    auto* settingsRow = page->findChild<ProfileSettingsRow*>();
    ASSERT_TRUE(settingsRow);
    std::vector<ProfileLinkRow*> rows = sheet.root()->rows();
    ASSERT_EQ(rows.size(), 5u);
    rows.push_back(settingsRow->button());
    for (ProfileLinkRow* row : rows) {
        SCOPED_TRACE(row->titleLabel()->text().toStdString());
        const QImage rest = row->grab().toImage();
        row->setAttribute(Qt::WA_UnderMouse, true);
        EXPECT_EQ(row->grab().toImage(), rest);
        row->setDown(true);
        EXPECT_EQ(row->grab().toImage(), rest);
        row->setDown(false);
        row->setAttribute(Qt::WA_UnderMouse, false);
    }
}

TEST(MyProfileSheetHost, OneSheetWhileOpenAndEachOpeningStartsAtTheRoot)
{
    Pages pages;
    QWidget window;
    window.resize(900, 700);
    window.show();
    ProfileRouter router;
    MyProfileSheetHost host(window, router, [&] { return pages.context(); });
    EXPECT_EQ(host.sheet(), nullptr);

    router.setOpen(true);
    QPointer<MyProfileSheet> first = host.sheet();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(560, 660));
    router.setOpen(true);
    EXPECT_EQ(host.sheet(), first);

    first->open(ProfileScreen::security);
    pressEscape(first); // back
    first->open(ProfileScreen::security);
    QTest::mouseClick(first->backButton(), Qt::LeftButton);
    EXPECT_TRUE(first->path().empty());
    QTest::mouseClick(first->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(router.isOpen());
    EXPECT_EQ(host.sheet(), nullptr);
    EXPECT_TRUE(waitFor([&] { return first.isNull(); }));

    router.setOpen(true);
    ASSERT_TRUE(host.sheet());
    host.sheet()->open(ProfileScreen::relatives);
    // The window's own close control ends the presentation too.
    host.sheet()->close();
    EXPECT_FALSE(router.isOpen());
    router.setOpen(true);
    ASSERT_TRUE(host.sheet());
    EXPECT_TRUE(host.sheet()->path().empty());

    // Families from the main window: the sheet goes and the section is shown.
    host.sheet()->open(ProfileScreen::families);
    EXPECT_FALSE(router.isOpen());
    EXPECT_EQ(pages.families, 1);
}

TEST(ProfileSettingsRow, PresentsItsOwnSheetOverTheSettingsWindow)
{
    Pages pages;
    // The main window's sheet, over its own router, stays shut while the row presents its own.
    QWidget main;
    ProfileRouter router;
    MyProfileSheetHost mainHost(main, router, [&] { return pages.context(); });
    QWidget settings;
    auto* page = makeProfileSettingsPage([&] { return pages.context(); }, &settings);
    page->resize(700, 500);
    settings.resize(700, 500);
    settings.show();
    auto* row = page->findChild<ProfileSettingsRow*>();
    ASSERT_TRUE(row);
    // The group stands at the page's leading edge, 24 in on every side, not in the middle
    // of a page wider than its column.
    QCoreApplication::processEvents();
    auto* group = page->findChild<SettingsGroup*>();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->mapTo(page, QPoint(0, 0)), QPoint(24, 24));
    // The titled card of the settings pages: the row is its only content, inset 14 by the
    // card; the row's symbol starts at the card's padding.
    EXPECT_EQ(group->titleLabel()->text(), QStringLiteral("Профиль"));
    EXPECT_EQ(page->findChild<HubSection*>(), nullptr);
    EXPECT_EQ(row->button()->mapTo(group->card(), QPoint(0, 0)), QPoint(14, 14));
    EXPECT_EQ(row->button()->layout()->contentsMargins(), QMargins());
    // Its chevron is the 11-point semibold one, heavier than a regular one.
    SymbolMark* chevron = nullptr;
    // Found by its type.
    for (QWidget* child : row->button()->findChildren<QWidget*>())
        if (auto* mark = dynamic_cast<SymbolMark*>(child); mark && mark->systemImage() == u"chevron.right")
            chevron = mark;
    ASSERT_TRUE(chevron);
    EXPECT_EQ(chevron->weight(), KitIcons::Weight::semibold);
    const auto ink = [chevron] {
        QImage image(chevron->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        chevron->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        qint64 alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                alpha += qAlpha(image.pixel(x, y));
        return alpha;
    };
    const qint64 semibold = ink();
    chevron->setWeight(KitIcons::Weight::regular);
    EXPECT_GT(semibold, ink());
    chevron->setWeight(KitIcons::Weight::semibold);
    EXPECT_EQ(row->button()->titleLabel()->text(), QStringLiteral("Профиль"));
    EXPECT_EQ(row->button()->hintLabel()->text(), QStringLiteral("Личные данные, фото, логин и пароль"));
    row->button()->click();
    ASSERT_TRUE(row->sheet());
    EXPECT_EQ(row->sheet()->parentWidget(), &settings);
    EXPECT_FALSE(router.isOpen()); // the main window's flag is not this one's
    EXPECT_EQ(mainHost.sheet(), nullptr);

    pressEscape(row->sheet());
    EXPECT_EQ(row->sheet(), nullptr);
    row->button()->click();
    ASSERT_TRUE(row->sheet());
    row->sheet()->open(ProfileScreen::families);
    EXPECT_EQ(row->sheet(), nullptr);
    EXPECT_EQ(pages.families, 1);
    EXPECT_TRUE(settings.isVisible());
}

namespace {

class MyProfileUploadTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        if (IsSkipped())
            return;
        context.profile = &profile;
        view = std::make_unique<MyProfileView>(context, [](ProfileScreen) {});
        view->resize(560, 620);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        // The media worker's removals finish before the folder goes.
        chatMediaWorker().drain();
    }
    QString picture(const QString& name)
    {
        const QString path = folder.filePath(name);
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Drops the files (or the text) onto the avatar as a drag and drop would.
    void drop(const QList<QUrl>& urls, const QString& text = {})
    {
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        QWidget* target = view->dropTarget();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
    }
    // A user with every header field filled in.
    static User alice()
    {
        User user;
        user.id = QStringLiteral("u1");
        user.login = QStringLiteral("alice");
        user.firstName = QStringLiteral("Алиса");
        user.lastName = QStringLiteral("Иванова");
        user.bio = QStringLiteral("Люблю походы");
        user.birthDate = BirthDay{1990, 3, 5};
        return user;
    }
    static int croppedFiles()
    {
        return int(QDir(MacStatusMedia::folderPath()).entryList({QStringLiteral("avatar-*")}, QDir::Files).size());
    }

    ProfileStore profile{*client, nullptr, session};
    MyProfileContext context;
    std::unique_ptr<MyProfileView> view;
};

} // namespace

TEST_F(MyProfileUploadTest, ADroppedPictureIsCroppedUploadedAndShown)
{
    // Text and a file that is no picture open nothing; of two files the first is taken.
    drop({}, QStringLiteral("just text"));
    const QString notPicture = folder.filePath(QStringLiteral("notes.png"));
    {
        QFile file(notPicture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    drop({QUrl::fromLocalFile(notPicture)});
    chatMediaWorker().drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->cropSheet(), nullptr);

    drop({QUrl::fromLocalFile(picture(QStringLiteral("a.png"))), QUrl::fromLocalFile(notPicture)});
    ASSERT_TRUE(waitFor([&] { return view->cropSheet() != nullptr; }));
    AvatarCropSheet* crop = view->cropSheet();
    std::vector<bool> busy;
    QObject::connect(&profile, &MyProfilePort::isUploadingAvatarChanged, view.get(),
                     [&] { busy.push_back(view->picker()->isBusy()); });
    QTest::mouseClick(crop->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->toast()->message() == QStringLiteral("Фото профиля обновлено"); }));
    EXPECT_EQ(view->cropSheet(), nullptr);
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_TRUE(view->picker()->isEnabled());
    ASSERT_TRUE(session.current && session.current->avatarUrl);
    EXPECT_TRUE(session.current->avatarUrl->startsWith(QStringLiteral("/uploads/avatars/u1-")));
    EXPECT_EQ(view->picker()->avatar()->input().url, session.current->avatarUrl);
    // The cut square is gone once sent.
    EXPECT_TRUE(waitFor([] { return croppedFiles() == 0; }));
}

TEST_F(MyProfileUploadTest, AnUploadLeftByItsPageStillInstallsThePhotoAndRemovesTheSquare)
{
    drop({QUrl::fromLocalFile(picture(QStringLiteral("a.png")))});
    ASSERT_TRUE(waitFor([&] { return view->cropSheet() != nullptr; }));
    QTest::mouseClick(view->cropSheet()->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return profile.isUploadingAvatar(); }));
    view.reset();
    ASSERT_TRUE(waitFor([&] { return !profile.isUploadingAvatar(); }));
    ASSERT_TRUE(session.current && session.current->avatarUrl);
    EXPECT_TRUE(session.current->avatarUrl->startsWith(QStringLiteral("/uploads/avatars/u1-")));
    EXPECT_TRUE(waitFor([] { return croppedFiles() == 0; }));
}

namespace {

// A profile whose upload is still running: it refuses every other one without a word,
// as the store does.
class UploadingProfile final : public MyProfilePort {
public:
    std::optional<User> signedInUser() const override { return std::nullopt; }
    bool isUploadingAvatar() const override { return true; }
    void changeAvatar(QString path) override
    {
        asked.push_back(path);
        Q_EMIT avatarUploaded(path, std::nullopt);
    }
    QStringList asked;
};

} // namespace

TEST_F(MyProfileUploadTest, APictureChosenDuringAnUploadIsCroppedAndRefusedSilently)
{
    UploadingProfile uploading;
    int chooserCalls = 0;
    view.reset();
    context.profile = &uploading;
    context.choosePhoto = [&](QWidget*, std::function<void(std::optional<QString>)>) { ++chooserCalls; };
    view = std::make_unique<MyProfileView>(context, [](ProfileScreen) {});
    view->show();
    ASSERT_TRUE(view->picker()->isBusy());
    EXPECT_FALSE(view->picker()->isEnabled());

    // The row still opens the panel, and a drop still reaches the crop sheet.
    view->rows()[1]->click(); // "Фото профиля"
    EXPECT_EQ(chooserCalls, 1);
    drop({QUrl::fromLocalFile(picture(QStringLiteral("second.png")))});
    ASSERT_TRUE(waitFor([&] { return view->cropSheet() != nullptr; }));
    QTest::mouseClick(view->cropSheet()->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !uploading.asked.isEmpty(); }));
    EXPECT_EQ(view->cropSheet(), nullptr);
    EXPECT_EQ(uploading.asked.size(), 1);
    // Refused without a message, and the cut square is removed all the same.
    EXPECT_EQ(view->toast()->message(), std::nullopt);
    EXPECT_TRUE(waitFor([] { return croppedFiles() == 0; }));
    view.reset();
}

TEST_F(MyProfileUploadTest, TheHeaderShowsWhatTheUserHas)
{
    struct Case {
        const char* name;
        std::optional<User> user;
        QString nameText, login;
        std::optional<QString> birth, bio;
    };
    const User full = alice();
    User yearOnly = full;
    yearOnly.birthYearOnly = true;
    yearOnly.bio = QString();
    const std::vector<Case> cases{
        {"nobody", std::nullopt, QStringLiteral("—"), QStringLiteral("@"), std::nullopt, std::nullopt},
        {"everything", full, QStringLiteral("Алиса Иванова"), QStringLiteral("@alice"), QStringLiteral("05.03.1990"),
         QStringLiteral("Люблю походы")},
        {"year only, empty bio", yearOnly, QStringLiteral("Алиса Иванова"), QStringLiteral("@alice"),
         QStringLiteral("1990"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.current = c.user;
        MyProfileView view(context, {});
        view.show();
        EXPECT_EQ(view.nameLabel()->text(), c.nameText);
        EXPECT_EQ(view.loginLabel()->text(), c.login);
        EXPECT_EQ(!view.birthRow()->isHidden(), c.birth.has_value());
        if (c.birth) {
            EXPECT_EQ(view.birthLabel()->text(), *c.birth);
        }
        EXPECT_EQ(!view.bioLabel()->isHidden(), c.bio.has_value());
        if (c.bio) {
            EXPECT_EQ(view.bioLabel()->text(), *c.bio);
        }
        EXPECT_FALSE(view.picker()->avatar()->input().userID); // no glow, no ring on the own photo
    }
}

// The birthday's gift is set in the line's font: it grows with the text scale as the date does.
TEST_F(MyProfileUploadTest, TheBirthdaySymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    session.current = alice();
    MyProfileView view(context, {});
    view.show();
    ASSERT_FALSE(view.birthRow()->isHidden());
    theme.setTextScale(1.0);
    const double base = view.birthSymbol()->glyphSide();
    const double baseFont = view.birthLabel()->font().pointSizeF();
    theme.setTextScale(1.5);
    EXPECT_NEAR(view.birthSymbol()->glyphSide() / base, view.birthLabel()->font().pointSizeF() / baseFont, 0.05);
    EXPECT_GT(view.birthSymbol()->glyphSide(), base);
    theme.setTextScale(before);
}

// A row's chevron is set in points like the row's texts: it grows with the text scale.
TEST_F(MyProfileUploadTest, TheRowsChevronFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    session.current = alice();
    MyProfileView view(context, {});
    ASSERT_FALSE(view.rows().empty());
    auto* chevron = view.rows().front()->findChild<SymbolMark*>(QStringLiteral("rowChevron"));
    ASSERT_TRUE(chevron);
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        EXPECT_DOUBLE_EQ(chevron->glyphSide(), KitIcons::boxFor(11 * scale));
        EXPECT_EQ(chevron->width(), int(std::lround(14 * scale)));
    }
    theme.setTextScale(before);
}

// A row's leading symbol has no font of its own: the group's body text, so it grows with
// the text scale too; its frame keeps its width until the symbol outgrows it.
TEST_F(MyProfileUploadTest, TheRowsSymbolFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    session.current = alice();
    MyProfileView view(context, {});
    ASSERT_FALSE(view.rows().empty());
    auto* symbol = view.rows().front()->findChild<SymbolMark*>(QStringLiteral("rowSymbol"));
    ASSERT_TRUE(symbol);
    // No font of its own: body text's size.
    const double body = KitFonts::baseSize(KitTextStyle::body);
    theme.setTextScale(1.0);
    EXPECT_DOUBLE_EQ(symbol->glyphSide(), KitIcons::boxFor(body));
    EXPECT_EQ(symbol->width(), 22);
    theme.setTextScale(1.5);
    EXPECT_DOUBLE_EQ(symbol->glyphSide(), KitIcons::boxFor(body * 1.5));
    EXPECT_EQ(symbol->width(), int(std::ceil(KitIcons::boxFor(body * 1.5))));
}

// The camera of the avatar's badge is set in the system font: it grows with the text scale.
TEST_F(MyProfileUploadTest, TheBadgeCameraFollowsTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    session.current = alice();
    MyProfileView view(context, {});
    view.show();
    ProfileAvatarPicker* picker = view.picker();
    const double r = picker->radius();
    // The corner that holds the badge at the larger scale.
    const double largest = ProfileAvatarPicker::badgeSymbolSize(r) * 1.5 + 2 * ProfileAvatarPicker::badgePadding(r);
    const QRect corner(int(2 * r - largest) - 1, int(2 * r - largest) - 1, int(largest) + 2, int(largest) + 2);
    const auto cameraInk = [&](double scale) {
        theme.setTextScale(scale);
        QCoreApplication::processEvents();
        const QImage grab = picker->grab().toImage().scaled(picker->size());
        return test::inkHeight(grab, corner, theme.colors().onPrimary, 40);
    };
    const int small = cameraInk(1.0);
    const int large = cameraInk(1.5);
    ASSERT_GT(small, 0);
    EXPECT_NEAR(double(large) / small, 1.5, 0.2);
}

// The avatar's faint disc takes the primary of a theme switched while the profile is open,
// and still wears the user's initials.
TEST_F(MyProfileUploadTest, TheAvatarDiscTakesThePrimaryOfASwitchedTheme)
{
    const KitColors saved = ViewTheme::current().colors();
    ViewTheme::current().setColors(KitColors::fromPalette(Palette::lightDefault()));
    session.current = alice();
    MyProfileView view(context, {});
    view.show();
    for (const Palette& palette : {Palette::darkDefault(), Palette::lightDefault()}) {
        ViewTheme::current().setColors(KitColors::fromPalette(palette));
        const UserAvatarInput& input = view.picker()->avatar()->input();
        EXPECT_EQ(input.background, withOpacity(ViewTheme::current().colors().primary, 0.2))
            << (palette.isDark() ? "dark" : "light");
        EXPECT_EQ(input.firstName, alice().firstName);
        EXPECT_EQ(input.lastName, alice().lastName);
    }
    ViewTheme::current().setColors(saved);
}

// A user with everything filled in: a page as wide as the sheet and tall enough for its
// rows shows no scroll bar (wrapped labels claim no taller minimum), while a page too short
// for its rows scrolls.
TEST_F(MyProfileUploadTest, TheRootPageScrollsOnlyWhenItsRowsOverflow)
{
    session.current = alice();
    MyProfileView tallView(context, {});
    tallView.resize(MyProfileSheet::width, 1000);
    tallView.show();
    MyProfileView shortView(context, {});
    shortView.resize(MyProfileSheet::width, 300);
    shortView.show();
    struct Case {
        const char* name;
        MyProfileView* view;
        bool scrolls;
    };
    for (const Case& c : {Case{"a tall page", &tallView, false}, Case{"a short page", &shortView, true}}) {
        SCOPED_TRACE(c.name);
        auto* scroll = c.view->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        ASSERT_TRUE(waitFor([&] { return scroll->widget()->height() > 0; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(c.view->bioLabel()->isHidden());
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, c.scrolls);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.scrolls);
    }
}

// Keyboard only: Tab reaches the avatar and every row in order, Return opens the focused
// row, Escape goes back and then closes.
TEST(MyProfileSheet, WorksFromTheKeyboardAlone)
{
    Pages pages;
    int closes = 0;
    MyProfileSheet sheet(pages.context(), [&] { ++closes; });
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    sheet.closeButton()->setFocus();
    std::vector<QWidget*> order;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    const std::vector<ProfileLinkRow*>& rows = sheet.root()->rows();
    std::vector<QWidget*> expected{sheet.root()->picker()};
    expected.insert(expected.end(), rows.begin(), rows.end());
    ASSERT_GE(order.size(), expected.size());
    EXPECT_EQ(std::vector<QWidget*>(order.begin(), order.begin() + std::ptrdiff_t(expected.size())), expected);

    rows[4]->setFocus();
    QTest::keyClick(rows[4], Qt::Key_Return);
    EXPECT_EQ(sheet.path(), std::vector<ProfileScreen>{ProfileScreen::security});
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.path().empty());
    EXPECT_EQ(closes, 0);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

// The photo panel offers every picture the image readers take in one filter (a PNG was
// hidden behind a first "JPEG" filter), opens in the user's pictures, and what is chosen
// there opens the crop sheet.
TEST_F(MyProfileUploadTest, ThePhotoPanelTakesEveryReadablePicture)
{
    const QString photo = picture(QStringLiteral("портрет.png"));
    view->rows()[1]->click(); // "Фото профиля"
    QFileDialog* dialog = test::openPanel(*view->window());
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    const QString filter = dialog->nameFilters().front();
    for (const char* glob : {"*.png", "*.jpg", "*.jpeg", "*.gif"})
        EXPECT_TRUE(filter.contains(QLatin1String(glob))) << glob << " in " << filter.toStdString();
    EXPECT_FALSE(filter.contains(QLatin1String("*.svg")));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(startFolder(FileFolder::pictures)).canonicalPath());
    test::chooseInPanel(*dialog, {photo}, test::PanelChoice::doubleClicked);
    ASSERT_TRUE(waitFor([&] { return view->cropSheet() != nullptr; }));
}
