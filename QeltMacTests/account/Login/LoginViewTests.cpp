/*
 * Runs the login view against a test server in both its modes, the password form and the QR panel.
 * Input goes in as simulated keys and clicks; results are read from the fields, the toast, the
 * session's status and the requests the server has recorded. Switching the mode replaces the form
 * or panel, so a pointer to the old one must not be used afterwards. The theme is shared by the
 * whole process, so tests that change its colours or text scale put the old values back. QR
 * sign-in goes on in the background, and the fixture waits for it to end.
 */
#include "Login/LoginView.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/IconButton.h"
#include "Login/QRCodeLibrary.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"

#include "Account/AccountFixture.h"
#include "Account/QRLinkModel.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "Windows/MainWindow.h"
#include "Harness/AccessibleTree.h"
#include "Harness/TextFit.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QSpontaneKeyEvent>

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>

namespace qelt {

using test::runTask;

// Only blanks within a line are cut, Unicode ones such as U+00A0 and U+2003 included.
// QString::trimmed() would also take the line breaks, which have to stay here.
TEST(PasswordLoginForm, TrimsSpacesAndTabsButNotLineBreaks)
{
    EXPECT_EQ(PasswordLoginForm::trimmed(QStringLiteral("  alice\t")), QStringLiteral("alice"));
    EXPECT_EQ(PasswordLoginForm::trimmed(QStringLiteral("\u00a0alice\u2003")), QStringLiteral("alice"));
    EXPECT_EQ(PasswordLoginForm::trimmed(QStringLiteral("\nalice\n")), QStringLiteral("\nalice\n"));
    // Blanks alone give an empty string, which lets the form treat such a login as missing.
    EXPECT_EQ(PasswordLoginForm::trimmed(QStringLiteral(" \t ")), QString());
}

class LoginViewTest : public test::AccountTest {
protected:
    // Runs before the base's members are destroyed, the last moment at which requests still
    // winding down have their client. A view made in a test is local to the test's body and is
    // already gone by now.
    ~LoginViewTest() override
    {
        // A cancelled link still ends its request through the client, which the base holds.
        EXPECT_TRUE(QTest::qWaitFor([] { return QRLinkModel::loopsInFlight() == 0; }, 15000));
    }

    // The view is given a callback that makes the QR model, not a model. The callback uses the
    // fixture, so the returned view must not outlive it. It's shown here because focus, visibility
    // and layout depend on that.
    std::unique_ptr<LoginView> makeView()
    {
        auto view = std::unique_ptr<LoginView>(new LoginView(*session, [this] { return QRLinkModel::signingIn(*client, tokens, *session); }));
        view->resize(1000, 760);
        view->show();
        return view;
    }
    int logins() { return requestCount(QStringLiteral("/api/auth/login")); }
    // Clears first, so the field ends up with just this text, then types key by key, so that
    // whatever reacts to edits runs as it does for a user.
    static void type(QLineEdit* field, const QString& text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Runs the event loop until the condition holds and gives false after 15 seconds, long enough
    // for a round trip to the test server.
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 15000); }
};

TEST_F(LoginViewTest, EmptyFieldsShowTheirErrorsAndSendNothing)
{
    auto view = makeView();
    PasswordLoginForm* form = view->passwordForm();
    ASSERT_TRUE(form);
    // Only an active window gives its field the focus, and the desktop running the tests may not
    // activate it; the second half then lets the check pass.
    EXPECT_TRUE(waitFor([&] { return form->identifier()->hasFocus() || !view->isActiveWindow(); }));

    QTest::mouseClick(form->signInButton(), Qt::LeftButton);
    EXPECT_EQ(form->identifierField()->error(), PasswordLoginForm::kIdentifierEmpty);
    EXPECT_EQ(form->passwordField()->error(), PasswordLoginForm::kPasswordEmpty);

    // Three spaces are empty once trimmed, so the login keeps its error, while the filled password
    // loses its own.
    type(form->identifier(), QStringLiteral("   "));
    type(form->password(), QStringLiteral("x"));
    QTest::keyClick(form->password(), Qt::Key_Return);
    EXPECT_EQ(form->identifierField()->error(), PasswordLoginForm::kIdentifierEmpty);
    EXPECT_FALSE(form->passwordField()->error());
    EXPECT_EQ(logins(), 0);
}

