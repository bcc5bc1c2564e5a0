#include "ChatInfo/ChatInfoMembersCard.h"

#include "ChatInfo/InfoParts.h"
#include "ChatInfo/InfoRowLabels.h"
#include "ChatInfo/MemberListView.h"
#include "ChatInfoStore/ChatInfoPort.h"
#include "ChatPane/ChatPanels.h"
#include "ChatSearch/AddMembersSheet.h"
#include "Chats/ChatRecordText.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>


namespace qelt {

ChatInfoMembersCard::ChatInfoMembersCard(ChatInfoPort* store, ChatPanels* panels, QWidget* parent)
    : InfoCard(QString(), std::nullopt, parent)
    , m_store(store)
    , m_panels(panels)
{
    addRow(makeList());
    if (m_store) {
        connect(m_store, &ChatInfoPort::membersChanged, this, [this] {
            m_indexStale = true;
            refresh();
        });
        // The list's row counts the members until the list is known.
        connect(m_store, &ChatInfoPort::summaryChanged, this, &ChatInfoMembersCard::refresh);
    }
    refresh();
}

ChatInfoMembersCard::MemberRows ChatInfoMembersCard::memberRows(const std::optional<ChatMembers>& members,
                                                                const QString& query, bool expanded,
                                                                const ChatInfoRules::MemberSearchIndex* index)
{
    MemberRows rows;
    // Spaces and tabs are no search; a line break is (though the filter then matches everyone).
    rows.searching = !ChatRecordText::trimmedWhiteSpace(query).isEmpty();
    if (!members)
        return rows;
    rows.loaded = true;
    rows.allCount = members->members.size();
    rows.shown = index ? ChatInfoRules::filterMembers(members->members, *index, query)
                       : ChatInfoRules::filterMembers(members->members, query);
    rows.filteredCount = rows.shown.size();
    const std::size_t preview = ChatInfoRules::membersPreview;
    if (!expanded && !rows.searching && rows.shown.size() > preview)
        rows.shown.resize(preview);
    return rows;
}

QString ChatInfoMembersCard::memberTitle(const ChatMember& member)
{
    return member.isChatAdmin() ? member.name + QStringLiteral(" · Админ группы") : member.name;
}

QString ChatInfoMembersCard::writeButtonTitle(const ChatMember& member)
{
    QString title = QStringLiteral("Написать ") + member.firstName.value_or(QString());
    // Spaces and tabs only: a line break in a name stays.
    qsizetype start = 0, end = title.size();
    while (start < end && (title[start] == u' ' || title[start] == u'\t'))
        ++start;
    while (end > start && (title[end - 1] == u' ' || title[end - 1] == u'\t'))
        --end;
    return title.mid(start, end - start);
}

QWidget* ChatInfoMembersCard::makeList()
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_search = new SearchField(searchPlaceholder, {}, box);
    auto* searchPad = new QWidget(box);
    auto* pad = new QVBoxLayout(searchPad);
    pad->setContentsMargins(10, 10, 10, 10);
    pad->addWidget(m_search);
    column->addWidget(searchPad);
    m_searchDivider = new InfoDivider(14, box);
    column->addWidget(m_searchDivider);
    // The field and its divider go together.
    m_search->setProperty("qeltPad", QVariant::fromValue<QObject*>(searchPad));
    connect(m_search, &SearchField::textChanged, this, [this](const QString& text) {
        m_query = text;
        refresh();
    });

    m_addRow = new HoverRow(new InfoAddRow(QStringLiteral("plus"), addMembersTitle), [this] { openAddMembers(); }, box);
    m_addRow->setAccessibleName(addMembersTitle);
    column->addWidget(m_addRow);
    m_addDivider = new InfoDivider(14, box);
    column->addWidget(m_addDivider);

    m_list = new MemberListView(box);
    connect(m_list, &MemberListView::memberChosen, this, &ChatInfoMembersCard::showMemberDialog);
    connect(m_list, &MemberListView::memberMenuRequested, this, &ChatInfoMembersCard::showMemberMenu);
    column->addWidget(m_list);

    m_expandDivider = new InfoDivider(14, box);
    column->addWidget(m_expandDivider);
    m_expandLabel = new InfoNavigationRow(std::nullopt, QString(), std::nullopt);
    m_expandRow = new HoverRow(m_expandLabel, [this] {
        m_expanded = true;
        refresh();
    }, box);
    column->addWidget(m_expandRow);

    const auto note = [box](const QString& text) {
        auto* label = new QLabel(text, box);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setContentsMargins(12, 12, 12, 12);
        return label;
    };
    m_nobody = note(nobodyFoundText);
    column->addWidget(m_nobody);
    m_unavailable = note(unavailableText);
    column->addWidget(m_unavailable);
    m_spinner = new KitSpinner(13, box);
    auto* spin = new QWidget(box);
    auto* spinRow = new QHBoxLayout(spin);
    spinRow->setContentsMargins(14, 14, 14, 14);
    spinRow->addStretch(1);
    spinRow->addWidget(m_spinner);
    spinRow->addStretch(1);
    m_spinner->setProperty("qeltPad", QVariant::fromValue<QObject*>(spin));
    column->addWidget(spin);
    return box;
}

