/*
 * Builds real ViewKit widgets, drives them with synthetic mouse, key, hover and focus events, and
 * judges the outcome by accessors, grabbed pixels and the accessibility interfaces a screen reader
 * would use. The tests share process-wide state: ViewTheme::current() with its colours, text scale
 * and time zone, the current KitImageSource, the published heritage address and the KitIcons
 * worker. A test that changes the theme's colours or scale puts them back, since others take a
 * scale of 1.0 and steady colours for granted. Values are therefore often captured under the
 * changed theme, the theme is restored, and the checks follow. FakeImages stands in for the
 * picture loader, so a test decides when a picture arrives.
 */
#include "ViewKit/BraskLogo.h"
#include "ViewKit/DoneSheet.h"
#include "ViewKit/Gallery.h"
#include "ViewKit/HeritageBackground.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/PlainPushButton.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/SettingsGroup.h"
#include "ViewKit/SocialPaneParts.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"
#include "Windows/MainWindow.h"

#include "Harness/InkHeight.h"
#include "Harness/TextFit.h"

#include <QtCore/QDir>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsEffect>
#include <QtCore/QStringListModel>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include <future>
#include <QtGui/QAccessible>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QHBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {

namespace {

// Sends the event straight to the widget instead of moving the real pointer. sendEvent returns
// after the widget has handled it, so a caller can look at the hovered state on its next line with
// no event loop in between.
void hover(QWidget* widget, bool in)
{
    if (in) {
        // The three positions are local, window and global. Only the global one is mapped; for a
        // widget that is not at its window's origin the second one is nominal, so code under test
        // must not depend on it here.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// Renders the widget with its children into an image and reads one pixel. The point counts in the
// image's own pixels, which match widget coordinates at a pixel ratio of 1; at 2, the point (20,
// 3) would be read at widget position (10, 1.5).
QColor pixelAt(QWidget& widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at);
}

} // namespace

// What people typed is shown as typed: markup in a name or a message is not applied.
// "Готово" and Esc both close the sheet, which goes with its content; the content sits
// below the bar and fills the rest.
TEST(DoneSheet, GoesWithItsContentOnDoneAndOnEscape)
{
    // Each way of closing gets a window and sheet of its own, because the sheet is gone after the
    // first. The flag is also streamed into the last check, so a failure says which way it was.
    for (const bool escape : {false, true}) {
        QWidget window;
        window.resize(900, 700);
        window.show();
        // QPointer turns null when its object is destroyed. That is how the end of the test
        // observes the deletion; a raw pointer would still hold the old address and could not
        // tell.
        QPointer<DoneSheet> sheet = new DoneSheet(QStringLiteral("Статус"), {QSize(400, 300), 10, 0}, &window);
        // The content starts without a parent, and the test does not delete it. Its QPointer has
        // to become null together with the sheet's, which shows that the sheet took the content
        // over in setContent.
        QPointer<QWidget> content = new QWidget;
        sheet->setContent(content);
        sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        EXPECT_EQ(sheet->parentWidget(), &window);
        EXPECT_EQ(sheet->doneButton()->text(), QStringLiteral("Готово"));
        EXPECT_GE(content->geometry().top(), sheet->doneButton()->geometry().bottom());
        EXPECT_EQ(content->width(), sheet->width());
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        // The sheet need not be destroyed inside the click or key handler, so the event loop runs
        // until both pointers are null or the wait times out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull() && content.isNull(); })) << escape;
    }
}

// QLabel::text() returns the source string even when the label draws it as rich text, so the
// equality alone proves little. The width hint is the real evidence: applied tags take no room,
// tags shown as characters do.
TEST(KitLabel, ShowsMarkupAsText)
{
    const QString name = QStringLiteral("Борис");
    for (const QString& typed : {QStringLiteral("<b>Борис</b>"), QStringLiteral("<i>Борис</i>")}) {
        SCOPED_TRACE(typed.toStdString());
        std::unique_ptr<QLabel> shown(kitLabel(typed, KitTextStyle::body, std::nullopt, Qt::black, nullptr));
        std::unique_ptr<QLabel> bare(kitLabel(name, KitTextStyle::body, std::nullopt, Qt::black, nullptr));
        EXPECT_EQ(shown->text(), typed);
        const QFontMetrics metrics(shown->font());
        // Taking the name out of the typed string leaves the bare tags, such as "<b></b>". The
        // label must be wider than the bare name by the width of those seven characters; the 2
        // allows for rounding and kerning where tags and name meet.
        EXPECT_GE(shown->sizeHint().width(),
                  bare->sizeHint().width() + metrics.horizontalAdvance(QString(typed).remove(name)) - 2);
    }
}

// The title label sits inside the group, so the same width comparison is made through
// titleLabel(). Both groups are built alike, and the tags are then the one difference between the
// two hints.
TEST(SettingsGroup, ShowsItsTitleAsWritten)
{
    const QString name = QStringLiteral("Семья");
    const QString typed = QStringLiteral("<b>Семья</b>");
    SettingsGroup shown(typed);
    SettingsGroup bare(name);
    EXPECT_EQ(shown.titleLabel()->text(), typed);
    const QFontMetrics metrics(shown.titleLabel()->font());
    EXPECT_GE(shown.titleLabel()->sizeHint().width(),
              bare.titleLabel()->sizeHint().width() + metrics.horizontalAdvance(QStringLiteral("<b></b>")) - 2);
}

// One label in the row is given a theme colour of its own and the other is left to the group.
// Adding the row and changing the theme must recolour the plain title to the text colour without
// running over the colour set on the detail.
TEST(SettingsGroup, ARowsOwnTextColourOutlivesAChangeOfTheme)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // The guard is declared before the group, so locals go in the order group first, guard second:
    // the old colours come back when the widgets that follow the theme are already destroyed. It
    // also runs if the test leaves early.
    const auto restore = qScopeGuard([&] { theme.setColors(before); });
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    SettingsGroup group(QStringLiteral("Сеансы"));
    auto* row = new QWidget;
    auto* line = new QVBoxLayout(row);
    auto* title = new QLabel(QStringLiteral("Этот компьютер"), row);
    auto* detail = new QLabel(QStringLiteral("Сейчас"), row);
    // The colour is named as a member of KitColors rather than passed as a value, which lets it be
    // looked up again in the colours of the next theme. It is set before addRow, so the group must
    // respect what it finds.
    setTextColor(detail, &KitColors::textSecondary);
    line->addWidget(title);
    line->addWidget(detail);
    group.addRow(row);
    // Dark comes first because the light colours are already in force. That makes both rounds a
    // real change: light to dark, then dark to light.
    for (const Palette* palette : {&Palette::darkDefault(), &Palette::lightDefault()}) {
        theme.setColors(KitColors::fromPalette(*palette));
        EXPECT_EQ(detail->palette().color(QPalette::WindowText), theme.colors().textSecondary);
        EXPECT_EQ(title->palette().color(QPalette::WindowText), theme.colors().text);
    }
}

namespace {

// How many slots the theme's change reaches: what a follower leaves behind.
int changeReceivers()
{
    // QObject::receivers is protected, but a derived struct may form a pointer to it. As the
    // function belongs to QObject, the pointer has a QObject member type and can be applied to the
    // ViewTheme object, which is not an Access at all.
    struct Access : QObject {
        static auto receiversOf() { return &Access::receivers; }
    };
    // The signal is named by its string signature, as receivers() expects. The number includes
    // followers of widgets alive elsewhere in the process, so callers compare it with an earlier
    // count and not with a fixed number.
    return (ViewTheme::current().*Access::receiversOf())(SIGNAL(changed()));
}

} // namespace

// A label made in a style takes the style's size and weight in a new text scale, and its
// layout the new size; what the view gave it by hand stays: an underline, a weight, a size
// of its own.
TEST(KitLabel, FollowsTheTextScaleInItsStyleAndKeepsWhatTheViewSet)
{
    ViewTheme& theme = ViewTheme::current();
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    QLabel* plain = kitLabel(u"Семья Петровых"_qs, KitTextStyle::headline, std::nullopt, Qt::black, &host);
    QLabel* bold = kitLabel(u"Петровы"_qs, KitTextStyle::footnote, QFont::Bold, Qt::black, &host);
    QLabel* underlined = kitLabel(u"Подробнее"_qs, KitTextStyle::body, std::nullopt, Qt::black, &host);
    // Starts from the font the style gave and changes a single attribute. The label must later
    // take the new size from the style while this one attribute stays, which would not show if the
    // whole font were replaced.
    QFont underline = underlined->font();
    underline.setUnderline(true);
    underlined->setFont(underline);
    QLabel* heavier = kitLabel(u"Важно"_qs, KitTextStyle::body, std::nullopt, Qt::black, &host);
    QFont heavy = heavier->font();
    heavy.setWeight(QFont::Black);
    heavier->setFont(heavy);
    QLabel* own = kitLabel(u"Своё"_qs, KitTextStyle::body, std::nullopt, Qt::black, &host);
    // A size that differs from the body style's counts as the view's own. From here on the label
    // is expected to stay at what 30 means at the scale in force now, and not to follow later
    // scales.
    own->setFont(theme.sizeFont(30));
    for (QLabel* label : {plain, bold, underlined, heavier, own})
        column->addWidget(label);
    host.show();
    // Lets the layout settle at the first scale, so that the height read later is the result of a
    // second layout pass caused by the scale change.
    QCoreApplication::processEvents();
    theme.setTextScale(1.5);
    // A label whose size hint changes posts a layout request. Without a turn of the event loop the
    // label would still have its old height when plainHeight is read.
    QCoreApplication::processEvents();
    // Fonts, heights and the reference fonts below are all taken while the scale is 1.5. The scale
    // then goes back to 1.0 before the first check, so the shared theme is already restored
    // whatever the checks find.
    const QFont plainFont = plain->font(), boldFont = bold->font(), underlinedFont = underlined->font();
    const QFont heavierFont = heavier->font(), ownFont = own->font();
    const int plainHeight = plain->height(), plainHint = plain->sizeHint().height();
    const QFont headline = theme.styleFont(KitTextStyle::headline);
    const QFont footnote = theme.styleFont(KitTextStyle::footnote, QFont::Bold);
    const QFont body = theme.styleFont(KitTextStyle::body);
    const QFont ownAtTheNewScale = theme.sizeFont(30);
    theme.setTextScale(1.0);
    // QFont::key() puts size, weight and the other attributes into one string, so equal keys mean
    // that the label has exactly the style's font. The bold label also shows that a weight given
    // at creation survives the scale change.
    EXPECT_EQ(plainFont.key(), headline.key());
    EXPECT_EQ(boldFont.key(), footnote.key());
    // The key cannot be compared here, as the underline makes it differ from the body font's. Size
    // and the attribute set by hand are checked separately; the heavier label is treated the same
    // way.
    EXPECT_DOUBLE_EQ(underlinedFont.pointSizeF(), body.pointSizeF());
    EXPECT_TRUE(underlinedFont.underline());
    EXPECT_DOUBLE_EQ(heavierFont.pointSizeF(), body.pointSizeF());
    EXPECT_EQ(heavierFont.weight(), QFont::Black);
    // sizeFont(30) is evaluated after the scale has gone back to 1.0, so it yields the size the
    // label was given at the start. The next check sets it against the size for 1.5 and shows that
    // the label did not grow.
    EXPECT_DOUBLE_EQ(ownFont.pointSizeF(), theme.sizeFont(30).pointSizeF());
    EXPECT_NE(ownFont.pointSizeF(), ownAtTheNewScale.pointSizeF());
    // The hint alone would show that the label wants a new height. Equality with the real height
    // shows that the surrounding layout gave it that height.
    EXPECT_EQ(plainHeight, plainHint);
    EXPECT_EQ(plain->font().key(), theme.styleFont(KitTextStyle::headline).key());
}

