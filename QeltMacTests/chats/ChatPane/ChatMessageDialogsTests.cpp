// The delete and pin confirmations, the selection bar and its delete confirmation,
// and the forwarding sheet over a fresh batch per presentation.

#include "ChatPane/ChatMessageDialogs.h"
#include "ChatSearch/MessageSearchStore.h"
#include "ChatPane/ChatHeader.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatPaneCommands.h"
#include "Recipients/MacRecipients054.h"
#include "ChatPane/PinnedBar.h"
#include "ChatPane/SelectionBar.h"
#include "ChatPane/ChatSearchBar.h"
#include "ChatPane/ChatSearchModel.h"
#include "CommandFakes.h"
#include "../ChatFeed/StoreAdmissions.h"

#include "ChatCompanions/ChatTexts.h"
#include "ViewKit/FormControls.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace qelt {
namespace {

using test::CommandRoom;

// The id is repeated in the text and the chat is the one the pane shows, so two messages of a test
// differ by their id alone.
ChatMessage message(const QString& id)
{
    ChatMessage m;
    m.id = id;
    m.chatId = u"c1"_qs;
    m.senderId = u"u1"_qs;
    m.senderName = u"Я"_qs;
    m.text = u"текст "_qs + id;
    m.createdAt = Date{1'800'000'000'000'000};
    return m;
}

// A title of nullopt means the chat has none, which is not the same as an empty title; the naming
// tests below depend on it.
ChatSummary chat(const QString& id, std::optional<QString> title)
{
    ChatSummary c;
    c.id = id;
    c.title = std::move(title);
    return c;
}

// Keeps the order the box reports, for dialogs where that order matters.
QStringList texts(const QMessageBox* box)
{
    QStringList out;
    for (QAbstractButton* b : box->buttons())
        out << b->text();
    return out;
}

// The platform's layout orders buttons of different roles; the set is what is asked.
QStringList sortedTexts(const QMessageBox* box)
{
    QStringList out = texts(box);
    out.sort();
    return out;
}

// Buttons are found by their text, so a test presses what the user would read; nullptr means no
// such button.
QAbstractButton* buttonNamed(const QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// A shown pane with its commands over a fake room. Members are destroyed in reverse order, so the
// pane goes before the room and the stored quotes it points to; moving a field up or down can
// break that.
struct Dialogs {
    Dialogs()
    {
        ChatFeedOptions setup;
        // Without animation the feed is at its final position at once and no test has to wait for
        // it.
        setup.animateScrolls = false;
        // Members are made before the constructor's body runs, so this address is already good,
        // and it stays so while the pane lives.
        setup.quoteAdmissions = &quotes.admissions;
        pane = std::make_unique<ChatPane>(ChatRoute::make(u"c1"_qs, u"Группа"_qs, std::nullopt, u"group"_qs), &room,
                                          std::move(setup));
        // The same object as room under a second name: tests select messages through the one and
        // read what was carried out from the other.
        operations = &room;
        commands = new ChatPaneCommands(*pane);
        pane->feed()->setWindowVisibleOverride(true);
        pane->resize(600, 500);
        pane->show();
        QApplication::processEvents();
    }
    ChatMessageDialogs& dialogs() const { return *commands->dialogs(); }

    // What a forwarded message's preview reads again; gone after the pane.
    test::QuoteDatabase quotes;
    CommandRoom room;
    std::unique_ptr<ChatPane> pane;
    CommandRoom* operations = nullptr;
    ChatPaneCommands* commands = nullptr;
};

TEST(ChatMessageDialogs, DeletingAsksFirstAndActsOnTheMessageItWasShownWith)
{
    Dialogs d;
    // The action reports that it was handled although nothing is deleted yet; the log is still
    // empty at the end of this block.
    ASSERT_TRUE(d.commands->perform(ChatMessageAction::of(ChatMessageAction::Kind::remove), message(u"m1"_qs)));
    QMessageBox* box = d.dialogs().deleteDialog();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), u"Удалить сообщение?"_qs);
    EXPECT_EQ(box->informativeText(), u"Оно исчезнет у всех участников чата."_qs);
    EXPECT_EQ(sortedTexts(box), (QStringList{u"Отмена"_qs, u"Удалить"_qs}));
    // The roles tell the platform which button is dangerous and which one Esc stands for.
    EXPECT_EQ(box->buttonRole(buttonNamed(box, u"Удалить"_qs)), QMessageBox::DestructiveRole);
    EXPECT_EQ(box->buttonRole(buttonNamed(box, u"Отмена"_qs)), QMessageBox::RejectRole);
    EXPECT_EQ(d.dialogs().deleting()->id, u"m1"_qs);
    EXPECT_TRUE(d.operations->noted.isEmpty());

    buttonNamed(box, u"Удалить"_qs)->click();
    EXPECT_EQ(d.operations->noted, QStringList{u"delete m1"_qs});
    EXPECT_FALSE(d.dialogs().deleting().has_value());
    // The dialog is asked for again instead of using the old pointer, since the box may be gone
    // after the click.
    EXPECT_FALSE(d.dialogs().deleteDialog());
}

TEST(ChatMessageDialogs, CancelOrAnyOtherDismissalOnlyClearsWhatWasAsked)
{
    Dialogs d;
    // Opens the question directly, without passing through the message's action.
    d.dialogs().confirmDelete(message(u"m1"_qs));
    buttonNamed(d.dialogs().deleteDialog(), u"Отмена"_qs)->click();
    EXPECT_FALSE(d.dialogs().deleting().has_value());

    d.dialogs().choosePin(message(u"m2"_qs));
    ASSERT_TRUE(d.dialogs().pinDialog());
    // Esc has to do the same as the cancel button: the message that was to be pinned is forgotten
    // and the box is dropped.
    QTest::keyClick(d.dialogs().pinDialog(), Qt::Key_Escape);
    EXPECT_FALSE(d.dialogs().pinning().has_value());
    EXPECT_FALSE(d.dialogs().pinDialog());

    // A second delete while one is asked replaces it; only the second may act.
    d.dialogs().confirmDelete(message(u"m3"_qs));
    d.dialogs().confirmDelete(message(u"m4"_qs));
    // If the first question were still standing, the log would also hold m3.
    buttonNamed(d.dialogs().deleteDialog(), u"Удалить"_qs)->click();
    EXPECT_EQ(d.operations->noted, QStringList{u"delete m4"_qs});
}

TEST(ChatMessageDialogs, PinningOffersTheThreeDurationsInOrderAndPinsForTheOneChosen)
{
    Dialogs d;
    ASSERT_TRUE(d.commands->perform(ChatMessageAction::of(ChatMessageAction::Kind::pin), message(u"m1"_qs)));
    QMessageBox* box = d.dialogs().pinDialog();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"Закрепить сообщение"_qs);
    EXPECT_EQ(box->informativeText(), u"Будет видно всем над перепиской"_qs);
    // Compared unsorted, unlike the delete question, because here the order of the durations is
    // part of what is promised.
    EXPECT_EQ(texts(box), (QStringList{u"24 часа"_qs, u"7 дней"_qs, u"30 дней"_qs, u"Отмена"_qs}));
    EXPECT_EQ(d.dialogs().pinning()->id, u"m1"_qs);
    buttonNamed(box, u"7 дней"_qs)->click();
    // The room is given hours: 7 days of 24 hours make 168.
    EXPECT_EQ(d.operations->noted, QStringList{u"pin m1 168"_qs});
    EXPECT_FALSE(d.dialogs().pinning().has_value());

