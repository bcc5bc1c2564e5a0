// The painted hit row: where its parts go, what the chat line says, how the excerpt is
// marked, and the list of rows in the search window.

#include "ViewFixture.h"

#include "ChatSearch/MacGlobalSearch.h"
#include "ChatSearch/SearchHitList.h"
#include "ChatSearch/SearchHitRow.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

using namespace qelt;
using namespace qelt::test;

namespace {

MessageSearchHit hit(const QString& sender, std::optional<QString> chat, const QString& type,
                     std::optional<QString> text = u"едем на дачу"_qs)
{
    MessageSearchHit h;
    h.id = u"m1"_qs;
    h.chatId = u"c1"_qs;
    h.chatType = type;
    h.chatTitle = std::move(chat);
    h.senderName = sender;
    h.text = std::move(text);
    return h;
}

TEST(SearchHitRow, TheTimeKeepsItsPlaceWhenTheSenderIsLongAndTheLinesNeverLeaveTheRow)
{
    const SearchHitRow::Looks looks = SearchHitRow::Looks::current();
    const QString stamp = u"Вчера"_qs;
    const auto row = SearchHitRow::layout(hit(QString(80, u'Щ'), QString(90, u'Ж'), u"group"_qs), u"дачу"_qs, stamp,
                                          320, looks);
    const double stampWidth = QFontMetricsF(looks.stamp).horizontalAdvance(stamp);
    EXPECT_DOUBLE_EQ(row.stampBox.width(), stampWidth);
    EXPECT_DOUBLE_EQ(row.stampBox.right(), 320);
    // 8 before the flexible space and 8 after it.
    EXPECT_DOUBLE_EQ(row.senderBox.right(), row.stampBox.left() - 2 * SearchHitRow::stampGap);
    EXPECT_TRUE(row.sender.endsWith(u'…'));
    EXPECT_LE(QFontMetricsF(looks.sender).horizontalAdvance(row.sender), row.senderBox.width() + 0.5);
    EXPECT_TRUE(row.chatTitle.endsWith(u'…'));
    EXPECT_LE(row.chatTitleBox.right(), 320.001);
    // The avatar and the text column sit side by side, the excerpt under the lines.
    EXPECT_DOUBLE_EQ(row.senderBox.left(), 2 * SearchHitRow::avatarRadius + SearchHitRow::avatarGap);
    EXPECT_GT(row.snippetBox.top(), row.chatTitleBox.bottom());
    EXPECT_GE(row.height, row.snippetBox.bottom() + SearchHitRow::padY);

    // A hit of unknown time shows none, and the name takes the whole line.
    const auto untimed = SearchHitRow::layout(hit(u"Анна"_qs, u"Дача"_qs, u"group"_qs), u"дачу"_qs, QString(), 320,
                                              looks);
    EXPECT_TRUE(untimed.stamp.isEmpty());
    EXPECT_DOUBLE_EQ(untimed.senderBox.right(), 320);
}

TEST(SearchHitRow, TheChatLineShowsUnlessAPrivateChatIsNamedExactlyAfterItsSender)
{
    struct Case {
        const char* name;
        MessageSearchHit hit;
        bool shown;
        QString symbol;
        QString title;
        QString sender;
    };
    const std::vector<Case> cases = {
        {"private, same name", hit(u"Анна"_qs, u"Анна"_qs, u"direct"_qs), false, {}, {}, u"Анна"_qs},
        {"private, other case", hit(u"Анна"_qs, u"анна"_qs, u"direct"_qs), true, u"person"_qs, u"анна"_qs,
         u"Анна"_qs},
        {"private, no title", hit(u"Анна"_qs, std::nullopt, u"direct"_qs), true, u"person"_qs, u"Чат"_qs,
         u"Анна"_qs},
        {"group of the same name", hit(u"Анна"_qs, u"Анна"_qs, u"group"_qs), true, u"person.3"_qs, u"Анна"_qs,
         u"Анна"_qs},
        {"a channel", hit(u"Анна"_qs, u"Новости"_qs, u"channel"_qs), true, u"person.3"_qs, u"Новости"_qs,
         u"Анна"_qs},
        // The raw names are compared: an empty sender of an untitled private chat.
        {"nameless", hit(QString(), u""_qs, u"direct"_qs), false, {}, {}, u"Без имени"_qs},
    };
    const SearchHitRow::Looks looks = SearchHitRow::Looks::current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = SearchHitRow::layout(c.hit, u"дачу"_qs, u"12:30"_qs, 400, looks);
        EXPECT_EQ(row.showsChatLine, c.shown);
        EXPECT_EQ(row.sender, c.sender);
        if (c.shown) {
            EXPECT_EQ(row.chatSymbol, c.symbol);
            EXPECT_EQ(row.chatTitle, c.title);
        }
    }
}