TEST_F(LoginViewTest, AWrongPasswordShowsTheServersTextAndTheRightOneSignsIn)
{
    auto view = makeView();
    PasswordLoginForm* form = view->passwordForm();
    // The blanks are there on purpose. They're still in the field when the right password signs in
    // below, so trimming applies to what is sent and not to what is shown.
    type(form->identifier(), QStringLiteral("  alice "));
    // Return in the login field moves on and sends nothing.
    QTest::keyClick(form->identifier(), Qt::Key_Return);
    EXPECT_EQ(logins(), 0);
    type(form->password(), QStringLiteral("wrong"));
    QTest::mouseClick(form->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->toast()->message().has_value(); }));
    EXPECT_EQ(form->toast()->message(), QStringLiteral("Неверный логин или пароль"));
    EXPECT_EQ(form->identifier()->text(), QStringLiteral("  alice "));
    const QJsonArray sent = server->requests(QStringLiteral("/api/auth/login"));
    ASSERT_EQ(sent.size(), 1);

    // The form stays usable after a failure: only the password is typed anew.
    type(form->password(), QStringLiteral("alice-password"));
    QTest::keyClick(form->password(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session->status() == AuthSession::Status::authenticated; }));
    EXPECT_EQ(session->user()->id, QStringLiteral("u1"));
}

// A failure is told by the form that asked: one made by switching modes meanwhile stays quiet.
TEST_F(LoginViewTest, AFailureIsToldOnlyByTheFormThatAsked)
{
    server->force(QStringLiteral("/api/auth/login"), test::answer(401, R"({"message": "Неверный логин или пароль"})", {}, 300));
    auto view = makeView();
    type(view->passwordForm()->identifier(), QStringLiteral("alice"));
    type(view->passwordForm()->password(), QStringLiteral("wrong"));
    view->passwordForm()->submit();
    // The request must have reached the server before the modes are switched, otherwise there
    // would be no open question left behind by the old form.
    ASSERT_TRUE(waitFor([&] { return logins() == 1; }));
    // Going to QR and back drops the form that asked and makes a new one, while the session still
    // waits for the answer.
    view->setMode(LoginView::Mode::qr);
    view->setMode(LoginView::Mode::password);
    PasswordLoginForm* fresh = view->passwordForm();
    ASSERT_TRUE(waitFor([&] { return !session->loading(); }));
    // That nothing is shown can only be checked by giving a late message time to appear.
    QTest::qWait(50);
    EXPECT_EQ(fresh->toast()->message(), std::nullopt);

    // The new form's own try is told.
    type(fresh->identifier(), QStringLiteral("alice"));
    type(fresh->password(), QStringLiteral("wrong"));
    fresh->submit();
    ASSERT_TRUE(waitFor([&] { return fresh->toast()->message().has_value(); }));
    EXPECT_EQ(fresh->toast()->message(), QStringLiteral("Неверный логин или пароль"));
}

// The server signs the user in but the keychain will not keep the tokens (locked, its
// prompt dismissed): the form says so in Russian and keeps what was typed.
TEST_F(LoginViewTest, ReturnSignsInWhereNoTextFieldTakesIt)
{
    auto view = makeView();
    PasswordLoginForm* form = view->passwordForm();
    // The hints ask input methods not to capitalise or complete a login, which has to stay as
    // typed.
    EXPECT_TRUE(form->identifier()->inputMethodHints().testFlag(Qt::ImhNoAutoUppercase));
    EXPECT_TRUE(form->identifier()->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    type(form->identifier(), QStringLiteral("alice"));
    type(form->password(), QStringLiteral("alice-password"));
    // In the login field Return only moves on.
    QTest::keyClick(form->identifier(), Qt::Key_Return);
    // A request sent by mistake would need a moment to reach the server, so the count is taken
    // after a pause.
    QTest::qWait(100);
    EXPECT_EQ(logins(), 0);
    // On the link button, which takes no Return of its own, it signs in.
    form->qrButton()->setFocus();
    QTest::keyClick(form->qrButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session->status() == AuthSession::Status::authenticated; }));
    EXPECT_EQ(logins(), 1);
}

