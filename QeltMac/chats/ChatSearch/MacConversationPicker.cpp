/*
 * Shows one list made of the user's own row, the people met often, the phone book and lettered
 * sections, and turns a click into a chat's route. Nearly all its rows are thrown away and made
 * again by `rebuild` whenever the query, the results, the contacts, the activity or the busy state
 * changes, so the rows hold no state. A chat that is already loaded is answered at once; any other
 * goes through the store while `m_busy` holds back further choices. Routes and cancelling leave
 * through `m_done`, and the presenter closes the picker.
 */
#include "ChatSearch/MacConversationPicker.h"

#include "ChatSearch/ConversationPeople.h"
#include "ChatSearch/DiscoverySearch.h"
#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/SearchRows.h"
#include "ChatSearch/ShareRanking.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/KitToolButton.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

// The store is kept by reference and shared with the group sheet, so it has to outlive both.
MacConversationPicker::MacConversationPicker(ChatSearchContext context, NewChatPort& groupStore, Done done, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)), m_store(groupStore), m_done(std::move(done))
{
    const ViewTheme& theme = ViewTheme::current();
    setWindowTitle(QStringLiteral("Новый чат"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(480, 620);
    SearchRows::applySheetColors(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Новый чат"), this);
    followTextStyle(title, KitTextStyle::title2, QFont::Bold);
    header->addWidget(title);
    header->addStretch(1);
    auto* close = new TextButton(QStringLiteral("Закрыть"), TextButtonLook::secondary, this);
    close->setObjectName(QStringLiteral("closeButton"));
    // Buttons in a dialog are auto-default unless told otherwise, and Return in the field would
    // then press this one and cancel.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &MacConversationPicker::reject);
    header->addWidget(close);
    layout->addLayout(header);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("pickerField"));
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    layout->addWidget(m_field);
    // Only the user's own edits count here, not text set by code. The store gets the normalised
    // query, while `m_query` keeps the raw text for ranking. The rebuild does not wait for the
    // store: the contacts and chats already known are sorted for the new text at once.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_query = text;
        m_store.queryChanged(DiscoverySearch::normalised(text));
        rebuild();
    });

    auto* area = new QHBoxLayout;
    area->setSpacing(4);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pickerList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The rows take the focus, not the areas that scroll them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_content = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_content);
    m_rows->setContentsMargins(8, 8, 8, 8);
    m_rows->setSpacing(8);
    m_scroll->setWidget(m_content);
    SearchRows::focusResultsOnDown(m_field, m_content);
    area->addWidget(m_scroll, 1, Qt::AlignTop);
    m_rail = new QScrollArea(this);
    m_rail->setObjectName(QStringLiteral("letterRail"));
    // As wide as its letters and 2 either side.
    m_rail->setFixedWidth(ViewTheme::current().sideForText(24, KitTextStyle::caption, QFont::Bold));
    m_rail->setFrameShape(QFrame::NoFrame);
    m_rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rail->setWidgetResizable(true);
    m_rail->setFocusPolicy(Qt::NoFocus);
    area->addWidget(m_rail, 0, Qt::AlignTop);
    layout->addLayout(area, 1);
    m_scroll->setMinimumHeight(400);

    auto* indicator = new KitSpinner(16, this);
    indicator->setObjectName(QStringLiteral("busyIndicator"));
    m_busyIndicator = indicator;
    layout->addWidget(indicator, 0, Qt::AlignHCenter);
    m_toast = new Toast(this);

    connect(&m_store, &NewChatPort::resultsChanged, this, &MacConversationPicker::rebuild);
    connect(&m_store, &NewChatPort::searchingChanged, this, &MacConversationPicker::rebuild);
    // The phone book is often read after the sheet opens: its people join then.
    if (m_context.onContactsChanged)
        m_context.onContactsChanged(this, [this] { rebuild(); });
    // Runs after everything is made, since it uses the scroll area, the rail and the busy
    // indicator.
    rebuild();
}

MacConversationPicker::~MacConversationPicker() = default;

// Each showing asks for the activity again; the sheet is usable meanwhile, and the frequent people
// are worked out anew when it arrives.
void MacConversationPicker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_field->setFocus();
    loadActivity();
}

