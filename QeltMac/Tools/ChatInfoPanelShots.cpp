// Renders an open chat's pane with its info column open to PNG files: a group, a family
// chat, a chat with a person and the system account, light and dark, in a narrow and a
// wide window (and the wide one scrolled to its last rows), the media page of the group,
// and the leave alert and the add-members sheet that the group's panel presents:
// ChatInfoPanelShots <folder>. Nothing is fetched; runs
// under any platform (QT_QPA_PLATFORM=offscreen is set when none is given).

#include "ChatFeed/FeedSamples.h"
#include "ChatFeed/FixedChatRoom.h"
#include "ChatInfo/ChatInfoMembersCard.h"
#include "ChatInfo/ChatInfoPanel.h"
#include "ChatInfo/ChatInfoSide.h"
#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/InfoRows.h"
#include "ChatInfo/MemberListView.h"
#include "ChatPane/ChatPane.h"
#include "ChatPane/ChatPanels.h"
#include "ChatStore/ChatStore.h"
#include "Chats/SystemAccount066.h"
#include "ChatSearch/MessageSearchStore.h"
#include "Tools/ChatShotSession.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

// What the add-members sheet finds, whatever is typed.
QCoro::Task<std::vector<qelt::UserSearchResult>> samplePeople(QString)
{
    std::vector<qelt::UserSearchResult> people;
    for (const auto& [id, first, last, login] :
         {std::tuple{"u7", "Григорий", "Соколов", "grisha"}, std::tuple{"u8", "Дарья", "Кузнецова", "dasha"},
          std::tuple{"u9", "Евгений", "", ""}}) {
        qelt::UserSearchResult person;
        person.id = QString::fromLatin1(id);
        person.firstName = QString::fromUtf8(first);
        // An empty literal is recognised by its first character, and the field then stays as it
        // was constructed instead of being set to an empty string. u9 has neither a last name nor
        // a login, so it goes out with an id and a first name only.
        if (*last)
            person.lastName = QString::fromUtf8(last);
        if (*login)
            person.login = QString::fromLatin1(login);
        people.push_back(person);
    }
    co_return people;
}