// The empty pane's symbol is set in points like its headline: both grow with the text scale.
TEST(SocialEmptyPane, TheSymbolFollowsTheTextScale)
{
    // Symbol side and title size are measured at 1.0 and at 1.5 and compared as ratios, so the
    // test holds even if the title's size is rounded on the way; the symbol has to grow by the
    // same factor to within 0.05.
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    theme.setTextScale(1.0);
    SocialEmptyPane pane(QStringLiteral("person.2"), u"Никого"_qs, std::nullopt);
    const double base = pane.symbol()->glyphSide();
    const double baseTitle = pane.titleLabel()->font().pointSizeF();
    theme.setTextScale(1.5);
    const double grown = pane.symbol()->glyphSide();
    const double grownTitle = pane.titleLabel()->font().pointSizeF();
    theme.setTextScale(before);
    EXPECT_GT(grown, base);
    EXPECT_NEAR(grown / base, grownTitle / baseTitle, 0.05);
}

// The follower lives as long as its widget: a second call takes the first one's place, and
// the widget's end ends it.
TEST(FollowTextStyle, TheLastCallHoldsAndItEndsWithItsWidget)
{
    ViewTheme& theme = ViewTheme::current();
    // Taken before the first follower exists. One more than this means that exactly one follower
    // is connected, and the same number at the end means that nothing was left behind.
    const int before = changeReceivers();
    auto* edit = new QLineEdit;
    followTextStyle(edit, KitTextStyle::body);
    followTextSize(edit, 20, QFont::DemiBold);
    // Two calls were made for the same widget, yet the count has risen by one. If the first
    // follower stayed connected, the two would compete on each change and the font would depend on
    // the order in which their slots run.
    EXPECT_EQ(changeReceivers(), before + 1);
    theme.setTextScale(1.25);
    const QFont taken = edit->font();
    theme.setTextScale(1.0);
    // At 1.25 the size 20 comes out as 25 points in DemiBold. The body style from the first call
    // would give another font, so this also shows which of the two calls is in force.
    EXPECT_EQ(taken.key(), KitFonts::font(20 * 1.25, QFont::DemiBold).key());
    EXPECT_EQ(edit->font().key(), theme.sizeFont(20, QFont::DemiBold).key());
    delete edit;
    EXPECT_EQ(changeReceivers(), before);
    // The scale is moved once more with the edit already deleted. A follower that had outlived its
    // widget would be called here and would work on a destroyed object.
    theme.setTextScale(1.4);
    theme.setTextScale(1.0);
}

// A box sized for a text keeps its size at the usual scale and grows with the text's line,
// keeping the room it gave the text: a box of the line's height plus room never cuts it.
TEST(SideForText, KeepsTheUsualSizeAndGrowsWithTheLine)
{
    ViewTheme& theme = ViewTheme::current();
    // The cases pair box sides with text styles of different line heights, with and without a
    // weight of their own. The weight goes into the font that is measured, so it has to be passed
    // to both sideForText and styleFont.
    const struct {
        int side;
        KitTextStyle style;
        std::optional<QFont::Weight> weight;
    } cases[] = {{44, KitTextStyle::headline, std::nullopt},
                 {28, KitTextStyle::footnote, QFont::DemiBold},
                 {22, KitTextStyle::caption, QFont::Bold},
                 {100, KitTextStyle::caption, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        // The room is what the box leaves beside the line at the usual scale. If a line were 17
        // pixels high, a side of 44 would leave 27; with a line of 22 at a larger scale the side
        // would have to become 49.
        const int room = c.side - QFontMetrics(theme.styleFont(c.style, c.weight)).height();
        EXPECT_EQ(theme.sideForText(c.side, c.style, c.weight), c.side);
        for (const double scale : {1.3, 2.0}) {
            theme.setTextScale(scale);
            const int grown = theme.sideForText(c.side, c.style, c.weight);
            const int line = QFontMetrics(theme.styleFont(c.style, c.weight)).height();
            // The scale goes back inside the loop, ahead of the checks. The next case measures its
            // room at the top of the outer loop and would get a wrong number if a larger scale
            // were still in force.
            theme.setTextScale(1.0);
            EXPECT_GT(grown, c.side) << scale;
            EXPECT_EQ(grown - line, room) << scale;
        }
    }
}

// TZ for one test, the one before given back at its end.
class ZoneSetting {
public:
    // Remembers the old value before overwriting it. The environment belongs to the whole process,
    // so without the destructor's restore the following tests would run in this test's zone.
    explicit ZoneSetting(const char* zone) : m_before(qgetenv("TZ")) { qputenv("TZ", zone); }
    ~ZoneSetting()
    {
        // qgetenv returns a null array for a variable that is not set and an empty, non-null one
        // for a variable set to nothing. The distinction decides whether TZ is removed again or
        // set back to its old value.
        if (m_before.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_before);
    }
    // Changes the zone in the middle of a test without touching m_before, so the destructor still
    // brings back the value from before the object was made and not the first zone of the test.
    void set(const char* zone) { qputenv("TZ", zone); }

private:
    // Null when TZ was not set at construction, which is different from an empty value.
    QByteArray m_before;
};

// A change of the system's zone is told once, and a check that finds the same zone tells nothing.
TEST(ViewThemeZone, AChangeIsAnnouncedOnceAndNoChangeNotAtAll)
{
    ZoneSetting tz("UTC");
    ViewTheme& theme = ViewTheme::current();
    // Brings the theme in line with UTC before the spy is attached. The theme may still hold the
    // zone of an earlier test, since restoring TZ does not by itself make the theme look again,
    // and that catch-up must not be counted.
    theme.checkTimeZone();
    QSignalSpy told(&theme, &ViewTheme::timeZoneChanged);
    theme.checkTimeZone();
    EXPECT_EQ(told.count(), 0);
    tz.set("Asia/Tokyo");
    theme.checkTimeZone();
    // The second check finds the zone that the first one has just stored. The count must therefore
    // stay at one, although checkTimeZone ran twice after the change.
    theme.checkTimeZone();
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(theme.timeZone().id(), QByteArrayLiteral("Asia/Tokyo"));
}

// The application coming to the front asks the zone again; going to the back does not.
TEST(ViewThemeZone, TheApplicationBecomingActiveAsksAgain)
{
    ZoneSetting tz("UTC");
    ViewTheme& theme = ViewTheme::current();
    theme.checkTimeZone();
    QSignalSpy told(&theme, &ViewTheme::timeZoneChanged);
    // Changing the variable sends nothing by itself. The application's state signal is then
    // emitted by hand, so the test does not depend on a window system really moving the
    // application to the front or back.
    tz.set("America/New_York");
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(told.count(), 0);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(theme.timeZone().id(), QByteArrayLiteral("America/New_York"));
}

// A row as high as a line of the body style in the theme in force.
class BodyLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Measures the font afresh on each call, so the delegate holds no stale height. Old heights
    // can then come only from the view, which keeps the row positions it has laid out until it is
    // told to lay them out again.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), QFontMetrics(ViewTheme::current().styleFont(KitTextStyle::body)).height() + 10};
    }
};

// A list open while the text scale changes asks its delegate for the rows' heights again:
// each row starts where the one above it ends, none overlaps the next.
TEST(RelayOutRowsOnTextScale, TheRowsTakeTheirNewHeights)
{
    ViewTheme& theme = ViewTheme::current();
    QStringListModel model({u"Анна"_qs, u"Борис"_qs, u"Вера"_qs});
    QListView list;
    list.setModel(&model);
    // A view does not take ownership of its delegate, so the list is passed as the parent to have
    // the delegate destroyed with it. The model is declared before the list and therefore outlives
    // it.
    list.setItemDelegate(new BodyLineDelegate(&list));
    relayOutRowsOnTextScale(&list);
    list.resize(300, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QCoreApplication::processEvents();
    // The third row's top is the sum of the two rows above it, so it moves if either of them
    // changes height.
    const int before = list.visualRect(model.index(2)).top();
    theme.setTextScale(2.0);
    QCoreApplication::processEvents();
    const QRect first = list.visualRect(model.index(0));
    const QRect second = list.visualRect(model.index(1)), third = list.visualRect(model.index(2));
    // Computed while the scale is still 2.0, by the same formula as the delegate's. After the
    // reset on the next line the same expression would give the height for the usual scale.
    const int wanted = QFontMetrics(theme.styleFont(KitTextStyle::body)).height() + 10;
    theme.setTextScale(1.0);
    EXPECT_GT(third.top(), before);
    EXPECT_EQ(second.height(), wanted);
    // QRect::bottom() is the last row of pixels inside the rectangle, top + height - 1. Adding 1
    // gives the first pixel below it, so equality means neither a gap nor an overlap.
    EXPECT_EQ(third.top(), second.bottom() + 1);
    // Two rows lie between the two tops. If the wanted height were 40, the third row would have to
    // start 80 below the first.
    EXPECT_EQ(third.top() - first.top(), 2 * wanted);
}

// The whole square takes clicks, not just the pixels of the symbol or a round highlight. The two
// points are opposite corners of the 30 by 30 button, and the counter has to rise by exactly one
// for each click.
TEST(IconButton, ClickOnATransparentCornerRunsTheActionOnce)
{
    int runs = 0;
    QWidget host;
    auto* button = new IconButton(u"chevron.left"_qs, u"Назад"_qs, 14, std::nullopt, [&] { ++runs; }, &host);
    host.show();
    EXPECT_EQ(button->size(), QSize(30, 30));
    EXPECT_EQ(button->toolTip(), u"Назад"_qs);
    EXPECT_EQ(button->accessibleName(), u"Назад"_qs);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(runs, 1);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(29, 29));
    EXPECT_EQ(runs, 2);
    // No badge text was given, so no badge object exists. That differs from an empty text, which
    // does make a badge; callers have to check the pointer before using it.
    EXPECT_EQ(button->badge(), nullptr);
}

// A help carrying a name that looks like markup is shown in the tip as written.
TEST(IconButton, TheTipShowsItsHelpAsWritten)
{
    for (const QString& help : {u"Изменить: <b>Петровы</b>"_qs, u"Обновить"_qs}) {
        IconButton button(u"pencil"_qs, help, 14, std::nullopt, {});
        QTextDocument shown;
        // Follows the rule Qt applies to tool tips: a text that looks like markup is laid out as
        // HTML, another is shown literally. The document thus holds what a user would read,
        // whether or not the button escapes its help text.
        if (Qt::mightBeRichText(button.toolTip()))
            shown.setHtml(button.toolTip());
        else
            shown.setPlainText(button.toolTip());
        EXPECT_EQ(shown.toPlainText(), help);
        EXPECT_EQ(button.accessibleName(), help);
        button.setHelp(help + u" · 2"_qs);
        // Read as HTML straight away. If setHelp passed the new text on unescaped, the tags around
        // the name would be taken as formatting and be missing from toPlainText().
        shown.setHtml(button.toolTip());
        EXPECT_EQ(shown.toPlainText(), help + u" · 2"_qs);
    }
}

// The button gets focus twice, first as if by a click and then by a real Tab key event, and the
// same edge pixel is read both times. Only the way the focus arrived differs between the two.
TEST(IconButton, ShowsAFocusRingOnlyWhenReachedByTheKeyboard)
{
    QWidget host;
    auto* before = new QLineEdit(&host);
    auto* button = new IconButton(u"xmark"_qs, u"Закрыть"_qs, 13, std::nullopt, {}, &host);
    button->move(0, 40);
    host.resize(200, 80);
    host.show();
    QApplication::setActiveWindow(&host);
    // Focus widgets and key navigation work in the active window. Without this wait the Tab below
    // could be sent before the window has focus, and the test would fail for a reason unrelated to
    // the ring.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const QColor primary = ViewTheme::current().colors().primary;
    // The ring's left edge, halfway down, away from the symbol.
    const QPoint edge(1, IconButton::kSide / 2);

    button->setFocus(Qt::MouseFocusReason);
    // Qt keeps this flag on the window to remember that the focus was last moved with the
    // keyboard, and styles read it. Clearing it makes the state match focus by mouse even if
    // something set the flag earlier.
    host.setAttribute(Qt::WA_KeyboardFocusChange, false);
    EXPECT_NE(pixelAt(*button, edge).rgba(), primary.rgba());

    before->setFocus();
    // A key event is used instead of setFocus, so that the focus reason and the window's keyboard
    // flag are both set the way they are for a user.
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(pixelAt(*button, edge).rgba(), primary.rgba());
}