void ChatInfoMembersCard::refresh()
{
    if (!m_store)
        return;
    const InfoMenu menu = m_store->menu();
    setVisible(menu.members);
    if (!menu.members)
        return;
    const ViewTheme& theme = ViewTheme::current();
    setHeader(ChatInfoRules::membersHeader(m_store->membersCount()));
    // The list is named as its card's caption reads.
    m_list->setAccessibleName(header()->text());
    if (std::exchange(m_indexStale, false)) {
        m_index = ChatInfoRules::MemberSearchIndex::of(m_store->members() ? m_store->members()->members
                                                                           : std::vector<ChatMember>{});
    }
    MemberRows rows = memberRows(m_store->members(), m_query, m_expanded, &m_index);
    const auto setShown = [](QWidget* w, bool shown) {
        if (auto* pad = qobject_cast<QWidget*>(w->property("qeltPad").value<QObject*>()))
            pad->setVisible(shown);
        w->setVisible(shown);
    };
    const bool search = showsMemberSearch(rows.allCount, m_query);
    setShown(m_search, search);
    m_searchDivider->setVisible(search);
    const bool add = menu.addMembers;
    m_addRow->setVisible(add);
    const bool cut = rows.cut();
    const bool nobody = rows.loaded && rows.searching && rows.shown.empty();
    const std::optional<User> me = m_store->me();
    m_list->setVisible(!rows.shown.empty());
    m_list->setMembers(std::move(rows.shown), me ? std::optional<QString>(me->id) : std::nullopt, add);
    m_expandDivider->setVisible(cut);
    m_expandRow->setVisible(cut);
    m_expandLabel->titleLabel()->setText(QStringLiteral("Все участники (%1)").arg(rows.filteredCount));
    m_nobody->setVisible(nobody);
    m_addDivider->setVisible(!rows.loaded && add);
    setShown(m_spinner, !rows.loaded && m_store->membersLoading());
    m_unavailable->setVisible(!rows.loaded && !m_store->membersLoading());
    for (QLabel* label : {m_nobody, m_unavailable}) {
        followTextStyle(label, KitTextStyle::subheadline);
        setTextColor(label, theme.colors().textSecondary);
    }
}

void ChatInfoMembersCard::setNames(ConversationPeople::NameLookup names)
{
    m_names = names;
    m_list->setNames(std::move(names));
}

QMessageBox* ChatInfoMembersCard::memberDialog() const
{
    return m_memberDialog;
}

void ChatInfoMembersCard::showMemberDialog(const ChatMember& member)
{
    if (m_memberDialog)
        m_memberDialog->close();
    auto* dialog = new QMessageBox(this);
    dialog->setWindowTitle(memberTitle(member));
    dialog->setText(memberTitle(member));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPushButton* write = dialog->addButton(plainMenuText(writeButtonTitle(member)), QMessageBox::AcceptRole);
    QPushButton* profile = dialog->addButton(openProfileTitle, QMessageBox::ActionRole);
    dialog->addButton(InfoParts::cancelTitle, QMessageBox::RejectRole);
    connect(write, &QPushButton::clicked, this, [this, member] { openDirect(member); });
    connect(profile, &QPushButton::clicked, this, [this, id = member.id] { openProfile(id); });
    m_memberDialog = dialog;
    dialog->open();
}

void ChatInfoMembersCard::showMemberMenu(const ChatMember& member, const QPoint& globalPos)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(plainMenuText(writeButtonTitle(member)), this, [this, member] { openDirect(member); });
    menu->addAction(openProfileTitle, this, [this, id = member.id] { openProfile(id); });
    menu->popup(globalPos);
}

void ChatInfoMembersCard::openDirect(const ChatMember& member)
{
    if (m_store)
        m_store->openDirectChat(member);
}

void ChatInfoMembersCard::openProfile(const QString& userId)
{
    if (userId.isEmpty() || !m_panels)
        return;
    m_panels->setUserCard(ChatPanels::UserCardRequest{userId});
}

void ChatInfoMembersCard::openAddMembers()
{
    if (!m_store || m_addSheet || !m_store->menu().addMembers)
        return;
    std::shared_ptr<AddMembersPort> adding = m_store->makeAddMembers();
    if (!adding)
        return;
    auto* sheet = new AddMembersSheet(
        *adding, [self = QPointer<ChatInfoMembersCard>(this)](std::optional<int> added) {
            if (self)
                self->finishAddMembers(added);
        },
        m_names, this);
    // The sheet's model ends with it, once its rows have gone.
    connect(sheet, &QObject::destroyed, [adding] {});
    m_addSheet = sheet;
    InfoParts::present(sheet);
}

void ChatInfoMembersCard::finishAddMembers(std::optional<int> added)
{
    InfoParts::dismiss(m_addSheet);
    if (!added)
        return;
    if (m_panels)
        m_panels->setToast(addedPrefix + QString::number(*added));
    if (m_store)
        m_store->refetchMembers();
}

} // namespace qelt
