/*
 * Searches by one typed text in the loaded chats, the message search and, when present, the
 * discovery search for channels and people, and stacks the finds in one scrolled column. Input
 * handlers pass the text to the stores and then rebuild the column; the stores' changed signals
 * lead to the same rebuild(). It takes a snapshot through blocks() and compose(), then makes the
 * rows from it, so the stores hold the search state and the widgets mirror it. Two list views are
 * made once and outlive the rebuilds. Opening a result saves the query before the window is
 * accepted, and closing ends the searches once.
 */
#include "ChatSearch/MacGlobalSearch.h"

#include "ChatListPane/ChatListModel.h"
#include "ChatListPane/ChatRowDelegate.h"
#include "ChatSearch/SearchHitList.h"
#include "ChatListSync/ChatFilter.h"
#include "ChatSearch/GlobalSearchRecents.h"
#include "ChatSearch/SearchRows.h"
#include "MainState/MainState.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

// What the chat list's row painter reads of the list: here only who the user is, for the
// previews' "Вы:"; the search window shows no typing lines or favourite marks.
class SearchRowsSource final : public ChatListSource {
public:
    explicit SearchRowsSource(std::function<std::optional<QString>()> myId) : m_myId(std::move(myId)) {}
    const std::optional<std::vector<ChatSummary>>& chats() const override { return m_none; }
    const QSet<QString>& favorites() const override { return m_favorites; }
    const QHash<QString, ListTyping>& typing() const override { return m_typing; }
    // The function may be empty, and calling an empty std::function throws, so that case answers
    // with no id.
    std::optional<QString> myId() const override { return m_myId ? m_myId() : std::nullopt; }
    QCoro::Task<void> refresh() override { co_return; }

private:
    std::function<std::optional<QString>()> m_myId;
    // Stays without a value, since the rows to paint come from ChatListModel. This and the two
    // below are members because the accessors return references, which need an object that
    // outlives the call.
    std::optional<std::vector<ChatSummary>> m_none;
    QSet<QString> m_favorites;
    QHash<QString, ListTyping> m_typing;
};

// Decides from the input alone what is shown, touching no widget or store. With no text and no
// category the recents show; with a category but no text there are neither recents nor chats, as
// the chat filter needs some text.
GlobalSearchBlocks GlobalSearchBlocks::compose(const Input& in)
{
    GlobalSearchBlocks out;
    out.recents = in.text.isEmpty() && !in.categoryChosen;
    // The text as typed: blanks alone list every chat, since the filter trims them away.
    if (!in.text.isEmpty() && in.chats)
        out.chats = ChatListFilter::apply(*in.chats, ChatFilter::all, {}, in.text);
    // Channels, and people below, that are not in the loaded state leave their list empty, and
    // rebuild() then drops the block together with its header.
    if (in.channels.isLoaded())
        out.channels = in.channels.items;
    if (in.people.isLoaded())
        out.people = in.people.items;
    out.loading = in.loading;
    out.error = in.error;
    out.hits = in.hits;
    out.loadingMore = in.loadingMore;
    out.continueSearch = in.scanIncomplete;
    // Speaks of messages only, so chats, channels or people may stand above it. A finished search
    // with 0 hits and no error sets it; the same search with an error leaves it false, and the
    // error text with its retry button shows instead.
    out.notFound = in.searched && in.hits.empty() && !in.error;
    return out;
}

namespace {

QPushButton* plainButton(const QString& title, QWidget* parent, const QString& name)
{
    auto* button = new TextButton(title, TextButtonLook::secondary, parent);
    // Push buttons in a QDialog are auto-default, so Return in the search field would also press
    // one of them. Return must reach submit() alone.
    button->setAutoDefault(false);
    button->setObjectName(name);
    return button;
}

// Holds the found chats' list wider than itself by the chat list's own side margin, which
// the list's rows keep: here the rows stand at the column's edges, as the other results.
class ChatRowsBox final : public QWidget {
public:
    ChatRowsBox(QWidget* parent) : QWidget(parent) {}
    void hold(QWidget* list)
    {
        m_list = list;
        list->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // The list starts one margin left of the box and is two margins wider. With a margin of 8,
        // a box 592 wide gives the list x = -8 and width 608, so its rows, inset by 8, span
        // exactly 0 to 592 of the box.
        if (m_list)
            m_list->setGeometry(-ChatRowMetrics::kMarginX, 0, width() + 2 * ChatRowMetrics::kMarginX, height());
    }

private:
    QWidget* m_list = nullptr;
};

KitSpinner* spinner(QWidget* parent, const QString& name)
{
    auto* spinner = new KitSpinner(20, parent);
    spinner->setObjectName(name);
    return spinner;
}

} // namespace