// Only reports that nothing was chosen. The base method is not called, so the picker stays up
// until its presenter takes it down.
void MacConversationPicker::reject()
{
    if (m_done)
        m_done(std::nullopt);
}

// Merges three sources, the store's results, the phone book and the loaded chats, afresh on each
// call, so no copy here can go stale. Without a phone book there are no matches and the name
// lookup stays empty.
std::vector<NewChatLanding093Person> MacConversationPicker::people() const
{
    const std::vector<ContactMatch> matches = m_context.contactMatches ? m_context.contactMatches()
                                                                       : std::vector<ContactMatch>{};
    ConversationPeople::NameLookup names;
    if (m_context.contactName)
        names = m_context.contactName;
    return ConversationPeople::build(m_store.results(), matches, m_context.loadedChats(), names);
}

std::vector<NewChatLanding093Section> MacConversationPicker::sections() const
{
    return NewChatLanding093Ranking::sections(people(), m_context.me(), m_query);
}

std::vector<NewChatLanding093Person> MacConversationPicker::frequentPeople() const
{
    // A chat list not loaded yet counts as an empty one.
    return NewChatLanding093Ranking::frequent(people(), m_context.loadedChats().value_or(std::vector<ChatSummary>{}),
                                              m_activity, m_context.me());
}

void MacConversationPicker::setActivity(QHash<QString, MyChatActivity> activity)
{
    m_activity = std::move(activity);
    rebuild();
}

void MacConversationPicker::loadActivity()
{
    if (!m_context.activity)
        return;
    QPointer<MacConversationPicker> self(this);
    // The window is in seconds and the clock in microseconds: a window of 60 would go back
    // 60,000,000 from now.
    const Date since = Date::fromMicroseconds(Date::now().microsecondsSinceEpoch - ShareRanking::activityWindow * 1'000'000);
    // The answer comes later, when the picker may be gone; the guarded pointer then drops it.
    m_context.activity(m_context.me(), since, [self](QHash<QString, MyChatActivity> activity) {
        if (self)
            self->setActivity(std::move(activity));
    });
}

// One group sheet at a time: a second press while it is up does nothing. The sheet works on the
// picker's own store.
void MacConversationPicker::openGroup()
{
    if (m_groupSheet)
        return;
    QPointer<MacConversationPicker> self(this);
    const SheetGate::Ticket ticket = m_groupGate.present();
    auto* sheet = new NewChatSheet(
        m_store,
        [self, ticket](std::optional<ChatRoute> route) {
            if (!self)
                return;
            // Only the sheet still shown is closed; a chat created after the user cancelled
            // still opens.
            if (self->m_groupGate.complete(ticket) && self->m_groupSheet) {
                self->m_groupSheet->hide();
                self->m_groupSheet->deleteLater();
                self->m_groupSheet.clear();
            }
            // Cancelling the sheet brings no route and leaves the picker open behind it. A route
            // is passed on as the picker's own answer, after the sheet has been put away.
            if (route && self->m_done)
                self->m_done(*route);
        },
        m_context.refreshChatList, this);
    m_groupSheet = sheet;
    sheet->open();
}

// Tries the cheapest way first: oneself, then a direct chat already in the loaded list, and only
// then a request. With one's own id "3", a click on "3" asks for the self chat; a click on "7"
// with a loaded direct chat opens that chat without asking the store.
void MacConversationPicker::openPerson(const QString& userId, const QString& name)
{
    if (m_busy)
        return;
    // Oneself (a phone-book entry of one's own number, say) means the chat with oneself.
    if (!userId.isEmpty() && userId == m_context.me()) {
        openSelfChat();
        return;
    }
    if (const auto chat = ConversationPeople::directChatWith(m_context.loadedChats(), userId)) {
        if (m_done)
            m_done(ChatRoute::fromChat(*chat));
        return;
    }
    // Set before the request, not after: an answer that came during the call would clear the flag
    // first, and setting it then would block the list for good. The rebuild shows the indicator.
    m_busy = true;
    rebuild();
    // The phone-book name wins, with the name from the clicked row as the fallback.
    m_store.requestDirectChat(userId, m_context.nameFor(userId, name), routeAnswered());
}