    d.dialogs().choosePin(message(u"m2"_qs));
    buttonNamed(d.dialogs().pinDialog(), u"Отмена"_qs)->click();
    // The log still holds only the first pin, so cancelling the second one added nothing.
    EXPECT_EQ(d.operations->noted, QStringList{u"pin m1 168"_qs});
}

TEST(MacRecipients054, OnlyChatsThatMayReceiveAreOfferedAndTheQueryMatchesTheirTitle)
{
    ChatSummary readOnly = chat(u"r"_qs, u"Канал"_qs);
    readOnly.readOnly = true;
    ChatSummary section = chat(u"s"_qs, u"Мероприятия"_qs);
    section.systemKey = u"events"_qs;
    ChatSummary system = chat(u"d"_qs, u"Система"_qs);
    // This chat is barred by whom it is with, while the next one is barred by its own id.
    system.peerId = u"vamo-system"_qs;
    const ChatSummary systemOwn = chat(u"vamo-system"_qs, u"Уведомления"_qs);
    const ChatSummary untitled = chat(u"g2"_qs, std::nullopt);
    struct Case {
        ChatSummary chat;
        QString query;
        bool shown;
    };
    // The match ignores case, so "да" finds "Дача". The query is not trimmed, so "дача " with its
    // space finds nothing. A chat without a title is searched by the word shown for it, and "ча"
    // is found in "Чат".
    const Case cases[] = {
        {chat(u"g1"_qs, u"Дача"_qs), {}, true},     {chat(u"g1"_qs, u"Дача"_qs), u"да"_qs, true},
        {chat(u"g1"_qs, u"Дача"_qs), u"дача "_qs, false}, {untitled, u"ча"_qs, true},
        {readOnly, {}, false},                      {section, {}, false},
        {system, {}, false},                        {systemOwn, {}, false},
    };
    // The title is worked out first and handed in, so the search sees the very text that the list
    // shows.
    for (const Case& c : cases)
        EXPECT_EQ(MacRecipients054::isCandidate(c.chat, MacRecipients054::title(c.chat, nullptr), c.query), c.shown) << c.chat.id.toStdString() << c.query.toStdString();
    EXPECT_EQ(MacRecipients054::title(untitled, nullptr), u"Чат"_qs);
    EXPECT_EQ(MacRecipients054::sendLabel(false, 2), u"Отправить (2)"_qs);
    // When sending is repeated the count is left out of the label, though the same 2 is passed.
    EXPECT_EQ(MacRecipients054::sendLabel(true, 2), u"Повторить оставшиеся"_qs);
    EXPECT_EQ(MacRecipients054::progressText(1, 3), u"Отправлено: 1 из 3"_qs);
}

