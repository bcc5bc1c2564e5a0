/*
 * Feeds text and link ranges to LinkifiedText and parses the resulting HTML back with
 * QTextDocument, so the checks see what a reader sees and not the exact markup. The ranges come
 * from ChatLinks::find, except in the test that hands in broken ones. The line-limit tests work on
 * shown labels, since where the text is cut depends on the label's width and font, and they
 * measure heights against plain QLabels.
 */
#include "ViewKit/LinkifiedText.h"

#include "ChatInfo/ChatLinks.h"

#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace qelt {

namespace {

// What a reader gets from a piece of HTML, filled in by render().
struct Shown {
    QString plain;
    // The link text and address of every anchor, in order.
    QList<std::pair<QString, QString>> anchors;
    // Stays true when there are no anchors at all, so it means something only after the anchors
    // have been counted.
    bool underlined = true;
    std::optional<QColor> color;
};

// Walks every block and its fragments. A fragment is a run of one character format, so a link
// drawn in two formats would give two entries.
Shown render(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    Shown shown;
    shown.plain = doc.toPlainText();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor())
                continue;
            shown.anchors.append({fragment.text(), format.anchorHref()});
            shown.underlined = shown.underlined && format.fontUnderline();
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                shown.color = format.foreground().color();
        }
    }
    return shown;
}

} // namespace

TEST(LinkifiedText, ShowsEveryCharacterAndLinksOnlyTheAddresses)
{
    const QString text = u"😀 см. https://a.ru/x, и www.b.org\nвторая строка  с пробелами"_qs;
    const QString html = LinkifiedText::attributed(text, ChatLinks::find(text), std::nullopt);
    const Shown shown = render(html);
    // HTML folds runs of spaces, so the double space and the line break survive only if the
    // builder encodes them; toPlainText turns them back into ordinary characters.
    EXPECT_EQ(shown.plain, text);
    ASSERT_EQ(shown.anchors.size(), 2);
    EXPECT_EQ(shown.anchors[0], std::make_pair(u"https://a.ru/x"_qs, u"https://a.ru/x"_qs));
    EXPECT_EQ(shown.anchors[1], std::make_pair(u"www.b.org"_qs, u"https://www.b.org"_qs));
    EXPECT_TRUE(shown.underlined);
    // Without a colour of the caller's the links keep the usual link look.
    EXPECT_FALSE(html.contains(u"color"_qs));
}

TEST(LinkifiedText, GivesLinksTheCallersColour)
{
    const QString text = u"https://a.ru"_qs;
    const Shown shown = render(LinkifiedText::attributed(text, ChatLinks::find(text), QColor(255, 0, 0)));
    ASSERT_EQ(shown.anchors.size(), 1);
    EXPECT_EQ(shown.color, QColor(255, 0, 0));
}

TEST(LinkifiedText, KeepsMarkupInTheTextAsPlainCharacters)
{
    const QString text = u"<img src=\"https://evil.example/x.png\"> <b>жирный</b> &amp; <a href=\"x\">y</a>"_qs;
    const QString html = LinkifiedText::attributed(text, ChatLinks::find(text), std::nullopt);
    EXPECT_FALSE(html.contains(u"<img"_qs));
    EXPECT_FALSE(html.contains(u"<b>"_qs));
    const Shown shown = render(html);
    // Even the typed &amp; must come back as its five characters, so the ampersand is escaped as
    // well as the angle brackets.
    EXPECT_EQ(shown.plain, text);
    // Only the builder's own link, around the address it found.
    ASSERT_EQ(shown.anchors.size(), 1);
    EXPECT_EQ(shown.anchors[0].second, u"https://evil.example/x.png"_qs);
}

TEST(LinkifiedText, SkipsLinksItCannotMapAndKeepsTheRest)
{
    const QString text = u"a 😀 b https://c.ru"_qs;
    // Each entry is start, length and address, counted in UTF-16 units. The emoji takes units 2
    // and 3, so the last address starts at 7 and its 12 units end at 19, the length of the text.
    const QList<TextLink> links{
        {2, 3, u"not a url at all"_qs},       // rejected by the parser
        {3, 2, u"https://x.ru"_qs},           // starts inside the emoji
        {50, 3, u"https://y.ru"_qs},          // past the end
        {7, 12, u"https://c.ru"_qs},
    };
    const Shown shown = render(LinkifiedText::attributed(text, links, std::nullopt));
    EXPECT_EQ(shown.plain, text);
    ASSERT_EQ(shown.anchors.size(), 1);
    EXPECT_EQ(shown.anchors[0].second, u"https://c.ru"_qs);
}

