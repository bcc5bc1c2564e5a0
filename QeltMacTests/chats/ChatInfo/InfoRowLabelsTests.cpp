/*
 * Checks the layout, drawing, interaction and accessibility of the row widgets that make up an
 * info page. Most tests build a row, give it a fixed size, show it and process the pending events,
 * because positions and visibility are settled only after that layout pass. Drawing is checked by
 * rendering a widget onto a clear image and comparing pixels or summing their opacity. State such
 * as a switch's value stays with the test, which plays the row's owner and passes functions for
 * reading and writing it.
 */
#include "ChatInfo/InfoRowLabels.h"

#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qelt {

TEST(InfoRowLabels, ANavigationRowWithoutIconStartsItsTitleAtThePadding)
{
    // With an icon the title moves right by the icon column and one more gap of 12; without one no
    // empty column may remain, so it starts at 12.
    for (const bool withIcon : {false, true}) {
        InfoNavigationRow row(withIcon ? std::optional<QString>(QStringLiteral("star")) : std::nullopt,
                              QStringLiteral("Избранные"), QStringLiteral("Нет"));
        row.resize(320, 40);
        row.show();
        QApplication::processEvents();
        EXPECT_EQ(row.titleLabel()->x(), withIcon ? 12 + InfoIcon::columnWidth + 12 : 12) << withIcon;
        EXPECT_EQ(row.height(), 40);
        EXPECT_TRUE(row.valueLabel()->isVisible());
        // The value sits at the trailing end, before the chevron.
        EXPECT_GT(row.valueLabel()->x(), 200);
        // Taking the value away hides its label but keeps the widget, so the pointer from
        // valueLabel() can still be asked.
        row.setValue(std::nullopt);
        EXPECT_FALSE(row.valueLabel()->isVisible());
    }
}

