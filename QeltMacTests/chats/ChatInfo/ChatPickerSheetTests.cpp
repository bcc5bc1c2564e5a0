/*
 * Tests the sheet in which one chat is chosen from a list. The search rule is a static function
 * and is checked on plain lists first; a shown sheet is then driven by mouse and keyboard. An
 * outcome reaches the callback as a chat or as nothing, which the fixture writes down as the
 * chat's id or "-". Answering does not close the sheet, so several answers can be collected from
 * one.
 */
#include "ChatInfo/ChatPickerSheet.h"

#include "ViewKit/SearchField.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace qelt {
namespace {

// A missing title and an empty one are different inputs here, and the tests use both.
ChatSummary chat(const QString& id, std::optional<QString> title, std::optional<QString> lastText = std::nullopt,
                 const QString& type = QStringLiteral("group"))
{
    ChatSummary c;
    c.id = id;
    c.title = std::move(title);
    c.lastText = std::move(lastText);
    c.type = type;
    return c;
}

// c2 has no title and c5 an empty one, so both go by the general word for a chat. The others give
// the search a title with Ё, a last text and a direct chat.
std::vector<ChatSummary> targets()
{
    return {chat(QStringLiteral("c1"), QStringLiteral("Ёлка во дворе")),
            chat(QStringLiteral("c2"), std::nullopt, QStringLiteral("привет")),
            chat(QStringLiteral("c3"), QStringLiteral("Дача"), QStringLiteral("Купи молоко")),
            chat(QStringLiteral("c4"), QStringLiteral("Анна Петрова"), std::nullopt, QStringLiteral("direct")),
            chat(QStringLiteral("c5"), QString())};
}

QStringList ids(const std::vector<ChatSummary>& chats)
{
    QStringList out;
    for (const ChatSummary& c : chats)
        out << c.id;
    return out;
}

TEST(ChatPickerSheet, TheSearchFindsTitlesAndLastTextsIgnoringCaseAndYo)
{
    struct Case {
        QString query;
        QStringList expected;
    };
    // The query is trimmed, case is ignored and ё equals е. The general title can be found too,
    // hence c2 and c5 for "ЧАТ". The query is matched as one piece: "дворе ёлка" finds nothing,
    // though c1 has both words in the other order.
    const Case cases[] = {
        {QString(), {"c1", "c2", "c3", "c4", "c5"}},
        {QStringLiteral("  \n "), {"c1", "c2", "c3", "c4", "c5"}},
        {QStringLiteral("елка"), {"c1"}},
        {QStringLiteral(" ЁЛКА "), {"c1"}},
        {QStringLiteral("ЧАТ"), {"c2", "c5"}},
        {QStringLiteral("молоко"), {"c3"}},
        {QStringLiteral("дворе ёлка"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(ChatPickerSheet::visible(targets(), c.query)), c.expected) << c.query.toStdString();
    EXPECT_EQ(ChatPickerSheet::displayTitle(chat(QStringLiteral("c5"), QString())), QStringLiteral("Чат"));
}

class ChatPickerSheetTest : public ::testing::Test {
protected:
    ChatPickerSheetTest()
        : sheet(QStringLiteral("Отправить контакт в…"), targets(),
                [this](std::optional<ChatSummary> chosen) { answers.push_back(chosen ? chosen->id : QStringLiteral("-")); })
    {
        sheet.show();
    }
    // Clicks near the right end of the row, past a short title, so the whole row has to react. The
    // row must be in view, since its rectangle is in viewport coordinates.
    void clickRow(int row)
    {
        QListView* list = sheet.list();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 4, rect.center().y()));
    }

    // Declared before the sheet, whose callback appends to it: the list is built first and
    // destroyed last.
    QStringList answers;
    ChatPickerSheet sheet;
};

TEST_F(ChatPickerSheetTest, TypingNarrowsTheListAndAClickAnswersThatOneChat)
{
    EXPECT_EQ(sheet.size(), QSize(380, 480));
    EXPECT_EQ(sheet.list()->model()->rowCount(), 5);
    sheet.searchField()->setText(QStringLiteral("дача"));
    ASSERT_EQ(ids(sheet.shown()), QStringList{"c3"});
    EXPECT_EQ(sheet.list()->model()->rowCount(), 1);
    // Return in the field chooses nothing.
    QTest::keyClick(sheet.searchField()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(answers.isEmpty());

    // Clearing the search brings the five chats back, so row 3 is c4 again.
    sheet.searchField()->setText(QString());
    clickRow(3);
    EXPECT_EQ(answers, QStringList{"c4"});
}

TEST_F(ChatPickerSheetTest, CancelEscapeAndTheCloseButtonAnswerNothingAndReturnOnTheListChooses)
{
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible()); // the presenter closes it on the answer
    // The title bar's close control, as a quit closes it, goes through whatever the presenter does.
    sheet.windowHandle()->close();
    EXPECT_EQ(answers, (QStringList{"-", "-", "-"}));
    // Closing the window both answers and hides it, whereas the two answers before left it open.
    EXPECT_FALSE(sheet.isVisible());
    // Shown again because the key press below needs a visible list.
    sheet.show();

    sheet.list()->setFocus();
    sheet.list()->setCurrentIndex(sheet.list()->model()->index(1, 0));
    QTest::keyClick(sheet.list(), Qt::Key_Return);
    EXPECT_EQ(answers.last(), QStringLiteral("c2"));
}

TEST_F(ChatPickerSheetTest, ALongTitleWrapsIntoATallerRow)
{
    std::vector<ChatSummary> chats = targets();
    chats.push_back(chat(QStringLiteral("c6"),
                         QStringLiteral("Очень длинное название семейного чата, которое никак не помещается в одну "
                                        "строку списка и переносится")));
    ChatPickerSheet wide(QStringLiteral("Выбор"), chats, [](std::optional<ChatSummary>) {});
    wide.show();
    QListView* list = wide.list();
    // Rows have no height until the view has laid them out, so the measuring waits for the last
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(list->model()->index(5, 0)).height() > 0; }));
    const int shortRow = list->visualRect(list->model()->index(2, 0)).height();
    const int longRow = list->visualRect(list->model()->index(5, 0)).height();
    EXPECT_GE(shortRow, 44);
    // The margin of 10 points calls for about another line of text, not a difference in rounding.
    EXPECT_GT(longRow, shortRow + 10);
}

} // namespace
} // namespace qelt