// No event loop runs between the hover event and the grab. A highlight that faded in by animation
// would still show its old colour at that moment, so the comparison also demands that the change
// is immediate.
TEST(IconButton, HoverShowsAndClearsTheHighlightAtOnce)
{
    IconButton button(u"xmark"_qs, u"Закрыть"_qs, 14, std::nullopt, {});
    button.show();
    // Near the left edge and halfway down, a spot meant to show the highlight and not the symbol.
    // The colour at rest is kept to check that leaving brings back exactly this one.
    const QColor before = pixelAt(button, QPoint(2, 15));
    hover(&button, true);
    EXPECT_TRUE(button.isHovered());
    const QColor during = pixelAt(button, QPoint(2, 15));
    EXPECT_NE(during, before);
    hover(&button, false);
    EXPECT_FALSE(button.isHovered());
    EXPECT_EQ(pixelAt(button, QPoint(2, 15)), before);
}

// A disabled button (the in-chat search's arrows at the ends) is drawn at half strength;
// pressed, an enabled one keeps its look.
TEST(IconButton, ADisabledButtonIsDrawnAtHalfStrengthAndAPressChangesNothing)
{
    QWidget host;
    host.resize(60, 60);
    auto* button = new IconButton(u"xmark"_qs, u"Закрыть"_qs, 20, std::nullopt, {}, &host);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // How far the symbol's strongest pixel stands from the button's corner.
    const auto ink = [&] {
        const QImage image = button->grab().toImage();
        // The corner shows the plain background, because the symbol does not reach it. Measuring
        // against it makes the result independent of the theme's actual colours.
        const QColor corner = image.pixelColor(0, 0);
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds up the differences of the three channels. A black symbol on white would
                // give 3 * 255 = 765, and about 383 when drawn at half opacity.
                most = std::max(most, std::abs(c.red() - corner.red()) + std::abs(c.green() - corner.green())
                                          + std::abs(c.blue() - corner.blue()));
            }
        return most;
    };
    const int enabled = ink();
    // Sets a floor under the measurement. With a very faint symbol the band of 40 to 60 percent
    // further down would be only a few units wide, and rounding would decide the result.
    ASSERT_GT(enabled, 60);
    button->setDown(true);
    EXPECT_EQ(ink(), enabled);
    button->setDown(false);
    button->setEnabled(false);
    const int disabled = ink();
    // Integer arithmetic: for an enabled value of 400 the disabled one has to lie between 160 and
    // 240. The band around one half leaves room for antialiasing and rounding in the blend.
    EXPECT_GE(disabled, enabled * 4 / 10);
    EXPECT_LE(disabled, enabled * 6 / 10);
    button->setEnabled(true);
    EXPECT_EQ(ink(), enabled);
}

// An empty badge text still makes a badge, with a width of at least 18. When the text scale rises
// the badge grows with it, while the button keeps its 30 by 30, so a row of buttons does not
// shift.
TEST(IconButton, BadgeUsesDangerColoursAndFollowsTheTextScaleWhileTheButtonStays)
{
    ViewTheme& theme = ViewTheme::current();
    QWidget host;
    auto* button = new IconButton(u"magnifyingglass"_qs, u"Поиск"_qs, 14, u""_qs, {}, &host);
    host.show();
    ASSERT_NE(button->badge(), nullptr);
    EXPECT_EQ(button->badge()->fillColor(), theme.colors().danger);
    EXPECT_EQ(button->badge()->textColor(), theme.colors().onDanger);
    EXPECT_GE(button->badge()->width(), 18);
    const int height = button->badge()->height();
    theme.setTextScale(1.5);
    EXPECT_GT(button->badge()->height(), height);
    EXPECT_EQ(button->size(), QSize(30, 30));
    theme.setTextScale(1.0);
}

// Covers two widgets that build their badge independently, the icon button and the hub row. A
// badge that copied the danger colours at construction would look right until the theme changes
// and then keep the old ones.
TEST(IconButton, BadgesInDangerColoursTakeTheNewThemesColours)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    QWidget host;
    auto* button = new IconButton(u"bell"_qs, u"Уведомления"_qs, 14, u"3"_qs, {}, &host);
    auto* row = new HubRowLabel({u"Чаты"_qs, std::nullopt, HubTint::blue(), std::nullopt, 3, false, std::nullopt}, &host);
    const std::pair<const char*, CountBadge*> badges[] = {{"icon button", button->badge()}, {"hub row", row->badge()}};
    KitColors other = before;
    other.danger = QColor(0x12, 0x34, 0x56);
    other.onDanger = QColor(0xfe, 0xdc, 0xba);
    theme.setColors(other);
    for (const auto& [where, badge] : badges) {
        ASSERT_NE(badge, nullptr) << where;
        EXPECT_EQ(badge->fillColor(), other.danger) << where;
        EXPECT_EQ(badge->textColor(), other.onDanger) << where;
    }
    // The old colours return before the second loop, which therefore tests something too: the
    // badges have to follow the change back and not just the first one.
    theme.setColors(before);
    for (const auto& [where, badge] : badges)
        EXPECT_EQ(badge->fillColor(), before.danger) << where;
}

// A mark made in a colour of the theme is drawn in that colour of the theme in force; a
// colour of its own stays as given.
TEST(SymbolMark, TakesTheNewThemesColourAndKeepsItsOwn)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    KitColors other = before;
    other.textSecondary = QColor(0x21, 0x43, 0x65);
    other.primary = QColor(0x87, 0x21, 0x43);
    other.danger = QColor(0x65, 0x87, 0x21);
    const QColor own(0x0f, 0x1e, 0x2d);
    // Each mark is handed a plain colour, so following the theme depends on that colour matching a
    // field of the theme in force. The 40 percent case asks more: the match has to hold despite
    // the opacity, and the opacity has to carry over to the new primary.
    const struct {
        const char* colour;
        QColor given;
        QColor afterChange;
    } cases[] = {{"secondary text", before.textSecondary, other.textSecondary},
                 {"primary at 40 %", withOpacity(before.primary, 0.4), withOpacity(other.primary, 0.4)},
                 {"danger", before.danger, other.danger},
                 {"its own", own, own}};
    // The marks have to be made while the earlier colours are still in force, since those are the
    // colours the cases refer to. Made after setColors they would match nothing and stay as given.
    std::vector<std::unique_ptr<SymbolMark>> marks;
    for (const auto& c : cases)
        marks.push_back(std::make_unique<SymbolMark>(u"clock"_qs, c.given, 20, 16));
    theme.setColors(other);
    for (std::size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(marks[i]->color(), cases[i].afterChange) << cases[i].colour;
    theme.setColors(before);
    for (std::size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(marks[i]->color(), cases[i].given) << cases[i].colour;
    // Set again later, the mark follows the new colour's field.
    marks[0]->setColor(before.danger);
    // The first mark began as secondary text and was then set to the danger colour. A follower
    // still tied to the first field would now give other.textSecondary.
    theme.setColors(other);
    EXPECT_EQ(marks[0]->color(), other.danger);
    theme.setColors(before);
}

// A text in a desktop colour takes that colour's variant for each theme in force; given a
// colour of its own later, it keeps that one.
TEST(SetTextColor, ADesktopColourFollowsTheThemesVariantUntilAnotherIsGiven)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors before = theme.colors();
    // Starts from a known light theme, so the first expected value is the light variant. The
    // second argument of systemColor picks the variant: false for light and true for dark.
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    QLabel label;
    const auto ink = [&] { return label.palette().color(QPalette::WindowText); };
    setTextColor(&label, SystemColor::red);
    EXPECT_EQ(ink(), systemColor(SystemColor::red, false));
    theme.setColors(KitColors::fromPalette(Palette::darkDefault()));
    EXPECT_EQ(ink(), systemColor(SystemColor::red, true));
    // Both WindowText and Text are set. A QLabel draws with the first, and widgets for entering
    // text use the second, so setting just one would leave some kinds of widget uncoloured.
    EXPECT_EQ(label.palette().color(QPalette::Text), systemColor(SystemColor::red, true));
    const QColor own(0x0f, 0x1e, 0x2d);
    // Giving a fixed colour has to end the earlier following as well as repaint the label. The
    // theme change right after it would otherwise put the light red back over this colour.
    setTextColor(&label, own);
    theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
    EXPECT_EQ(ink(), own);
    theme.setColors(before);
}

// A mark on a text's first baseline keeps its width, has the symbol's middle half the symbol
// font's cap height above that baseline and is as tall as the symbol then reaches; beside a
// text too small for it the symbol starts at the top rather than being cut off above.
TEST(SymbolMark, StandsOnTheFirstBaselineOfItsText)
{
    // Measured from the symbol's font size of 14, not from the text's font. The symbol is centred
    // on half of its own cap height above the baseline, so this value stays the same through all
    // the text sizes below.
    const double cap = QFontMetricsF(KitFonts::font(14, QFont::Normal)).capHeight();
    for (const double size : {14.0, 22.4, 3.0}) {
        SCOPED_TRACE(size);
        SymbolMark mark(u"calendar"_qs, QColor(Qt::black), 20, 14);
        const QFont text = KitFonts::font(size, QFont::Normal);
        mark.standOnFirstBaseline(text, 14);
        // The symbol is 14 high, 7 to each side of its middle. With an ascent of 14 and a cap
        // height of 10 the middle is at 9; for the tiny text, an ascent of 3 would give -2, and
        // the lower limit of 7 keeps the symbol's top at 0.
        const double middle = std::max(7.0, QFontMetricsF(text).ascent() - cap / 2);
        EXPECT_EQ(mark.width(), 20);
        EXPECT_DOUBLE_EQ(mark.glyphRect().center().y(), middle);
        EXPECT_GE(mark.glyphRect().top(), 0);
        // The height reaches from the widget's top to the symbol's lower edge. Rounding up keeps a
        // last, partly covered row of pixels inside the widget: a middle of 9.3 gives 16.3 and so
        // a height of 17.
        EXPECT_EQ(mark.height(), int(std::ceil(middle + 7)));
    }
}

// With no colours given the badge falls back on the primary pair. Its size equals its size hint
// without any layout around it, so the badge resizes itself, and a long count widens it instead of
// being shortened.
TEST(CountBadge, DefaultsToPrimaryAndShowsLongTextInFull)
{
    CountBadge badge(u"12345"_qs, 11);
    EXPECT_EQ(badge.fillColor(), ViewTheme::current().colors().primary);
    EXPECT_EQ(badge.textColor(), ViewTheme::current().colors().onPrimary);
    EXPECT_EQ(badge.size(), badge.sizeHint());
    EXPECT_GT(badge.width(), 18);
}

TEST(SearchField, ClearButtonFollowsTheTextAndOnlyEmptiesIt)
{
    int submits = 0;
    SearchField field(u"Поиск"_qs, [&] { ++submits; });
    // isVisible() is true only when the widget and all its ancestors are shown. Without this the
    // clear button would count as hidden whatever the text, and the checks for visibility could
    // not succeed.
    field.show();
    EXPECT_EQ(field.height(), 30);
    EXPECT_EQ(field.lineEdit()->placeholderText(), u"Поиск"_qs);
    EXPECT_FALSE(field.clearButton()->isVisible());
    // A single space already counts as text. The button's visibility must not be decided on a
    // trimmed string, or a field holding blanks could not be emptied with it.
    QTest::keyClicks(field.lineEdit(), u" "_qs);
    EXPECT_TRUE(field.clearButton()->isVisible());
    EXPECT_EQ(field.clearButton()->toolTip(), u"Очистить поиск"_qs);
    QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(field.clearButton()->isVisible());
    QTest::keyClicks(field.lineEdit(), u"an"_qs);
    // Attached after the typing, so it counts what the clear button does and nothing else. Two
    // letters are removed in one change, and clearing must not run the submit action.
    QSignalSpy changes(&field, &SearchField::textChanged);
    QTest::mouseClick(field.clearButton(), Qt::LeftButton);
    EXPECT_EQ(field.text(), u""_qs);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(submits, 0);
    EXPECT_FALSE(field.clearButton()->isVisible());
    // Return submits even though the field is now empty; the field does not filter. An action that
    // needs a search text has to check for it itself.
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
}