TEST(MacRecipients054, AChatIsNamedByItsTitleAsGivenAndOnlyAMissingOneReadsChat)
{
    ChatSummary direct = chat(u"d1"_qs, u"Анна"_qs);
    direct.type = u"direct"_qs;
    direct.peerId = u"u1"_qs;
    ChatSummary directUntitled = chat(u"d2"_qs, std::nullopt);
    directUntitled.type = u"direct"_qs;
    directUntitled.peerId = u"u2"_qs;
    // Only a missing title is replaced. An empty one or one of spaces stays as it is, and a direct
    // chat without a title reads "Чат" too, not its peer's id.
    const struct {
        ChatSummary chat;
        QString title;
    } cases[] = {
        {chat(u"g1"_qs, u" Дача "_qs), u" Дача "_qs},
        {chat(u"g2"_qs, u""_qs), u""_qs},
        {chat(u"g3"_qs, u"   "_qs), u"   "_qs},
        {chat(u"g4"_qs, std::nullopt), u"Чат"_qs},
        {direct, u"Анна"_qs},
        {directUntitled, u"Чат"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacRecipients054::title(c.chat, nullptr), c.title) << c.chat.id.toStdString();
    // An empty title matches only the empty query.
    EXPECT_FALSE(MacRecipients054::isCandidate(cases[1].chat, cases[1].title, u"ча"_qs));
    // An empty text is contained in any text, so with no query even the chat with the empty title
    // stays in the list.
    EXPECT_TRUE(MacRecipients054::isCandidate(cases[1].chat, cases[1].title, QString()));
}

TEST(MacRecipients054, EachPresentationHasItsOwnBatchAndClosingItClearsTheForward)
{
    Dialogs d;
    d.operations->targets = {chat(u"g1"_qs, u"Дача"_qs), chat(u"g2"_qs, u"Работа"_qs), chat(u"g3"_qs, u"Семья"_qs)};
    ASSERT_TRUE(d.commands->perform(ChatMessageAction::of(ChatMessageAction::Kind::forward), message(u"m1"_qs)));
    // A QPointer turns null once the sheet is destroyed, so it can still be compared below after
    // the sheet is closed.
    QPointer<MacRecipients054> first = d.dialogs().forwardSheet();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->shownIds().size(), 3);
    EXPECT_EQ(first->batch()->items().front().id, u"m1"_qs);
    EXPECT_EQ(d.dialogs().forwarding()->front().id, u"m1"_qs);
    // Nothing is ticked yet, so there is nobody to send to.
    EXPECT_FALSE(first->sendButton()->isEnabled());
    auto* send = qobject_cast<TextButton*>(first->sendButton());
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->look(), TextButtonLook::primary);
    // Return in the search field sends nothing: the send button is not the default one.
    EXPECT_FALSE(send->isDefault());
    ASSERT_NE(qobject_cast<TextButton*>(first->closeButton()), nullptr);
    first->closeButton()->click();
    // Lets the closing run to its end before the forward is expected to be cleared.
    QApplication::processEvents();
    EXPECT_FALSE(d.dialogs().forwarding().has_value());

    d.dialogs().forward(message(u"m2"_qs));
    MacRecipients054* second = d.dialogs().forwardSheet();
    ASSERT_TRUE(second);
    // Holds whether the first sheet still exists or has been destroyed, as its pointer is null
    // then.
    EXPECT_NE(second, first.data());
    // One batch for each opening, so the progress of an earlier forward cannot show up in a later
    // one.
    EXPECT_EQ(d.operations->batchesMade, 2);
    EXPECT_EQ(second->batch()->items().front().id, u"m2"_qs);
    // Ticked in any order, sent in the list's order; everything delivered closes it.
    second->toggle(u"g3"_qs);
    second->toggle(u"g1"_qs);
    second->toggle(u"g2"_qs);
    // The second toggle takes the tick away again, leaving g1 and g3, which is why the button
    // counts 2.
    second->toggle(u"g2"_qs);
    EXPECT_EQ(second->sendButton()->text(), u"Отправить (2)"_qs);
    second->sendButton()->click();
    QApplication::processEvents();
    // An entry is the chat and then the message. g3 was ticked first but g1 stands earlier in the
    // list and is sent first.
    EXPECT_EQ(d.operations->sent, (QStringList{u"g1|m2"_qs, u"g3|m2"_qs}));
    EXPECT_FALSE(d.dialogs().forwarding().has_value());
    EXPECT_FALSE(d.dialogs().forwardSheet());
}

