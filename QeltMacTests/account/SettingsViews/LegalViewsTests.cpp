/*
 * Checks the blocked-account notice and the account deletion view by handing them callbacks and
 * reading their widgets or their rendered pixels. AccountBlockedView takes its links, its
 * dismissal and its URL opener as lambdas; DeleteAccountView takes its hooks from Deletion, which
 * holds each answer back until release is triggered, so the busy state can be read between
 * submit() and the answer. ViewTheme is one object shared by the tests, so those that change its
 * colours or text scale keep the old values and put them back at the end.
 */
#include "SettingsViews/LegalViews.h"

#include "Account/LegalTexts.h"
#include "Harness/KitButtons.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QAction>
#include <QCoro/QCoroSignal>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtGui/QAccessible>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

using Outcome = AuthSession::DeleteAccountOutcome;

TEST(AccountBlockedView, OpensTheSupportOfTheMomentAndDismissesTheNotice)
{
    LegalLinks links{QStringLiteral("https://built.in/terms"), QStringLiteral("https://built.in/privacy"),
                     QStringLiteral("https://built.in/support")};
    int dismissed = 0;
    std::vector<QUrl> opened;
    // The links lambda captures links by reference, so a later change to the variable is what the
    // view sees the next time it asks.
    AccountBlockedView view([&] { return links; }, [&] { ++dismissed; }, [&](const QUrl& url) { opened.push_back(url); });
    EXPECT_EQ(view.titleLabel()->text(), LegalTexts::bannedTitle);
    EXPECT_EQ(view.textLabel()->text(), LegalTexts::bannedText);
    EXPECT_EQ(view.understoodButton()->text(), LegalTexts::understood);
    EXPECT_EQ(test::systemStyledButtons(view), QStringList{});
    view.supportLink()->click();
    // The metadata came meanwhile: its address is the one opened next.
    links.support = QStringLiteral("https://server.example/help");
    view.supportLink()->click();
    links.support = QStringLiteral("file:///etc/passwd");
    view.supportLink()->click();
    // Three clicks gave two addresses: the file address never reached the opener.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://built.in/support")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://server.example/help")));
    view.understoodButton()->click();
    EXPECT_EQ(dismissed, 1);
}

// The "nosign" mark is set in the 52-point size font: it grows with the text scale.
TEST(AccountBlockedView, TheMarkFollowsTheThemeAndTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colorsBefore = theme.colors();
    const double before = theme.textScale();
    // A known start, set before the view is built. Each case below then changes the theme under
    // the living view, which has to follow without being rebuilt.
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    theme.setTextScale(1.0);
    AccountBlockedView view([] { return LegalLinks{}; }, [] {}, [](const QUrl&) {});
    const int plainSide = view.symbol()->height();
    struct Case {
        const Palette* palette;
        double scale;
        double glyph;
    };
    // The glyph grows with the scale: 52 points at 1.5 are 78. The first case changes only the
    // colours, so a mark that follows the scale but not the palette fails there.
    for (const Case& c : {Case{&Palette::darkDefault(), 1.0, KitIcons::boxFor(52)},
                          Case{&Palette::lightDefault(), 1.5, KitIcons::boxFor(78)},
                          Case{&Palette::darkDefault(), 1.5, KitIcons::boxFor(78)}}) {
        theme.setColors(KitColors::fromPalette(*c.palette));
        theme.setTextScale(c.scale);
        EXPECT_EQ(view.symbol()->color(), theme.colors().danger) << c.scale;
        EXPECT_DOUBLE_EQ(view.symbol()->glyphSide(), c.glyph) << c.scale;
        EXPECT_GE(view.symbol()->height(), c.glyph) << c.scale;
        // At scale 1 the height may equal plainSide, so only the enlarged cases must exceed it.
        if (c.scale > 1) {
            EXPECT_GT(view.symbol()->height(), plainSide);
        }
    }
    theme.setTextScale(before);
    theme.setColors(colorsBefore);
}