// The QR link's symbol and text are in the text colour of the theme in force.
TEST_F(LoginViewTest, TheLinksSymbolAndTextTakeTheNewThemesTextColour)
{
    auto view = makeView();
    QPushButton* link = view->passwordForm()->qrButton();
    // QIcon has no comparison of contents, so icons are compared as pixels, at a fixed size and a
    // ratio of 1.0 that doesn't depend on the screen.
    auto drawn = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16), 1.0).toImage(); };
    // Draws the symbol anew in the given colour. The box grows in proportion to the font size, so
    // 16 / boxFor(1) is the font size whose box has a side of 16.
    const auto expected = [](const QColor& ink) {
        return KitIcons::drawnIcon(QStringLiteral("qrcode"), 16 / KitIcons::boxFor(1), QSizeF(16, 16), ink,
                                   KitIcons::Weight::medium);
    };
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    KitColors other = before;
    other.text = QColor(0x66, 0x33, 0x99);
    // The view is already up and isn't touched again, so the link has to follow the theme by
    // itself.
    theme.setColors(other);
    EXPECT_EQ(link->palette().color(QPalette::ButtonText), other.text);
    EXPECT_EQ(drawn(link->icon()), drawn(expected(other.text)));
    // Restores the shared theme and checks a second change at the same time.
    theme.setColors(before);
    EXPECT_EQ(link->palette().color(QPalette::ButtonText), before.text);
    EXPECT_EQ(drawn(link->icon()), drawn(expected(before.text)));
}

// Each mode has its own cap on the card's width. In a window 380 wide the cap of 440 can't be
// reached, so the card has to give way and end up between 200 and 300.
TEST_F(LoginViewTest, TheCardWidthIsACapThatANarrowWindowGoesBelow)
{
    auto view = makeView();
    struct Case {
        LoginView::Mode mode;
        int windowWidth;
        // Together with narrowest this bounds the result; equal values ask for an exact width.
        int widest;
        int narrowest;
    };
    // The last two cases share a window width, so the second of them shows the cap going from 760
    // back to 440 with the mode alone.
    const std::vector<Case> cases{
        {LoginView::Mode::password, 1000, 440, 440},
        {LoginView::Mode::password, 380, 300, 200},
        {LoginView::Mode::qr, 1400, 760, 760},
        {LoginView::Mode::password, 1400, 440, 440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        view->setMode(c.mode);
        view->resize(c.windowWidth, 760);
        // Gives the layout time to settle before the width is read.
        QTest::qWait(50);
        EXPECT_LE(view->card()->width(), c.widest);
        EXPECT_GE(view->card()->width(), c.narrowest);
    }
}

// The page is at least 560 high, margins included: a window as high as the card and its
// 40 margins needs no scrolling, one lower than that scrolls.
TEST_F(LoginViewTest, AWindowAsHighAsTheCardAndItsMarginsDoesNotScroll)
{
    auto view = makeView();
    auto* scroll = view->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The card's wanted height plus 40 above and 40 below, but no less than the page's minimum of
    // 560.
    const int fits = std::max(560, view->card()->sizeHint().height() + 80);
    ASSERT_LT(fits, 640) << "the card alone decides here";
    // Taking 40 off is enough to scroll whichever of the two set the limit. A scroll bar whose
    // maximum is 0 has nothing to scroll.
    for (const auto& [height, scrolls] : {std::pair{fits, false}, std::pair{fits - 40, true}}) {
        view->resize(1000, height);
        QTest::qWait(50);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, scrolls) << height;
    }
}

namespace {

// Gives the card's place in the view's own coordinates, which are also the pixels of a grab at a
// device pixel ratio of 1. The card's own geometry is relative to its parent and may differ.
QRect cardRect(LoginView& view) { return QRect(view.card()->mapTo(&view, QPoint(0, 0)), view.card()->size()); }

// How much darker than the plain background a point below the card's bottom edge is.
int shadeBelowCard(LoginView& view, int below)
{
    const QRect card = cardRect(view);
    // Grabbing renders the view, so calling this also makes sure that the shadow has been painted;
    // the test that counts shadows relies on it.
    const QImage shot = view.grab().toImage();
    const QColor background = ViewTheme::current().colors().background;
    // value() is the HSV brightness from 0 to 255: a background of 250 over a shaded pixel of 246
    // gives 4, and no shadow gives 0. QRect::bottom() is the last row inside the card, so below =
    // 1 is the first row outside it.
    return background.value() - shot.pixelColor(card.center().x(), card.bottom() + below).value();
}

} // namespace