// The submit action is left out here. Return has to cope with its absence and leave the typed text
// in place.
TEST(SearchField, ReturnWithoutSubmitActionDoesNothing)
{
    SearchField field(u"Поиск"_qs);
    field.show();
    QTest::keyClicks(field.lineEdit(), u"a"_qs);
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field.text(), u"a"_qs);
}

// The typed text grows with the text scale; the magnifier and the clear mark keep their 12
// points and the box its 30 points of height. A screen's own shape keeps its clear square.
TEST(SearchField, ItsSymbolsKeepTwelvePointsWhileTheTextFollowsTheScale)
{
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    SearchField field(u"Поиск"_qs);
    SearchField shaped(u"Поиск"_qs);
    // A custom shape stands beside the default one. The 36 is what comes back below as the side of
    // the clear button, and the glyph has to be centred in that square at both scales.
    shaped.setShape(38, 12, 1, 36, 12, 8);
    field.show();
    field.lineEdit()->setText(u"а"_qs);
    const auto magnifierInk = [&] {
        QWidget* symbol = field.symbol();
        QImage drawn(symbol->size(), QImage::Format_ARGB32);
        drawn.fill(theme.colors().surface);
        // With empty render flags neither the window background nor children are drawn, so the
        // surface colour filled in before stays behind the symbol. Its ink can then be told from
        // the background by colour.
        symbol->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        return test::inkHeight(drawn, drawn.rect(), theme.colors().textSecondary);
    };
    theme.setTextScale(1.0);
    QApplication::processEvents();
    const int base = magnifierInk();
    const double plainText = field.lineEdit()->font().pointSizeF();
    // The symbol's box for 12 points may be fractional, and a widget's size is whole pixels.
    // Rounding up keeps the edge of the drawing inside.
    const int side = int(std::ceil(KitIcons::boxFor(12)));
    for (const double scale : {1.0, 1.5}) {
        theme.setTextScale(scale);
        QApplication::processEvents();
        EXPECT_EQ(field.symbol()->size(), QSize(side, side)) << scale;
        EXPECT_EQ(field.clearGlyph()->size(), QSize(side, side)) << scale;
        EXPECT_EQ(field.clearButton()->size(), QSize(side, side)) << scale;
        EXPECT_EQ(shaped.clearButton()->size(), QSize(36, 36)) << scale;
        EXPECT_EQ(shaped.clearGlyph()->geometry().center(), QRect(0, 0, 36, 36).center()) << scale;
        EXPECT_EQ(field.height(), 30) << scale;
    }
    EXPECT_NEAR(field.lineEdit()->font().pointSizeF(), plainText * 1.5, 0.01);
    // Guards the comparison after it. If the symbol were not drawn at all, both measurements would
    // be 0 and would agree.
    ASSERT_GT(base, 0);
    // Measured with the scale still at 1.5, the last value of the loop, and compared with the
    // height at 1.0. The widget's size alone would not show a symbol drawn larger inside the same
    // box.
    EXPECT_EQ(magnifierInk(), base);
}

// An empty string is a message like any other and starts the timer; the absence of a message is
// nullopt. When the time is over the toast clears the message itself and reports that as a second
// change.
TEST(Toast, ClearsTheHostsTextWhenItsTimeIsOver)
{
    QWidget host;
    host.resize(400, 300);
    Toast toast(&host);
    host.show();
    // Set before the message, so the timer already starts with the short interval and the test
    // does not wait out the usual time.
    toast.timer().setInterval(1);
    QSignalSpy changes(&toast, &Toast::messageChanged);
    toast.setMessage(u""_qs);
    EXPECT_TRUE(toast.timer().isActive());
    ASSERT_TRUE(changes.wait(5000));
    // wait() returns at the next emission after it is called. If the announcement of the text is
    // what it caught, the clearing is still to come and a second wait is needed; if both are
    // already counted, no further wait is made.
    ASSERT_TRUE(changes.count() >= 2 || changes.wait(5000));
    EXPECT_FALSE(toast.message());
}

TEST(Toast, HostClearingCutsTheTimerShortAndSameTextKeepsIt)
{
    QWidget host;
    host.resize(400, 300);
    Toast toast(&host);
    host.show();
    QSignalSpy changes(&toast, &Toast::messageChanged);
    toast.setMessage(u"Чат в архиве"_qs);
    // Setting the text that is already shown is not a change: no second signal is sent and the
    // notice stays up with its timer running.
    toast.setMessage(u"Чат в архиве"_qs);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(toast.timer().isActive());
    toast.setMessage(std::nullopt);
    EXPECT_FALSE(toast.timer().isActive());
    // The leaving notice keeps its text while it fades out.
    EXPECT_EQ(toast.label()->text(), u"Чат в архиве"_qs);
    host.hide();
    // The host is hidden at this moment, and the timer starts all the same. The later showing must
    // leave it running.
    toast.setMessage(u"b"_qs);
    EXPECT_TRUE(toast.timer().isActive());
    host.show();
    EXPECT_TRUE(toast.timer().isActive());
}

// Hiding the host while a notice is up suspends the notice and does not end it: the timer stops,
// the message stays, and showing the host starts the timer again. A user who comes back still gets
// to read it.
TEST(Toast, HostLeavingTheScreenKeepsTheTextAndStopsTheTimer)
{
    QWidget host;
    host.resize(400, 300);
    Toast toast(&host);
    host.show();
    toast.setMessage(u"a"_qs);
    host.hide();
    EXPECT_FALSE(toast.timer().isActive());
    EXPECT_EQ(toast.message(), u"a"_qs);
    host.show();
    EXPECT_TRUE(toast.timer().isActive());
}

TEST(Toast, ANoticeComesLaidOutForItsHostsSizeOfThenAndFollowsItsResizes)
{
    QWidget host;
    host.resize(400, 300);
    Toast toast(&host);
    host.show();
    // Resized while nothing is shown, the host's notice takes the new size when it comes.
    host.resize(700, 500);
    toast.setMessage(QStringLiteral("Скопировано"));
    EXPECT_TRUE(toast.isVisible());
    // Half of the new width of 700. Laid out for the earlier width of 400, the notice would be
    // centred at 200. The tolerance of 1 covers an odd difference between the two widths.
    EXPECT_NEAR(toast.geometry().center().x(), 350, 1);
    // Read right after setMessage, when the notice may still be on its way in from below. It may
    // therefore reach past the lower edge, but by less than 50; the wait that follows is for its
    // place more than 10 above the edge.
    EXPECT_LT(toast.geometry().bottom(), 500 + 50);
    EXPECT_GT(toast.geometry().top(), 400);
    QTRY_VERIFY_WITH_TIMEOUT(toast.geometry().bottom() < 500 - 10, 5000);
    host.resize(300, 400);
    // No event loop runs between the resize and this check, so the toast has to follow the host's
    // resize event directly. Half of 300 is 150.
    EXPECT_NEAR(toast.geometry().center().x(), 150, 1);
    EXPECT_LT(toast.geometry().bottom(), 400);
}

// A short notice stands on one line, as wide as its text; a long one wraps at the room left
// between the side margins.
TEST(Toast, AShortNoticeIsOneLineAndALongOneWrapsAtTheMargins)
{
    QWidget host;
    host.resize(540, 660);
    Toast toast(&host);
    host.show();
    // Ten minutes in milliseconds. The notice must not be cleared on its own between the
    // measurements.
    toast.timer().setInterval(600'000);
    toast.setMessage(QStringLiteral("Вы не участник фамилии"));
    const QFontMetrics metrics(toast.label()->font());
    EXPECT_LT(toast.label()->height(), 2 * metrics.lineSpacing());
    EXPECT_GE(toast.label()->width(), metrics.horizontalAdvance(toast.label()->text()));
    toast.setMessage(QStringLiteral("Показывать текст сообщения в уведомлении на экране блокировки и в центре уведомлений"));
    EXPECT_GE(toast.label()->height(), 2 * metrics.lineSpacing());
    // The host is 540 wide and 20 are kept free on each side, which leaves 500. The lower limit of
    // 400 after it makes sure that the long text uses this room instead of wrapping early into a
    // narrow column.
    EXPECT_LE(toast.width(), 540 - 2 * 20);
    EXPECT_GT(toast.width(), 400);
}

// A title outside any provider counts as online. The status label is made only when there is
// something to report, so callers have to expect a null pointer until then.
TEST(NetTitle, WithoutAProviderShowsTheNormalTitle)
{
    QWidget root;
    auto* title = new NetTitle(KitTextStyle::headline, std::nullopt, new QLabel(u"Чаты"_qs), &root);
    root.show();
    EXPECT_EQ(title->status(), NetStatus::online);
    EXPECT_TRUE(title->normal()->isVisible());
    EXPECT_EQ(title->statusLabel(), nullptr) << "a status label made for no verdict";
}

TEST(NetTitle, FollowsTheNearestProviderAndIgnoresAnEqualVerdict)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* title = new NetTitle(KitTextStyle::headline, QFont::Bold, new QLabel(u"Чаты"_qs), content);
    layout->addWidget(title);
    // The provider is made around content that already holds the title. The title therefore cannot
    // find its provider at construction and has to look it up later, once it has been placed under
    // one.
    NetStatusProvider provider(content);
    provider.show();
    QSignalSpy published(&provider, &NetStatusProvider::statusChanged);
    EXPECT_EQ(title->statusLabel(), nullptr);
    provider.setStatus(NetStatus::connecting);
    EXPECT_EQ(title->status(), NetStatus::connecting);
    EXPECT_TRUE(title->isAnimating());
    ASSERT_NE(title->statusLabel(), nullptr);
    // Made late, still drawn under the normal title while both cross-fade.
    EXPECT_LT(title->children().indexOf(title->statusLabel()), title->children().indexOf(title->normal()));
    EXPECT_EQ(title->statusLabel()->fullText(), u"Переподключение…"_qs);
    EXPECT_EQ(title->statusLabel()->textLabel()->font().weight(), QFont::Bold);
    // The same verdict again has to be dropped at the provider. Passing it on would start another
    // cross-fade to a text that is already there.
    provider.setStatus(NetStatus::connecting);
    EXPECT_EQ(published.count(), 1);
    // The fade needs a running event loop, so the test polls until it is over. Afterwards the side
    // that has left must be really hidden and not just transparent.
    QTRY_VERIFY_WITH_TIMEOUT(!title->isAnimating(), 5000);
    EXPECT_FALSE(title->normal()->isVisible());
    EXPECT_TRUE(title->statusLabel()->isVisible());
    provider.setStatus(NetStatus::online);
    QTRY_VERIFY_WITH_TIMEOUT(!title->isAnimating(), 5000);
    EXPECT_TRUE(title->normal()->isVisible());
    EXPECT_FALSE(title->statusLabel()->isVisible());
}

// Separates the first showing from later changes. A window that opens without a connection shows
// the status at once, with no fade from a title nobody has seen; from then on each change of
// verdict is animated.
TEST(NetTitle, TheVerdictAtTheFirstShowingShowsAtOnceAndLaterChangesCrossFade)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* title = new NetTitle(KitTextStyle::headline, QFont::Bold, new QLabel(u"Чаты"_qs), content);
    layout->addWidget(title);
    NetStatusProvider provider(content);
    provider.setStatus(NetStatus::connecting);
    // Both labels carry a graphics effect that is to be switched on just for the length of a fade.
    // The pointers are used unchecked, so a verdict other than online must have been set first, as
    // the status label does not exist before that.
    const auto fading = [title] {
        return title->normal()->graphicsEffect()->isEnabled() || title->statusLabel()->graphicsEffect()->isEnabled();
    };
    provider.show();
    // The status alone, drawn without the fades.
    EXPECT_EQ(title->status(), NetStatus::connecting);
    EXPECT_FALSE(title->isAnimating());
    EXPECT_FALSE(title->normal()->isVisible());
    EXPECT_TRUE(title->statusLabel()->isVisible());
    EXPECT_FALSE(fading());
    // Between two verdicts the one line stays: its former mark and text fade out over the new.
    provider.setStatus(NetStatus::noInternet);
    EXPECT_TRUE(title->isAnimating());
    EXPECT_FALSE(title->normal()->isVisible());
    EXPECT_TRUE(title->statusLabel()->isVisible());
    EXPECT_EQ(title->statusLabel()->fullText(), u"Нет интернета"_qs);
    EXPECT_TRUE(fading());
    QTRY_VERIFY_WITH_TIMEOUT(!title->isAnimating(), 5000);
    EXPECT_TRUE(title->statusLabel()->isVisible());
    EXPECT_FALSE(fading());
    // Shown once, a change of side cross-fades through both, which then stand alone again.
    provider.hide();
    // Hiding and showing again must not count as a first showing. The change to online after it
    // has to cross-fade, with both sides visible while it lasts.
    provider.show();
    provider.setStatus(NetStatus::online);
    EXPECT_TRUE(title->isAnimating());
    EXPECT_TRUE(title->normal()->isVisible());
    EXPECT_TRUE(title->statusLabel()->isVisible());
    EXPECT_TRUE(fading());
    QTRY_VERIFY_WITH_TIMEOUT(!title->isAnimating(), 5000);
    EXPECT_TRUE(title->normal()->isVisible());
    EXPECT_FALSE(title->statusLabel()->isVisible());
    EXPECT_FALSE(fading());
}