TEST(AccountBlockedView, TheNoticeShowsAllItsLinesAtMost420WideAndCentred)
{
    for (const int width : {380, 760}) {
        AccountBlockedView view([] { return LegalLinks{}; }, [] {}, [](const QUrl&) {});
        view.resize(width, 560);
        view.show();
        // Lets the pending layout run; the label's geometry means nothing before that.
        QCoreApplication::processEvents();
        QLabel* text = view.textLabel();
        // The text leaves 80 points of the view free and stops growing at 420: a width of 380
        // gives 300, and 760 gives 420 rather than 680.
        EXPECT_EQ(text->width(), std::min(420, width - 80)) << width;
        // The label wraps, so the height it needs depends on its width; anything less would cut
        // the last line.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
        // QRect::center() works in whole pixels, so the two centres may differ by one.
        EXPECT_LE(std::abs(text->geometry().center().x() - view.rect().center().x()), 1) << width;
    }
}

// What a link paints on nothing: how many pixels, and whether each is the link colour.
std::pair<int, bool> linkInk(QPushButton& link)
{
    // The size of the hint holds the whole title, so the count below covers all of it.
    link.resize(link.sizeHint());
    QImage image(link.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the window's background out, so whatever is
    // not transparent was painted by the link itself.
    link.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor primary = TextButton::linkColor();
    int inked = 0;
    bool onlyPrimary = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint edge pixels are skipped: at a low alpha the colour recovered from
            // premultiplied values is too coarse to compare.
            if (c.alpha() < 40)
                continue;
            ++inked;
            // Unpremultiplied by pixelColor: the title's edges keep the hue.
            onlyPrimary = onlyPrimary && std::abs(c.red() - primary.red()) < 40
                          && std::abs(c.green() - primary.green()) < 40 && std::abs(c.blue() - primary.blue()) < 40;
        }
    return {inked, onlyPrimary};
}

TEST(LegalViewLinks, TheSupportLinksAreTheirTitleAloneInTheLinkColour)
{
    AccountBlockedView blocked([] { return LegalLinks{}; }, [] {}, [](const QUrl&) {});
    // The default links are enough, since this view is only rendered and never submitted or
    // clicked.
    DeleteAccountView deletion(DeleteAccountView::Links{});
    for (QPushButton* link : {blocked.supportLink(), deletion.supportLink()}) {
        const auto [inked, onlyPrimary] = linkInk(*link);
        // linkInk() also answers true for a link that painted nothing, so the colour check below
        // counts only together with this one.
        EXPECT_GT(inked, 10) << link->text().toStdString();
        EXPECT_TRUE(onlyPrimary) << link->text().toStdString();
    }
}

TEST(LegalViewLinks, ALinkReadsOnTheCardInTheLightAndTheDarkLook)
{
    const KitColors before = ViewTheme::current().colors();
    for (const Palette* palette : {&Palette::lightDefault(), &Palette::darkDefault()}) {
        ViewTheme::current().setColors(KitColors::fromPalette(*palette));
        // Read after the colours were set, because the link colour follows the theme in force.
        const QColor ink = TextButton::linkColor();
        const RGBAColor link = RGBAColor::make(ink.redF(), ink.greenF(), ink.blueF());
        // withAlpha(1) makes the card opaque, so the contrast is measured against a solid colour.
        // A failure prints 1 for the dark palette and 0 for the light one.
        EXPECT_GE(link.contrastRatio(palette->card.withAlpha(1)), 4.4) << (palette == &Palette::darkDefault());
    }
    ViewTheme::current().setColors(before);
}

// The session's answers, released one at a time by the test.
struct Deletion {
    // Serves as a plain signal: trigger() runs the answers still waiting on it and does nothing
    // when there are none.
    QAction release;
    // Taken in the order of the requests: request n gets answers[n]. at() throws when a test asks
    // more often than it has answers and then releases.
    std::vector<Outcome> answers;
    int asked = 0;
    std::vector<QUrl> opened;

