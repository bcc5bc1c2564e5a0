// The report sheet: what a click on each reason sends, the comment of "Другое", the
// failure line and the controls while a send runs.

#include "SafetyViews/ReportSheet.h"
#include "SafetyViews/SafetyUI.h"

#include "Harness/AccessibleTree.h"
#include "SafetyStores/SafetyTexts.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QCoro/QCoroSignal>
#include <gtest/gtest.h>

namespace qelt {
namespace {

// Holds each send until opened, then answers with `failure`.
class Gate final : public QObject {
    Q_OBJECT
public:
    // Wakes only the sends already waiting on the signal. An emission is not remembered, so a send
    // that starts waiting afterwards needs another call.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// One call of the submit function. The optional keeps a missing comment apart from an empty one:
// std::nullopt and QString() compare unequal, while a null and an empty QString compare equal.
struct Sent {
    ReportReason reason;
    std::optional<QString> comment;
    friend bool operator==(const Sent&, const Sent&) = default;
};

// The sheet's callbacks write into this fixture through `this`. The sheet is declared last and so
// destroyed first, while the gate and the records it uses still exist.
class ReportSheetTest : public ::testing::Test {
protected:
    // Shows a new sheet in place of the one before, which is destroyed here, so a reference from
    // an earlier call dangles after the next.
    ReportSheet& sheetFor(ReportTarget target)
    {
        sheet = std::make_unique<ReportSheet>(
            std::move(target),
            SafetyUI::reportSubmit(
                [this](ReportReason reason, std::optional<QString> comment) -> QCoro::Task<std::optional<QString>> {
                    // Recorded before the wait, so a test can count the sends that are still held.
                    sent.push_back({reason, comment});
                    if (hold)
                        co_await qCoro(&gate, &Gate::opened);
                    // Counted after the wait: this is how a test learns that a held send ran on,
                    // even when no sheet is left to show it.
                    ++answers;
                    // `failure` is read when the send answers, not when it starts, so a test may
                    // change it while the gate is shut.
                    co_return std::optional<QString>(failure);
                }),
            [this](bool wasSent) { closed.push_back(wasSent); });
        sheet->show();
        return *sheet;
    }