// Builds the fixed parts (field, chips, results area and the two lists) and connects them; the
// rows between them come from rebuild(). The chips must exist before the first rebuild(), since
// orderResults() starts from the last of them.
MacGlobalSearch::MacGlobalSearch(ChatSearchContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context))
{
    setWindowTitle(QStringLiteral("Поиск"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(640, 680);
    SearchRows::applySheetColors(this);
    // Each window gets its message search from this call and uses it without a null check
    // throughout. The discovery search is optional, and every use of it is guarded.
    m_messages = m_context.messageSearch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* bar = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    bar->addWidget(m_field, 1);
    // The symbol has no font of its own: it is set at body size and grows with the text.
    auto* clear = new IconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Очистить"),
                                 KitFonts::baseSize(KitTextStyle::body), std::nullopt, [this] { clearField(); }, this);
    clear->setFollowsTextScale(true);
    clear->setObjectName(QStringLiteral("clearButton"));
    bar->addWidget(clear);
    auto* close = plainButton(QStringLiteral("Закрыть"), this, QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);
    layout->addLayout(bar);

    // The chips take the focus, not the strip that holds them; the wheel moves it sideways.
    auto* chipArea = sidewaysStrip(this);
    chipArea->setObjectName(QStringLiteral("chipStrip"));
    auto* chips = new QWidget(chipArea);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    auto addChip = [&](std::optional<GlobalSearchCategory093> category, const QString& text, const QString& name) {
        auto* chip = new QToolButton(chips);
        chip->setText(text);
        chip->setObjectName(name);
        chip->setAutoRaise(false);
        // The click only tells the store which category is chosen. Nothing is redrawn here: the
        // tint and the results follow when the store signals a change.
        connect(chip, &QToolButton::clicked, this, [this, category] { m_messages->select(category); });
        chipRow->addWidget(chip);
        m_chips.emplace_back(category, chip);
    };
    addChip(std::nullopt, QStringLiteral("Все"), QStringLiteral("chip-all"));
    for (GlobalSearchCategory093 category : allCases<GlobalSearchCategory093>)
        addChip(category, title(category), QStringLiteral("chip-") + rawValue(category));
    chipRow->addStretch(1);
    chipArea->setWidget(chips);
    // Measured once all chips are in the row, as the hint depends on them.
    chipArea->setFixedHeight(chips->sizeHint().height() + 4);
    layout->addWidget(chipArea);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("results"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_content = new QWidget(m_scroll);
    m_results = new QVBoxLayout(m_content);
    m_results->setContentsMargins(8, 8, 8, 8);
    m_results->setSpacing(8);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll, 1);

    // The found chats may be most of the user's list: one view, rows painted as the
    // chat list paints them, only those on screen.
    m_rowSource = std::make_unique<SearchRowsSource>(m_context.myId);
    m_rowContext = std::make_unique<ChatListContext>();
    m_rowContext->list = m_rowSource.get();
    // Asks with an empty fallback name, so an empty answer means that the contact is unknown. It
    // is turned into no value, which the row painter can tell from a real name.
    m_rowContext->contactName = [names = m_context.contactName](const QString& userId) -> std::optional<QString> {
        if (!names)
            return std::nullopt;
        const QString name = names(userId, QString());
        return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    };
    auto* chatBox = new ChatRowsBox(m_content);
    m_chatBox = chatBox;
    m_chatRows = new QListView(chatBox);
    chatBox->hold(m_chatRows);
    m_chatRows->setObjectName(QStringLiteral("chatRows"));
    ChatRowDelegate::prepareView(m_chatRows);
    m_chatRows->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chatModel = new ChatListModel(m_chatRows);
    m_chatDelegate = new ChatRowDelegate(*m_rowContext, m_chatRows);
    m_chatModel->accessibleText = [this](const ChatListRow& row) { return m_chatDelegate->accessibleText(row); };
    m_chatRows->setModel(m_chatModel);
    m_chatRows->setItemDelegate(m_chatDelegate);
    relayOutRowsOnTextScale(m_chatRows);
    connect(m_chatDelegate, &ChatRowDelegate::photoArrived, m_chatRows->viewport(), qOverload<>(&QWidget::update));
    auto openRow = [this](const QModelIndex& index) {
        if (const ChatListRow* row = m_chatModel->row(index.row()))
            openChat(row->chat);
    };
    connect(m_chatRows, &QListView::clicked, this, openRow);
    connect(m_chatRows, &QListView::activated, this, openRow);
    // Neither list is in the results layout yet. Both are children of the content widget, so they
    // stay hidden until rebuild() has rows for them and adds them to the layout.
    m_chatBox->hide();
    m_hitRows = new SearchHitList(m_content);
    m_hitRows->setObjectName(QStringLiteral("hitRows"));
    connect(m_hitRows, &SearchHitList::chosen, this, &MacGlobalSearch::openHit);
    m_hitRows->hide();
    // Must come after setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(m_chatRows->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { keepInView(m_chatRows, current); });
    connect(m_hitRows->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { keepInView(m_hitRows, current); });
    SearchRows::focusResultsOnDown(m_field, m_content);

    // textEdited is sent for the user's typing but not for setText(), so the handlers can correct
    // the field without calling edited() again.
    connect(m_field, &QLineEdit::textEdited, this, &MacGlobalSearch::edited);
    connect(m_field, &QLineEdit::returnPressed, this, &MacGlobalSearch::submit);
    connect(m_messages.get(), &GlobalSearchPort093::changed, this, &MacGlobalSearch::scheduleRebuild);
    if (m_context.discovery)
        connect(m_context.discovery, &DiscoverySearch::changed, this, &MacGlobalSearch::scheduleRebuild);
    // Scrolling is what asks for further hits: each move checks whether the last one has come into
    // view.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &MacGlobalSearch::checkLastHit);
    // Sent on accept and on reject. The destructor calls closedDown() too, for a window that is
    // destroyed without having finished.
    connect(this, &QDialog::finished, this, &MacGlobalSearch::closedDown);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &MacGlobalSearch::restyleChips);
    rebuild();
}