// Takes one picture with the view's own shadow, then switches that off, puts Qt's effect on the
// card and compares the second picture with the first.
TEST_F(LoginViewTest, TheCardsShadowLooksAsQtsDropShadowEffectDrewIt)
{
    auto view = makeView();
    const QRect card = cardRect(*view);
    const QImage cached = view->grab().toImage();
    view->setCardShadowShown(false);
    // Nothing may darken the ground now, otherwise the second picture would hold two shadows, one
    // on top of the other.
    EXPECT_EQ(shadeBelowCard(*view, 10), 0);
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setColor(QColor(0, 0, 0, 20));
    effect->setBlurRadius(40);
    effect->setOffset(0, 6);
    // The widget takes ownership of the effect, so it isn't deleted here.
    view->card()->setGraphicsEffect(effect);
    const QImage drawn = view->grab().toImage();

    // Makes sure that the first picture has a visible shadow at all; two pictures without one
    // would agree for no good reason.
    EXPECT_GE(ViewTheme::current().colors().background.value() - cached.pixelColor(card.center().x(), card.bottom() + 10).value(), 3);
    // Round the card, where the shadow shows, the two agree to a level.
    int worst = 0;
    // 50 pixels cover the shadow's reach, as the blur of 40 and the offset of 6 make 46 downwards.
    // Cutting with the view's rectangle keeps pixel() inside the image.
    const QRect around = card.adjusted(-50, -50, 50, 50) & view->rect();
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x) {
            // Only the shadow is compared, so the card's own pixels are left out.
            if (card.contains(x, y))
                continue;
            const QRgb a = cached.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            // Keeps the largest difference over the three channels, not an average, so a single
            // wrong pixel is enough to fail.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 1);
}

// The shadow is kept between paints, and the counter tells how often it was made. It depends on
// the card's size and the theme, so each change of one of them may cost just one new shadow.
TEST_F(LoginViewTest, TheShadowIsMadeAgainForANewCardSizeOrThemeButNotForAKeystroke)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors saved = theme.colors();
    auto view = makeView();
    EXPECT_GE(shadeBelowCard(*view, 10), 3);
    // Later counts are relative to this one, since showing and laying out the view may already
    // have made more than one.
    const int made = view->cardShadowsMade();
    EXPECT_GE(made, 1);

    // Typing repaints a field inside the card but leaves the card's size alone, so the kept shadow
    // has to serve.
    type(view->passwordForm()->identifier(), QStringLiteral("alice"));
    QApplication::processEvents();
    view->grab();
    EXPECT_EQ(view->cardShadowsMade(), made);

    // At this width the card falls below its cap and gets a new size.
    view->resize(380, 760);
    QTest::qWait(50);
    EXPECT_GE(shadeBelowCard(*view, 10), 3);
    EXPECT_EQ(view->cardShadowsMade(), made + 1);

    // This time the size stays and only the colours change.
    theme.setColors(KitColors::fromPalette(Palette::darkDefault()));
    view->grab();
    EXPECT_EQ(view->cardShadowsMade(), made + 2);
    theme.setColors(saved);
}

// Signing in has two steps, the server's answer and keeping the tokens. If the second fails, the
// session must not count as signed in, and the form must keep its text so that another try needs
// no typing.
TEST_F(LoginViewTest, TokensTheKeychainWillNotKeepAreToldAndTheFormStays)
{
    auto view = makeView();
    PasswordLoginForm* form = view->passwordForm();
    type(form->identifier(), QStringLiteral("alice"));
    type(form->password(), QStringLiteral("alice-password"));
    keychain.setLocked(true, true);
    QTest::mouseClick(form->signInButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->toast()->message().has_value(); }));
    // Unlocked as soon as the message is there, so that nothing later, the teardown included,
    // meets a locked keychain.
    keychain.setLocked(false, false);
    EXPECT_EQ(form->toast()->message(), AuthSession::tokensNotSavedText);
    EXPECT_NE(session->status(), AuthSession::Status::authenticated);
    // The same object, so the form wasn't rebuilt, which would have lost the typed text.
    EXPECT_EQ(view->passwordForm(), form);
    EXPECT_EQ(form->identifier()->text(), QStringLiteral("alice"));
    EXPECT_EQ(form->password()->text(), QStringLiteral("alice-password"));
    EXPECT_FALSE(session->loading());
}