    Gate gate;
    bool hold = false;
    // Empty means the report was accepted; a text is the refusal that the sheet shows in its error
    // line.
    std::optional<QString> failure;
    std::vector<Sent> sent;
    int answers = 0;
    // One entry for each call of the closing callback: true after a sent report, false after a
    // cancel.
    std::vector<bool> closed;
    std::unique_ptr<ReportSheet> sheet;
};

const ReportTarget anna = ReportTarget{ReportTargetType::user, u"anna"_qs, u"anna"_qs, u"Анна"_qs};

} // namespace

TEST(ReportReasonRow, TheOtherRowsChevronIsSemibold)
{
    // The chevron of «Другое» is 11-point semibold: more of its colour than the regular
    // chevron painted in its place on a row without one.
    const auto shot = [](ReportReason reason) {
        ReportReasonRow row(reason, 16, 44);
        row.resize(300, 44);
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // DrawChildren without DrawWindowBackground leaves the white fill in place, so what
        // differs from white was painted by the row.
        row.render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    const QColor ink = ViewTheme::current().colors().textSecondary;
    const double side = KitIcons::boxFor(11);
    // The chevron's box ends 16 points from the right edge, and the strip adds 2 pixels on both
    // sides. With a side of 12 it would start at 300 - 16 - 12 - 2 = 270 and be 16 wide, covering
    // columns 270 to 285.
    const QRect corner(int(300 - 16 - side) - 2, 0, int(side) + 4, 44);
    const auto inked = [&](const QImage& image) {
        int hits = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts as ink when its three channel differences add up to less than 40.
                // Off by 13 in each channel gives 39 and counts; off by 14 gives 42 and does not,
                // which drops the paler antialiased edges.
                hits += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                            std::abs(c.blue() - ink.blue()) <
                        40;
            }
        return hits;
    };
    const QImage drawn = shot(ReportReason::other);
    // The spam row has no chevron of its own, so the one painted below is the only one in the
    // strip.
    QImage regular = shot(ReportReason::spam);
    {
        QPainter painter(&regular);
        painter.setRenderHint(QPainter::Antialiasing);
        KitIcons::paint(painter, QStringLiteral("chevron.right"), QRectF(300 - 16 - side, (44 - side) / 2, side, side),
                        ink);
    }
    EXPECT_GT(inked(drawn), inked(regular));
}

// The chevron grows with the text: its inked columns span more at one and a half times.
TEST(ReportReasonRow, TheOtherRowsChevronFollowsTheTextScale)
{
    // Draws the row at the given scale and returns the distance between its outermost inked
    // columns. The theme is shared by the whole process, so the old scale is put back before
    // anything can return.
    const auto inkedWidth = [](double scale) {
        ViewTheme& theme = ViewTheme::current();
        const double before = theme.textScale();
        theme.setTextScale(scale);
        ReportReasonRow row(ReportReason::other, 16, 60);
        row.resize(300, 60);
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        row.render(&image, {}, {}, QWidget::DrawChildren);
        theme.setTextScale(before);
        const QColor ink = theme.colors().textSecondary;
        // Start values that lose to the first inked pixel. With no ink at all the result is -1 -
        // 300 = -301, which the ASSERT_GT on the plain width catches.
        int left = 300, right = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 200; x < 300; ++x) {
                const QColor c = image.pixelColor(x, y);
                // The limit is looser than in the test above because only the extent matters here,
                // not how much ink there is.
                if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue())
                    < 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        // One less than the number of columns spanned; both scales are measured alike, so the
        // comparison still holds.
        return right - left;
    };
    const int plain = inkedWidth(1.0);
    ASSERT_GT(plain, 0);
    EXPECT_GT(inkedWidth(1.5), plain);
}

TEST_F(ReportSheetTest, AReasonSendsWithoutTheCommentAndOnlyOtherCarriesIt)
{
    ReportSheet& s = sheetFor(anna);
    // Choosing "Другое" only opens the comment. The other reasons send on the click itself.
    QTest::mouseClick(s.row(ReportReason::other), Qt::LeftButton);
    EXPECT_TRUE(s.commentShown());
    EXPECT_TRUE(sent.empty());
    s.commentField()->insertPlainText(u"хамит"_qs);
    // Both sends below are refused, which keeps the sheet open for the second one and for the
    // checks after it.
    failure = u"Слишком много жалоб. Попробуйте позже."_qs;
    // The gate is not held, so the send finishes inside the click and no event loop turn is needed
    // before looking at `sent`.
    QTest::mouseClick(s.row(ReportReason::spam), Qt::LeftButton);
    QTest::keyClick(s.commentField(), Qt::Key_Return);
    ASSERT_EQ(sent.size(), 2u);
    // The comment field already holds text at this point, yet a reason other than "Другое" must
    // not carry it.
    EXPECT_EQ(sent[0], (Sent{ReportReason::spam, std::nullopt}));
    EXPECT_EQ(sent[1], (Sent{ReportReason::other, u"хамит"_qs}));
    // A failure keeps the sheet and what was typed; the line goes when the user tries again.
    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(s.errorLabel()->text(), u"Слишком много жалоб. Попробуйте позже."_qs);
    EXPECT_FALSE(s.errorLabel()->isHidden());
    EXPECT_EQ(s.commentField()->toPlainText(), u"хамит"_qs);
    // A second click on "Другое" clears the error but does not fold the comment away.
    QTest::mouseClick(s.row(ReportReason::other), Qt::LeftButton);
    EXPECT_TRUE(s.errorLabel()->isHidden());
    EXPECT_TRUE(s.commentShown());

    failure.reset();
    s.commentField()->clear();
    QTest::keyClick(s.commentField(), Qt::Key_Return);
    // "Другое" with nothing typed carries an empty string, not std::nullopt: the comment is
    // optional for the user but present in the call.
    EXPECT_EQ(sent.back(), (Sent{ReportReason::other, QString()}));
    EXPECT_EQ(closed, std::vector<bool>{true});
    // Sent: the sheet is gone.
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(s.result(), QDialog::Accepted);
}

TEST_F(ReportSheetTest, AScreenReaderReadsEveryReasonAndTheComment)
{
    ReportSheet& s = sheetFor(anna);
    // The comment is opened first so that the readability check covers its field as well as the
    // reasons.
    QTest::mouseClick(s.row(ReportReason::other), Qt::LeftButton);
    ASSERT_TRUE(s.commentShown());
    test::expectReadable(&s);
    EXPECT_EQ(s.commentField()->accessibleName(), SafetyTexts::commentPlaceholder);
}

TEST_F(ReportSheetTest, WhileASendRunsEveryControlWaitsAndEscapeDoesNotClose)
{
    hold = true;
    ReportSheet& s = sheetFor(anna);
    QTest::mouseClick(s.row(ReportReason::abuse), Qt::LeftButton);
    // sending() holds the reason under way and is empty when nothing runs.
    EXPECT_EQ(s.sending(), ReportReason::abuse);
    EXPECT_TRUE(s.row(ReportReason::abuse)->spinner()->isVisible());
    EXPECT_FALSE(s.row(ReportReason::spam)->isEnabled());
    EXPECT_FALSE(s.cancelButton()->isEnabled());
    // Neither the click on a disabled row nor Escape may have an effect, so the count stays at one
    // send and no closing is reported.
    QTest::mouseClick(s.row(ReportReason::spam), Qt::LeftButton);
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(s.isVisible());
    gate.open();
    // The coroutine resumes from a signal, so the closing is waited for rather than expected
    // straight after open().
    EXPECT_TRUE(QTest::qWaitFor([&] { return !closed.empty(); }, 5000));
    EXPECT_EQ(closed, std::vector<bool>{true});
}

// A send still running when its sheet goes runs to its answer, which reaches no sheet.
TEST_F(ReportSheetTest, ASendOutlivesItsSheetAndItsAnswerReachesNoSheet)
{
    // Both answers are tried because each would touch the sheet differently: an accepted report
    // closes it, a refused one writes its error line.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(u"Нет связи"_qs)}) {
        SCOPED_TRACE(answer ? "refused" : "sent");
        hold = true;
        failure = answer;
        // `answers` and `closed` carry over between the two rounds, so each round compares with
        // its own starting values.
        const int before = answers;
        ReportSheet& s = sheetFor(anna);
        QTest::mouseClick(s.row(ReportReason::abuse), Qt::LeftButton);
        ASSERT_EQ(s.sending(), ReportReason::abuse);
        const std::vector<bool> closedBefore = closed;
        // The sheet goes while the send is still held at the gate. `s` dangles from here on and
        // must not be used again.
        sheet.reset();
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers == before + 1; }, 5000));
        // Gives anything queued by the answer a turn to run; without it a late call of the closing
        // callback would go unnoticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(closed, closedBefore);
    }
}