    DeleteAccountView::Links links()
    {
        DeleteAccountView::Links l;
        l.links = [] {
            return LegalLinks{QString(), QString(), QStringLiteral("https://vamo.example/support")};
        };
        // The request number is fixed when the view asks, not when the answer is released. The
        // connection belongs to context and goes with it, and it fires once, so a later trigger()
        // cannot replay an old answer. The lambdas hold this, so a Deletion must outlive the view
        // using it, as the tests arrange by declaring it first.
        l.deleteAccount = [this](QObject* context, std::function<void(Outcome)> answered) {
            const int n = asked++;
            QObject::connect(
                &release, &QAction::triggered, context,
                [this, n, answered = std::move(answered)] { answered(answers.at(std::size_t(n))); },
                Qt::SingleShotConnection);
        };
        l.open = [this](const QUrl& url) { opened.push_back(url); };
        return l;
    }
};

TEST(DeleteAccountView, TheWordEnablesTheButtonInAnyCaseAndNothingElseDoes)
{
    Deletion d;
    DeleteAccountView view(d.links());
    // Case and outer white space do not matter, but the word itself must be exact: an added mark,
    // an inner space or a look-alike letter from another alphabet fails.
    const std::pair<const char*, bool> words[] = {
        {"УДАЛИТЬ", true},   {"удалить", true},   {"уДаЛиТь", true},  {"  удалить \n", true},
        {"УДАЛИТЬ!", false}, {"УДА ЛИТЬ", false}, {"DELETE", false},   {"УДAЛИТЬ", false}, // Latin A
        {"", false},
    };
    for (const auto& [word, enabled] : words) {
        view.field()->setText(QString::fromUtf8(word));
        EXPECT_EQ(view.deleteButton()->isEnabled(), enabled) << word;
        // The opacity follows the same rule as the enabled state: 1.0 with the word, 0.45 without
        // it.
        EXPECT_DOUBLE_EQ(view.buttonOpacity(), enabled ? 1.0 : 0.45) << word;
    }
    // Called directly, past the disabled button, so submit() has to check the word itself. The
    // last entry of the table left the field empty.
    view.submit(); // the empty field: nothing is asked
    EXPECT_EQ(d.asked, 0);
}

TEST(DeleteAccountView, EachAnswerShowsItsOwnLineAndADeletionStaysBusy)
{
    Deletion d;
    // One answer for each of the three accepted submits below, in this order.
    d.answers = {Outcome::notSupported(), Outcome::failed(QStringLiteral("сервер недоступен")), Outcome::deleted()};
    DeleteAccountView view(d.links());
    view.show();
    view.field()->setText(QStringLiteral("удалить"));

    // Nothing is released yet, so the view stays between question and answer while its busy state
    // is read.
    view.submit();
    EXPECT_TRUE(view.isDeleting());
    EXPECT_FALSE(view.field()->isEnabled());
    EXPECT_TRUE(view.deleteButton()->isLoading());
    view.field()->setText(QStringLiteral("удали")); // the word no longer matches: still full while busy
    EXPECT_DOUBLE_EQ(view.buttonOpacity(), 1.0);
    view.submit(); // a second press while one runs does nothing
    EXPECT_EQ(d.asked, 1);
    view.field()->setEnabled(true);
    // The word goes back in before the answer arrives; otherwise the button would still be
    // disabled when it is checked after the answer.
    view.field()->setText(QStringLiteral("удалить"));

    d.release.trigger();
    // The view may take the answer in a later turn of the event loop, hence a wait rather than a
    // direct check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isDeleting(); }));
    // isVisibleTo() asks whether the label would show inside the view, whatever the state of the
    // window around it.
    EXPECT_TRUE(view.notSupportedLabel()->isVisibleTo(&view));
    EXPECT_TRUE(view.supportLink()->isVisibleTo(&view));
    EXPECT_FALSE(view.errorLabel()->isVisibleTo(&view));
    view.supportLink()->click();
    ASSERT_EQ(d.opened.size(), 1u);
    EXPECT_TRUE(view.deleteButton()->isEnabled());

    // A failure after it shows only the failure line.
    view.submit();
    // The old line goes as soon as the next request starts, before any answer to it.
    EXPECT_FALSE(view.notSupportedLabel()->isVisibleTo(&view));
    d.release.trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isDeleting(); }));
    EXPECT_TRUE(view.errorLabel()->isVisibleTo(&view));
    EXPECT_EQ(view.errorLabel()->text(), QStringLiteral("Не удалось удалить: сервер недоступен"));
    EXPECT_FALSE(view.notSupportedLabel()->isVisibleTo(&view));
    EXPECT_EQ(view.field()->text(), QStringLiteral("удалить")); // the word stays for another try

    // Enter in the field deletes nothing; only the button does.
    QTest::keyClick(view.field(), Qt::Key_Return);
    QTest::keyClick(view.field(), Qt::Key_Enter);
    // Still the two earlier requests: neither key added a third, although the field holds the
    // right word and the view is idle.
    EXPECT_EQ(d.asked, 2);
    EXPECT_FALSE(view.isDeleting());
    // A deletion keeps the view busy until it goes.
    view.submit();
    EXPECT_EQ(d.asked, 3);
    d.release.trigger();
    // A fixed wait, since the expected result is that nothing changes and there is no condition to
    // wait for.
    QTest::qWait(20);
    EXPECT_TRUE(view.isDeleting());
    EXPECT_TRUE(view.deleteButton()->isLoading());
}