// A group's info as it shows while its new photo goes up: the button busy, the bar at 42 %.
class UploadingInfo final : public qelt::ChatInfoStore {
public:
    using ChatInfoStore::ChatInfoStore;
    bool canChangeGroupAvatar() const override { return true; }
    bool avatarUploading() const override { return true; }
    const std::optional<double>& avatarProgress() const override { return m_progress; }

private:
    // Kept as a member because avatarProgress() returns a reference, which must not point at a
    // temporary.
    std::optional<double> m_progress = 0.42;
};

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    ChatShotSession session(argc, argv, "ChatInfoPanelShots");
    if (session.exitCode() != 0)
        return session.exitCode();
    // The sample conversation is dated from this fixed noon in UTC, not from the clock, and the
    // stores below are given UTC too, so the machine's time zone does not enter into either.
    const Date now = Date::fromMilliseconds(QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());

    struct Chat {
        // Goes into the file names and is compared with "group" below to choose the extra shots,
        // so a name changed here has to be changed there as well.
        QString name;
        ChatRoute route;
    };
    const Chat chats[] = {
        {QStringLiteral("group"), ChatRoute::make(QStringLiteral("c-1"), QStringLiteral("Семья Ивановых и друзья"),
                                                  std::nullopt, QStringLiteral("group"))},
        {QStringLiteral("family"),
         ChatRoute::make(QStringLiteral("c-4"), QStringLiteral("Ивановы"), std::nullopt, QStringLiteral("family"),
                         std::nullopt, std::nullopt, QStringLiteral("fam-1"))},
        {QStringLiteral("direct"),
         ChatRoute::make(QStringLiteral("c-2"), QStringLiteral("Анна Петрова"), FeedSamples::peer, QStringLiteral("direct"))},
        {QStringLiteral("system"), ChatRoute::make(QStringLiteral("c-3"), SystemAccount066::title, SystemAccount066::peerID,
                                                   QStringLiteral("direct"))},
    };
    int failures = 0;
    // A picture that cannot be written is counted and the run goes on; the count decides the exit
    // code at the end.
    const auto save = [&](QWidget& widget, const QString& name) {
        if (!saveShot(widget, session.folder().filePath(name)))
            ++failures;
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        session.theme().setDark(dark);
        for (const Chat& chat : chats) {
          // One look gives eight plain shots (four chats in two widths), four scrolled ones, two
          // of the upload and up to three of the group's other screens: 17, and 18 with the
          // members card at the end.
          for (const bool uploading : {false, true}) {
            if (uploading && chat.name != QLatin1String("group"))
                continue;
            for (const auto& [size, width] : {std::pair{QStringLiteral("narrow"), 760}, std::pair{QStringLiteral("wide"), 1200}}) {
                // Room and pane are new for each shot, so no scroll position or open page carries
                // over. The room is declared first because the pane is given a pointer to it and
                // has to be destroyed before it.
                FixedChatRoom room;
                room.setMessages(FeedSamples::conversation(now));
                room.setHasMoreOlder(false);
                ChatPane pane(chat.route, &room);
                // A search to open, so that its tile shows.
                pane.panels()->setSearchMaker([](const ChatRoute&) { return std::unique_ptr<MessageSearchStore>(); });
                auto* side = new ChatInfoSide(
                    chat.route,
                    [&session, route = chat.route, uploading](std::optional<PeerPresence> presence,
                                                              QObject* parent) -> ChatInfoPort* {
                        ChatInfoDependencies deps{session.db(), {}, QTimeZone::utc()};
                        deps.searchUsers = &samplePeople;
                        if (uploading)
                            return new UploadingInfo(route, std::move(deps), std::move(presence), parent);
                        return new ChatInfoStore(route, std::move(deps), std::move(presence), parent);
                    },
                    &room,
                    pane.panels(), {});
                side->setPanelSetup([](ChatInfoPanel& panel) {
                    panel.setFamilyPage([](ChatInfoFamilyCard::Screen, const QString&, const QString& name,
                                           PaneNavigator&) { return new QLabel(name); });
                });
                pane.setSideColumn(side);
                pane.resize(width, 820);
                pane.show();
                pane.panels()->setInfoOpen(true);
                // The column as it stands once it has slid in.
                QElapsedTimer slide;
                slide.start();
                // Each pass handles events for about 10 ms at most and then asks again, since the
                // slide moves only while events are processed. After 5 seconds the loop gives up
                // and the shot is taken with the column as it stands, so a stuck slide cannot hang
                // the run.
                while (side->sliding() && slide.elapsed() < 5000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                if (uploading) {
                    save(pane, QStringLiteral("chat-info-%1-uploading-%2-%3.png").arg(chat.name, size, look));
                    continue;
                }
                save(pane, QStringLiteral("chat-info-%1-%2-%3.png").arg(chat.name, size, look));
                if (size != QLatin1String("wide"))
                    continue;
                ChatInfoPanel* panel = side->panel();
                QScrollBar* scroll = panel->mainPage()->verticalScrollBar();
                // Qt posts layout work as events, so they are run before the range is read;
                // otherwise maximum() could still be that of an unfinished layout and the shot
                // would stop short of the last rows.
                QCoreApplication::processEvents();
                scroll->setValue(scroll->maximum());
                save(pane, QStringLiteral("chat-info-%1-end-%2.png").arg(chat.name, look));
                if (chat.name == QLatin1String("group")) {
                    // The alert is opened, drawn and dismissed, then the sheet in the same way.
                    // confirmLeave() has to return with the alert still open, or the next line
                    // would find nothing to draw. Where there is no alert or no sheet, its picture
                    // is left out and no failure is counted.
                    panel->leaveCard()->confirmLeave();
                    if (QMessageBox* alert = panel->leaveCard()->alert()) {
                        save(*alert, QStringLiteral("chat-info-leave-alert-%1.png").arg(look));
                        alert->reject();
                    }
                    panel->membersCard()->openAddMembers();
                    if (QDialog* sheet = panel->membersCard()->addMembersSheet()) {
                        QCoreApplication::processEvents();
                        save(*sheet, QStringLiteral("chat-info-add-members-%1.png").arg(look));
                        panel->membersCard()->finishAddMembers(std::nullopt);
                    }
                    // Comes last because nothing here turns the panel back to its main page; the
                    // pane is thrown away after this pass.
                    panel->setPage(ChatInfoPanel::Page::mediaOf(false));
                    save(pane, QStringLiteral("chat-info-media-%1.png").arg(look));
                }
            }
          }
        }
    }
    // The members card as a group's panel lists it: the own row, an admin, people with
    // and without a login, and the expand row.
    std::vector<ChatMember> people;
    const QStringList names{QStringLiteral("Алиса Иванова"), QStringLiteral("Борис Петров"),
                            QStringLiteral("Вера Смирнова-Кузнецова из Нижнего Новгорода"), QStringLiteral("Григорий"),
                            QStringLiteral("Дарья Соколова")};
    // For i = 0 to 4 this gives u1 to u5: u1 the owner, u2 an admin, the rest members, and u4
    // without a login.
    for (int i = 0; i < names.size(); ++i) {
        ChatMember m;
        m.id = QStringLiteral("u%1").arg(i + 1);
        m.name = names[i];
        // Takes the part before the first space, so "Алиса Иванова" gives "Алиса"; a name without
        // a space, such as "Григорий", comes back whole.
        m.firstName = names[i].section(u' ', 0, 0);
        if (i != 3)
            m.login = QStringLiteral("user%1").arg(i + 1);
        m.role = i == 0 ? QStringLiteral("owner") : i == 1 ? QStringLiteral("admin") : QStringLiteral("member");
        people.push_back(m);
    }
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        session.theme().setDark(dark);
        QWidget frame;
        fillWithBackground(frame);
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(14, 14, 14, 14);
        // The 12 here and in the last row are fixed texts, not a count of the five people listed;
        // the difference is what the expand row stands for.
        auto* card = new InfoCard(QStringLiteral("12 участников"), std::nullopt);
        auto* list = new MemberListView;
        list->setMembers(people, QStringLiteral("u1"), true);
        card->addRow(new HoverRow(new InfoAddRow(QStringLiteral("plus"), ChatInfoMembersCard::addMembersTitle), {}));
        card->addRow(list);
        card->addRow(new InfoDivider(14));
        card->addRow(new HoverRow(new InfoNavigationRow(std::nullopt, QStringLiteral("Все участники (12)"), std::nullopt), {}));
        // Adding the card to the layout makes it a child of the frame, so it is destroyed with the
        // frame at the end of each look.
        column->addWidget(card);
        column->addStretch(1);
        frame.resize(ChatInfoPanel::panelWidth, 480);
        frame.show();
        save(frame, QStringLiteral("chat-info-members-%1.png").arg(look));
    }
    return failures == 0 ? 0 : 1;
}