MacGlobalSearch::~MacGlobalSearch()
{
    // Nothing is redrawn while the window goes.
    m_messages->disconnect(this);
    if (m_context.discovery)
        m_context.discovery->disconnect(this);
    closedDown();
}

// Reached from finished and again from the destructor, so the flag lets the body run once. Without
// it a late destructor could reset the discovery search, which this window does not own, while
// something else is using it.
void MacGlobalSearch::closedDown()
{
    if (m_closed)
        return;
    m_closed = true;
    m_messages->invalidate();
    if (m_context.discovery)
        m_context.discovery->resetSearch();
}

// The recents are read from the cache here and not in the constructor, so the rebuild made there
// has none to show; this second one brings them in.
void MacGlobalSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_field->setFocus();
    m_recents = GlobalSearchRecents::load(*m_context.cache);
    rebuild();
}

// Chains the focusable widgets in layout order, starting at the last chip: chips, then the first
// block and its children, then the next block. It must run after rebuild() has added every row, as
// Qt otherwise orders Tab by creation, and the two lists are older than the rows around them.
void MacGlobalSearch::orderResults()
{
    // The rows are made at each change, after the lists: Tab follows the order shown.
    QWidget* previous = m_chips.back().second;
    for (int i = 0; i < m_results->count(); ++i) {
        QWidget* block = m_results->itemAt(i)->widget();
        if (!block)
            continue;
        QList<QWidget*> stops{block};
        stops += block->findChildren<QWidget*>();
        for (QWidget* stop : stops) {
            if (!(stop->focusPolicy() & Qt::TabFocus))
                continue;
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

// Follows the current row when it changes in either list, since the lists have no scrolling of
// their own to bring it into view.
void MacGlobalSearch::keepInView(QAbstractItemView* list, const QModelIndex& current)
{
    if (!current.isValid() || !list->isVisible())
        return;
    // The lists are as tall as their rows: the results area scrolls to the row.
    const QRect row = list->visualRect(current);
    // ensureVisible() takes positions in the content widget, while visualRect() gives them in the
    // list's viewport.
    const QPoint centre = list->viewport()->mapTo(m_content, row.center());
    // The margin is counted from the row's centre. For a row 60 high it is 30 + 8 = 38 each way,
    // which shows the whole row with 8 to spare above and below.
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 8);
}

GlobalSearchBlocks MacGlobalSearch::blocks() const
{
    GlobalSearchBlocks::Input in;
    in.text = m_messages->text();
    in.categoryChosen = m_messages->category().has_value();
    in.chats = m_context.loadedChats();
    if (m_context.discovery) {
        in.channels = m_context.discovery->channelResults();
        in.people = m_context.discovery->userResults();
    }
    in.loading = m_messages->loading();
    in.loadingMore = m_messages->loadingMore();
    in.searched = m_messages->searched();
    in.scanIncomplete = m_messages->scanIncomplete();
    in.error = m_messages->error();
    in.hits = m_messages->items();
    return GlobalSearchBlocks::compose(in);
}

// Passes the text to both searches before the rebuild, as blocks() reads the text from the message
// store and not from the field.
void MacGlobalSearch::edited(const QString& text)
{
    m_messages->textChanged(text);
    if (m_context.discovery)
        m_context.discovery->search(text);
    // Once the sign-in this window searched for has ended the store takes no edits: the
    // field shows what the store holds.
    if (m_messages->text() != text)
        m_field->setText(m_messages->text());
    rebuild();
}

void MacGlobalSearch::submit()
{
    m_messages->searchNow();
    rememberQuery();
    rebuild();
}

// setText() does not lead to edited(), so the stores are told here directly. The field then takes
// the text the store holds, which can differ from the one asked for.
void MacGlobalSearch::clearField()
{
    m_messages->textChanged(QString());
    if (m_context.discovery)
        m_context.discovery->resetSearch();
    m_field->setText(m_messages->text());
    rebuild();
}

void MacGlobalSearch::chooseRecent(const QString& query)
{
    m_messages->textChanged(query);
    if (m_context.discovery)
        m_context.discovery->search(query);
    m_field->setText(m_messages->text());
    rebuild();
}

// Saves the text the store holds and keeps the returned list for the next rebuild. Return and
// opening a chat, channel or message come here; typing alone or looking at a person's card does
// not.
void MacGlobalSearch::rememberQuery()
{
    m_recents = GlobalSearchRecents::remember(*m_context.cache, m_recents, m_messages->text());
}

void MacGlobalSearch::openChat(const ChatSummary& chat)
{
    // The query is saved first because accept() sends finished, and closedDown() then invalidates
    // the message search from which the text is read. The same order holds in openChannel() and
    // openHit().
    rememberQuery();
    m_context.state->open(ChatRoute::fromChat(chat));
    accept();
}

void MacGlobalSearch::openChannel(const FoundChannel& channel)
{
    rememberQuery();
    m_context.state->openChannel(channel.id);
    accept();
}

void MacGlobalSearch::openHit(const MessageSearchHit& item)
{
    rememberQuery();
    openMessageFromSearch(*m_context.state, ChatRoute::fromHit(item));
    accept();
}

void MacGlobalSearch::showPerson(const UserSearchResult& user, const QString& name)
{
    m_person = user.id;
    if (m_card)
        m_card->deleteLater();
    if (!m_context.personCard)
        return;
    // The person's card over the window, which stays open beneath it.
    auto* card = new QDialog(this);
    card->setObjectName(QStringLiteral("personCard"));
    card->setWindowTitle(name);
    card->setWindowModality(Qt::WindowModal);
    card->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    // The callback given to the card's content may be called after the card is gone; the guarded
    // pointer is null by then and the call does nothing.
    QPointer<QDialog> closing(card);
    column->addWidget(m_context.personCard(user.id, [closing] {
        if (closing)
            closing->reject();
    }, card));
    connect(card, &QDialog::finished, this, [this, card] {
        // A card that has been replaced may still finish later. Only the current card clears the
        // person, so the one shown in its place keeps its own.
        if (m_card == card)
            m_person.reset();
    });
    m_card = card;
    card->resize(420, 520);
    card->open();
}

// Redraws at once, within the store's signal; several signals in a row each cost a full rebuild.
void MacGlobalSearch::scheduleRebuild()
{
    rebuild();
}

// Runs with each rebuild and at each theme change, as the colours are copied into the palettes and
// do not follow the theme by themselves. The chip without a category is passed over and keeps its
// usual colours.
void MacGlobalSearch::restyleChips()
{
    const KitColors& colors = ViewTheme::current().colors();
    for (const auto& [category, chip] : m_chips) {
        if (!category)
            continue;
        const bool chosen = m_messages->category() == category;
        chip->setProperty("tinted", chosen);
        QPalette palette = chip->palette();
        // The chosen one in the application's accent (the readable tint), the rest secondary.
        palette.setColor(QPalette::ButtonText, chosen ? kitColor(colors.palette.systemTint()) : colors.textSecondary);
        chip->setPalette(palette);
    }
}

// Clears the column and fills it from one snapshot, in the fixed order recents, chats, channels,
// people, loading, error, hits and the lines after them. The scroll position is read before the
// clearing and put back at the end, so that results arriving late do not throw the user to the
// top.
void MacGlobalSearch::rebuild()
{
    restyleChips();
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // The two lists are named here because they must survive the clearing: they are placed again
    // below, and their models and connections date from the constructor.
    SearchRows::clearRows(m_results, {m_chatBox, m_hitRows});

    const GlobalSearchBlocks b = blocks();
    if (b.recents) {
        auto* header = new QWidget(m_content);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(SearchRows::header(QStringLiteral("Недавние запросы"), header));
        row->addStretch(1);
        auto* clear = plainButton(QStringLiteral("Очистить все"), header, QStringLiteral("clearRecents"));
        connect(clear, &QPushButton::clicked, this, [this] {
            // Both copies go: the list in memory feeds the rebuild below, and the cache would
            // bring the queries back at the next show.
            m_recents.clear();
            GlobalSearchRecents::clear(*m_context.cache);
            rebuild();
        });
        row->addWidget(clear);
        m_results->addWidget(header);
        for (int i = 0; i < m_recents.size(); ++i) {
            // A copy, since the click comes long after this loop, when the list may have been
            // replaced.
            const QString query = m_recents[i];
            // A query is the user's own text: an «&» in it is shown, not taken as a key.
            auto* button = plainButton(plainMenuText(query), m_content, QStringLiteral("recent-%1").arg(i));
            connect(button, &QPushButton::clicked, this, [this, query] { chooseRecent(query); });
            m_results->addWidget(button, 0, Qt::AlignLeft);
        }
    }
    std::vector<ChatListRowRef> chatRefs;
    chatRefs.reserve(b.chats.size());
    for (const ChatSummary& chat : b.chats)
        chatRefs.push_back(ChatListRowRef::ofChat(chat));
    m_chatModel->setRows(chatRefs);
    m_chatBox->setVisible(!b.chats.empty());
    if (!b.chats.empty()) {
        m_results->addWidget(SearchRows::header(QStringLiteral("Чаты"), m_content));
        // As tall as its rows: the results area scrolls, the list does not.
        m_chatBox->setFixedHeight(int(b.chats.size()) * ChatRowMetrics::rowHeight(ViewTheme::current().textScale()));
        m_results->addWidget(m_chatBox);
    }
    if (!b.channels.empty()) {
        m_results->addWidget(SearchRows::header(QStringLiteral("Каналы"), m_content));
        for (const FoundChannel& channel : b.channels) {
            auto* row = SearchRows::channel(channel, m_content);
            // The channel is captured by value, as the snapshot it comes from ends with this
            // method. The person rows below do the same.
            connect(row, &QAbstractButton::clicked, this, [this, channel] { openChannel(channel); });
            m_results->addWidget(row);
        }
    }
    if (!b.people.empty()) {
        m_results->addWidget(SearchRows::header(QStringLiteral("Пользователи"), m_content));
        for (const UserSearchResult& user : b.people) {
            const QString name = m_context.nameFor(user.id, user.fullName());
            // At the column's leading edge, as its header; the platform's default gap. The
            // name has no line limit: a long one wraps within the window.
            auto* row = SearchRows::person(user, name, user.loginLine(), 20, m_content, {0, 8, 0});
            connect(row, &QAbstractButton::clicked, this, [this, user, name] { showPerson(user, name); });
            m_results->addWidget(row);
        }
    }
    if (b.loading) {
        // At the column's leading edge with 12 around it, as every block stands there.
        auto* padded = new QWidget(m_content);
        auto* around = new QHBoxLayout(padded);
        around->setContentsMargins(12, 12, 12, 12);
        around->addWidget(spinner(padded, QStringLiteral("loading")));
        m_results->addWidget(padded, 0, Qt::AlignLeft);
    }
    if (b.error) {
        auto* text = new QLabel(*b.error, m_content);
        // The failure may be the request's own words.
        text->setTextFormat(Qt::PlainText);
        text->setObjectName(QStringLiteral("errorText"));
        setTextColor(text, SystemColor::red);
        m_results->addWidget(text);
        auto* retry = plainButton(QStringLiteral("Повторить"), m_content, QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, this, [this] { m_messages->searchNow(); });
        m_results->addWidget(retry, 0, Qt::AlignLeft);
    }
    // Set even when there are no hits, so that the hidden list does not keep those of an earlier
    // query; checkLastHit() reads its row count.
    m_hitRows->setHits(b.hits, m_messages->text());
    m_hitRows->setVisible(!b.hits.empty());
    if (!b.hits.empty())
        m_results->addWidget(m_hitRows);
    if (b.loadingMore)
        m_results->addWidget(spinner(m_content, QStringLiteral("loadingMore")), 0, Qt::AlignLeft);
    if (b.continueSearch) {
        auto* more = plainButton(QStringLiteral("Продолжить поиск"), m_content, QStringLiteral("continueButton"));
        // Shown when the scan stopped before its end. It matters most with no hits, as
        // checkLastHit() then has no last row to go by and the user has to ask for more.
        connect(more, &QPushButton::clicked, this, [this] { m_messages->loadMore(); });
        m_results->addWidget(more, 0, Qt::AlignLeft);
    }
    if (b.notFound) {
        auto* none = new QLabel(QStringLiteral("Сообщения не найдены"), m_content);
        none->setObjectName(QStringLiteral("notFound"));
        setTextColor(none, ViewTheme::current().colors().textSecondary);
        m_results->addWidget(none);
    }
    // Takes the spare height, so that a few results stay at the top instead of spreading over the
    // area.
    m_results->addStretch(1);
    orderResults();
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // Hits too few to fill the area give nothing to scroll, so the scroll bar would not ask for
    // more. This check does it in its place, and each rebuild that has hits checks again.
    if (!b.hits.empty())
        QTimer::singleShot(0, this, &MacGlobalSearch::checkLastHit);
}

// Read from the model, so these are the chats as last set by rebuild(), in the order shown.
QStringList MacGlobalSearch::chatRowIds() const
{
    QStringList ids;
    for (int i = 0; i < m_chatModel->rowCount(); ++i)
        ids << m_chatModel->row(i)->chat->id;
    return ids;
}

// Loads more hits while the last one is in view. It runs at each scroll step and after rebuilds,
// so loadMore() can be called many times for the same last row.
void MacGlobalSearch::checkLastHit()
{
    // A list just filled is shown (and placed) only once the event loop has run.
    if (!isVisible() || !m_hitRows->isVisible() || m_hitRows->model().rowCount() == 0)
        return;
    QWidget* viewport = m_scroll->viewport();
    // The rows of a rebuild are placed when the layout next runs; until then every
    // row would seem to sit at the top, in view.
    const int needed = m_results->sizeHint().height();
    if (m_content->height() < needed)
        m_content->resize(viewport->width(), needed);
    // Places the rows now; the positions mapped below would otherwise be those from before the
    // rebuild.
    m_results->activate();
    // The visible part in the hit list's own coordinates. If the list begins 300 down the content
    // and the area is scrolled by 500, the visible part starts at 200 in the list; with a viewport
    // 560 high it covers 200 to 759, and a last row at 740 counts as seen.
    const QRect inView(m_hitRows->mapFrom(viewport, QPoint(0, 0)), viewport->size());
    if (m_hitRows->lastRowIntersects(inView))
        m_messages->loadMore();
}

} // namespace qelt
