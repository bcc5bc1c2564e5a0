#include "Profile/PersonCardView.h"

#include "Account/ProfileFixture.h"
#include "Account/ProfileStore.h"
#include "Account/UserCardStore.h"
#include "Api/AppConfig.h"
#include "Appearance/Palette.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtGui/QImage>
#include <QCoro/QCoroFuture>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

TEST(PersonCardViewRules, WhatTheRowsOffer)
{
    using A = PersonCardView::Actions;
    struct Case {
        const char* name;
        bool isMe, blocked, chatBusy, blockBusy;
        A expected;
    };
    // A blocked person can still be called from the card: the call is the server's to refuse.
    const std::vector<Case> cases{
        {"own card", true, false, false, false, A {}},
        {"someone", false, false, false, false,
         A {true, true, PersonCardView::blockText, QStringLiteral("hand.raised"), true, false}},
        {"blocked", false, true, false, false,
         A {true, true, PersonCardView::unblockText, QStringLiteral("hand.raised.slash"), true, true}},
        {"writing or calling", false, false, true, false,
         A {true, false, PersonCardView::blockText, QStringLiteral("hand.raised"), true, false}},
        {"blocking", false, false, false, true,
         A {true, true, PersonCardView::blockText, QString(), false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PersonCardView::actions(c.isMe, c.blocked, c.chatBusy, c.blockBusy), c.expected);
    }
}

namespace {

// Opens a chat only when the test lets it.
class GatedOpener final : public DirectChatOpener {
public:
    explicit GatedOpener(APIClient& api) : m_api(api) {}
    APIClient& client() const override { return m_api; }
    QCoro::Task<DirectChatTarget> openDirect(QString userId, QString title, TaskContext) override
    {
        ++calls;
        QFuture<void> future = gate.future();
        co_await future;
        co_return DirectChatTarget {QStringLiteral("chat-") + userId, title, userId};
    }
    int calls = 0;
    QPromise<void> gate;

private:
    APIClient& m_api;
};

class PersonCardViewTest : public UserCardTest {
protected:
    void SetUp() override
    {
        UserCardTest::SetUp();
        if (IsSkipped())
            return;
        links.isBlocked = [this](const QString& id) { return blocked.contains(id); };
        links.noteBlocked = [this](const QString& id, bool on, const QString&) {
            on ? (void)blocked.insert(id) : (void)blocked.remove(id);
        };
        links.confirmBlock = [this](const BlockedUser& user) { asked.push_back(user); };
        links.unblock = [this](const QString& id, const QString&) { blocked.remove(id); };
        links.openChat = [this](const ChatRoute& route) { opened.push_back(route); };
    }
    std::unique_ptr<PersonCardView> sheet(const QString& userId)
    {
        auto s = std::make_unique<PersonCardView>(profile.makeUserCard(userId), links, [this] {
            ++closes;
            openedAtClose = opened.size();
        });
        s->show();
        return s;
    }
    bool loaded(PersonCardView& s)
    {
        return QTest::qWaitFor([&] { return s.store().state().value().has_value(); }, 10000);
    }

    GatedOpener chats {*client};
    ProfileStore profile {*client, &chats, session};
    UserCardLinks links;
    QSet<QString> blocked;
    std::vector<BlockedUser> asked;
    std::vector<ChatRoute> opened;
    int closes = 0;
    // How many chats had opened when the sheet was closed.
    std::size_t openedAtClose = 0;
};

} // namespace

TEST_F(PersonCardViewTest, ShowsTheCardAndWritesOnceForTwoQuickClicks)
{
    auto s = sheet(QStringLiteral("u2"));
    ASSERT_TRUE(loaded(*s));
    EXPECT_EQ(s->nameLabel()->text(), QStringLiteral("Борис Петров"));
    ASSERT_TRUE(s->writeButton());
    chats.gate.start();
    QTest::mouseClick(s->writeButton(), Qt::LeftButton);
    EXPECT_TRUE(s->isBusy());
    EXPECT_TRUE(s->writeButton()->isLoading());
    EXPECT_FALSE(s->callButton()->isEnabled());
    QTest::mouseClick(s->writeButton(), Qt::LeftButton);
    chats.gate.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(chats.calls, 1);
    EXPECT_EQ(opened.front().chatId, QStringLiteral("chat-u2"));
    EXPECT_EQ(opened.front().type, QStringLiteral("direct"));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(openedAtClose, 1u) << "the chat opens before the sheet goes";
}

// The header names the person as the phone book does, the server's name standing in for
// one it lacks; the name and the login can both be selected and copied.
TEST_F(PersonCardViewTest, TheHeaderTakesThePhoneBooksNameAndBothLinesCanBeSelected)
{
    for (const bool known : {true, false}) {
        links.contactName = [known](const QString& id) -> std::optional<QString> {
            if (known && id == QStringLiteral("u2"))
                return QStringLiteral("Боря с работы");
            return std::nullopt;
        };
        auto s = sheet(QStringLiteral("u2"));
        ASSERT_TRUE(loaded(*s));
        EXPECT_EQ(s->nameLabel()->text(), known ? QStringLiteral("Боря с работы") : QStringLiteral("Борис Петров"));
        EXPECT_TRUE(s->nameLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        ASSERT_TRUE(s->loginLabel());
        EXPECT_TRUE(s->loginLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

TEST_F(PersonCardViewTest, TheOwnCardHasNoActionsAndEscapeCloses)
{
    auto s = sheet(QStringLiteral("u1"));
    ASSERT_TRUE(loaded(*s));
    EXPECT_FALSE(s->writeButton());
    EXPECT_FALSE(s->blockButton());
    ASSERT_NE(qobject_cast<TextButton*>(s->doneButton()), nullptr);
    QTest::keyClick(s->doneButton(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST_F(PersonCardViewTest, BlockAsksFirstAndUnblockGoesAtOnce)
{
    auto s = sheet(QStringLiteral("u2"));
    ASSERT_TRUE(loaded(*s));
    ASSERT_TRUE(s->blockButton());
    EXPECT_EQ(s->blockButton()->text(), PersonCardView::blockText);
    ASSERT_TRUE(s->callButton());
    EXPECT_EQ(s->callButton()->toolTip(), QStringLiteral("Голосовой звонок"));
    ASSERT_TRUE(s->writeButton());
    EXPECT_EQ(s->writeButton()->toolTip(), QStringLiteral("Открыть личный чат"));
    QTest::mouseClick(s->blockButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().id, QStringLiteral("u2"));
    EXPECT_EQ(closes, 0); // blocking leaves the sheet open

    blocked.insert(QStringLiteral("u2"));
    s->refresh();
    EXPECT_EQ(s->blockButton()->text(), PersonCardView::unblockText);
    EXPECT_EQ(s->blockButton()->symbol(), QStringLiteral("hand.raised.slash"));
    EXPECT_TRUE(s->callButton()->isEnabled());
    QTest::mouseClick(s->blockButton(), Qt::LeftButton);
    EXPECT_FALSE(blocked.contains(QStringLiteral("u2")));
    EXPECT_EQ(asked.size(), 1u);
}

namespace {

// How many of the button's pixels are drawn in exactly that colour.
int pixelsIn(QWidget& button, const QColor& color)
{
    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += QColor::fromRgba(image.pixel(x, y)).rgb() == color.rgb() ? 1 : 0;
    return count;
}

} // namespace

// The report and block buttons are drawn in the danger and primary colours of the theme in
// force, not of the one the card was made in.
TEST_F(PersonCardViewTest, TheSafetyButtonsTakeTheNewThemesColours)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    KitColors other = before;
    other.danger = QColor(0x12, 0x9a, 0x56);
    other.primary = QColor(0x9a, 0x12, 0xc4);
    auto s = sheet(QStringLiteral("u2"));
    ASSERT_TRUE(loaded(*s));
    blocked.insert(QStringLiteral("u2"));
    s->refresh();
    ASSERT_TRUE(s->reportButton() && s->blockButton());
    theme.setColors(other);
    const struct {
        const char* button;
        CardActionButton* widget;
        QColor now;
        QColor old;
    } cases[] = {{"report", s->reportButton(), other.danger, before.danger},
                 {"unblock", s->blockButton(), other.primary, before.primary}};
    for (const auto& c : cases) {
        EXPECT_GT(pixelsIn(*c.widget, c.now), 0) << c.button;
        EXPECT_EQ(pixelsIn(*c.widget, c.old), 0) << c.button;
    }
    theme.setColors(before);
    EXPECT_GT(pixelsIn(*s->reportButton(), before.danger), 0);
}

// The details card is drawn in the card colour of the theme in force, also of one switched
// while the card is open.
TEST_F(PersonCardViewTest, TheDetailsCardTakesTheColoursOfASwitchedTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    auto s = sheet(QStringLiteral("u2"));
    ASSERT_TRUE(loaded(*s));
    QWidget* details = s->detailsBox();
    ASSERT_NE(details, nullptr);
    ASSERT_EQ(details->objectName(), u"userCardDetails"_qs);
    // Inside the top padding, clear of the rounded corners and of the rows.
    const auto ground = [details] { return details->grab().toImage().pixelColor(details->width() / 2, 6).rgb(); };
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        EXPECT_EQ(ground(), theme.colors().card.rgb()) << (palette->isDark() ? "dark" : "light");
    }
    theme.setColors(before);
}

// The report is presented over the card, which stays open: the person may be blocked next.
TEST_F(PersonCardViewTest, ReportingThePersonKeepsTheCardOpen)
{
    std::vector<std::pair<ReportTarget, QWidget*>> reported;
    links.report = [&](const ReportTarget& target, QWidget* over) { reported.emplace_back(target, over); };
    auto s = sheet(QStringLiteral("u2"));
    ASSERT_TRUE(loaded(*s));
    QTest::mouseClick(s->reportButton(), Qt::LeftButton);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.front().first,
              (ReportTarget{ReportTargetType::user, QStringLiteral("u2"), QStringLiteral("u2"), QStringLiteral("Борис Петров")}));
    EXPECT_EQ(reported.front().second, s.get());
    EXPECT_EQ(closes, 0);
}

TEST_F(PersonCardViewTest, WithoutACallActionTheCallIsSaidToBeInTheWorks)
{
    auto s = sheet(QStringLiteral("u2"));
    ASSERT_TRUE(loaded(*s));
    EXPECT_EQ(s->writeButton()->toolTip(), QStringLiteral("Открыть личный чат"));
    EXPECT_EQ(s->callButton()->toolTip(), QStringLiteral("Голосовой звонок"));
    QTest::mouseClick(s->callButton(), Qt::LeftButton);
    EXPECT_EQ(s->toast()->message(), QStringLiteral("Экран в разработке"));
    EXPECT_EQ(chats.calls, 0);
    EXPECT_FALSE(s->isBusy());
}

// A call under way holds both chat buttons, as a chat being opened does: one request per card.
TEST_F(PersonCardViewTest, ACallUnderWaySpinsItsButtonAndHoldsBoth)
{
    std::vector<ChatRoute> started;
    links.startCall = [&](const ChatRoute& route) { started.push_back(route); };
    auto s = sheet(QStringLiteral("u2"));
    ASSERT_TRUE(loaded(*s));
    chats.gate.start();
    QTest::mouseClick(s->callButton(), Qt::LeftButton);
    EXPECT_EQ(s->busyAction(), PersonCardView::Action::call);
    EXPECT_TRUE(s->callButton()->isLoading());
    EXPECT_FALSE(s->writeButton()->isLoading());
    EXPECT_FALSE(s->writeButton()->isEnabled());
    EXPECT_FALSE(s->callButton()->isEnabled());
    QTest::mouseClick(s->callButton(), Qt::LeftButton);
    QTest::mouseClick(s->writeButton(), Qt::LeftButton);
    chats.gate.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.empty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(chats.calls, 1);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(s->isBusy());
    EXPECT_EQ(closes, 1);
}

TEST_F(PersonCardViewTest, AFailedLoadSaysWhyAndChangesNoBlock)
{
    blocked.insert(QStringLiteral("nobody"));
    auto s = sheet(QStringLiteral("nobody"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->store().state().errorMessage().has_value(); }, 10000));
    ASSERT_TRUE(s->messageLabel());
    EXPECT_TRUE(s->messageLabel()->text().startsWith(QStringLiteral("Ошибка")));
    EXPECT_TRUE(blocked.contains(QStringLiteral("nobody")));
}

// Keyboard only, inside the host's dialog: Tab walks the actions in reading order, and
// Return on a focused action runs that action, not the dialog's default "Готово".
TEST_F(PersonCardViewTest, WorksFromTheKeyboardAloneInsideItsDialog)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* s = new PersonCardView(profile.makeUserCard(QStringLiteral("u2")), links, [this] { ++closes; }, &dialog);
    layout->addWidget(s);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(loaded(*s));
    // The loaded card's controls are shown on the next turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->writeButton() && s->writeButton()->isVisible(); }, 10000));
    s->doneButton()->setFocus();
    std::vector<QWidget*> order;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{s->writeButton(), s->callButton(), s->reportButton(), s->blockButton()}));

    chats.gate.start();
    s->writeButton()->setFocus();
    QTest::keyClick(s->writeButton(), Qt::Key_Return);
    EXPECT_EQ(chats.calls, 1);
    EXPECT_EQ(closes, 0);
    chats.gate.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, 10000)); // the chat opened, the card closed
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(PersonCardViewTest, AChatTheListHoldsOpensAtOnceAndTheEmbeddedCardStays)
{
    struct Case {
        const char* what;
        bool embedded;
        bool listed;
    };
    updateUser(QStringLiteral("u2"), {{QStringLiteral("avatarUrl"), QStringLiteral("/uploads/boris.png")}});
    for (const Case c : {Case{"sheet, listed chat", false, true}, Case{"card, listed chat", true, true},
                         Case{"card, new chat", true, false}}) {
        SCOPED_TRACE(c.what);
        opened.clear();
        closes = 0;
        int refreshes = 0;
        UserCardLinks withList = links;
        withList.directChat = [&](const QString& id) -> std::optional<ChatRoute> {
            if (!c.listed)
                return std::nullopt;
            return ChatRoute::make(QStringLiteral("listed-") + id, QStringLiteral("Борис"), id, QStringLiteral("direct"));
        };
        withList.refreshChats = [&] { ++refreshes; };
        std::function<void()> close;
        if (!c.embedded)
            close = [this] {
                ++closes;
                openedAtClose = opened.size();
            };
        PersonCardView s(profile.makeUserCard(QStringLiteral("u2")), withList, close);
        s.show();
        ASSERT_TRUE(loaded(s));
        EXPECT_EQ(s.doneButton() == nullptr, c.embedded);
        const int before = chats.calls;
        if (!c.listed)
            chats.gate.start();
        QTest::mouseClick(s.writeButton(), Qt::LeftButton);
        if (!c.listed)
            chats.gate.finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
        EXPECT_EQ(opened.front().chatId, c.listed ? QStringLiteral("listed-u2") : QStringLiteral("chat-u2"));
        if (!c.listed) {
            EXPECT_EQ(opened.front().avatarURL, AppConfig::apiBaseURL() + QStringLiteral("/uploads/boris.png"))
                << "the new chat's route carries the full avatar address";
        }
        EXPECT_EQ(chats.calls - before, c.listed ? 0 : 1) << "a listed chat needs no request";
        EXPECT_EQ(refreshes, c.listed ? 0 : 1);
        EXPECT_EQ(closes, c.embedded ? 0 : 1);
        if (!c.embedded) {
            EXPECT_EQ(openedAtClose, 1u) << "the chat opens before the sheet goes";
        }
        EXPECT_FALSE(s.isBusy());
        chats.gate = QPromise<void>();
    }
}