// The notice is already in the session when the view is made, so the banner has to be there from
// the start and not wait for a change.
TEST_F(LoginViewTest, TheDeletedAccountBannerStaysUntilClosed)
{
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    runTask(session->deleteAccount());
    ASSERT_EQ(session->endNotice(), SessionEnd::deleted);
    auto view = makeView();
    EXPECT_TRUE(view->deletedBanner()->isVisible());
    view->setMode(LoginView::Mode::qr);
    EXPECT_TRUE(view->deletedBanner()->isVisible());
    view->setMode(LoginView::Mode::password);
    QTest::mouseClick(view->deletedBanner()->findChild<QAbstractButton*>(QStringLiteral("closeBanner")), Qt::LeftButton);
    EXPECT_FALSE(view->deletedBanner()->isVisible());
    // Closing has to outlast a change of mode, although that replaces the form beside the banner.
    view->setMode(LoginView::Mode::qr);
    EXPECT_FALSE(view->deletedBanner()->isVisible());
}

// The banner's symbol stands in its text's line and grows with the text scale, a change made while it shows too.
TEST_F(LoginViewTest, TheDeletedAccountBannersSymbolFollowsTheTextScale)
{
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    runTask(session->deleteAccount());
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // Set explicitly, so that plain below is the unscaled size whatever scale was in force before.
    theme.setTextScale(1.0);
    auto view = makeView();
    const auto* check = view->deletedBanner()->findChild<SymbolMark*>();
    ASSERT_NE(check, nullptr);
    // No font of its own: body text's size.
    const double plain = check->glyphSide();
    EXPECT_DOUBLE_EQ(plain, KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body)));
    // The close symbol has none either.
    const auto* close = view->deletedBanner()->findChild<IconButton*>(QStringLiteral("closeBanner"));
    ASSERT_NE(close, nullptr);
    EXPECT_DOUBLE_EQ(close->symbolBox(), plain);
    // Both symbols already exist, so they have to follow the new scale by themselves.
    theme.setTextScale(1.5);
    EXPECT_DOUBLE_EQ(check->glyphSide(), plain * 1.5);
    // The widget must grow with its symbol, or the larger symbol would be cut off.
    EXPECT_GE(check->height(), int(plain * 1.5));
    EXPECT_DOUBLE_EQ(close->symbolBox(), plain * 1.5);
    theme.setTextScale(before);
}

// The banner's ground is the primary colour of the theme in force, a theme chosen later too.
TEST_F(LoginViewTest, TheDeletedAccountBannerTakesTheNewThemesPrimary)
{
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    runTask(session->deleteAccount());
    auto view = makeView();
    QWidget* banner = view->deletedBanner();
    ASSERT_TRUE(banner->isVisible());
    // Inside the top padding, clear of the rounded corners and of the row's items.
    const auto ground = [banner] { return banner->grab().toImage().pixelColor(banner->width() / 2, 4).rgb(); };
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // rgb() gives an opaque value, so the comparison is about the colour alone and not about
    // alpha.
    EXPECT_EQ(ground(), before.primary.rgb());
    KitColors other = before;
    other.primary = QColor(0x22, 0x88, 0x44);
    theme.setColors(other);
    EXPECT_EQ(ground(), other.primary.rgb());
    theme.setColors(before);
    EXPECT_EQ(ground(), before.primary.rgb());
}