// The failure line keeps 8 points above it; without a line the button stands 18 below the field.
TEST(DeleteAccountView, TheButtonStandsEighteenBelowTheFieldWhenNoLineIsShown)
{
    Deletion d;
    d.answers = {Outcome::failed(QStringLiteral("сервер недоступен"))};
    DeleteAccountView view(d.links());
    view.resize(560, 700);
    view.show();
    // Climbs to the ancestor of the field that is a direct child of the view. geometry() is
    // relative to the parent, so only then can its edges be compared with those of the button and
    // the error line.
    QWidget* field = view.field()->parentWidget();
    while (field && field->parentWidget() != &view)
        field = field->parentWidget();
    ASSERT_NE(field, nullptr);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. A field at 100 with a
    // height of 30 has its bottom at 129, so a button at 148 stands 148 - 130 = 18 below it.
    const auto gap = [&] { return view.deleteButton()->geometry().top() - (field->geometry().bottom() + 1); };
    QCoreApplication::processEvents();
    EXPECT_EQ(gap(), 18);

    view.field()->setText(QStringLiteral("удалить"));
    view.submit();
    d.release.trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isDeleting(); }));
    // The line has just become visible; the layout must move the button down before the positions
    // are read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.errorLabel()->isVisible());
    // The label touches the field and carries the 8 points as its own top margin, so hiding the
    // label removes them too. The 18 points above the button are the same with or without it.
    EXPECT_EQ(view.errorLabel()->geometry().top(), field->geometry().bottom() + 1);
    EXPECT_EQ(view.errorLabel()->contentsRect().top(), 8);
    EXPECT_EQ(view.deleteButton()->geometry().top() - (view.errorLabel()->geometry().bottom() + 1), 18);
}

TEST(AccountBlockedView, ItsNoSignIsTheMediumSymbol)
{
    AccountBlockedView view([] { return LegalLinks{}; }, [] {}, [](const QUrl&) {});
    const SymbolMark* mark = nullptr;
    // dynamic_cast finds the mark whether or not its class has a meta-object of its own, and the
    // symbol name tells it from other marks.
    for (const QWidget* child : view.findChildren<QWidget*>())
        if (const auto* found = dynamic_cast<const SymbolMark*>(child); found && found->systemImage() == u"nosign")
            mark = found;
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->weight(), KitIcons::Weight::medium);
    EXPECT_EQ(mark->color(), ViewTheme::current().colors().danger);
}