TEST(NetStatusLabel, OnlineShowsNothing)
{
    NetStatusLabel label(NetStatus::online, KitTextStyle::footnote, std::nullopt);
    EXPECT_EQ(label.textLabel()->text(), u""_qs);
    EXPECT_EQ(label.accessibleName(), u""_qs);
}

TEST(NetStatusLabel, AScreenReaderReadsOneStatusElementWithTheWholeText)
{
    NetStatusLabel label(NetStatus::online, KitTextStyle::footnote, std::nullopt);
    // Too narrow for the text that follows, so the visible label has to shorten it. This makes the
    // shown text and the spoken text differ, which the test relies on.
    label.resize(60, 20);
    label.show();
    label.setStatus(NetStatus::vamoUnreachable);
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(&label);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->role(), QAccessible::StatusBar);
    // The inner text label is not offered as an element of its own. Otherwise a reader would say
    // the status twice, the second time in its shortened form.
    EXPECT_EQ(line->childCount(), 0);
    // The whole text, also where the label shows it shortened.
    EXPECT_EQ(line->text(QAccessible::Name), netStatusLook(NetStatus::vamoUnreachable).text);
    EXPECT_NE(label.textLabel()->text(), netStatusLook(NetStatus::vamoUnreachable).text);
    label.setStatus(NetStatus::connecting);
    // Asked through the interface obtained before the status changed. The name has to be read from
    // the current status each time and not be fixed when the interface is made.
    EXPECT_EQ(line->text(QAccessible::Name), netStatusLook(NetStatus::connecting).text);
}

TEST(CountBadge, AScreenReaderReadsTheCountAsText)
{
    CountBadge badge(QStringLiteral("12"), 9, std::nullopt, std::nullopt);
    badge.show();
    QAccessibleInterface* count = QAccessible::queryAccessibleInterface(&badge);
    ASSERT_TRUE(count);
    EXPECT_EQ(count->role(), QAccessible::StaticText);
    EXPECT_EQ(count->text(QAccessible::Name), QStringLiteral("12"));
}

TEST(BraskLogo, DrawsInsideTheBadgeAndScalesWithTheSize)
{
    for (int size : {40, 88}) {
        // Starts fully transparent, so an alpha of 0 in the corners afterwards means that nothing
        // was painted there, and that the badge has rounded corners.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The painter lives in a block of its own and ends before the pixels are read, so the
            // drawing is complete by then.
            QPainter p(&image);
            BraskLogo::drawMark(p, size, QColor(255, 0, 0), QColor(0, 0, 255), Qt::white);
        }
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0) << size;
        // The crown's big disc at (0.5, 0.3 + 0.2) is the tree's white.
        EXPECT_EQ(image.pixelColor(size / 2, size / 2), QColor(Qt::white)) << size;
        // Near the top-left of the badge, off the tree: the first gradient stop dominates.
        const QColor nearStart = image.pixelColor(int(size * 0.2), int(size * 0.2));
        // One fifth of the size in from the top left: (8, 8) at 40 and (17, 17) at 88, where 17.6
        // is cut to 17. The gradient runs from red to blue, so more red than blue means that its
        // start is at this corner.
        EXPECT_GT(nearStart.red(), nearStart.blue()) << size;
    }
}

TEST(BraskLogo, FollowsTheThemeOnlyWhenBadgeColoursAreOpen)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors saved = theme.colors();
    // The two logos differ in who owns the badge colours: the open one leaves them to the theme,
    // the fixed one names both. The fixed one uses the same red twice, so no gradient shows in it.
    BraskLogo open(40, std::nullopt, std::nullopt, Qt::white);
    BraskLogo fixed(40, QColor(255, 0, 0), QColor(255, 0, 0), Qt::white);
    open.show();
    fixed.show();
    const QPoint badge(20, 4);
    const QColor openBefore = pixelAt(open, badge);
    const QColor fixedBefore = pixelAt(fixed, badge);
    KitColors other = saved;
    // Primary and secondary are set to the same green, which makes the new badge one flat colour.
    // The pixel then changes clearly, wherever it lies on the gradient.
    other.primary = QColor(0, 200, 0);
    other.secondary = QColor(0, 200, 0);
    theme.setColors(other);
    EXPECT_NE(pixelAt(open, badge), openBefore);
    EXPECT_EQ(pixelAt(fixed, badge), fixedBefore);
    theme.setColors(saved);
    EXPECT_EQ(open.accessibleName(), u"VAMO"_qs);
}

// The mark is drawn on the icons' worker as the logo is made; the first paint takes it when
// it is ready and draws for itself when not, and the two look the same.
TEST(BraskLogo, PaintsTheSameMarkWhetherTheWorkerDrewItFirstOrNot)
{
    // A barrier: it queues an empty batch on the worker and waits for it. This counts on the
    // worker taking its jobs in order, so that a logo's drawing queued earlier is finished when
    // the empty batch is.
    const auto workerDone = [] { KitIcons::drawAhead({}).waitForFinished(); };
    // The worker held while `late` is made and painted: its paint cannot take the drawing.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The job blocks the worker until the promise is fulfilled. The shared future is copied into
    // the job, so the job does not depend on a local variable of the test staying in place.
    const QFuture<QImage> holding = KitIcons::renderAhead(QSizeF(1, 1), 1, [released](QPainter&) { released.wait(); });
    BraskLogo late(88, std::nullopt, std::nullopt, Qt::white);
    const QImage drawnHere = late.grab().toImage();
    // Must come before the call that waits for the worker. The other way round, the worker would
    // wait for the promise and the test for the worker, and neither would go on.
    release.set_value();
    workerDone();
    BraskLogo early(88, std::nullopt, std::nullopt, Qt::white);
    workerDone();
    const QImage drawnAhead = early.grab().toImage();
    // The entire images are compared, so any difference in size, pixel ratio or antialiasing
    // between the two ways of drawing would show. The two checks after it rule out that both are
    // equal because both are blank.
    EXPECT_EQ(drawnAhead, drawnHere);
    EXPECT_EQ(drawnAhead.pixelColor(44, 44), QColor(Qt::white));
    EXPECT_GT(qAlpha(drawnAhead.pixel(44, 4)), 0);
}

TEST(BraskLogo, AMarkDrawnAheadInTheColoursBeforeAThemeChangeIsNotShown)
{
    ViewTheme& theme = ViewTheme::current();
    const KitColors saved = theme.colors();
    BraskLogo before(40, std::nullopt, std::nullopt, Qt::white);
    // Waits until the drawing in the old colours is finished, so that it is ready to be used when
    // the theme changes. This is the situation in which a stale picture could be shown.
    KitIcons::drawAhead({}).waitForFinished();
    KitColors other = saved;
    other.primary = QColor(0, 200, 0);
    other.secondary = QColor(0, 200, 0);
    theme.setColors(other);
    BraskLogo after(40, std::nullopt, std::nullopt, Qt::white);
    KitIcons::drawAhead({}).waitForFinished();
    const QImage shown = before.grab().toImage();
    EXPECT_EQ(shown, after.grab().toImage());
    // rgb() leaves the alpha out, so only the colour is compared. Both theme colours are the same
    // green, so the exact value is known although the badge is a gradient.
    EXPECT_EQ(shown.pixelColor(20, 4).rgb(), QColor(0, 200, 0).rgb());
    theme.setColors(saved);
}

TEST(BrandHeader, TextScaleGrowsTheTextsButNotTheMark)
{
    ViewTheme& theme = ViewTheme::current();
    BrandHeader header(u"Семейный мессенджер"_qs);
    // The mark is found as a child by its type. Its fixed side of 84 is then checked under a
    // larger text scale, while the name beside it has to grow.
    auto* mark = header.findChild<BraskLogo*>();
    ASSERT_NE(mark, nullptr);
    const double name = header.nameLabel()->font().pointSizeF();
    theme.setTextScale(1.25);
    EXPECT_GT(header.nameLabel()->font().pointSizeF(), name);
    EXPECT_EQ(mark->size(), QSize(84, 84));
    theme.setTextScale(1.0);
    EXPECT_EQ(header.nameLabel()->text(), u"VAMO"_qs);
    EXPECT_EQ(header.subtitleLabel()->text(), u"Семейный мессенджер"_qs);
}

namespace {
// Plays the part of the network: it notes each address asked for and holds the callback back until
// the test calls it. Nothing is delivered on its own, so a widget can be examined in the state
// before its picture arrives.
class FakeImages : public KitImageSource {
public:
    // The second argument is ignored, so the lifetime of the asking object is not watched. A test
    // has to keep the widget alive for as long as it may still call pending.
    void load(const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) override
    {
        urls << url;
        // Only the latest request can be answered, since each one replaces the callback before it.
        // Until the first load the function is empty and calling it would throw
        // std::bad_function_call, which is why tests check the number of addresses first.
        pending = std::move(deliver);
    }
    QList<QUrl> urls;
    std::function<void(const QImage&)> pending;
};
} // namespace