TEST_F(PersonCardViewTest, AReloadThatBringsNothingNewDoesNotUndoABlockMadeMeanwhile)
{
    updateUser(QStringLiteral("u2"), {{QStringLiteral("blockedByMe"), true}});
    auto s = sheet(QStringLiteral("u2"));
    ASSERT_TRUE(loaded(*s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocked.contains(QStringLiteral("u2")); }, 5000));
    // Unblocked here; the server cannot be reached when the card comes back on screen.
    blocked.remove(QStringLiteral("u2"));
    server->force(QStringLiteral("/api/users/u2"), {500, "down"});
    s->hide();
    s->show();
    QTest::qWait(300);
    EXPECT_TRUE(s->store().state().value().has_value()) << "the older profile stays on show";
    EXPECT_FALSE(blocked.contains(QStringLiteral("u2")));
}

namespace {

std::unique_ptr<PersonCardView> userSheet(ProfileStore& profile, const UserCardLinks& links, const QString& userId,
                                          std::function<void()> close)
{
    auto s = std::make_unique<PersonCardView>(profile.makeUserCard(userId), links, std::move(close), nullptr,
                                              PersonCardView::Sheet::user);
    s->show();
    return s;
}

} // namespace

// The user card of the chat pane and the global search: 420 by 520, "Готово", a smaller
// avatar, the plain chat symbol; a blocked person cannot be called from it, and its help
// says why.
TEST_F(PersonCardViewTest, TheUserCardIsSmallerAndCallsNoOneTheUserBlocked)
{
    for (const bool isBlocked : {false, true}) {
        SCOPED_TRACE(isBlocked);
        blocked.clear();
        if (isBlocked)
            blocked.insert(QStringLiteral("u2"));
        auto s = userSheet(profile, links, QStringLiteral("u2"), [this] { ++closes; });
        ASSERT_TRUE(loaded(*s));
        if (isBlocked)
            blocked.insert(QStringLiteral("u2")); // the loaded card's own flag may have cleared it
        s->refresh();
        EXPECT_EQ(s->size(), QSize(420, 520));
        ASSERT_TRUE(s->doneButton());
        EXPECT_EQ(s->doneButton()->text(), QStringLiteral("Готово"));
        EXPECT_EQ(s->writeButton()->symbol(), QStringLiteral("bubble.left"));
        EXPECT_GE(s->writeButton()->sizeHint().height(), 40);
        EXPECT_EQ(s->callButton()->isEnabled(), !isBlocked);
        EXPECT_EQ(s->callButton()->toolTip(), isBlocked ? QStringLiteral("Вы заблокировали этого человека — звонки недоступны")
                                                        : QStringLiteral("Позвонить"));
        EXPECT_TRUE(s->writeButton()->isEnabled());
    }
}