// The header says "Без имени" for a nameless sender; the avatar keeps to the sender's own
// name and colour.
TEST(SearchHitRow, TheAvatarTakesTheSendersOwnNameAndColour)
{
    const Palette palette = ViewTheme::current().colors().palette;
    MessageSearchHit nameless = hit(QString(), u"Дача"_qs, u"group"_qs);
    nameless.senderId = u"u5"_qs;
    const UserAvatarInput avatar = SearchHitRow::avatarOf(nameless);
    EXPECT_EQ(UserAvatar::look(avatar, palette).initials, u"?"_qs);
    EXPECT_EQ(avatar.colorUserID, std::optional<QString>(u"u5"_qs));
    EXPECT_EQ(avatar.radius, 20);
    EXPECT_EQ(UserAvatar::look(SearchHitRow::avatarOf(hit(u"Петрова Ольга"_qs, u"Дача"_qs, u"group"_qs)), palette)
                  .initials,
              u"ПО"_qs);
}

TEST(SearchHitRow, EveryMatchIsBoldOnTheTintAndTheMessageIsNeverReadAsMarkup)
{
    const SearchHitRow::Looks looks = SearchHitRow::Looks::current();
    const QString text = u"<b>дача</b> и <img src=\"/etc/passwd\"> снова Дача"_qs;
    const auto row = SearchHitRow::layout(hit(u"Анна"_qs, u"Дача"_qs, u"group"_qs, text), u" дача "_qs, QString(),
                                          400, looks);
    ASSERT_TRUE(row.snippet);
    EXPECT_FALSE(row.attachment);
    EXPECT_EQ(row.snippet->text(), text); // the tags stay letters
    const QList<QTextLayout::FormatRange> formats = row.snippet->formats();
    ASSERT_EQ(formats.size(), 2);
    EXPECT_EQ(std::make_pair(formats[0].start, formats[0].length), std::make_pair(int(text.indexOf(u"дача")), 4));
    EXPECT_EQ(std::make_pair(formats[1].start, formats[1].length), std::make_pair(int(text.indexOf(u"Дача")), 4));
    for (const QTextLayout::FormatRange& range : formats) {
        EXPECT_EQ(range.format.fontWeight(), QFont::Bold);
        EXPECT_EQ(range.format.background().color(), looks.tint);
    }
    EXPECT_NEAR(looks.tint.alphaF(), SearchHitRow::tintOpacity, 0.001);

    // A message without text shows "Вложение" in italics.
    for (const std::optional<QString>& blank : {std::optional<QString>(), std::optional<QString>(u"  \n"_qs)}) {
        const auto none = SearchHitRow::layout(hit(u"Анна"_qs, u"Дача"_qs, u"group"_qs, blank), u"дачу"_qs, {}, 400,
                                               looks);
        EXPECT_TRUE(none.attachment);
        EXPECT_EQ(none.snippet->text(), u"Вложение"_qs);
        EXPECT_TRUE(none.snippet->font().italic());
    }
}