TEST(MacRecipients054, AForwardedContactCardIsCaptionedWithWhoseItIsOverTheList)
{
    Dialogs d;
    d.operations->targets = {chat(u"g1"_qs, u"Дача"_qs)};
    ChatMessage m = message(u"m1"_qs);
    Attachment card;
    card.kind = u"file"_qs;
    card.url = u"https://media.test/anna.vcf"_qs;
    card.name = u"anna.vcf"_qs;
    card.contactName = u"Анна Петрова"_qs;
    card.contactPhones = QStringList{u"+79000000000"_qs};
    m.attachments = {card};
    // The preview reads the message from the store and not from the argument, so it has to be put
    // there before the sheet opens.
    d.quotes.put(m);
    d.dialogs().forward(m);
    MacRecipients054* sheet = d.dialogs().forwardSheet();
    ASSERT_TRUE(sheet);
    sheet->show();
    QApplication::processEvents();
    auto* caption = sheet->findChild<QLabel*>(u"forwardedCaption"_qs);
    ASSERT_NE(caption, nullptr);
    // From the stored copy, once it is read.
    ASSERT_TRUE(test::waitUntil([&] { return caption->isVisible(); }));
    QApplication::processEvents();
    // The contact's name is chosen over the name of the file that carries the card.
    EXPECT_EQ(caption->text(), u"Анна Петрова"_qs);
    auto* preview = sheet->findChild<QWidget*>(u"forwardedPreview"_qs);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->width(), 260);
    // Centred over the list, the box at its trailing edge.
    const int left = preview->mapTo(sheet, QPoint(0, 0)).x();
    // Centred means that the gap on the left equals the one on the right. With a sheet of 440 and
    // a preview of 260 both are 90: 440 - 90 - 260. Two pixels are left for rounding.
    EXPECT_NEAR(left, sheet->width() - left - preview->width(), 2);
    // Above the picker, 12 below the sheet's top: the picker keeps its own 440 by 580 under it.
    EXPECT_EQ(preview->mapTo(sheet, QPoint(0, 0)).y(), 12);
    EXPECT_EQ(sheet->width(), 440);
    // The strip with the preview is added on top of the picker's 580, so the list does not shrink
    // to make room for it.
    EXPECT_EQ(sheet->height(), 580 + preview->parentWidget()->height());
    auto* box = sheet->findChild<QWidget*>(u"forwardedAttachment"_qs);
    ASSERT_NE(box, nullptr);
    // right() is the last pixel inside the box, so touching the edge of a preview 260 wide means
    // 259.
    EXPECT_EQ(box->geometry().right(), preview->width() - 1);
    sheet->close();
}