// The block toggle's symbol stands 6 from its text on the person card and 5 on the chat
// pane's user card: measured against a bare button of the same text at the face's own gap.
TEST_F(PersonCardViewTest, TheBlockTogglesGapFollowsItsCard)
{
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user);
        auto s = user ? userSheet(profile, links, QStringLiteral("u2"), [this] { ++closes; }) : sheet(QStringLiteral("u2"));
        ASSERT_TRUE(loaded(*s));
        ASSERT_TRUE(s->blockButton());
        const CardActionButton probe(s->blockButton()->text(), s->blockButton()->symbol(),
                                     CardActionButton::Face::bare);
        EXPECT_EQ(s->blockButton()->sizeHint().width(), probe.sizeHint().width() - (user ? 1 : 0));
    }
}

// Its report closes the card and goes to the application's safety flows, with no card to
// present over; the person card's report stays over the card.
TEST_F(PersonCardViewTest, TheUserCardClosesAndHandsItsReportToTheSafetyFlows)
{
    std::vector<std::pair<ReportTarget, QWidget*>> reported;
    int closesAtReport = -1;
    links.report = [&](const ReportTarget& target, QWidget* over) {
        reported.emplace_back(target, over);
        closesAtReport = closes;
    };
    auto s = userSheet(profile, links, QStringLiteral("u2"), [this] { ++closes; });
    ASSERT_TRUE(loaded(*s));
    QTest::mouseClick(s->reportButton(), Qt::LeftButton);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.front().first,
              (ReportTarget{ReportTargetType::user, QStringLiteral("u2"), QStringLiteral("u2"), QStringLiteral("Борис Петров")}));
    EXPECT_EQ(reported.front().second, nullptr);
    EXPECT_EQ(closesAtReport, 1) << "the card goes first";
}