// Makes the ending shared by both requests. `done` is copied into it, because reading `m_done`
// through the picker would lose the route once the picker is gone.
NewChatPort::RouteAnswered MacConversationPicker::routeAnswered()
{
    // The completion outlives the picker: a chat asked for before it closed still opens.
    return [self = QPointer<MacConversationPicker>(this), done = m_done](const NewChatPort::RouteAnswer& answer) {
        if (answer.route && done)
            done(*answer.route);
        // Tested after `done`, which may have taken the picker down.
        if (!self)
            return;
        if (answer.failure)
            self->m_toast->setMessage(*answer.failure);
        // Cleared on success and failure alike, so after a failure the user can choose again.
        self->m_busy = false;
        self->rebuild();
    };
}

// Shares the flag with `openPerson`, so two quick clicks on different rows start one request.
void MacConversationPicker::openSelfChat()
{
    if (m_busy)
        return;
    m_busy = true;
    rebuild();
    m_store.requestSelfChat(routeAnswered());
}

// The header's y is measured in the scrolled content, so it is the scroll value itself: a header
// at 340 scrolls to 340. The bar stops at its maximum, so a section near the end may not reach the
// top. An id without a header does nothing.
void MacConversationPicker::scrollToSection(const QString& id)
{
    if (QWidget* header = m_headers.value(id))
        m_scroll->verticalScrollBar()->setValue(header->y());
}