TEST(SearchHitRow, ALongExcerptStopsAtThreeLinesWithAnEllipsis)
{
    const SearchHitRow::Looks looks = SearchHitRow::Looks::current();
    QString text = u"дачу "_qs;
    for (int i = 0; i < 40; ++i)
        text += u"слово "_qs;
    const auto row = SearchHitRow::layout(hit(u"Анна"_qs, u"Дача"_qs, u"group"_qs, text), u"дачу"_qs, {}, 240, looks);
    EXPECT_EQ(row.snippet->lineCount(), SearchHitRow::snippetLines);
    ASSERT_TRUE(row.overflow);
    const QTextLine last = row.snippet->lineAt(SearchHitRow::snippetLines - 1);
    EXPECT_LE(row.overflow->x() + QFontMetricsF(looks.snippet).horizontalAdvance(u"…"_qs), row.snippetBox.width() + 0.5);
    EXPECT_DOUBLE_EQ(row.snippetBox.height(), last.y() + last.height());

    const auto shortRow = SearchHitRow::layout(hit(u"Анна"_qs, u"Дача"_qs, u"group"_qs), u"дачу"_qs, {}, 240, looks);
    EXPECT_EQ(shortRow.snippet->lineCount(), 1);
    EXPECT_FALSE(shortRow.overflow);
}

TEST(SearchHitRow, TheAccessibleTextNamesTheSenderTheChatTheTimeAndTheExcerpt)
{
    EXPECT_EQ(SearchHitRow::accessibleText(hit(u"Анна"_qs, u"Дача"_qs, u"group"_qs), u"дачу"_qs, u"Вчера"_qs),
              u"Анна, Дача, Вчера: едем на дачу"_qs);
    EXPECT_EQ(SearchHitRow::accessibleText(hit(u"Анна"_qs, u"Анна"_qs, u"direct"_qs, std::nullopt), u"x"_qs, {}),
              u"Анна: Вложение"_qs);
}

class SearchHitListTest : public ViewFixture {
protected:
    SearchHitListTest()
    {
        exchange->answer = [](const APIRequest& request) {
            if (request.path != u"/chats/search-global")
                return json(200, "[]");
            const bool more = request.query.contains(u"cursor"_qs);
            QByteArray items;
            for (int i = 0; i < (more ? 1 : 30); ++i) {
                const QString id = more ? u"last"_qs : u"m%1"_qs.arg(i);
                items += (items.isEmpty() ? "" : ",") + QStringLiteral(
                    R"({"id": "%1", "chatId": "c5", "chatType": "group", "chatTitle": "Соседи", "senderName": "Олег",
                        "text": "на даче у реки, номер %1", "createdAt": "2026-12-01T10:00:00.000Z"})").arg(id).toUtf8();
            }
            return json(200, R"({"scope": "chat-messages", "items": [)" + items + "], \"nextCursor\": "
                                 + (more ? QByteArray("null") : QByteArray("\"k2\"")) + "}");
        };
        window = std::make_unique<MacGlobalSearch>(context());
        static_cast<GlobalSearchStore093&>(window->messages()).debounce().setInterval(0);
        window->resize(480, 600);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<MacGlobalSearch> window;
};

TEST_F(SearchHitListTest, OneViewAsTallAsItsRowsLoadsTheNextPageOnceTheLastHitIsInView)
{
    typeText(window->field(), u"даче"_qs);
    SearchHitList* list = window->hitRows();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model().rowCount() == 30; }));
    // No widget per hit: the rows are painted by one view, as tall as they are.
    EXPECT_EQ(list->height(), list->rowsHeight());
    EXPECT_GT(list->height(), 30 * 2 * SearchHitRow::avatarRadius);
    QCoreApplication::processEvents();
    EXPECT_EQ(exchange->count(u"/chats/search-global"_qs), 1);

    auto* results = window->findChild<QScrollArea*>(u"results"_qs);
    ASSERT_TRUE(results);
    results->verticalScrollBar()->setValue(results->verticalScrollBar()->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model().rowCount() == 31; }));
    EXPECT_EQ(exchange->count(u"/chats/search-global"_qs), 2);
    EXPECT_EQ(list->model().query(), u"даче"_qs);
    EXPECT_EQ(list->model().index(0).data(Qt::AccessibleTextRole).toString().left(13), u"Олег, Соседи,"_qs);
}

} // namespace