TEST_F(ReportSheetTest, EscapeCancelsWithoutSending)
{
    ReportSheet& s = sheetFor(anna);
    // Escape reports false through the same callback that a sent report calls with true.
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_EQ(closed, std::vector<bool>{false});
    EXPECT_TRUE(sent.empty());
}

// "Отправить" turns its own spinner before its title while "Другое" is sent, and grows to
// hold it; the title stays.
TEST_F(ReportSheetTest, SendingOtherSpinsInsideTheSendButtonBeforeItsTitle)
{
    hold = true;
    ReportSheet& s = sheetFor(anna);
    s.pick(ReportReason::other);
    QPushButton* send = s.sendButton();
    // Taken before the send starts, as the width that the spinner's share is added to below.
    const int idleWidth = send->sizeHint().width();
    auto* spinner = send->findChild<KitSpinner*>();
    ASSERT_TRUE(spinner);
    EXPECT_FALSE(spinner->isVisible());
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_EQ(s.sending(), ReportReason::other);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(send->text(), SafetyTexts::send);
    // The growth is exactly the spinner plus a gap of 6: a spinner 16 wide would add 22.
    EXPECT_EQ(send->sizeHint().width(), idleWidth + spinner->width() + 6);
    // The sheet lays the grown button out on the next turn.
    QCoreApplication::processEvents();
    EXPECT_GE(send->width(), send->sizeHint().width());
    EXPECT_TRUE(send->rect().contains(spinner->geometry()));
    // With its centre in the left half, the spinner stands before the title and not over or after
    // it.
    EXPECT_LT(spinner->geometry().center().x(), send->width() / 2);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.sending(); }, 5000));
    EXPECT_FALSE(spinner->isVisible());
}