TEST_F(LoginViewTest, EveryTextShowsWholeFromTheWindowsMinimumWidthUp)
{
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    runTask(session->deleteAccount());
    auto view = makeView();
    ASSERT_TRUE(view->deletedBanner()->isVisible());
    // Clicking with both fields empty brings up the two error texts.
    QTest::mouseClick(view->passwordForm()->signInButton(), Qt::LeftButton);
    const QSize least = MainWindow::kMinimumSize;
    for (const LoginView::Mode mode : {LoginView::Mode::password, LoginView::Mode::qr}) {
        view->setMode(mode);
        // Tries the widths from the window's minimum up to 1400. ADD_FAILURE doesn't end the test,
        // so one run lists every clipped text.
        for (const test::ClippedText& clipped : test::clippedAcrossWidths(*view, least.width(), 1400, least.height()))
            ADD_FAILURE() << int(mode) << ": " << clipped.describe();
    }
}

TEST_F(LoginViewTest, AScreenReaderReadsEveryFieldAndButtonInBothModes)
{
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    runTask(session->deleteAccount());
    auto view = makeView();
    ASSERT_TRUE(view->deletedBanner()->isVisible());
    // The fields are named by their titles, and an error is told with its field.
    QAccessibleInterface* login = test::findAccessible(view.get(), QAccessible::EditableText, QStringLiteral("Телефон или логин"));
    ASSERT_TRUE(login) << test::dumpAccessibleTree(view.get()).toStdString();
    QAccessibleInterface* password = test::findAccessible(view.get(), QAccessible::EditableText, QStringLiteral("Пароль"));
    ASSERT_TRUE(password);
    // This state is what lets a screen reader know that typed characters shouldn't be spoken.
    EXPECT_TRUE(password->state().passwordEdit);
    // The login's interface was fetched before there was an error, so its description has to
    // follow the field as it changes.
    QTest::mouseClick(view->passwordForm()->signInButton(), Qt::LeftButton);
    EXPECT_FALSE(login->text(QAccessible::Description).isEmpty());
    for (const LoginView::Mode mode : {LoginView::Mode::password, LoginView::Mode::qr}) {
        SCOPED_TRACE(int(mode));
        view->setMode(mode);
        test::expectReadable(view.get());
    }
}

// The links between the two ways in carry their symbol at the medium weight of their text.
TEST_F(LoginViewTest, TheLinksSymbolsAreMedium)
{
    auto view = makeView();
    const QColor ink = ViewTheme::current().colors().text;
    struct Link {
        const char* name;
        LoginView::Mode mode;
        const char* symbol;
    };
    // Each link is found in one mode only, so the mode is set before the button is looked up by
    // its object name.
    for (const Link& link : {Link{"toQR", LoginView::Mode::password, "qrcode"}, Link{"toPassword", LoginView::Mode::qr, "key"}}) {
        SCOPED_TRACE(link.name);
        view->setMode(link.mode);
        auto* button = view->findChild<QPushButton*>(QString::fromLatin1(link.name));
        ASSERT_TRUE(button);
        const auto drawn = [&](KitIcons::Weight weight) {
            return KitIcons::drawnIcon(QString::fromLatin1(link.symbol), 16 / KitIcons::boxFor(1), QSizeF(16, 16), ink, weight)
                .pixmap(16)
                .toImage();
        };
        const QImage shown = button->icon().pixmap(16).toImage();
        EXPECT_EQ(shown, drawn(KitIcons::Weight::medium));
        // Shows that the two weights differ at this size; without that, the check above would pass
        // for either.
        EXPECT_NE(shown, drawn(KitIcons::Weight::regular));
    }
}

// The links' symbols are set in their text's font: they grow and shrink with the text scale.
TEST_F(LoginViewTest, TheLinksSymbolsFollowTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    auto view = makeView();
    for (const char* name : {"toQR", "toPassword"}) {
        view->setMode(QByteArrayView(name) == "toQR" ? LoginView::Mode::password : LoginView::Mode::qr);
        auto* button = view->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        // The side is 16 times the scale in whole pixels: 16 * 1.5 = 24, and 16 * 0.85 = 13.6
        // gives 14.
        for (const auto& [scale, side] : {std::pair{1.0, 16}, std::pair{1.5, 24}, std::pair{0.85, 14}}) {
            theme.setTextScale(scale);
            EXPECT_EQ(button->iconSize(), QSize(side, side)) << name << " " << scale;
            EXPECT_FALSE(button->icon().pixmap(button->iconSize()).isNull()) << name << " " << scale;
        }
        // Put back before the next mode is set, so that the second link also starts from the plain
        // scale and has to change by itself.
        theme.setTextScale(1.0);
    }
    theme.setTextScale(before);
}