TEST(UserAvatar, ShowsThePlaceholderUntilAPhotoArrivesAndClipsItToTheCircle)
{
    FakeImages images;
    KitImageSource::setCurrent(&images);
    UserAvatar none({std::nullopt, u"Анна"_qs, u"Петрова"_qs, 20, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt});
    EXPECT_TRUE(images.urls.isEmpty());
    UserAvatar photo({u"https://cdn.example.org/a.png"_qs, u"Анна"_qs, u"Петрова"_qs, 20, std::nullopt, QColor(Qt::blue),
                      std::nullopt, std::nullopt});
    photo.show();
    ASSERT_EQ(images.urls.size(), 1);
    // The size given is 20 and the widget is 40 by 40, so the number works as a radius. The point
    // (20, 3) read below is at the top middle, inside the circle and clear of the initials.
    EXPECT_EQ(photo.size(), QSize(40, 40));
    EXPECT_EQ(pixelAt(photo, QPoint(20, 3)), QColor(Qt::blue));
    // A null image is how a picture that could not be had arrives. The avatar keeps its
    // placeholder, and the same callback can still deliver a real picture afterwards.
    images.pending(QImage());
    EXPECT_FALSE(photo.showsPhoto());
    // Deliberately not square: 10 by 30 has to fill a round area of 40. If it were fitted in
    // whole, blue would be left at the sides; the corner outside the circle has to stay
    // transparent.
    QImage red(10, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    images.pending(red);
    EXPECT_TRUE(photo.showsPhoto());
    EXPECT_EQ(pixelAt(photo, QPoint(20, 3)), QColor(Qt::red));
    EXPECT_EQ(pixelAt(photo, QPoint(0, 0)).alpha(), 0);
    // The fake is a local object and the current source is a process-wide pointer, so it is
    // withdrawn before the fake goes out of scope. The other tests that install one do the same.
    KitImageSource::setCurrent(nullptr);
}

// A widget rendered into a picture of another pixel ratio (a 2x image from a 1x screen)
// keeps its drawings at that picture's ratio, not its screen's: the avatar's edge is drawn
// in the picture's own pixels, not a 1x drawing doubled.
TEST(PaintCache, KeepsDrawingsAtThePixelRatioOfWhatIsPaintedOn)
{
    UserAvatar avatar({std::nullopt, u"Анна"_qs, u"Петрова"_qs, 17, std::nullopt, QColor(Qt::blue), std::nullopt,
                       std::nullopt});
    avatar.show();
    const auto render = [&](qreal dpr) {
        // The image is made in device pixels and then told its ratio. The avatar is 34 points
        // wide, so a ratio of 2 gives 68 pixels for the same drawing.
        QImage image(avatar.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        avatar.render(&image);
        return image;
    };
    // The 2x2 blocks of device pixels that are not one colour: none in a doubled drawing.
    const auto detailedBlocks = [](const QImage& image) {
        int blocks = 0;
        for (int y = 0; y + 1 < image.height(); y += 2)
            for (int x = 0; x + 1 < image.width(); x += 2) {
                const QRgb p = image.pixel(x, y);
                // The comparison yields 0 or 1, so each block counts at most once. The steps of 2
                // line the blocks up with the pixels a 1x drawing would be doubled from, where all
                // four pixels are equal and the count is 0.
                blocks += image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p;
            }
        return blocks;
    };
    const QImage sharp = render(2);
    EXPECT_GT(detailedBlocks(sharp), 20) << "the antialiased edge in 2x pixels";
    // The same picture as at 1x where it is one colour: the disc's middle and a corner.
    const QImage plain = render(1);
    // (34, 34) in the 68-pixel image and (17, 17) in the 34-pixel one are the same point of the
    // avatar. Equal colours there show that the sharper picture differs just in its detail and not
    // in place or content.
    EXPECT_EQ(sharp.pixelColor(34, 34), plain.pixelColor(17, 17));
    EXPECT_EQ(sharp.pixelColor(0, 0).alpha(), 0);

    // And the painter's own answer, inside and outside a render.
    struct Probe final : QWidget {
        qreal seen = 0;
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            seen = PaintCache::pixelRatio(painter);
        }
    } probe;
    probe.resize(10, 10);
    QImage twice(20, 20, QImage::Format_ARGB32_Premultiplied);
    twice.setDevicePixelRatio(2);
    probe.render(&twice);
    // Inside a render the painter's ratio is that of the image, 20 pixels for 10 points. After
    // grab() it has to be the widget's own again, so the ratio must be asked of the painter at
    // each paint and not remembered.
    EXPECT_EQ(probe.seen, 2);
    probe.grab();
    EXPECT_EQ(probe.seen, probe.devicePixelRatioF());
}

TEST(HubLinkRow, ClickRunsTheActionOnceAndHoverSpansTheCard)
{
    int runs = 0;
    HubSection section(std::nullopt, std::nullopt);
    auto* row = new HubLinkRow({u"Уведомления"_qs, u"gearshape"_qs, HubTint::red(), u"Вкл"_qs, 2, true, std::nullopt},
                               [&] { ++runs; }, section.card());
    section.addRow(row);
    section.resize(400, 60);
    section.show();
    EXPECT_GE(row->height(), 40);
    EXPECT_EQ(row->accessibleName(), u"Уведомления"_qs);
    // The count is spoken as words in the Russian form that goes with 2, not as a bare number. It
    // is joined to the row's value, because the badge is not read separately inside a link row.
    EXPECT_EQ(row->accessibleValue(), u"Вкл, 2 новых сообщения"_qs);
    // One element to a reader: the button named by the title, valued by the value and badge,
    // with nothing inside it read on its own.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->role(), QAccessible::Button);
    EXPECT_EQ(reader->text(QAccessible::Name), u"Уведомления"_qs);
    EXPECT_EQ(reader->text(QAccessible::Value), u"Вкл, 2 новых сообщения"_qs);
    EXPECT_EQ(reader->childCount(), 0);
    ASSERT_NE(row->label()->badge(), nullptr);
    EXPECT_EQ(row->label()->badge()->text(), u"2"_qs);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    EXPECT_EQ(runs, 1);
    // The card edge, 12 outside the row, turns with the hover.
    const QPoint edge(3, row->y() + row->height() / 2);
    // Grabbed from the card and not from the row, as the highlight reaches beyond the row's own
    // rectangle. An image of the row would not contain this pixel.
    const QColor before = section.card()->grab().toImage().pixelColor(edge);
    hover(row, true);
    EXPECT_NE(section.card()->grab().toImage().pixelColor(edge), before);
    hover(row, false);
    EXPECT_EQ(section.card()->grab().toImage().pixelColor(edge), before);
}

TEST(HubRowLabel, OptionalPartsAppearOnlyWhenGiven)
{
    // An empty value and a count of 0 are treated as not given, so the row has no label and no
    // badge for them. This differs from the icon button, where an empty badge text still makes a
    // badge.
    HubRowLabel bare({u"Язык"_qs, std::nullopt, HubTint::blue(), u""_qs, 0, false, std::nullopt});
    EXPECT_EQ(bare.tile(), nullptr);
    EXPECT_EQ(bare.valueLabel(), nullptr);
    EXPECT_EQ(bare.badge(), nullptr);
    EXPECT_EQ(bare.chevron(), nullptr);
    HubRowLabel full({u"Язык"_qs, u"gearshape"_qs, HubTint::blue(), u"Русский"_qs, 150, true, QColor(Qt::red)});
    EXPECT_NE(full.tile(), nullptr);
    // The count is shown in full; there is no upper limit after which it would be shortened.
    EXPECT_EQ(full.badge()->text(), u"150"_qs);
    EXPECT_NE(full.chevron(), nullptr);
    EXPECT_EQ(full.titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(full.valueLabel()->palette().color(QPalette::WindowText),
              withOpacity(ViewTheme::current().colors().text, 0.75));
    EXPECT_GE(full.minimumHeight(), 40);
}

TEST(HubRowLabel, OnItsOwnHidesBadgeAndChevronFromReaders)
{
    HubRowLabel row({u"Чаты"_qs, std::nullopt, HubTint::blue(), u"Все"_qs, 3, true, std::nullopt});
    row.show();
    // Standing alone, the row offers its title and value to a reader, and the badge and chevron
    // are marked invisible there although they are drawn. Inside a link row the children are left
    // out altogether and the button speaks for them.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row.badge())->state().invisible);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row.chevron())->state().invisible);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row.titleLabel())->state().invisible);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row.valueLabel())->state().invisible);
}

// The tile is decoration: a reader passes it, alone as in a row, and reads the title.
TEST(HubIcon, IsHiddenFromReaders)
{
    HubIcon icon(u"gearshape"_qs, HubTint::gray(), 24);
    icon.show();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&icon)->state().invisible);
    HubRowLabel row({u"Язык"_qs, u"gearshape"_qs, HubTint::blue(), u""_qs, 0, false, std::nullopt});
    row.show();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(row.tile())->state().invisible);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row.titleLabel())->state().invisible);
}

TEST(SymbolMark, IsHiddenFromReaders)
{
    QWidget holder;
    auto* mark = new SymbolMark(u"trash"_qs, Qt::red, 24, 20, &holder);
    holder.show();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(mark)->state().invisible);
    // Skipped by a reader walking its holder.
    QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(&holder);
    // Allows both ways of skipping the mark. It may be missing from the holder's children, or it
    // may be listed and marked invisible; what must not happen is that it is listed as a visible
    // element.
    for (int i = 0; i < parent->childCount(); ++i)
        EXPECT_FALSE(parent->child(i)->object() == mark && !parent->child(i)->state().invisible);
}

// Between the title and what follows it: the row's spacing, a gap of at least 6 and the
// spacing again; with nothing after it, the title ends 18 before the row's trailing edge.
TEST(HubRowLabel, TheTitleKeepsItsGapOfThirtyBeforeTheValueAndEighteenBeforeTheEdge)
{
    const QString longTitle = u"Очень длинное название строки настроек, которое не помещается в одну строку"_qs;
    HubRowLabel withValue({longTitle, std::nullopt, HubTint::blue(), u"Русский"_qs, 0, false, std::nullopt});
    withValue.resize(320, 60);
    withValue.show();
    QCoreApplication::processEvents();
    // The title is too long for the row, so it takes all it can get and the gap shrinks to its
    // minimum: 12 + 6 + 12 = 30. The -1 is needed because right() is the last pixel inside the
    // title.
    EXPECT_EQ(withValue.valueLabel()->geometry().left() - withValue.titleLabel()->geometry().right() - 1, 30);

    HubRowLabel alone({longTitle, std::nullopt, HubTint::blue(), std::nullopt, 0, false, std::nullopt});
    alone.resize(320, 60);
    alone.show();
    QCoreApplication::processEvents();
    // Without a value just one spacing and the gap remain, 12 + 6 = 18.
    EXPECT_EQ(alone.width() - alone.titleLabel()->geometry().right() - 1, 18);
}

// A title longer than two lines ends its second line with «…»; the label still holds the
// whole title. A short one shows as it is.
TEST(HubRowLabel, ALongTitleEndsItsSecondLineWithAnEllipsis)
{
    const QString longTitle =
        u"Очень длинное название строки настроек, которое не помещается ни в одну, ни в две строки этой узкой карточки"_qs;
    HubRowLabel row({longTitle, std::nullopt, HubTint::blue(), std::nullopt, 0, false, std::nullopt});
    row.resize(220, 60);
    row.show();
    QCoreApplication::processEvents();
    // titleLabel() is declared with a more general type. The cast is not checked at run time, so
    // it holds only as long as the row really makes its title a LineLimitedLabel.
    auto* title = static_cast<LineLimitedLabel*>(row.titleLabel());
    const QStringList lines = title->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(u"…"_qs)) << lines.last().toStdString();
    // The stored text must stay complete: the ellipsis belongs to what is drawn. A shortened text
    // could not be laid out again in full when the row becomes wider.
    EXPECT_EQ(title->text(), longTitle);
    EXPECT_LE(title->height(), 2 * QFontMetrics(title->font()).lineSpacing() + 1);

    HubRowLabel shortRow({u"Язык"_qs, std::nullopt, HubTint::blue(), std::nullopt, 0, false, std::nullopt});
    shortRow.resize(220, 60);
    shortRow.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(static_cast<LineLimitedLabel*>(shortRow.titleLabel())->shownLines(), QStringList{u"Язык"_qs});
}

// The row keeps no truth of its own: it reads the state through the first function and writes it
// through the second. Both capture locals of the test by reference, which are declared first and
// so outlive the row.
TEST(HubToggleRow, OneClickAnywhereFlipsOnce)
{
    bool on = false;
    int writes = 0;
    HubToggleRow row(u"Звуки"_qs, u"Короткий звук"_qs, std::nullopt, HubTint::green(),
                     {[&] { return on; }, [&](bool v) {
                          on = v;
                          ++writes;
                      }});
    row.resize(400, 60);
    row.show();
    EXPECT_GE(row.height(), 40);
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.titleLabel()->geometry().center());
    EXPECT_TRUE(on);
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.subtitleLabel()->geometry().center());
    EXPECT_FALSE(on);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(row.width() - 80, row.height() / 2));
    EXPECT_TRUE(on);
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_FALSE(on);
    EXPECT_FALSE(row.toggle()->isChecked());
    // Four clicks, four writes. The switch lies inside a row that is itself clickable, so a click
    // on it could be handled by both; that would flip the value back and count two writes.
    EXPECT_EQ(writes, 4);
}

TEST(HubToggleRow, ItsSwitchReachedByTabIsOutlinedAndSpaceFlipsIt)
{
    bool on = false;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    column->addWidget(field);
    auto* row = new HubToggleRow(u"Звуки"_qs, std::nullopt, std::nullopt, HubTint::green(),
                                 {[&] { return on; }, [&](bool v) { on = v; }}, &window);
    column->addWidget(row);
    window.resize(400, 120);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAbstractButton* toggle = row->toggle();
    const auto edge = [&] {
        const QImage image = toggle->grab().toImage();
        // The top middle pixel of the switch, where the outline runs. The image is in device
        // pixels, so the point is multiplied by its ratio.
        return image.pixelColor(QPoint(toggle->width() / 2, 0) * image.devicePixelRatio());
    };
    const KitColors& colors = ViewTheme::current().colors();
    const QColor plain = edge();
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    const QColor focused = edge();
    EXPECT_NE(focused, plain);
    // The distance is summed over the three channels, and anything under 60 counts as the accent.
    // An exact match would fail on an antialiased edge that is blended with what lies under it.
    EXPECT_LT(std::abs(focused.red() - colors.primary.red()) + std::abs(focused.green() - colors.primary.green())
                  + std::abs(focused.blue() - colors.primary.blue()),
              60)
        << focused.name().toStdString();
    // Space is sent to the switch, which has the focus. Both the bound value and the switch's own
    // state have to change, since the one is what gets stored and the other is what gets drawn.
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(on);
    EXPECT_TRUE(toggle->isChecked());
    // On the accent's track the outline takes the text's colour.
    const QColor checked = edge();
    EXPECT_LT(std::abs(checked.red() - colors.text.red()) + std::abs(checked.green() - colors.text.green())
                  + std::abs(checked.blue() - colors.text.blue()),
              90)
        << checked.name().toStdString();
}