TEST(MacRecipients054, ALongFileNameOverTheListStaysOnOneLineBeforeTheBox)
{
    Dialogs d;
    d.operations->targets = {chat(u"g1"_qs, u"Дача"_qs)};
    ChatMessage m = message(u"m1"_qs);
    Attachment file;
    file.kind = u"file"_qs;
    file.url = u"https://media.test/report.pdf"_qs;
    // Far too long for a preview 260 wide that also has to hold the attachment's box, so it must
    // be cut.
    file.name = u"Протокол общего собрания садового товарищества за прошлый год.pdf"_qs;
    m.attachments = {file};
    d.quotes.put(m);
    d.dialogs().forward(m);
    MacRecipients054* sheet = d.dialogs().forwardSheet();
    ASSERT_TRUE(sheet);
    sheet->show();
    QApplication::processEvents();
    auto* caption = sheet->findChild<QLabel*>(u"forwardedCaption"_qs);
    auto* preview = sheet->findChild<QWidget*>(u"forwardedPreview"_qs);
    auto* box = sheet->findChild<QWidget*>(u"forwardedAttachment"_qs);
    ASSERT_TRUE(caption && preview && box);
    // Both have to be visible, because the space left for the caption depends on the box beside
    // it.
    ASSERT_TRUE(test::waitUntil([&] { return caption->isVisible() && box->isVisible(); }));
    QApplication::processEvents();
    // The cut is at the end of the name, marked with an ellipsis, so the caption stays on one
    // line.
    EXPECT_TRUE(caption->text().endsWith(u"…"_qs)) << caption->text().toStdString();
    // A screen reader is still given the whole name.
    EXPECT_EQ(caption->accessibleName(), *file.name);
    EXPECT_LT(caption->geometry().right(), box->x());
    EXPECT_EQ(box->geometry().right(), preview->width() - 1);
    sheet->close();
}