// Goes from the top of the list down: the group button, oneself, the landing blocks, the spinner,
// the sections, and last the letter rail, which is made from the same sections.
void MacConversationPicker::rebuild()
{
    const ViewTheme& theme = ViewTheme::current();
    // Read before the rows go, and put back at the end, so that contacts or activity arriving late
    // do not send the reader to the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The phone-book block is the one row spared: it is made once and reused, hidden here and
    // shown again only when the query is empty.
    SearchRows::clearRows(m_rows, {m_contactsBlock.data()});
    if (m_contactsBlock)
        m_contactsBlock->hide();
    // The headers went with the rows, and a letter must not scroll to one that is gone.
    m_headers.clear();
    m_busyIndicator->setVisible(m_busy);

    auto* group = new TextButton(QStringLiteral("Новая группа"), TextButtonLook::secondary, m_content);
    group->setObjectName(QStringLiteral("newGroupButton"));
    group->setAutoDefault(false);
    // Set in the label's body font: in the text colour of the theme in force and at its text
    // scale, as the label's text, redrawn when the theme changes.
    auto drawGroup = [group] {
        const double points = KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale();
        // Rounded to a whole number, a box of 19.5 giving 20, and used for both the drawing and
        // the icon size so that the two agree.
        const int side = int(std::lround(KitIcons::boxFor(points)));
        group->setIcon(KitIcons::drawnIcon(QStringLiteral("person.2.badge.plus"), points, QSizeF(side, side),
                                           ViewTheme::current().colors().text));
        group->setIconSize(QSize(side, side));
    };
    drawGroup();
    // The button is the connection's context, so the connection ends with it; tied to the picker,
    // each rebuild would leave behind one more call on a deleted button.
    connect(&ViewTheme::current(), &ViewTheme::changed, group, drawGroup);
    connect(group, &QPushButton::clicked, this, &MacConversationPicker::openGroup);
    // 8 above and below it.
    auto* groupBox = new QWidget(m_content);
    auto* groupRow = new QHBoxLayout(groupBox);
    groupRow->setContentsMargins(0, 8, 0, 8);
    groupRow->addWidget(group, 0, Qt::AlignLeft);
    m_rows->addWidget(groupBox);

    // Only what the row needs is filled in; its title is the text passed below, not this first
    // name.
    UserSearchResult me;
    me.id = m_context.me();
    me.firstName = QStringLiteral("Я");
    me.avatarURL = m_context.myAvatarURL ? m_context.myAvatarURL() : std::nullopt;
    // The rows stand at the list's leading edge, as its headers and the group button do.
    auto* self = SearchRows::person(me, QStringLiteral("Я (Вы)"), QStringLiteral("Сообщение для себя"), 20, m_content,
                                    {0, 8});
    self->setObjectName(QStringLiteral("selfRow"));
    connect(self, &QAbstractButton::clicked, this, &MacConversationPicker::openSelfChat);
    m_rows->addWidget(self);

    // The prefix keeps object names apart when one person stands both among the frequent and in a
    // section. The login "anna" becomes "@anna"; an empty one gives no second line.
    auto addPerson = [&](const NewChatLanding093Person& person, const QString& prefix) {
        const std::optional<QString> login = person.user.login && !person.user.login->isEmpty()
                                                 ? std::optional<QString>(u'@' + *person.user.login)
                                                 : std::nullopt;
        // A long name shows whole, on more lines.
        auto* row = SearchRows::person(person.user, person.name, login, 20, m_content, {0, 12, 0});
        row->setObjectName(prefix + person.user.id);
        // Copied for the click handler, since `person` belongs to a list that dies when the
        // rebuild returns.
        const QString id = person.user.id;
        const QString name = person.name;
        connect(row, &QAbstractButton::clicked, this, [this, id, name] { openPerson(id, name); });
        m_rows->addWidget(row);
    };

    // The frequent people and the phone book are the landing; any typed text leaves just the
    // sections.
    if (m_query.isEmpty()) {
        const auto frequent = frequentPeople();
        if (!frequent.empty()) {
            m_rows->addWidget(SearchRows::header(QStringLiteral("Часто общаетесь"), m_content, false));
            for (const auto& person : frequent)
                addPerson(person, QStringLiteral("frequentRow-"));
        }
        // If the maker gives no widget, the block is left out and asked for again at the next
        // rebuild.
        if (!m_contactsBlock && m_context.contactsBlock)
            m_contactsBlock = m_context.contactsBlock(
                [this](const QString& id) { openPerson(id, m_context.nameFor(id, QStringLiteral("Контакт"))); },
                m_content);
        if (m_contactsBlock) {
            m_rows->addWidget(m_contactsBlock);
            m_contactsBlock->show();
        }
    }
    // The spinner stands above the sections, which go on listing the people already known while
    // the search runs.
    if (m_store.searching()) {
        auto* searching = new KitSpinner(20, m_content);
        searching->setObjectName(QStringLiteral("searchSpinner"));
        m_rows->addWidget(searching, 0, Qt::AlignHCenter);
    }
    const auto all = sections();
    for (const auto& section : all) {
        auto* header = SearchRows::header(section.id, m_content, false);
        header->setObjectName(QStringLiteral("section-") + section.id);
        header->setContentsMargins(0, 10, 0, 0);
        m_headers.insert(section.id, header);
        m_rows->addWidget(header);
        for (const auto& person : section.people)
            addPerson(person, QStringLiteral("personRow-"));
    }
    m_rows->addStretch(1);

    // Taking the widget out hands its ownership back, so the old letters have to be deleted here.
    if (QWidget* old = m_rail->takeWidget())
        old->deleteLater();
    // With one section there is nowhere to jump, so the rail shows from two sections up.
    m_rail->setVisible(all.size() >= 2);
    if (all.size() >= 2) {
        auto* letters = new QWidget(m_rail);
        auto* column = new QVBoxLayout(letters);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        for (const auto& section : all) {
            auto* letter = new KitToolButton(letters);
            letter->setPlain(true);
            letter->setText(section.id);
            letter->setObjectName(QStringLiteral("rail-") + section.id);
            letter->setFont(theme.styleFont(KitTextStyle::caption, QFont::Bold));
            // The sides are worked out for the text style, as the rail's width is, so the letters
            // and their column go by the same measure.
            letter->setFixedSize(theme.sideForText(20, KitTextStyle::caption, QFont::Bold),
                                 theme.sideForText(22, KitTextStyle::caption, QFont::Bold));
            // A copy again: the sections are local, and the click comes after they are gone.
            const QString id = section.id;
            connect(letter, &QToolButton::clicked, this, [this, id] { scrollToSection(id); });
            column->addWidget(letter, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
        m_rail->setWidget(letters);
    }
    // The bar limits the value to its range, so an offset of 500 with a maximum of 300 ends at
    // 300.
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

} // namespace qelt