TEST(DeleteAccountView, TheHeadersTrashIsSemibold)
{
    // The header's "trash" is the semibold symbol, drawn with more of the danger colour
    // than at the regular weight.
    Deletion d;
    DeleteAccountView view(d.links());
    SymbolMark* trash = nullptr;
    // Found by its type.
    for (QWidget* child : view.findChildren<QWidget*>())
        if (auto* mark = dynamic_cast<SymbolMark*>(child); mark && mark->systemImage() == QStringLiteral("trash"))
            trash = mark;
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->weight(), KitIcons::Weight::semibold);
    const QColor danger = ViewTheme::current().colors().danger;
    // Counts the nearly opaque pixels whose red, green and blue differ from the danger colour by
    // less than 60 in sum, so soft edges do not blur the comparison.
    const auto inked = [&] {
        QImage image(trash->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        trash->render(&image, {}, {}, QWidget::DrawChildren);
        int hits = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                hits += c.alpha() > 200 && std::abs(c.red() - danger.red()) + std::abs(c.green() - danger.green()) +
                                                   std::abs(c.blue() - danger.blue()) <
                                               60;
            }
        return hits;
    };
    // Measured before the weight changes. Both counts come from the same mark and theme, so only
    // the stroke can make the difference.
    const int semibold = inked();
    trash->setWeight(KitIcons::Weight::regular);
    EXPECT_GT(semibold, inked());
}

// The header's trash is in the danger colour of the theme in force and in the 24-point
// size font: a switch of theme or of text scale reaches it as it reaches the texts.
TEST(DeleteAccountView, TheTrashFollowsTheThemeAndTheTextScale)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors colorsBefore = theme.colors();
    const double scaleBefore = theme.textScale();
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    theme.setTextScale(1.0);
    Deletion d;
    DeleteAccountView view(d.links());
    SymbolMark* trash = nullptr;
    for (QWidget* child : view.findChildren<QWidget*>())
        if (auto* mark = dynamic_cast<SymbolMark*>(child); mark && mark->systemImage() == QStringLiteral("trash"))
            trash = mark;
    ASSERT_TRUE(trash);
    // A picture beside the headline, skipped by a screen reader.
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(trash);
    ASSERT_TRUE(picture);
    // NoRole is what keeps the picture out of a screen reader's way; the headline beside it
    // carries the meaning.
    EXPECT_EQ(picture->role(), QAccessible::NoRole);
    struct Case {
        const Palette* palette;
        double scale;
        double glyph;
    };
    // As with the blocked notice, the view is built once and must follow each switch: 24 points at
    // 1.5 are 36.
    for (const Case& c : {Case{&Palette::darkDefault(), 1.0, KitIcons::boxFor(24)},
                          Case{&Palette::lightDefault(), 1.5, KitIcons::boxFor(36)},
                          Case{&Palette::darkDefault(), 1.5, KitIcons::boxFor(36)}}) {
        theme.setColors(KitColors::fromPalette(*c.palette));
        theme.setTextScale(c.scale);
        EXPECT_EQ(trash->color(), theme.colors().danger) << c.scale;
        EXPECT_DOUBLE_EQ(trash->glyphSide(), c.glyph) << c.scale;
        EXPECT_GE(trash->height(), c.glyph) << c.scale;
    }
    theme.setTextScale(scaleBefore);
    theme.setColors(colorsBefore);
}

TEST(DeleteAccountView, AnAnswerAfterTheViewWentTouchesNothing)
{
    Deletion d;
    d.answers = {Outcome::failed(QStringLiteral("нет"))};
    auto view = std::make_unique<DeleteAccountView>(d.links());
    view->field()->setText(QStringLiteral("УДАЛИТЬ"));
    view->submit();
    // The request is still waiting when the view is destroyed, so the release below comes after
    // its end.
    view.reset();
    d.release.trigger();
    QTest::qWait(20);
    // There is no value to compare: the test passes when the late answer neither crashes nor trips
    // a memory checker.
    SUCCEED();
}

} // namespace
