#include "ViewKit/ElidedLabel.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolTip>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {
namespace {

const QString ellipsis = QStringLiteral("…");

QString heard(QWidget* widget)
{
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
    return element ? element->text(QAccessible::Name) : QString();
}

// Laid out in a row of the given width, as a header lays its texts.
struct Row {
    explicit Row(const QString& text, QMargins margins = {})
    {
        auto* layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        label = new ElidedLabel(text, &host);
        label->setContentsMargins(margins);
        layout->addWidget(label);
        host.show();
    }
    void resize(int width)
    {
        host.resize(width, 40);
        host.layout()->activate();
        QCoreApplication::processEvents();
    }
    QWidget host;
    ElidedLabel* label = nullptr;
};

TEST(ElidedLabel, ShowsTheWholeTextWhereItFitsCutsItWithAnEllipsisWhereNotAndIsHeardWhole)
{
    const QString full = QStringLiteral("Канал · 5 подписчиков");
    for (const QMargins margins : {QMargins(), QMargins(16, 0, 16, 0)}) {
        SCOPED_TRACE(margins.left());
        Row row(full, margins);
        const int whole = row.label->sizeHint().width();
        ASSERT_EQ(whole, row.label->fontMetrics().horizontalAdvance(full) + margins.left() + margins.right());
        const struct {
            int width;
            bool cut;
        } cases[] = {{whole + 40, false}, {whole, false}, {whole - 12, true}, {whole / 2, true}, {whole + 1, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.width);
            row.resize(c.width);
            EXPECT_EQ(row.label->width(), c.width);
            EXPECT_EQ(row.label->fullText(), full);
            EXPECT_EQ(heard(row.label), full);
            if (c.cut) {
                EXPECT_TRUE(row.label->text().endsWith(ellipsis)) << row.label->text().toStdString();
                EXPECT_TRUE(full.startsWith(row.label->text().chopped(1)));
                EXPECT_LE(row.label->fontMetrics().horizontalAdvance(row.label->text()),
                          row.label->contentsRect().width());
                EXPECT_EQ(row.label->toolTip(), full);
            } else {
                EXPECT_EQ(row.label->text(), full);
                EXPECT_TRUE(row.label->toolTip().isEmpty());
            }
        }
    }
}

// A cut name's tip shows it whole and as written, however much it looks like markup.
TEST(ElidedLabel, TheTipOfACutNameShowsMarkupAsText)
{
    const QString name = QStringLiteral("<b>Мария Ивановна Петрова</b>, хранительница семейного архива");
    Row row(name);
    row.resize(120);
    ASSERT_TRUE(row.label->text().endsWith(ellipsis));
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), row.label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(row.label, &help);
    QLabel* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("qtooltip_label") && widget->isVisible())
            tip = qobject_cast<QLabel*>(widget);
    }
    ASSERT_TRUE(tip);
    EXPECT_EQ(heard(tip), name);
    QToolTip::hideText();
}

// Whatever a tip carries reads as written in the shown tip: markup, entities and an ampersand
// alike (an escaped text without tags read "&amp;").
TEST(PlainToolTip, ShowsTheTextAsWritten)
{
    QWidget anchor;
    anchor.resize(100, 40);
    anchor.show();
    for (const QString& text : {QStringLiteral("Маша & Саша"), QStringLiteral("<b>Анна</b>"),
                                QStringLiteral("1 < 2 > 0"), QStringLiteral("&amp; и &lt;"),
                                QStringLiteral("Просто имя")}) {
        QToolTip::showText(anchor.mapToGlobal(QPoint(5, 5)), plainToolTip(text), &anchor);
        QLabel* tip = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("qtooltip_label") && widget->isVisible())
                tip = qobject_cast<QLabel*>(widget);
        ASSERT_TRUE(tip) << text.toStdString();
        EXPECT_EQ(heard(tip), text);
        QToolTip::hideText();
    }
}

// A row narrower than the text may squeeze the label to nothing; a new text is cut or whole
// at the width the label has.
TEST(ElidedLabel, ANewTextIsCutOrWholeAtTheWidthItHas)
{
    Row row(QStringLiteral("Анна"));
    row.resize(row.label->sizeHint().width() * 3);
    EXPECT_LT(row.label->minimumSizeHint().width(), row.label->sizeHint().width());
    const QString longer = QStringLiteral("Мария Ивановна Петрова, бабушка и хранительница семейного архива");
    row.label->setFullText(longer);
    EXPECT_TRUE(row.label->text().endsWith(ellipsis));
    EXPECT_EQ(row.label->toolTip(), longer);
    EXPECT_EQ(heard(row.label), longer);
    row.label->setFullText(QStringLiteral("Анна"));
    EXPECT_EQ(row.label->text(), QStringLiteral("Анна"));
    EXPECT_TRUE(row.label->toolTip().isEmpty());
    EXPECT_EQ(heard(row.label), QStringLiteral("Анна"));
}

TEST(ElidedLabel, GivenTheWidthItAsksForItShowsTheWholeText)
{
    // Fractional sizes make a text's advance fractional: the width asked for must hold it.
    const QString texts[] = {QStringLiteral("0 голосов"), QStringLiteral("2 голоса"),
                             QStringLiteral("срок 5 мая 2027, 12:00"), QStringLiteral("Канал · 5 подписчиков")};
    for (const double points : {9.5, 10.3, 11.0, 12.7, 13.1}) {
        for (const QString& text : texts) {
            Row row(text);
            QFont font = row.label->font();
            font.setPointSizeF(points);
            row.label->setFont(font);
            row.label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            row.resize(row.label->sizeHint().width());
            EXPECT_EQ(row.label->width(), row.label->sizeHint().width());
            EXPECT_EQ(row.label->text(), text) << points << " " << text.toStdString();
        }
    }
}


// A label that may shrink shows a text a little too wide whole in a smaller font, and cuts
// only what does not fit at its least size; its height stays that of its full size.
TEST(ElidedLabel, AShrinkingLabelShrinksToItsLeastSizeBeforeItCuts)
{
    const QString full = QStringLiteral("Новости садового товарищества «Рассвет»");
    Row row(full);
    QFont font = row.label->font();
    font.setPointSizeF(14);
    row.label->setFont(font);
    row.label->setMinimumScale(0.8);
    const int whole = row.label->sizeHint().width();
    const int height = row.label->sizeHint().height();
    const struct {
        double share;
        double least, most; // the font's size, in points
        bool cut;
    } cases[] = {{1.2, 14, 14, false}, {0.9, 11.9, 12.7, false}, {0.5, 11.2, 11.2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        row.resize(int(whole * c.share));
        EXPECT_GE(row.label->font().pointSizeF(), c.least - 0.01);
        EXPECT_LE(row.label->font().pointSizeF(), c.most + 0.01);
        EXPECT_EQ(row.label->text().endsWith(ellipsis), c.cut) << row.label->text().toStdString();
        if (!c.cut) {
            EXPECT_EQ(row.label->text(), full);
        }
        EXPECT_LE(row.label->fontMetrics().horizontalAdvance(row.label->text()), row.label->contentsRect().width());
        EXPECT_EQ(row.label->sizeHint(), QSize(whole, height));
        EXPECT_EQ(heard(row.label), full);
    }
    // A font set afterwards is its new full size.
    font.setPointSizeF(10);
    row.label->setFont(font);
    row.resize(whole * 2);
    EXPECT_DOUBLE_EQ(row.label->font().pointSizeF(), 10);
}

} // namespace
} // namespace qelt