// An absent header differs from an empty one: nullopt makes no widget, an empty string makes one.
// A caller who wants to fill the header in later therefore has to pass an empty string.
TEST(HubSection, LeavesOutOnlyAbsentHeaderAndFooter)
{
    HubSection bare(std::nullopt, std::nullopt);
    EXPECT_EQ(bare.header(), nullptr);
    EXPECT_EQ(bare.footer(), nullptr);
    HubSection empty(u""_qs, u""_qs);
    ASSERT_NE(empty.header(), nullptr);
    ASSERT_NE(empty.footer(), nullptr);
}

// The heading role lets a reader jump from section to section. The description has to be empty, or
// the reader would add something after the heading's name.
TEST(HubSection, TheHeaderReadsAsAHeadingOfItsText)
{
    HubSection section(u"Уведомления"_qs, std::nullopt);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(section.header());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Heading);
    EXPECT_EQ(read->text(QAccessible::Name), u"Уведомления"_qs);
    EXPECT_TRUE(read->text(QAccessible::Description).isEmpty());
}

// The page scrolls, and scroll areas in Qt accept focus by default, which would put an extra stop
// between or after the controls. Tab from the last control has to come round to the first one
// directly.
TEST(HubPage, TabGoesFromControlToControlWithNoStopOnThePage)
{
    HubPage page(620);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    page.addBlock(first);
    page.addBlock(second);
    page.resize(600, 400);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);
}

TEST(HubPage, CentresAColumnOfAtMostTheMaximumWidth)
{
    HubPage page(620);
    page.addBlock(new HubSection(u"Основные"_qs, std::nullopt));
    page.resize(1000, 500);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.column()->width(), 620);
    const int left = page.column()->x();
    // With a viewport of 1000 the column of 620 starts at 190. The viewport's width is used
    // because a vertical scroll bar takes its room from it, and the 1 covers an odd remainder.
    EXPECT_NEAR(left, (page.viewport()->width() - 620) / 2, 1);
    page.resize(400, 500);
    QApplication::processEvents();
    // Below the maximum the column takes the whole width of the viewport and no longer has side
    // margins of its own.
    EXPECT_EQ(page.column()->width(), page.viewport()->width());
}

// A pane narrower than what a block cannot give up (a check box's whole text) scrolls
// sideways instead of cutting the text, and a wrapped note beside a button keeps its lines.
TEST(HubPage, APaneNarrowerThanABlocksLeastWidthScrollsSidewaysAndCutsNothing)
{
    HubPage page(620);
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    auto* box = new QCheckBox(u"Открывать программу при входе в систему рабочего стола"_qs, block);
    column->addWidget(box);
    auto* row = new QHBoxLayout;
    auto* note = new QLabel(u"Уведомления выключены. Включите их кнопкой справа, и они снова придут."_qs, block);
    note->setWordWrap(true);
    // The stretch gives the note all the width the button leaves. It is the part that can yield by
    // wrapping, while the button needs its full text.
    row->addWidget(note, 1);
    row->addWidget(new QPushButton(u"Разрешить…"_qs, block));
    column->addLayout(row);
    page.addBlock(block);
    page.resize(260, 500);
    page.show();
    test::settleLayout();
    EXPECT_GE(box->width(), box->sizeHint().width());
    // Asks for the height the text needs at the width the note was really given. A note laid out
    // for a greater width would be too low here and lose its last lines.
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    EXPECT_TRUE(page.horizontalScrollBar()->isVisible());
    // Wide enough, no sideways bar and the column at the pane's width.
    page.resize(700, 500);
    test::settleLayout();
    EXPECT_FALSE(page.horizontalScrollBar()->isVisible());
    EXPECT_EQ(page.column()->width(), 620);
}

TEST(ViewKitTexts, AToggleRowOfAPageShowsItsWholeTitleAndSubtitleFromTheWindowsMinimumWidthUp)
{
    const QSize least = MainWindow::kMinimumSize;
    HubPage page(620);
    auto* section = new HubSection(u"Уведомления"_qs, u"Изменения сохраняются сразу."_qs, &page);
    // Static, so the two functions of the switch need no capture and the value does not depend on
    // the lifetime of the test's locals.
    static bool preview = true;
    section->addRow(new HubToggleRow(u"Показывать текст сообщения в уведомлении на экране блокировки"_qs,
                                     u"Отправитель и первые строки видны, даже когда компьютер заблокирован"_qs,
                                     u"phone"_qs, HubTint::red(), {[] { return preview; }, [](bool on) { preview = on; }},
                                     section));
    page.addBlock(section);
    page.resize(least);
    page.show();
    // Tries the page at widths from the window's minimum up to 1400. Each text found cut off adds
    // a failure of its own and the loop goes on, so a single run names all of them.
    for (const test::ClippedText& clipped : test::clippedAcrossWidths(page, least.width(), 1400, least.height()))
        ADD_FAILURE() << clipped.describe();
}

TEST(ViewKitTexts, TheToastShowsItsWholeTextFromTheWindowsMinimumWidthUp)
{
    const QSize least = MainWindow::kMinimumSize;
    QWidget host;
    Toast toast(&host);
    host.show();
    // Keeps the notice up while the widths are gone through. If it were cleared halfway, the
    // remaining widths would be checked without any text.
    toast.timer().setInterval(600'000);
    toast.setMessage(u"Показывать текст сообщения в уведомлении на экране блокировки и в центре уведомлений"_qs);
    // In its place once it has slid in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast.geometry().bottom() < host.height() - 10; }, 5000));
    for (const test::ClippedText& clipped : test::clippedAcrossWidths(host, least.width(), 1400, least.height()))
        ADD_FAILURE() << clipped.describe();
}

TEST(ViewKitGallery, RendersLightAndDarkPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList files = ViewKitGallery::renderAll(dir.path());
    // The gallery, a viewed ring's question and the photo sheet, each light and dark.
    ASSERT_EQ(files.size(), 6);
    for (const QString& file : files)
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    // The slash in front ties the match to the beginning of a file name, so a file that has the
    // word later in its name is not picked up.
    const QStringList galleries = files.filter(QStringLiteral("/gallery-"));
    ASSERT_EQ(galleries.size(), 2);
    for (const QString& file : galleries)
        EXPECT_GT(QImage(file).width(), 400);
    // The corner pixel shows the page's background. A difference between the two pictures shows
    // that the theme really changed between them and that the same picture was not saved twice.
    EXPECT_NE(QImage(galleries[0]).pixelColor(5, 5), QImage(galleries[1]).pixelColor(5, 5));
}

} // namespace qelt