// The test plays the other device as well: through the server's __devicelink paths it lets the
// first code expire and then confirms the second one.
TEST_F(LoginViewTest, TheQRPanelRenewsAnExpiredCodeAndSignsIn)
{
    auto view = makeView();
    // The cap is read, not the width, because it doesn't depend on the window or on a finished
    // layout.
    EXPECT_EQ(view->card()->maximumWidth(), 440);
    QTest::mouseClick(view->passwordForm()->qrButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->qrPanel() != nullptr; }));
    EXPECT_EQ(view->card()->maximumWidth(), 760);
    // Belongs to the panel, so the reference holds only while the view stays in QR mode.
    QRLinkModel& model = view->qrPanel()->model();
    ASSERT_TRUE(waitFor([&] { return model.phase().kind == QRLinkModel::Phase::Kind::showing; }));
    EXPECT_TRUE(QRCodeLibrary::shared().image(model.phase().text).has_value());
    // The code shows before its wait request reaches the server. Expiring it sooner could hit a
    // link that nobody waits for yet.
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-1/wait")).size() == 1; }));

    runTask(client->post(QStringLiteral("/__devicelink/expire"), JSONValue::object({}), false));
    // The link's id is part of the code's text, so link-2 in place of link-1 shows that a new code
    // came without a click.
    ASSERT_TRUE(waitFor([&] { return model.phase().text.startsWith(QStringLiteral("vamo-link:link-2:")); }));
    runTask(client->post(QStringLiteral("/__devicelink/confirm"),
                         JSONValue::object({{QStringLiteral("userId"), QStringLiteral("u1")}}), false));
    ASSERT_TRUE(waitFor([&] { return session->status() == AuthSession::Status::authenticated; }));
    EXPECT_EQ(session->user()->id, QStringLiteral("u1"));
}

// libqrencode is opened at the first code: where it is missing, the box says why in the
// code's place and the other way in stays.
TEST_F(LoginViewTest, WithoutTheQRLibraryTheBoxSaysWhyInsteadOfTheCode)
{
    // A name that no library has makes open() fail in a known way. The result is still a usable
    // object: error() holds the reason and image() gives nothing.
    const QRCodeLibrary missing = QRCodeLibrary::open(QStringLiteral("qelt-no-such-qrencode"), 4);
    const QString why = QStringLiteral(
        "Не удалось показать QR-код: не найдена библиотека libqelt-no-such-qrencode, переустановите приложение");
    EXPECT_EQ(missing.error(), why);
    EXPECT_FALSE(missing.image(QStringLiteral("vamo-link:abc")));

    // The panel gets the address of missing, which therefore has to outlive it; being declared
    // earlier, it's destroyed later.
    QRLoginPanel panel(QRLinkModel::signingIn(*client, tokens, *session), {}, nullptr, &missing);
    panel.resize(1000, 400);
    panel.show();
    // The link itself works, so the model reaches showing even though no picture can be drawn. The
    // reason must therefore come from the box and not from the model's phase.
    ASSERT_TRUE(waitFor([&] { return panel.model().phase().kind == QRLinkModel::Phase::Kind::showing; }));
    const QList<QLabel*> labels = panel.box()->findChildren<QLabel*>();
    const bool told = std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
        return label->isVisible() && label->text() == why;
    });
    EXPECT_TRUE(told);
    EXPECT_TRUE(panel.passwordButton()->isVisible());
    // Another code wouldn't bring the library, so no retry is offered.
    EXPECT_FALSE(panel.retryButton()->isVisible());
    panel.hide();
}

TEST_F(LoginViewTest, LeavingTheQRPanelCancelsItsWait)
{
    auto view = makeView();
    view->setMode(LoginView::Mode::qr);
    // The wait has to be under way before the panel is left, otherwise there would be nothing to
    // cancel.
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-1/wait")).size() == 1; }));
    QTest::mouseClick(view->qrPanel()->passwordButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->passwordForm() != nullptr; }));
    EXPECT_FALSE(view->qrPanel());
    runTask(client->post(QStringLiteral("/__devicelink/confirm"),
                         JSONValue::object({{QStringLiteral("userId"), QStringLiteral("u1")}}), false));
    // Gives a wait that was kept by mistake the time to sign in after the confirmation.
    QTest::qWait(200);
    EXPECT_NE(session->status(), AuthSession::Status::authenticated);
}