// "Написать" always asks the card's store (no shortcut through the chat list) and closes the
// card before the chat opens; without a call action the call is said to come in the Linux
// version, and a call under way holds nothing.
TEST_F(PersonCardViewTest, TheUserCardWritesThroughItsStoreAndSaysWhenCallsAreNotHere)
{
    UserCardLinks withList = links;
    withList.directChat = [](const QString& id) -> std::optional<ChatRoute> {
        return ChatRoute::make(QStringLiteral("listed-") + id, QStringLiteral("Борис"), id, QStringLiteral("direct"));
    };
    auto s = userSheet(profile, withList, QStringLiteral("u2"), [this] {
        ++closes;
        openedAtClose = opened.size();
    });
    ASSERT_TRUE(loaded(*s));
    QTest::mouseClick(s->callButton(), Qt::LeftButton);
    EXPECT_EQ(s->toast()->message(), QStringLiteral("Скоро в версии для Linux"));
    EXPECT_FALSE(s->isBusy());
    chats.gate.start();
    QTest::mouseClick(s->writeButton(), Qt::LeftButton);
    EXPECT_TRUE(s->writeButton()->isLoading());
    chats.gate.finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
    EXPECT_EQ(opened.front().chatId, QStringLiteral("chat-u2"));
    EXPECT_EQ(chats.calls, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(openedAtClose, 0u) << "the card goes before the chat opens";
}

// The buttons' symbols are set in their titles' text styles: the chat buttons' in body text's
// size, the safety row's in the subheadline's, both at the text scale.
TEST_F(PersonCardViewTest, TheButtonsSymbolsTakeTheirTitlesTextSizes)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        theme.setTextScale(scale);
        auto s = userSheet(profile, links, QStringLiteral("u2"), [] {});
        ASSERT_TRUE(loaded(*s));
        const struct {
            CardActionButton* button;
            KitTextStyle style;
        } cases[] = {{s->writeButton(), KitTextStyle::body},
                     {s->callButton(), KitTextStyle::body},
                     {s->reportButton(), KitTextStyle::subheadline},
                     {s->blockButton(), KitTextStyle::subheadline}};
        for (const auto& c : cases) {
            ASSERT_NE(c.button, nullptr);
            EXPECT_DOUBLE_EQ(c.button->markSide(), KitIcons::boxFor(KitFonts::baseSize(c.style) * scale))
                << c.button->text().toStdString();
        }
    }
    theme.setTextScale(before);
}

