#include "ViewKit/WrappedLines.h"

#include <QtGui/QFontMetricsF>
#include <gtest/gtest.h>

namespace qelt {

namespace {

QFont testFont()
{
    QFont f;
    f.setPixelSize(13);
    return f;
}

double widest(const QStringList& lines, const QFont& font)
{
    double w = 0;
    for (const QString& line : lines)
        w = std::max(w, QFontMetricsF(font).horizontalAdvance(line));
    return w;
}

} // namespace

TEST(WrappedLines, WrapsBetweenWordsUpToTheCapAndCutsWhatDoesNotFit)
{
    const QFont font = testFont();
    const double width = QFontMetricsF(font).horizontalAdvance(u"Договор аренды"_qs) + 2;
    const QString longName = u"Договор аренды квартиры на улице Ленина с приложениями и актом передачи.pdf"_qs;
    struct Case {
        const char* name;
        QString text;
        int maxLines;
        Qt::TextElideMode elide;
        qsizetype lines;
        bool cut;
    };
    const Case cases[] = {
        {"fits one line", u"Договор"_qs, 2, Qt::ElideRight, 1, false},
        {"two lines, nothing cut", u"Договор аренды квартиры"_qs, 2, Qt::ElideRight, 2, false},
        {"cut at the end", longName, 2, Qt::ElideRight, 2, true},
        {"cut in the middle", longName, 2, Qt::ElideMiddle, 2, true},
        {"one line cut", longName, 1, Qt::ElideRight, 1, true},
        {"no cap", longName, 0, Qt::ElideRight, -1, false},
        {"empty", QString(), 2, Qt::ElideRight, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WrappedLines w = WrappedLines::of(c.text, font, width, c.maxLines, c.elide);
        if (c.lines >= 0)
            EXPECT_EQ(w.lines.size(), c.lines);
        else
            EXPECT_GT(w.lines.size(), 2);
        EXPECT_EQ(w.cut, c.cut);
        EXPECT_LE(widest(w.lines, font), width + 0.5);
        for (const QString& line : w.lines)
            EXPECT_EQ(line, line.trimmed());
    }

    // Cut at the end: the last line says that more follows.
    const WrappedLines end = WrappedLines::of(longName, font, width, 2, Qt::ElideRight);
    EXPECT_TRUE(end.lines.last().endsWith(u'…'));
    EXPECT_TRUE(end.lines.first().startsWith(u"Договор"_qs));
    // In the middle: the beginning and the extension stay, the ellipsis between them,
    // and it uses the room it has (nearly as much text as the two lines hold).
    const WrappedLines middle = WrappedLines::of(longName, font, width, 2, Qt::ElideMiddle);
    const QString joined = middle.lines.join(u' ');
    EXPECT_TRUE(joined.startsWith(u"Договор"_qs));
    EXPECT_TRUE(joined.endsWith(u".pdf"_qs));
    EXPECT_EQ(joined.count(u'…'), 1);
    EXPECT_GT(joined.size(), 2 * u"Договор аренды"_qs.size() - 8);
    // A word longer than the width is broken anywhere rather than overflowing.
    const WrappedLines word = WrappedLines::of(QString(80, u'ж'), font, width, 2, Qt::ElideMiddle);
    ASSERT_EQ(word.lines.size(), 2);
    EXPECT_LE(widest(word.lines, font), width + 0.5);
}

} // namespace qelt