TEST(SelectionBar, ShowsTheCountWhileSelectingAndCancelLeavesSelectionMode)
{
    // Selecting goes through the room and the bar follows it, so the test never opens the bar
    // itself.
    Dialogs d;
    // Made at the first selection, not with the pane.
    EXPECT_EQ(d.commands->selectionBar(), nullptr);
    EXPECT_EQ(d.pane->findChild<SelectionBar*>(), nullptr);
    d.room.toggleSelected(u"m1"_qs);
    d.room.toggleSelected(u"m2"_qs);
    QApplication::processEvents();
    SelectionBar* bar = d.commands->selectionBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countLabel()->text(), u"Выбрано: 2"_qs);
    EXPECT_EQ(bar->forwardButton()->text(), u"Переслать"_qs);
    EXPECT_EQ(bar->deleteButton()->text(), u"Удалить"_qs);
    // The kit's buttons, deleting in the destructive look.
    const std::pair<QPushButton*, TextButtonLook> looks[] = {{bar->forwardButton(), TextButtonLook::secondary},
                                                             {bar->deleteButton(), TextButtonLook::destructive},
                                                             {bar->cancelButton(), TextButtonLook::secondary}};
    // The cast proves that these are the kit's buttons and not plain ones, and gives access to
    // their look.
    for (const auto& [button, look] : looks) {
        auto* kit = qobject_cast<TextButton*>(button);
        ASSERT_NE(kit, nullptr) << button->text().toStdString();
        EXPECT_EQ(kit->look(), look) << button->text().toStdString();
    }
    // It sits right under the header, and Tab reaches it after the header, not after
    // everything made before it.
    EXPECT_EQ(bar->y(), d.pane->header()->geometry().bottom() + 1);
    // Walks the focus chain from the header and stops at the first widget outside it, leaving the
    // last one inside. The chain is a ring, so this ends only because the pane has widgets beyond
    // the header.
    QWidget* afterHeader = d.pane->header();
    for (QWidget* w = afterHeader->nextInFocusChain(); d.pane->header()->isAncestorOf(w); w = w->nextInFocusChain())
        afterHeader = w;
    QWidget* next = afterHeader->nextInFocusChain();
    // Widgets that Tab passes over are skipped, so what is compared is the place where the focus
    // really lands.
    while (next && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    // The bar's first button may be the one to take the focus instead of the bar itself.
    EXPECT_TRUE(next == bar || bar->isAncestorOf(next));
    // The button clears the selection in the room, and the empty selection hides the bar.
    bar->cancelButton()->click();
    EXPECT_TRUE(d.room.selected().isEmpty());
    EXPECT_FALSE(bar->isVisible());
    // Kept for the next selection, still right under the header.
    d.room.toggleSelected(u"m3"_qs);
    QApplication::processEvents();
    // The same object as before, hidden and shown again, now with the count of the new selection.
    EXPECT_EQ(d.commands->selectionBar(), bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countLabel()->text(), u"Выбрано: 1"_qs);
    EXPECT_EQ(bar->y(), d.pane->header()->geometry().bottom() + 1);
}

// Whichever opened first, the search bar comes right under the header and the
// selection bar under it.
TEST(SelectionBar, SitsUnderTheSearchBarWhicheverCameFirst)
{
    // Each order gets its own pane, because both bars are created on first use and their places
    // are settled then.
    for (const bool searchFirst : {true, false}) {
        SCOPED_TRACE(searchFirst ? "search first" : "selection first");
        Dialogs d;
        // The maker has to be in place before a search is asked for, since the search's store
        // comes from it.
        d.pane->panels()->setSearchMaker([](const ChatRoute& route) {
            return std::make_unique<MessageSearchStore>(
                route.chatId, route.title, [] { return true; },
                [](QString, std::optional<QString>, std::optional<QString>, CancelToken) -> QCoro::Task<MessageSearchPage> {
                    co_return MessageSearchPage{};
                });
        });
        const auto openSearch = [&] { d.pane->panels()->requestSearch(); };
        const auto select = [&] { d.room.toggleSelected(u"m1"_qs); };
        if (searchFirst) {
            openSearch();
            select();
        } else {
            select();
            openSearch();
        }
        QApplication::processEvents();
        ASSERT_NE(d.pane->searchBar(), nullptr);
        ASSERT_NE(d.commands->selectionBar(), nullptr);
        QVBoxLayout* column = d.pane->column();
        // Places are counted from the header, so something added above it would not disturb the
        // test. The pinned bar comes third, which shows that nothing else stands between.
        const int header = column->indexOf(d.pane->header());
        EXPECT_EQ(column->indexOf(d.pane->searchBar()), header + 1);
        EXPECT_EQ(column->indexOf(d.commands->selectionBar()), header + 2);
        EXPECT_EQ(column->indexOf(d.pane->pinnedBar()), header + 3);
    }
}