// Minimising sends a spontaneous hide event, unlike hide() called in code. The panel has to tell
// them apart, as cancelling on the first would throw away a code that the user may be scanning.
TEST_F(LoginViewTest, MinimisingAndRestoringKeepsTheCodeAndItsWait)
{
    auto view = makeView();
    view->setMode(LoginView::Mode::qr);
    QRLinkModel& model = view->qrPanel()->model();
    ASSERT_TRUE(waitFor([&] { return server->requests(QStringLiteral("/api/auth/link/link-1/wait")).size() == 1; }));
    const QString code = model.phase().text;
    ASSERT_TRUE(code.startsWith(QStringLiteral("vamo-link:link-1:")));
    // What the window system sends on minimising and restoring (sendEvent would clear
    // the spontaneous mark).
    QHideEvent hidden;
    QSpontaneKeyEvent::setSpontaneous(&hidden);
    QApplication::instance()->notify(view->qrPanel(), &hidden);
    QShowEvent shown;
    QSpontaneKeyEvent::setSpontaneous(&shown);
    QApplication::instance()->notify(view->qrPanel(), &shown);
    // Time for a restart to show itself: it would bring a code with another link id and a second
    // start request, which the next two checks rule out.
    QTest::qWait(300);
    EXPECT_EQ(model.phase().text, code);
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/link/start")), 1);
    // The code still signs in.
    runTask(client->post(QStringLiteral("/__devicelink/confirm"),
                         JSONValue::object({{QStringLiteral("userId"), QStringLiteral("u1")}}), false));
    ASSERT_TRUE(waitFor([&] { return session->status() == AuthSession::Status::authenticated; }));
}

TEST_F(LoginViewTest, PaintsTheThemesBackgroundAroundTheCard)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors saved = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::darkDefault()));
    auto view = makeView();
    const QImage shot = view->grab().toImage();
    // This corner is clear of the card and its shadow: with a card of at most 440 centred in 1000,
    // at least 280 pixels lie to its left.
    EXPECT_EQ(shot.pixelColor(5, 5), theme.colors().background);
    theme.setColors(saved);
}

// The row needs the box's 264 and sits centred in the panel's 300: 18 above and below the box.
TEST_F(LoginViewTest, TheQRRowIsCentredInThePanelsMinimumHeight)
{
    auto view = makeView();
    view->setMode(LoginView::Mode::qr);
    QRLoginPanel* panel = view->qrPanel();
    ASSERT_TRUE(waitFor([&] { return panel->isVisible() && panel->height() > 0; }));
    QCoreApplication::processEvents();
    const QRect box(panel->box()->mapTo(panel, QPoint()), panel->box()->size());
    EXPECT_EQ(box.height(), QRLoginPanel::kBoxSide);
    EXPECT_EQ(box.top(), (panel->height() - QRLoginPanel::kBoxSide) / 2) << panel->height();
    // bottom() is the last row of the box, so the 1 has to be taken off. In a panel of 300 the box
    // of 264 starts at row 18 and ends at row 281, and 300 - 1 - 281 = 18.
    EXPECT_EQ(panel->height() - 1 - box.bottom(), box.top());
    // Rules out a panel no higher than its box, where both margins would be 0 and the checks above
    // would prove nothing.
    EXPECT_GT(box.top(), 0);
}

TEST(QRLoginPanel, MakesACodeOfTenPixelsAModule)
{
    // Uses the library installed on the machine, so the test needs it to be there and fails here
    // with its message otherwise.
    EXPECT_EQ(QRCodeLibrary::shared().error(), QString());
    const auto image = QRCodeLibrary::shared().image(QStringLiteral("vamo-link:abc"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width() % 10, 0);
    EXPECT_EQ(image->width(), image->height());
    // The finder pattern's corner module is dark.
    EXPECT_EQ(image->pixelColor(5, 5), QColor(Qt::black));
}

} // namespace qelt