TEST_F(ReportSheetTest, TheCommentKeepsItsFirstFiveHundredCharactersAsTheUserSeesThem)
{
    ReportSheet& s = sheetFor(anna);
    s.pick(ReportReason::other);
    // A thumb with a skin tone is one character to the user but two code points and four UTF-16
    // units. The 500 kept are therefore 2000 units long; a limit counted in QChars would stop
    // after 125 thumbs and could cut one in half.
    const QString thumb = u"👍🏽"_qs;
    s.commentField()->setPlainText(thumb.repeated(600));
    EXPECT_EQ(s.commentField()->toPlainText(), thumb.repeated(500));
}

TEST_F(ReportSheetTest, TheSubtitleNamesWhatIsReported)
{
    // A name of only blanks counts as no name, and a message is described without its author even
    // though the target carries one.
    struct Case {
        ReportTarget target;
        QString subtitle;
    } cases[] = {
        {anna, u"Жалоба на пользователя Анна"_qs},
        {ReportTarget{ReportTargetType::user, u"x"_qs, u"x"_qs, u" \t"_qs}, u"Жалоба на пользователя"_qs},
        {ReportTarget{ReportTargetType::message, u"m1"_qs, u"x"_qs, u"Анна"_qs}, u"Жалоба на сообщение"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheetFor(c.target).subtitleLabel()->text(), c.subtitle);
    QStringList labels;
    // Reads the sheet left by the last case. The expected list also pins the order of
    // allReportReasons, with "Другое" at the end.
    for (ReportReason reason : allReportReasons)
        labels << sheet->row(reason)->text();
    EXPECT_EQ(labels, (QStringList{u"Спам или реклама"_qs, u"Оскорбления или травля"_qs, u"Непристойное содержимое"_qs,
                                   u"Насилие или угрозы"_qs, u"Разжигание ненависти"_qs, u"Другое"_qs}));
}

TEST(SocialReportSheet, ItsPartsSitTwentyPointsInAndTheCommentStartsAtTwoLines)
{
    const ReportTarget post{ReportTargetType::post, u"p1"_qs, u"u2"_qs, u"Анна"_qs};
    // Needed only to build the sheets. Picking "Другое" opens the comment without sending, so this
    // is not run here.
    const ReportSheet::Submit submit = SafetyUI::reportSubmit(
        [](ReportReason, std::optional<QString>) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    SocialReportSheet social(post, submit, [](bool) {});
    ReportSheet chat(post, submit, [](bool) {});
    // The cast gives both pointers one type, without which the braced list could not be deduced.
    for (ReportSheet* sheet : {static_cast<ReportSheet*>(&social), &chat}) {
        sheet->show();
        sheet->pick(ReportReason::other);
        QApplication::processEvents();
    }
    // The part's top left corner in the sheet's own coordinates, however deeply its layouts nest
    // it.
    const auto at = [](ReportSheet& sheet, QWidget* part) { return part->mapTo(&sheet, QPoint(0, 0)); };
    auto* title = social.findChild<QLabel*>(u"sheetTitle"_qs);
    ASSERT_TRUE(title);
    // Only x is really checked here, as y is compared with itself; the next line bounds y from
    // below.
    EXPECT_EQ(at(social, title), QPoint(20, at(social, title).y()));
    EXPECT_GE(at(social, title).y(), 20);
    EXPECT_EQ(at(social, social.row(ReportReason::spam)).x(), 20);
    EXPECT_EQ(at(social, social.commentField()).x(), 20);
    EXPECT_EQ(social.row(ReportReason::spam)->width(), ReportSheet::kWidth - 40);
    const int line = QFontMetrics(social.commentField()->font()).lineSpacing();
    // The comment starts at two lines and grows with its text to six.
    EXPECT_EQ(social.commentField()->height(), 2 * line + 12);
    social.commentField()->setPlainText(u"раз\nдва\nтри"_qs);
    QApplication::processEvents();
    EXPECT_EQ(social.commentField()->height(), 3 * line + 12);
    social.commentField()->setPlainText(QStringList(10, u"строка"_qs).join(u'\n'));
    QApplication::processEvents();
    EXPECT_EQ(social.commentField()->height(), 6 * line + 12);
    social.commentField()->clear();
    QApplication::processEvents();
    // The chats' sheet keeps its own: the reasons 16 points in, a comment of three lines at least.
    EXPECT_EQ(at(chat, chat.row(ReportReason::spam)).x(), 16);
    // Measured with the line spacing of the social sheet's field, so it also relies on both fields
    // using the same font.
    EXPECT_EQ(chat.commentField()->height(), 3 * line + 12);
    // Rows of at least 36 points, a sheet as tall as its parts, and a danger "Отправить".
    EXPECT_GE(social.row(ReportReason::spam)->height(), 36);
    // No reason is picked on this sheet, so its comment stays folded and its height shows that the
    // chats' minimum does not apply.
    SocialReportSheet closed(post, submit, [](bool) {});
    closed.show();
    QApplication::processEvents();
    EXPECT_LT(closed.height(), ReportSheet::kMinHeight);
    EXPECT_GE(chat.minimumHeight(), ReportSheet::kMinHeight);
    auto* send = qobject_cast<PrimaryButton*>(social.sendButton());
    ASSERT_TRUE(send);
    EXPECT_EQ(send->look(), TextButtonLook::destructive);
    // The cast fails for the chats' sheet, whose send button is of another class.
    EXPECT_EQ(qobject_cast<PrimaryButton*>(chat.sendButton()), nullptr);
}

// The social sheet's comment takes Return as a new line; only its button sends.
TEST(SocialReportSheet, ReturnInTheCommentStartsANewLineAndSendsNothing)
{
    // Declared before the sheet because its callbacks hold references to both vectors, which must
    // outlive it.
    std::vector<Sent> sent;
    std::vector<bool> closed;
    const ReportTarget post{ReportTargetType::post, u"p1"_qs, u"u2"_qs, u"Анна"_qs};
    SocialReportSheet social(
        post,
        SafetyUI::reportSubmit(
            [&](ReportReason reason, std::optional<QString> comment) -> QCoro::Task<std::optional<QString>> {
                sent.push_back({reason, comment});
                co_return std::nullopt;
            }),
        [&](bool wasSent) { closed.push_back(wasSent); });
    social.show();
    QTest::mouseClick(social.row(ReportReason::other), Qt::LeftButton);
    social.commentField()->insertPlainText(u"спам"_qs);
    QTest::keyClick(social.commentField(), Qt::Key_Return);
    // Return and the keypad's Enter are separate keys. Each adds one line break, hence the two in
    // the text expected below.
    QTest::keyClick(social.commentField(), Qt::Key_Enter);
    social.commentField()->insertPlainText(u"в ленте"_qs);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(social.isVisible());
    EXPECT_EQ(social.commentField()->toPlainText(), u"спам\n\nв ленте"_qs);
    QTest::mouseClick(social.sendButton(), Qt::LeftButton);
    // The comment goes out whole, line breaks included, and only once.
    EXPECT_EQ(sent, (std::vector<Sent>{{ReportReason::other, u"спам\n\nв ленте"_qs}}));
    EXPECT_EQ(closed, std::vector<bool>{true});
}

// While "Другое" is sent from the social sheet, its button spins in place of its title.
TEST(SocialReportSheet, SendingOtherSpinsTheSendButton)
{
    // Declared before the sheet so that it outlives it: the held send waits on this object's
    // signal.
    Gate gate;
    std::vector<Sent> sent;
    const ReportTarget status{ReportTargetType::status, u"s1"_qs, u"u2"_qs, u"Анна"_qs};
    SocialReportSheet social(
        status,
        SafetyUI::reportSubmit(
            [&](ReportReason reason, std::optional<QString> comment) -> QCoro::Task<std::optional<QString>> {
                sent.push_back({reason, comment});
                co_await qCoro(&gate, &Gate::opened);
                // A refusal keeps the sheet open, so its button and error line can still be read
                // after the send.
                co_return std::optional<QString>(u"Нет связи. Жалоба не отправлена"_qs);
            }),
        [](bool) {});
    social.show();
    social.pick(ReportReason::other);
    auto* send = qobject_cast<PrimaryButton*>(social.sendButton());
    ASSERT_TRUE(send);
    QTest::mouseClick(send, Qt::LeftButton);
    // The untouched comment is sent as an empty string, as in the chats' sheet.
    EXPECT_EQ(sent, (std::vector<Sent>{{ReportReason::other, u""_qs}}));
    EXPECT_TRUE(send->isLoading());
    EXPECT_FALSE(send->isEnabled());
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !social.sending(); }, 5000));
    EXPECT_FALSE(send->isLoading());
    EXPECT_EQ(social.errorLabel()->text(), u"Нет связи. Жалоба не отправлена"_qs);
}