// The title never runs closer to what follows it than the row's spacing on both sides of
// the row's spacer: 12 + 4 + 12 before a value or the chevron, 12 + 8 + 12 before a switch,
// 12 + 0 + 12 before a list row's badge or chevron.
TEST(InfoRowLabels, TheTitleKeepsTheSpacersRoomBeforeWhatFollows)
{
    // The title has to be too long for a row 300 wide. A short one would leave spare room, the
    // spacer would stretch, and the gap would no longer be the minimum that the test measures.
    const QString longTitle = QStringLiteral("Очень длинное название строки, которому не хватает места");
    InfoNavigationRow withValue(QStringLiteral("star"), longTitle, QStringLiteral("Нет"));
    InfoNavigationRow withoutValue(QStringLiteral("star"), longTitle, std::nullopt);
    InfoToggleRow toggle(QStringLiteral("bell.slash"), longTitle, {[] { return false; }, [](bool) {}});
    InfoListRow::Content content;
    content.avatar.radius = 17;
    content.avatar.firstName = QStringLiteral("Анна");
    content.title = longTitle;
    content.badge = QStringLiteral("Админ");
    InfoListRow withBadge(content);
    content.badge.reset();
    content.chevron = true;
    InfoListRow withChevron(content);

    // The two edges are functions and not numbers because the cases are built before the rows are
    // resized and shown; they are read only after the layout has run.
    struct Case {
        const char* name;
        QWidget* row;
        std::function<int()> titleRight;
        std::function<int()> nextLeft;
        int gap;
    };
    const auto rightOf = [](const QWidget* w) { return [w] { return w->x() + w->width(); }; };
    const auto leftOf = [](const QWidget* w) { return [w] { return w->x(); }; };
    // The chevron is the row's last child.
    const auto lastChild = [](const QWidget* row) {
        // The children are collected once, but their visibility and position are read at each
        // call. The result is the largest left edge among the visible ones, which is the chevron's
        // as long as nothing visible starts further right.
        const QList<QWidget*> children = row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return [row, children] {
            int right = 0;
            for (const QWidget* child : children)
                if (child->isVisible())
                    right = std::max(right, child->x());
            return right;
        };
    };
    const std::vector<Case> cases = {
        {"navigation with value", &withValue, rightOf(withValue.titleLabel()), leftOf(withValue.valueLabel()), 28},
        {"navigation without value", &withoutValue, rightOf(withoutValue.titleLabel()), lastChild(&withoutValue), 28},
        {"toggle", &toggle, rightOf(toggle.titleLabel()), leftOf(toggle.toggle()), 32},
        {"list with badge", &withBadge, rightOf(withBadge.titleLabel()), leftOf(withBadge.badgeLabel()), 24},
        {"list with chevron", &withChevron, rightOf(withChevron.titleLabel()), lastChild(&withChevron), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.row->resize(300, 50);
        c.row->show();
        QApplication::processEvents();
        // Left edge of the next element minus right edge of the title: a title ending at 200
        // before a value starting at 228 gives the 28 expected of a navigation row.
        EXPECT_EQ(c.nextLeft() - c.titleRight(), c.gap);
    }
}

TEST(InfoRowLabels, AnAddRowsTitleStands12AfterItsDisc)
{
    InfoAddRow row(QStringLiteral("plus"), QStringLiteral("Добавить участников"));
    row.resize(320, 48);
    row.show();
    QApplication::processEvents();
    // 10 of padding, the 34-point disc, then the row's 12.
    EXPECT_EQ(row.titleLabel()->x(), 10 + 34 + 12);
    EXPECT_EQ(row.height(), 48);
}

// The add row's symbol is the 15-point medium one on its tinted disc.
TEST(InfoRowLabels, AnAddRowsSymbolIsMedium)
{
    InfoAddRow row(QStringLiteral("plus"), QStringLiteral("Добавить участников"));
    row.resize(320, 48);
    row.show();
    QApplication::processEvents();
    // The row is rendered with its children but without a window background, so pixels it does not
    // paint stay transparent and can be compared exactly with the image drawn by hand below.
    QImage shown(row.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    row.render(&shown, {}, {}, QWidget::DrawChildren);
    const QColor primary = ViewTheme::current().colors().primary;
    // The disc is centred in the row's height: (48 - 34) / 2 = 7, so it covers 10 to 44 across and
    // 7 to 41 down.
    const QRectF disc(10, (48 - 34) / 2.0, 34, 34);
    // Draws the expected disc and symbol in the same place and order as the row has to: the tinted
    // circle first, then the glyph centred on it. The comparison is pixel for pixel, so
    // antialiasing, tint and glyph box all have to agree.
    const auto painted = [&](KitIcons::Weight weight) {
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, 0.14));
        p.drawEllipse(disc);
        const double g = KitIcons::boxFor(15);
        KitIcons::paint(p, QStringLiteral("plus"), QRectF(disc.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), primary,
                        weight);
        p.end();
        return image.copy(disc.toAlignedRect());
    };
    // Both images are cropped to the disc, which ends at 44, so the title starting at 56 takes no
    // part in the comparison.
    const QImage symbol = shown.copy(disc.toAlignedRect());
    EXPECT_EQ(symbol, painted(KitIcons::Weight::medium));
    // Shows that the two weights really differ for this symbol; without it the equality above
    // could hold for either weight.
    EXPECT_NE(symbol, painted(KitIcons::Weight::regular));
}