TEST(LinkifiedText, EmptyTextGivesAnEmptyLabelAndClicksGoToTheOpenAction)
{
    LinkifiedText empty(u""_qs, ChatLinks::find(u""_qs));
    QTextDocument doc;
    doc.setHtml(empty.text());
    EXPECT_EQ(doc.toPlainText(), u""_qs);

    LinkifiedText label(u"https://a.ru"_qs, ChatLinks::find(u"https://a.ru"_qs));
    QList<QUrl> opened;
    label.setOpenURL([&](const QUrl& url) { opened << url; });
    // Emitted by hand in place of a mouse click, to test the path from the label's signal to the
    // open action.
    Q_EMIT label.linkActivated(u"https://a.ru"_qs);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(u"https://a.ru"_qs));
    // With this on, QLabel would open the address itself and not emit linkActivated, so the open
    // action would never be called.
    EXPECT_FALSE(label.openExternalLinks());
}


// The height a plain rich-text label takes for `lines` short lines: what a line limit holds it to.
int heightOfLines(const QFont& font, int lines)
{
    QLabel label;
    label.setFont(font);
    label.setWordWrap(true);
    label.setTextFormat(Qt::RichText);
    // One letter a line cannot wrap at a width of 200, so the breaks alone set the number of
    // lines.
    QStringList parts;
    for (int i = 0; i < lines; ++i)
        parts << u"ж"_qs;
    label.setText(parts.join(u"<br>"_qs));
    return label.heightForWidth(200);
}

// Covers text that fits, text cut by wrapping and text cut by its own line breaks. The cut cases
// must end in an ellipsis, stay a prefix of the original and be exactly four lines high.
TEST(LinkifiedText, ALimitedTextKeepsToItsLinesAndEndsTheLastWithAnEllipsis)
{
    const QString words = u"Закат над морем и тихий вечер на берегу "_qs;
    const struct {
        const char* name;
        QString text;
        bool cut;
    } cases[] = {
        {"fits", u"Закат на море https://a.ru"_qs, false},
        {"four lines of words", words.repeated(6) + u"https://a.ru"_qs, true},
        {"line breaks", u"1\n2\n3\n4\n5\n6"_qs, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkifiedText label(c.text, ChatLinks::find(c.text));
        label.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label.setMaximumLines(4);
        label.resize(200, label.heightForWidth(200));
        label.show();
        const Shown shown = render(label.text());
        // The accessible name keeps the whole text even when the drawn text is cut.
        EXPECT_EQ(label.accessibleName(), c.text);
        // What the label draws, laid out by a plain label of the same font and width.
        QLabel same;
        same.setFont(label.font());
        same.setWordWrap(true);
        same.setText(label.text());
        const int height = same.heightForWidth(200);
        if (!c.cut) {
            EXPECT_EQ(shown.plain, c.text);
            continue;
        }
        EXPECT_TRUE(shown.plain.endsWith(u"…"_qs)) << shown.plain.toStdString();
        // Dropping the ellipsis and any space before it must leave the start of the original: six
        // numbered lines cut to four compare as "1\n2\n3\n4".
        EXPECT_TRUE(c.text.startsWith(shown.plain.chopped(1).trimmed())) << shown.plain.toStdString();
        EXPECT_EQ(height, heightOfLines(label.font(), 4));
        EXPECT_EQ(label.heightForWidth(200), height);
    }
}

TEST(LinkifiedText, ACutTextKeepsTheLinksOfThePartShown)
{
    // The last address stands behind forty words, far past what two lines at this width can show,
    // so its link must not appear.
    const QString text = u"см. https://a.ru/x и дальше https://b.ru/very/long/address/that/runs/on "_qs
        + u"слово "_qs.repeated(40) + u"https://c.ru"_qs;
    LinkifiedText label(text, ChatLinks::find(text));
    label.setMaximumLines(2);
    label.resize(220, 100);
    label.show();
    const Shown shown = render(label.text());
    ASSERT_TRUE(shown.plain.endsWith(u"…"_qs));
    ASSERT_FALSE(shown.anchors.isEmpty());
    EXPECT_EQ(shown.anchors[0], std::make_pair(u"https://a.ru/x"_qs, u"https://a.ru/x"_qs));
    for (const auto& anchor : shown.anchors)
        EXPECT_NE(anchor.second, u"https://c.ru"_qs);
    // Wider, it shows more; with no limit, all of it.
    label.resize(600, 100);
    // The wider text is cut again from the full original; working from the text already cut, it
    // could not grow.
    EXPECT_GT(render(label.text()).plain.size(), shown.plain.size());
    // A limit of 0 means no limit.
    label.setMaximumLines(0);
    EXPECT_EQ(render(label.text()).plain, text);
}

} // namespace qelt