// A reason row is a plain row: the pointer coming onto it paints no fill, in either theme.
// A reason row is padded only at its sides: at least its least height, else as tall as its
// text, for both sheets' rows and at any text scale.
TEST(ReportReasonRow, ARowIsAtLeastItsLeastHeightAndOtherwiseAsTallAsItsText)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    // At the plain scale the least height can decide, while at three times the text can outgrow
    // it. A text 20 high in a row of at least 36 gives 36; one 57 high gives 57, with nothing
    // added above or below.
    for (const double scale : {1.0, 3.0})
        for (const int least : {36, 38}) {
            theme.setTextScale(scale);
            ReportReasonRow row(ReportReason::spam, 12, least);
            // The font must be asked for after the scale is set, since the row's own text follows
            // the same theme.
            const int text = QFontMetrics(theme.styleFont(KitTextStyle::body)).height();
            EXPECT_EQ(row.sizeHint().height(), std::max(least, text)) << scale << " " << least;
        }
    theme.setTextScale(before);
}

TEST(ReportReasonRow, ThePointerOverARowPaintsNoFill)
{
    ViewTheme& theme = ViewTheme::current();
    // A copy, put back at the end, because the theme is shared with the tests that run later.
    const KitColors before = theme.colors();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        theme.setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        ReportReasonRow row(ReportReason::spam, 14, 38);
        row.resize(300, 38);
        // Taken before the pointer arrives, as the picture that must not change.
        const QImage plain = row.grab().toImage();
        QEnterEvent enter(QPointF(20, 19), QPointF(20, 19), QPointF(20, 19));
        QApplication::sendEvent(&row, &enter);
        // This is the attribute underMouse() reads, so a row that paints by it instead of by the
        // enter event would be caught too.
        row.setAttribute(Qt::WA_UnderMouse, true);
        EXPECT_TRUE(row.grab().toImage() == plain) << "the row under the pointer paints otherwise";
    }
    theme.setColors(before);
}

} // namespace qelt

#include "ReportSheetTests.moc"