TEST(InfoRowLabels, ATintedRowShowsItsSpinnerOnlyWhileBusyAndTheTitleKeepsItsPlace)
{
    // The tint is given as a function of the theme's colours and not as a fixed colour, so the row
    // can ask for it again with other colours.
    InfoTintedRow leave(QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("Выйти из группы"),
                        [](const KitColors& c) { return c.danger; });
    InfoActionRow share(QStringLiteral("square.and.arrow.up"), QStringLiteral("Поделиться контактом"));
    // The action row is handled through InfoTintedRow, and the cast gives both list elements the
    // same pointer type.
    for (InfoTintedRow* row : {&leave, static_cast<InfoTintedRow*>(&share)}) {
        row->resize(320, 40);
        row->show();
        QApplication::processEvents();
        // The title's place is noted before the row turns busy. If the spinner took its room only
        // while visible, the title would shift or shrink and the later comparison would fail.
        const QRect title = row->titleLabel()->geometry();
        EXPECT_FALSE(row->spinner()->isVisible());
        row->setBusy(true);
        QApplication::processEvents();
        EXPECT_TRUE(row->spinner()->isVisible());
        EXPECT_TRUE(row->spinner()->isSpinning());
        EXPECT_EQ(row->titleLabel()->geometry(), title);
        row->setBusy(false);
        EXPECT_FALSE(row->spinner()->isSpinning());
    }
    // The tints: the caller's, and the theme's primary for the action row.
    const KitColors& colors = ViewTheme::current().colors();
    EXPECT_EQ(leave.titleLabel()->palette().color(QPalette::WindowText), colors.danger);
    EXPECT_EQ(share.titleLabel()->palette().color(QPalette::WindowText), colors.primary);
}

TEST(InfoRowLabels, AListRowCutsALongTitleToOneLineAndKeepsItsBadge)
{
    InfoListRow::Content content;
    content.avatar.radius = 17;
    content.avatar.firstName = QStringLiteral("Анна");
    content.title = QStringLiteral("Анна Каренина-Вронская-Облонская из Санкт-Петербурга и окрестностей");
    content.subtitle = QStringLiteral("@anna");
    content.badge = QStringLiteral("Админ");
    content.chevron = true;
    InfoListRow row(content);
    // At 280 wide the title cannot fit beside the avatar, the badge and the chevron, so something
    // has to give way; the checks below require that to be the title.
    row.resize(280, 50);
    row.show();
    QApplication::processEvents();
    EXPECT_GE(row.height(), 50);
    // shownText() gives the text after cutting, which has to end in an ellipsis and be shorter
    // than the full title.
    const QString shown = row.titleLabel()->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), content.title.size());
    ASSERT_TRUE(row.badgeLabel());
    // The badge gets at least its preferred width, so the shortage of room is not shared with it.
    EXPECT_GE(row.badgeLabel()->width(), row.badgeLabel()->sizeHint().width());
    EXPECT_EQ(row.subtitleLabel()->shownText(), QStringLiteral("@anna"));
    // Without a subtitle no line is made for it.
    content.subtitle.reset();
    // The accessor returns null for a row built without a subtitle, so a caller has to check it
    // before use.
    EXPECT_EQ(InfoListRow(content).subtitleLabel(), nullptr);
}

TEST(InfoRowLabels, TheSwitchShowsTheOwnersValueAndTheRestOfTheRowTakesNoClick)
{
    // These variables play the owner: muted is the value the switch has to show, refuse makes the
    // writing function ignore a request, and asks counts requests whether or not they are granted.
    bool muted = false;
    bool refuse = false;
    int asks = 0;
    InfoToggleRow row(QStringLiteral("bell.slash"), QStringLiteral("Без звука"),
                      {[&] { return muted; }, [&](bool on) {
                           ++asks;
                           if (!refuse)
                               muted = on;
                       }});
    row.resize(320, 40);
    row.show();
    QApplication::processEvents();
    EXPECT_FALSE(row.toggle()->isChecked());
    EXPECT_EQ(row.toggle()->accessibleName(), QStringLiteral("Без звука"));
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_TRUE(muted);
    EXPECT_TRUE(row.toggle()->isChecked());
    // An owner that keeps its value: the switch goes back to it.
    refuse = true;
    // This click asks for off while the owner refuses. asks goes from 1 to 2, muted stays true,
    // and the switch has to return to on instead of keeping the state the click gave it.
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_EQ(asks, 2);
    EXPECT_TRUE(row.toggle()->isChecked());
    // A click on the title is no click on the switch.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(asks, 2);
    // A change made elsewhere shows once the row reads it again.
    muted = false;
    // Assigning to the owner's variable notifies nobody, so the row has to be told to call its
    // reading function again.
    row.refresh();
    EXPECT_FALSE(row.toggle()->isChecked());
}

