/*
 * Shows the common groups as rows and runs the new chat sheet started from the row above them. The
 * rows are built anew from the info port's menu and list at construction, on commonChanged and
 * when the chat maker is set. Pressing the create row asks the maker for a store and presents a
 * sheet on it; the sheet's result comes back through finishNewGroup, which opens the chat by the
 * same callback as the group rows.
 */
#include "ChatInfo/ChatInfoCommonCard.h"

#include "ChatInfo/ChatInfoRules.h"
#include "ChatInfo/InfoParts.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatSearch/NewChatSheet.h"
#include "Text/RussianPlural.h"

#include <QtWidgets/QLabel>

namespace qelt {

ChatInfoCommonCard::ChatInfoCommonCard(ChatInfoPort* info, QWidget* parent)
    : InfoCard(QString(), std::nullopt, parent)
    , m_info(info)
{
    m_rows = InfoParts::rowColumn();
    addRow(m_rows);
    if (m_info)
        connect(m_info, &ChatInfoPort::commonChanged, this, &ChatInfoCommonCard::rebuild);
    rebuild();
}

UserSearchResult ChatInfoCommonCard::contactPerson(const ChatRoute& route, const std::optional<PublicProfile>& card)
{
    UserSearchResult person;
    person.id = route.peerId.value_or(QString());
    if (card) {
        person.login = card->login;
        person.lastName = card->lastName;
        person.middleName = card->middleName;
        person.maidenName = card->maidenName;
    }
    // The chat's title stands in for a missing first name, so the picked person has a name even
    // before a profile card is there.
    person.firstName = card && card->firstName ? card->firstName : std::optional<QString>(route.title);
    person.avatarURL = card && card->avatarUrl ? card->avatarUrl : route.avatarURL;
    return person;
}

void ChatInfoCommonCard::setNewChatMaker(MakeNewChat make, RefreshChatList refresh)
{
    m_makeNewChat = std::move(make);
    m_refreshChatList = std::move(refresh);
    rebuild();
}

QList<HoverRow*> ChatInfoCommonCard::rows() const
{
    // The layout also holds dividers; the cast leaves them out.
    QList<HoverRow*> rows;
    QLayout* layout = m_rows->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* row = qobject_cast<HoverRow*>(layout->itemAt(i)->widget()))
            rows << row;
    }
    return rows;
}

void ChatInfoCommonCard::rebuild()
{
    if (!m_info)
        return;
    const InfoMenu menu = m_info->menu();
    setVisible(menu.commonGroups);
    if (!menu.commonGroups)
        return;
    // No list yet and an empty list give the same rows, none, but the header is given the
    // difference.
    const std::optional<std::vector<CommonGroup>> common = m_info->common();
    setHeader(ChatInfoRules::commonHeader(common));
    InfoParts::clearRows(m_rows);
    auto* rows = static_cast<QVBoxLayout*>(m_rows->layout());
    if (menu.createGroupWith && m_makeNewChat) {
        auto* add = new HoverRow(new InfoAddRow(QStringLiteral("plus"), createGroupTitle),
                                 [this] { createGroupWithContact(); });
        add->setAccessibleName(createGroupTitle);
        rows->addWidget(add);
    }
    for (const CommonGroup& group : common.value_or(std::vector<CommonGroup>{})) {
        // A divider above every group, the first one included.
        rows->addWidget(new InfoDivider(56));
        InfoListRow::Content content;
        content.avatar.url = group.avatarUrl;
        content.avatar.firstName = group.title;
        content.avatar.radius = 17;
        content.avatar.fallbackSystemImage = group.type == u"family" ? QStringLiteral("figure.2.and.child.holdinghands")
                                                                      : QStringLiteral("person.2.fill");
        content.title = group.title;
        if (group.membersCount >= 1)
            content.subtitle = RussianPlural::count(group.membersCount, ChatInfoRules::membersWord);
        content.chevron = true;
        // The route is copied into the press handler because the group belongs to a list local to
        // this call. m_openChat is read at the press, so setOpenChat needs no rebuild.
        const ChatRoute route = group.route();
        auto* row = new HoverRow(new InfoListRow(content), [this, route] {
            if (m_openChat)
                m_openChat(route);
        });
        row->setAccessibleName(group.title);
        rows->addWidget(row);
    }
}

void ChatInfoCommonCard::createGroupWithContact()
{
    // One sheet at a time: the QPointer becomes null once the sheet is destroyed, which allows the
    // next one.
    if (!m_info || !m_info->route().peerId || !m_makeNewChat || m_newGroupSheet)
        return;
    std::shared_ptr<NewChatPort> creating = m_makeNewChat(contactPerson(m_info->route(), m_info->card()));
    if (!creating)
        return;
    auto* sheet = new NewChatSheet(
        *creating, [self = QPointer<ChatInfoCommonCard>(this)](std::optional<ChatRoute> created) {
            if (self)
                self->finishNewGroup(std::move(created));
        },
        m_refreshChatList, this);
    // The sheet's store ends with it, once its rows have gone.
    connect(sheet, &QObject::destroyed, [creating] {});
    m_newGroupSheet = sheet;
    InfoParts::present(sheet);
}

void ChatInfoCommonCard::finishNewGroup(std::optional<ChatRoute> created)
{
    // The sheet is dismissed with or without a created chat, and before the other chat opens.
    InfoParts::dismiss(m_newGroupSheet);
    if (created && m_openChat)
        m_openChat(*created);
}

} // namespace qelt