// A detail's symbol: the person card sets it at a fixed 15 points; the user card gives it
// no font, so it takes body text's size and grows with the text scale.
TEST_F(PersonCardViewTest, TheDetailSymbolIsFixedOnThePersonCardAndFollowsTheTextOnTheUserCard)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user);
        theme.setTextScale(1.0);
        auto s = user ? userSheet(profile, links, QStringLiteral("u2"), [] {}) : sheet(QStringLiteral("u2"));
        ASSERT_TRUE(loaded(*s));
        ASSERT_TRUE(s->detailsBox());
        const auto symbolSide = [&] {
            auto* mark = s->detailsBox()->findChild<SymbolMark*>(QStringLiteral("detailSymbol"));
            return mark ? mark->glyphSide() : 0.0;
        };
        const double at1 = symbolSide();
        ASSERT_GT(at1, 0.0);
        theme.setTextScale(1.5);
        const double at15 = symbolSide();
        if (user) {
            EXPECT_DOUBLE_EQ(at15, KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * 1.5));
            EXPECT_NEAR(at15 / at1, 1.5, 0.05);
        } else {
            EXPECT_DOUBLE_EQ(at1, KitIcons::boxFor(15));
            EXPECT_DOUBLE_EQ(at15, KitIcons::boxFor(15));
        }
    }
    theme.setTextScale(before);
}

// The card's buttons are plain: held down, each looks as it does at rest, filled, outlined or bare.
TEST(CardActionButton, APressedButtonLooksAsItDoesAtRest)
{
    using Face = CardActionButton::Face;
    for (const Face face : {Face::filled, Face::outlined, Face::bare}) {
        SCOPED_TRACE(int(face));
        CardActionButton button(QStringLiteral("Написать"), QStringLiteral("bubble.left"), face);
        button.resize(button.sizeHint());
        const QImage rest = button.grab().toImage();
        button.setDown(true);
        EXPECT_EQ(button.grab().toImage(), rest);
    }
}