namespace qelt {

namespace {
// Grabs the host and not the backdrop, so the pixel is the result of the backdrop painted over the
// host's own fill. That is what makes it possible to see that nothing at all was drawn.
QColor sample(QWidget& host, QPoint at)
{
    return host.grab().toImage().pixelColor(at);
}
} // namespace

TEST(HeritageBackground, DrawsNothingWithoutAnAddressAndOnlyTheScrimUntilThePictureComes)
{
    FakeImages images;
    KitImageSource::setCurrent(&images);
    QWidget host;
    host.resize(200, 200);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    host.setPalette(pal);
    // The host paints a known blue under the backdrop. Any other colour at the sampled point then
    // comes from the scrim or from the picture.
    host.setAutoFillBackground(true);
    auto* backdrop = new HeritageBackground(0.5, false, &host);
    backdrop->resize(host.size());
    host.show();
    const QPoint bottom(100, 199);
    EXPECT_EQ(sample(host, bottom), QColor(0, 0, 255));
    backdrop->setImageURL(u"not a url"_qs);
    EXPECT_EQ(sample(host, bottom), QColor(0, 0, 255));
    // An address that cannot be used has to be treated like none: no scrim and no request to the
    // image source.
    EXPECT_TRUE(images.urls.isEmpty());

    backdrop->setImageURL(u"https://cdn.example.org/h.jpg"_qs);
    ASSERT_EQ(images.urls.size(), 1);
    // The state between asking for the picture and getting it. The scrim alone already darkens the
    // bottom, so text above it stays readable while the picture loads; this colour is the
    // reference for the checks after it.
    const QColor scrimOnly = sample(host, bottom);
    EXPECT_NE(scrimOnly, QColor(0, 0, 255));
    QImage red(50, 100, QImage::Format_RGB32);
    red.fill(Qt::red);
    images.pending(red);
    // Its colours are prepared away from the GUI thread, then its softening for this size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backdrop->hasPicture(); }, 5000));
    EXPECT_GT(sample(host, bottom).red(), scrimOnly.red());
    // A second step with a result of its own. The picture is first shown unsoftened and then
    // replaced by the version made for the current size, so the two states are waited for one
    // after the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backdrop->hasSoftenedPicture(); }, 5000));
    EXPECT_GT(sample(host, QPoint(100, 100)).red(), scrimOnly.red());
    KitImageSource::setCurrent(nullptr);
}

TEST(HeritageBackground, StrongScrimDarkensOnlyTheBottomAndClicksPassThrough)
{
    EXPECT_DOUBLE_EQ(HeritageBackground::scrimBottom(false), 0.45);
    EXPECT_DOUBLE_EQ(HeritageBackground::scrimBottom(true), 0.62);
    QWidget host;
    host.resize(200, 100);
    int clicks = 0;
    auto* below = new IconButton(u"xmark"_qs, u"x"_qs, 14, std::nullopt, [&] { ++clicks; }, &host);
    below->move(10, 10);
    // Made after the button and therefore stacked above it, covering the whole host. A click can
    // reach the button just because the backdrop lets mouse events through.
    auto* backdrop = new HeritageBackground(0.1, true, &host);
    backdrop->resize(host.size());
    backdrop->setImageURL(u"https://cdn.example.org/h.jpg"_qs);
    host.show();
    EXPECT_EQ(host.childAt(QPoint(20, 20)), below);
    // QTest delivers the click directly to the widget it is given and does no search of its own.
    // The target is therefore looked up with childAt, which passes over widgets that are
    // transparent for mouse events.
    QTest::mouseClick(host.childAt(QPoint(20, 20)), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// The published address is shared by the backdrops of the process. One that exists already has to
// react to the publication, and one made later has to pick the address up at construction.
TEST(HeritageBackground, EveryBackdropFollowsThePublishedAddressAndScreenReadersSkipIt)
{
    FakeImages images;
    KitImageSource::setCurrent(&images);
    QWidget host;
    auto* before = new HeritageBackground(0.1, false, &host);
    EXPECT_FALSE(before->drawsAnything());

    HeritageBackground::publishImageURL(u"https://cdn.example.org/h.jpg"_qs);
    EXPECT_TRUE(before->drawsAnything());
    // A backdrop made later, with no address given, starts with the published one.
    auto* after = new HeritageBackground(0.1, true, &host);
    EXPECT_TRUE(after->drawsAnything());
    // Each of the two backdrops has asked for the picture itself, so the same address is requested
    // twice.
    EXPECT_EQ(images.urls.size(), 2);

    delete before;
    // The first backdrop is already deleted, so this publication must not reach it any more. It
    // also withdraws the address, which would otherwise be picked up by backdrops in later tests.
    HeritageBackground::publishImageURL(std::nullopt);
    EXPECT_FALSE(after->drawsAnything());

    host.resize(100, 100);
    after->resize(host.size());
    host.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(after);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_EQ(element->role(), QAccessible::NoRole);
    KitImageSource::setCurrent(nullptr);
}

// The softening is 1.5 points at the size the picture is shown, whatever its own size,
// and its edges fade into what lies around it.
TEST(HeritageBackground, TheSofteningIsOneAndAHalfPointsAtTheShownSizeAndFadesAtTheEdges)
{
    // Red on the left half, blue on the right: the width of the blend is the softening.
    const auto halves = [](int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 255));
        // The painter is a temporary and ends with this statement, so the image is complete when
        // it is returned.
        QPainter(&image).fillRect(0, 0, width / 2, height, QColor(255, 0, 0));
        return image;
    };
    // Device pixels across the middle row where the colour is neither half's.
    const auto blend = [](const QImage& image, int margin) {
        const int y = image.height() / 2;
        int mixed = 0;
        for (int x = margin; x < image.width() - margin; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts pixels whose red lies between about 10 and 90 percent. The pure halves, with
            // red at 255 and 0, are left out, and so are their faintest traces.
            mixed += c.red() > 25 && c.red() < 230;
        }
        return mixed;
    };
    for (const qreal dpr : {1.0, 2.0}) {
        // The size the picture is shown at, in device pixels: 400 by 200 at a ratio of 1 and 800
        // by 400 at 2. Both sources have the same 2:1 shape, so no cropping moves the seam.
        const QSize shown = QSize(400, 200) * dpr;
        int margin = 0;
        const QImage small = HeritageBackground::softened(halves(800, 400), shown, dpr, &margin);
        // Writes margin again. Both pictures are made for the same shown size and ratio, and the
        // measurements below count on one margin serving both.
        const QImage large = HeritageBackground::softened(halves(2048, 1024), shown, dpr, &margin);
        const int smallBlend = blend(small, margin);
        const int largeBlend = blend(large, margin);
        // If the softening were applied in the source's own pixels, the blend of the 2048-pixel
        // picture would come out narrower than that of the 800-pixel one after scaling down. Equal
        // widths show that it is applied at the shown size.
        EXPECT_NEAR(smallBlend, largeBlend, 1) << dpr;
        // About three points of blend across the seam: 1.5 to each side.
        EXPECT_GE(smallBlend, int(3 * dpr)) << dpr;
        // In device pixels the blend has to lie between 3 and 8 at a ratio of 1, and between 6 and
        // 16 at 2. The upper bound leaves room for the long tails of a blur.
        EXPECT_LE(smallBlend, int(8 * dpr)) << dpr;
        // The outer edge is part clear: no solid rim.
        const int alpha = small.pixelColor(margin, small.height() / 2).alpha();
        EXPECT_LT(alpha, 230) << dpr;
        EXPECT_GT(alpha, 25) << dpr;
        // A quarter of the way in, far from the edge and from the seam, the picture has to be
        // fully opaque. The fading may affect the rim and nothing more.
        EXPECT_EQ(small.pixelColor(small.width() / 4, small.height() / 2).alpha(), 255) << dpr;
    }
}

// A very wide picture has to come out no wider than the limit, which bounds the memory and the
// work of softening it. Pure red shows the loss of saturation best: its red falls below 255 and
// some green appears.
TEST(HeritageBackground, PreparedPictureIsLessSaturatedAndBounded)
{
    QImage red(3000, 10, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    const QImage shown = HeritageBackground::prepared(red);
    EXPECT_LE(shown.width(), HeritageBackground::kMaxSide);
    const QColor c = shown.pixelColor(shown.width() / 2, 5);
    EXPECT_LT(c.red(), 255);
    EXPECT_GT(c.green(), 0);
}

} // namespace qelt

namespace qelt {

// The colour is looked for in the painted page, because the palette of the label alone would not
// show whether it survives being nested in a row, a card and a page.
TEST(HubLinkRow, TitleColourShowsInsideAPage)
{
    HubPage page(620);
    auto* section = new HubSection(std::nullopt, std::nullopt, &page);
    section->addRow(new HubLinkRow({u"Выйти"_qs, std::nullopt, HubTint::gray(), std::nullopt, 0, false, QColor(Qt::red)},
                                   {}, section));
    page.addBlock(section);
    page.resize(600, 300);
    page.show();
    QApplication::processEvents();
    const QImage image = page.grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Counts pixels that are clearly red and leaves out the paler ones at the letters'
            // antialiased edges. More than 10 of them are enough to tell text from a stray pixel.
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(red, 10);
}

} // namespace qelt

namespace qelt {

TEST(IconButton, BadgeSticksOutPastTheCornerAndGoesWithTheButton)
{
    QWidget host;
    host.resize(100, 60);
    auto* button = new IconButton(u"magnifyingglass"_qs, u"Поиск"_qs, 14, u"3"_qs, {});
    // The badge was made while the button had no parent. It has to move along to the host here,
    // because it is the button's sibling: as a child it would be cut off at the button's edge.
    button->setParent(&host);
    button->move(30, 20);
    host.show();
    QPointer<CountBadge> badge = button->badge();
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->parentWidget(), &host);
    EXPECT_TRUE(badge->isVisible());
    // The button starts at 30 and is 30 wide, so its edge is at 60; the badge ends 4 further out,
    // at 64. Its top is at 18, 2 above the button's.
    EXPECT_EQ(badge->geometry().right() + 1, 30 + 30 + 4);
    EXPECT_EQ(badge->y(), 20 - 2);
    delete button;
    // As a child of the host the badge would outlive the button by Qt's rules. The button has to
    // remove it itself, which the QPointer shows.
    EXPECT_FALSE(badge);
}

} // namespace qelt

namespace qelt {

// A hub tile's white symbol is semibold: wider strokes than the regular symbol on the same tile.
TEST(HubIcon, TheTilesSymbolIsSemibold)
{
    const auto whiteOf = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qRed(image.pixel(x, y)); // the tile is blue: red is the symbol's white
        return sum;
    };
    HubIcon tile(QStringLiteral("gearshape"), QColor(0, 0, 255), 24);
    QImage drawn(tile.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(QColor(0, 0, 255));
    // Only the children flag is passed, so no window background is painted and the blue filled in
    // before remains under the symbol.
    tile.render(&drawn, {}, {}, QWidget::DrawChildren);
    QImage regular(tile.size(), QImage::Format_ARGB32_Premultiplied);
    regular.fill(QColor(0, 0, 255));
    {
        QPainter p(&regular);
        // The reference has to use the same symbol size, centred in the same 24 by 24. Then the
        // stroke width is the one thing left that can change the amount of white.
        const double box = KitIcons::boxFor(HubIcon::symbolSize(24));
        KitIcons::paint(p, QStringLiteral("gearshape"), QRectF((24 - box) / 2, (24 - box) / 2, box, box), Qt::white);
    }
    ASSERT_GT(whiteOf(regular), 0);
    // At least 15 percent more ink than the regular symbol. Small differences from placing or
    // antialiasing stay below that, so a regular symbol in the tile would not pass.
    EXPECT_GT(whiteOf(drawn), 1.15 * whiteOf(regular));
}

// The no-internet mark is the semibold symbol; the cloud marks keep the regular one.
TEST(NetStatusLabel, TheNoInternetMarkIsSemiboldTheOthersRegular)
{
    // Adds up the opacity of all pixels. Partly covered pixels count by their share, which makes
    // the sum a measure of the symbol's area and so of its stroke width.
    const auto alphaOf = [](const QImage& image) {
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y));
        return sum;
    };
    // The bounds are for the ratio of the drawn ink to the regular symbol's. From 1.15 to 2 means
    // visibly heavier strokes; 0.98 to 1.02 means the same symbol apart from rounding.
    const struct {
        NetStatus status;
        const char* symbol;
        double least, most;
    } cases[] = {
        {NetStatus::noInternet, "wifi.slash", 1.15, 2.0},
        {NetStatus::serviceUnavailable, "exclamationmark.icloud", 0.98, 1.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        NetStatusLabel label(c.status, KitTextStyle::footnote, std::nullopt);
        label.resize(300, 30);
        QWidget* mark = nullptr;
        // The mark has no accessor, so it is found as the direct child that is not a label. This
        // holds as long as the line consists of its texts and one mark.
        for (QWidget* child : label.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QLabel*>(child))
                mark = child;
        ASSERT_TRUE(mark);
        QImage drawn(mark->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        mark->render(&drawn, {}, {}, QWidget::DrawChildren);
        QImage regular(mark->size(), QImage::Format_ARGB32_Premultiplied);
        regular.fill(Qt::transparent);
        {
            QPainter p(&regular);
            // Drawn in the same colour as the mark has to have. A translucent colour would
            // otherwise enter the sums of alpha on one side only and shift the ratio.
            KitIcons::paint(p, QString::fromLatin1(c.symbol), QRectF(regular.rect()),
                            ViewTheme::current().colors().textSecondary);
        }
        ASSERT_GT(alphaOf(regular), 0);
        const double ratio = alphaOf(drawn) / alphaOf(regular);
        EXPECT_GE(ratio, c.least);
        EXPECT_LE(ratio, c.most);
    }
}

TEST(NetStatusLabel, ALongTextStaysOnOneLineShortenedAtTheEnd)
{
    QWidget host;
    auto* label = new NetStatusLabel(NetStatus::serviceUnavailable, KitTextStyle::title2, std::nullopt, &host);
    label->setGeometry(0, 0, 120, 30);
    host.show();
    QApplication::processEvents();
    const QString shown = label->textLabel()->text();
    EXPECT_TRUE(shown.endsWith(u"…"_qs)) << shown.toStdString();
    EXPECT_LT(shown.size(), label->fullText().size());
    EXPECT_EQ(label->accessibleName(), u"Сервис VAMO временно недоступен"_qs);
    // Made wide again, the label has to show the whole text. It must therefore shorten from the
    // full text each time and not from what it last showed.
    label->setGeometry(0, 0, 800, 30);
    QApplication::processEvents();
    EXPECT_EQ(label->textLabel()->text(), u"Сервис VAMO временно недоступен"_qs);
}

// A plain push button looks as it does at rest while held down, and after a click on it; Tab
// gives it the accent outline instead of the style's focus frame.
TEST(PlainPushButton, HeldDownItLooksAtRestAndTabShowsTheAccentOutline)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* button = new PlainPushButton(QStringLiteral("Добавить вариант"), &window);
    button->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(before);
    column->addWidget(button);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The look at rest, kept as a whole image. The held-down state and the state after a click are
    // compared with it pixel by pixel, so any pressed shade or focus frame would show.
    const QImage rest = button->grab().toImage();
    button->setDown(true);
    EXPECT_EQ(button->grab().toImage(), rest);
    button->setDown(false);
    // Stands for the focus a click leaves behind. Focus with this reason must not bring up the
    // outline that Tab brings up further down.
    button->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_EQ(button->grab().toImage(), rest);
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    const QImage focused = button->grab().toImage();
    // One pixel below the top edge, in the middle, where the outline passes. The point is scaled
    // by the image's ratio, as the image is in device pixels.
    const QColor edge = focused.pixelColor(QPoint(button->width() / 2, 1) * focused.devicePixelRatio());
    const QColor accent = ViewTheme::current().colors().primary;
    EXPECT_LT(std::abs(edge.red() - accent.red()) + std::abs(edge.green() - accent.green())
                  + std::abs(edge.blue() - accent.blue()),
              60)
        << edge.name().toStdString();
}

} // namespace qelt

TEST(KitAccessible, ALeafTakesItsRoleWhetherItsTextCameBeforeOrAfter)
{
    // A label made with its text has Qt's element already; the role must still be the leaf's.
    QLabel before(QStringLiteral("Ответы"));
    qelt::setAccessibleLeaf(&before, QAccessible::Heading);
    QLabel after;
    qelt::setAccessibleLeaf(&after, QAccessible::Heading);
    // Here the order is reversed: the role is set on a label without text, and the text comes
    // later. Setting a text must not give the label back its default role.
    after.setText(QStringLiteral("Ответы"));
    for (QLabel* label : {&before, &after}) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(label);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->role(), QAccessible::Heading);
        // A leaf has nothing beneath it for a reader to step into, whichever of the two calls came
        // first.
        EXPECT_EQ(read->childCount(), 0);
    }
}