TEST(InfoRowLabels, TheChevronsAreSemibold)
{
    // The trailing chevron of the navigation and list rows is the 11-point semibold one,
    // drawn heavier than a regular glyph of the same size.
    const auto chevronOf = [](QWidget& row) -> InfoIcon* {
        // Finds the chevron by its symbol name, so other icons in the row are passed over; null
        // means that the row has none.
        for (InfoIcon* icon : row.findChildren<InfoIcon*>())
            if (icon->systemImage() == u"chevron.right")
                return icon;
        return nullptr;
    };
    // Measures how heavy a glyph is by adding up the opacity of its pixels. Thicker strokes cover
    // more pixels, so at the same size a heavier weight gives a larger sum.
    const auto ink = [](InfoIcon& icon) {
        QImage image(icon.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        qint64 alpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                alpha += qAlpha(image.pixel(x, y));
        return alpha;
    };
    InfoNavigationRow navigation(std::nullopt, QStringLiteral("Медиа"), std::nullopt);
    InfoListRow::Content content;
    content.avatar.radius = 17;
    content.title = QStringLiteral("Анна");
    content.chevron = true;
    InfoListRow list(content);
    for (QWidget* row : {static_cast<QWidget*>(&navigation), static_cast<QWidget*>(&list)}) {
        row->resize(300, 50);
        row->show();
        QApplication::processEvents();
        InfoIcon* chevron = chevronOf(*row);
        ASSERT_TRUE(chevron);
        EXPECT_EQ(chevron->weight(), KitIcons::Weight::semibold);
        // The semibold sum has to be taken before the weight is changed, since the same icon is
        // then drawn again as regular. Using one icon for both keeps size and symbol equal, so
        // only the weight can make the difference.
        const qint64 semibold = ink(*chevron);
        chevron->setWeight(KitIcons::Weight::regular);
        EXPECT_GT(semibold, ink(*chevron));
    }
}

// The navigation, switch, add and tinted rows set no line limit on their titles: in a
// narrow column a long title wraps whole inside the row and the row grows to hold it.
TEST(InfoRowLabels, ALongTitleWrapsWholeAndTheRowGrows)
{
    const QString title = QStringLiteral("Очень длинное название строки, которое не помещается в одну");
    bool on = false;
    // Each case makes its row on demand inside the column it is given, and its label function
    // casts the widget back to the type that make created; the two have to match.
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        std::function<QLabel*(QWidget*)> label;
    };
    const std::vector<Case> cases{
        {"navigation", [&](QWidget* p) { return new InfoNavigationRow(QStringLiteral("star"), title, std::nullopt, p); },
         [](QWidget* w) { return static_cast<InfoNavigationRow*>(w)->titleLabel(); }},
        {"toggle", [&](QWidget* p) { return new InfoToggleRow(QStringLiteral("bell.slash"), title, {[&] { return on; }, [&](bool v) { on = v; }}, p); },
         [](QWidget* w) { return static_cast<InfoToggleRow*>(w)->titleLabel(); }},
        {"add", [&](QWidget* p) { return new InfoAddRow(QStringLiteral("plus"), title, p); },
         [](QWidget* w) { return static_cast<InfoAddRow*>(w)->titleLabel(); }},
        {"tinted", [&](QWidget* p) { return new InfoActionRow(QStringLiteral("square.and.arrow.up"), title, p); },
         [](QWidget* w) { return static_cast<InfoTintedRow*>(w)->titleLabel(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The column is new for each case and owns its layout and row, so both are deleted with it
        // at the end of the pass.
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* row = c.make(&column);
        layout->addWidget(row);
        // The stretch takes the height the row does not need. Without it the row could be spread
        // over the column's 400 and its height would say nothing about the title.
        layout->addStretch(1);
        column.resize(220, 400);
        column.show();
        QApplication::processEvents();
        QLabel* label = c.label(row);
        const int line = QFontMetrics(label->font()).height();
        EXPECT_EQ(label->text(), title);
        // The row keeps to the column's width; the title's lines fit the label's height.
        EXPECT_LE(row->width(), 220);
        EXPECT_LE(label->geometry().right(), row->width());
        // Measures the height the whole title needs when wrapped at the label's actual width; the
        // 10000 only leaves ample room downwards.
        const QRect wrapped = QFontMetrics(label->font()).boundingRect(QRect(0, 0, label->width(), 10000),
                                                                       Qt::TextWordWrap, title);
        // At least two lines proves that the title really had to wrap here; otherwise the height
        // checks that follow would hold for a single line as well.
        EXPECT_GE(wrapped.height(), 2 * line);
        EXPECT_LE(wrapped.height(), label->height());
        EXPECT_GE(row->height(), wrapped.height());
    }

    // A title that fits takes its one line; it never wraps while the row has room.
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new InfoNavigationRow(QStringLiteral("photo"), QStringLiteral("Медиа, ссылки и документы"),
                                      QStringLiteral("1"), &column);
    layout->addWidget(row);
    layout->addStretch(1);
    column.resize(350, 100);
    column.show();
    QApplication::processEvents();
    QLabel* label = row->titleLabel();
    // A label at least as wide as its whole text on one line has no need to wrap, and the row then
    // keeps its usual height of 40.
    EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()));
    EXPECT_EQ(row->height(), 40);
}

// The symbols of a row only decorate its title: a reader meets the texts and the switch,
// never an unnamed element.
TEST(InfoRowLabels, AReaderMeetsNoUnnamedSymbolInARow)
{
    InfoListRow::Content content;
    content.avatar.radius = 17;
    content.avatar.firstName = QStringLiteral("Анна");
    content.title = QStringLiteral("Анна Каренина");
    content.chevron = true;
    // Adding the rows to the layout makes them children of the host, which deletes them when it
    // goes out of scope.
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->addWidget(new InfoNavigationRow(QStringLiteral("photo"), QStringLiteral("Медиа"), QStringLiteral("3")));
    column->addWidget(new InfoToggleRow(QStringLiteral("bell"), QStringLiteral("Уведомления"), {}));
    column->addWidget(new InfoTintedRow(QStringLiteral("hand.raised"), QStringLiteral("Заблокировать"),
                                        [](const KitColors& c) { return c.danger; }));
    column->addWidget(new InfoActionRow(QStringLiteral("square.and.arrow.up"), QStringLiteral("Экспорт чата")));
    column->addWidget(new InfoListRow(content));
    host.resize(340, 320);
    host.show();
    QApplication::processEvents();

    std::vector<QString> unnamed;
    // Walks the accessibility tree depth first, held in a std::function so that it can call
    // itself. The path records the child indexes: host/1/0 is the first child of the host's second
    // element.
    const std::function<void(QAccessibleInterface*, const QString&)> walk = [&](QAccessibleInterface* element,
                                                                               const QString& path) {
        // An invisible element is left out together with everything below it, so hidden parts such
        // as an idle spinner are not counted.
        if (!element || element->state().invisible)
            return;
        // Only elements without children need a name; a container may go unnamed because a reader
        // reaches the elements inside it.
        if (element->childCount() == 0 && element->text(QAccessible::Name).isEmpty())
            unnamed.push_back(path);
        for (int i = 0; i < element->childCount(); ++i)
            walk(element->child(i), path + u'/' + QString::number(i));
    };
    walk(QAccessible::queryAccessibleInterface(&host), QStringLiteral("host"));
    // The message is evaluated only when the check fails, and the list then has at least one
    // entry, so front() is not called on an empty vector.
    EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " unnamed, first " << qPrintable(unnamed.front());
}

} // namespace qelt