TEST(SelectionBar, DeletingTheSelectionFollowsTheRoomsPlan)
{
    struct Case {
        const char* name;
        ChatDeletePlan plan;
        bool asks;
        QStringList noted;
    };
    // The plan comes from the room and decides among three ways: do nothing, pass the deletion on
    // without asking, or ask first. In the last row 3 goes into the title and 2 into the
    // explanation.
    const Case cases[] = {
        {"nothing selected", ChatDeletePlan::nothing(), false, {}},
        {"none of it may go: the room says so", ChatDeletePlan::onlyForeign(), false, {u"delete selection"_qs}},
        {"some may go: asked first", ChatDeletePlan::confirm(3, 2), true, {}},
    };
    for (const Case& k : cases) {
        Dialogs d;
        // Needed in every row, even the one with nothing to delete, because the bar is created by
        // the first selection. What the deletion does depends on the plan set below.
        d.room.toggleSelected(u"m1"_qs);
        d.operations->plan = k.plan;
        // No events are processed before this, so the bar has to exist as soon as the room's
        // selection changes.
        d.commands->selectionBar()->deleteButton()->click();
        QMessageBox* box = d.dialogs().selectionDeleteDialog();
        EXPECT_EQ(box != nullptr, k.asks) << k.name;
        // Where a question is asked the log must still be empty here: the deletion waits for the
        // answer.
        EXPECT_EQ(d.operations->noted, k.noted) << k.name;
        if (!box)
            continue;
        EXPECT_EQ(box->text(), ChatTexts::deleteSelectedTitle(3));
        EXPECT_EQ(box->informativeText(), ChatTexts::deleteSelectedMessage(2));
        EXPECT_EQ(sortedTexts(box), (QStringList{u"Отмена"_qs, u"Удалить"_qs}));
        buttonNamed(box, u"Удалить"_qs)->click();
        // The confirmed deletion reaches the room by the same operation as the one that was not
        // asked about.
        EXPECT_EQ(d.operations->noted, QStringList{u"delete selection"_qs});
    }
}

TEST(SelectionBar, ForwardingTheSelectionSendsItAllAndThenLeavesSelectionMode)
{
    Dialogs d;
    d.operations->targets = {chat(u"g1"_qs, u"Дача"_qs)};
    // The messages to forward are taken from this list; the toggles below only put the room into
    // selection mode.
    d.operations->selection = {message(u"m1"_qs), message(u"m2"_qs)};
    d.room.toggleSelected(u"m1"_qs);
    d.room.toggleSelected(u"m2"_qs);
    d.commands->selectionBar()->forwardButton()->click();
    MacRecipients054* sheet = d.dialogs().forwardSheet();
    ASSERT_TRUE(sheet);
    // One sheet with one batch takes both messages, rather than one sheet for each.
    EXPECT_EQ(sheet->batch()->items().size(), 2u);
    sheet->toggle(u"g1"_qs);
    // Sends directly instead of clicking the button, after a chat has been ticked.
    sheet->send();
    QApplication::processEvents();
    // The chat receives the messages in the order of the selection, m1 before m2.
    EXPECT_EQ(d.operations->sent, (QStringList{u"g1|m1"_qs, u"g1|m2"_qs}));
    // The selection is dropped after everything is delivered, and with it selection mode ends.
    EXPECT_TRUE(d.room.selected().isEmpty());
}

} // namespace
} // namespace qelt
