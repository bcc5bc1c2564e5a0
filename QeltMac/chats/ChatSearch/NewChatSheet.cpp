/*
 * Mirrors the store into widgets that are built once, in the constructor. Typing, toggled rows and
 * chip removals go to the store, and its signals bring back the title, the chips, the ticked rows
 * and the busy state, so the store's selection is the one that counts. Creating a chat is a
 * request whose answer comes through a completion that can outlive the sheet. Cancelling and a
 * created chat are reported through the `done` callback, which leaves the closing to the
 * presenter. Hiding, finishing and destruction meet in gone(), which reloads the chat list once.
 */
#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/NewChatPort.h"

#include "ChatSearch/AddMembersList.h"
#include "ChatSearch/SearchRows.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

NewChatSheet::NewChatSheet(NewChatPort& store, Done done, std::function<void()> refreshChatList, QWidget* parent)
    : QDialog(parent), m_store(store), m_done(std::move(done)), m_refreshChatList(std::move(refreshChatList))
{
    const ViewTheme& theme = ViewTheme::current();
    setWindowTitle(store.screenTitle());
    setWindowModality(Qt::WindowModal);
    setFixedSize(460, 560);
    SearchRows::applySheetColors(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    followTextStyle(title, KitTextStyle::title3, QFont::DemiBold);
    header->addWidget(title);
    header->addStretch(1);
    auto* cancel = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &NewChatSheet::reject);
    header->addWidget(cancel);
    layout->addLayout(header);

    m_title = new QLineEdit(this);
    m_title->setText(store.title());
    auto* titleField = new FormField(store.titleLabel(),
                                     QStringLiteral("pencil"), m_title, this);
    titleField->setObjectName(QStringLiteral("titleField"));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 0, 16, 0);
    titleRow->addWidget(titleField);
    layout->addLayout(titleRow);
    // textEdited, unlike textChanged, is not emitted by setText(), so a title the store writes
    // back does not return to it as an edit.
    connect(m_title, &QLineEdit::textEdited, &store, &NewChatPort::setTitle);
    // setText() moves the caret to the end. Skipping equal text keeps the caret in place while the
    // user types in the middle of the title.
    connect(&store, &NewChatPort::titleChanged, this, [this] {
        if (m_title->text() != m_store.title())
            m_title->setText(m_store.title());
    });

    m_chipArea = new QScrollArea(this);
    m_chipArea->setObjectName(QStringLiteral("chipStrip"));
    m_chipArea->setFrameShape(QFrame::NoFrame);
    m_chipArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setWidgetResizable(true);
    // A chip is 26 high and the top margin set below takes 10, so the strip is 36 high. Change the
    // chip height here and in rebuildChips() together.
    m_chipArea->setFixedHeight(26 + 10);
    m_chipArea->setContentsMargins(0, 10, 0, 0);
    auto* chipHost = new QWidget(m_chipArea);
    m_chips = new QHBoxLayout(chipHost);
    m_chips->setContentsMargins(16, 0, 16, 0);
    m_chips->setSpacing(6);
    m_chipArea->setWidget(chipHost);
    layout->addWidget(m_chipArea);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 16, 16, 16);
    searchRow->setSpacing(8);
    m_search = new SearchField(QStringLiteral("Поиск по ФИО…"), {}, this);
    m_search->setObjectName(QStringLiteral("peopleSearch"));
    searchRow->addWidget(m_search, 1);
    auto* spinner = new KitSpinner(16, this);
    spinner->setObjectName(QStringLiteral("searchSpinner"));
    m_spinner = spinner;
    searchRow->addWidget(spinner);
    layout->addLayout(searchRow);
    connect(m_search, &SearchField::textChanged, &store, &NewChatPort::queryChanged);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("peopleScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setMinimumHeight(240);
    m_rowsBox = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(m_rowsBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A search may find hundreds: one painted list, only the rows in view drawn.
    AddMembersList::Look look;
    look.inset = 8;
    look.padX = 8;
    look.avatarRadius = 18;
    look.spacing = 12;
    look.markGap = 8;
    // The kit's 18-point symbol, which the text scale does not change, and its 1-point rim.
    look.markSide = KitIcons::boxFor(18) + 2;
    look.loginStyle = KitTextStyle::callout;
    look.nameLines = 2;
    m_list = new AddMembersList(m_rowsBox, look);
    // The list reports the toggle to the store. The chips, the ticks and the button's text follow
    // from the store's selectedChanged, handled below.
    connect(m_list, &AddMembersList::toggled, this, [this](const UserSearchResult& person) { m_store.toggle(person); });
    // This hangs on the list's present selection model. Giving the view another model replaces the
    // selection model, and the connection would have to be made again.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &NewChatSheet::revealCurrent);
    column->addWidget(m_list);
    column->addStretch(1);
    m_scroll->setWidget(m_rowsBox);
    layout->addWidget(m_scroll, 1);

    // The separator's own colour, not the text's.
    layout->addWidget(new HubDivider(0, this));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 16, 16, 16);
    buttons->addStretch(1);
    m_create = new PrimaryButton(store.createTitle(), false, [this] { create(); }, this);
    m_create->setObjectName(QStringLiteral("createButton"));
    m_create->setFixedWidth(200);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    m_toast = new Toast(this);

    // A changed choice leaves the found people as they are, so the ticks are updated without
    // setting the rows anew.
    connect(&store, &NewChatPort::selectedChanged, this, [this] {
        rebuildChips();
        m_list->people()->setPicked(personIds(m_store.selected()));
        m_create->setText(m_store.createTitle());
    });
    connect(&store, &NewChatPort::resultsChanged, this, &NewChatSheet::showResults);
    connect(&store, &NewChatPort::searchingChanged, this, &NewChatSheet::syncBusy);
    connect(&store, &NewChatPort::creatingChanged, this, &NewChatSheet::syncBusy);
    connect(this, &QDialog::finished, this, &NewChatSheet::gone);
    // The chips keep the sheet's colours when the theme switches while it is open.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &NewChatSheet::restyleChips);
    // The signals tell of later changes, so whatever the store already holds is shown by hand
    // here. The calls come last because they use the chip strip, the list, the spinner and the
    // button made above.
    rebuildChips();
    showResults();
    syncBusy();
}

NewChatSheet::~NewChatSheet()
{
    // Covers a sheet destroyed without being hidden or finished; otherwise the flag in gone()
    // makes this call do nothing.
    gone();
}

// Reached from QDialog::finished, hideEvent() and the destructor, often more than one of them for
// the same closing. The flag is set before the callback runs, so a callback that leads back here
// does not start a second reload. It is never cleared: one sheet object gives one reload.
void NewChatSheet::gone()
{
    if (m_gone)
        return;
    m_gone = true;
    if (m_refreshChatList)
        m_refreshChatList();
}

void NewChatSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_search->lineEdit()->setFocus();
}

void NewChatSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // However the sheet goes, the chat list reloads.
    gone();
}

void NewChatSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return goes through click() so that it behaves like the mouse, including doing nothing
        // while the button is disabled. Other keys go on to QDialog, where Escape calls reject().
        m_create->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog::reject() is deliberately not called, so cancelling neither hides the sheet nor emits
// finished. An empty route means that the user cancelled.
void NewChatSheet::reject()
{
    // The presenter closes the sheet; the sheet only tells it.
    if (m_done)
        m_done(std::nullopt);
}

// Serves both searchingChanged and creatingChanged. It reads both flags afresh, so the order of
// the signals does not matter.
void NewChatSheet::syncBusy()
{
    m_spinner->setVisible(m_store.searching());
    m_create->setLoading(m_store.creating());
}

void NewChatSheet::create()
{
    // The completion is kept apart from the sheet: an answer after the sheet went still
    // reaches its presenter, which decides whether it still counts.
    m_store.requestCreate([self = QPointer<NewChatSheet>(this), done = m_done](const NewChatPort::CreateResult& result) {
        // Success is handled before the check of the sheet, because it needs nothing but the
        // captured copy of the callback.
        if (const auto* created = result.as<NewChatPort::CreateResult::Created>()) {
            if (done)
                done(created->route);
            return;
        }
        // What follows shows a toast, which belongs to the sheet. The QPointer is null once the
        // sheet is destroyed.
        if (!self)
            return;
        // A result that is neither Created nor Failed is shown as the request to choose members.
        if (const auto* failed = result.as<NewChatPort::CreateResult::Failed>())
            self->m_toast->setMessage(failed->message);
        else
            self->m_toast->setMessage(needsMembersText);
    });
}

// Finds the chips by their name prefix among the direct children of the strip's host, so it works
// both on fresh chips and on a theme change.
void NewChatSheet::restyleChips()
{
    const KitColors& colors = ViewTheme::current().colors();
    for (QFrame* chip : m_chipArea->widget()->findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
        if (!chip->objectName().startsWith(QStringLiteral("chip-")))
            continue;
        // QLabel is a QFrame too, so the chip's own name in the selector keeps the background off
        // the label inside. HexArgb keeps the colour's alpha, and radius 13 is half the height of
        // 26, which gives round ends.
        chip->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 13px; }")
                                .arg(chip->objectName(), colors.surface.name(QColor::HexArgb)));
        if (auto* remove = chip->findChild<IconButton*>(QStringLiteral("removeChip")))
            remove->setSymbolColor(colors.textSecondary);
    }
}

void NewChatSheet::rebuildChips()
{
    SearchRows::clearRows(m_chips);
    for (const UserSearchResult& person : m_store.selected()) {
        auto* chip = new QFrame(m_chipArea->widget());
        chip->setObjectName(QStringLiteral("chip-") + person.id);
        chip->setFixedHeight(26);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(4);
        auto* name = new QLabel(person.firstName.value_or(QString()), chip);
        // Plain text keeps QLabel from reading a name that looks like markup as rich text.
        name->setTextFormat(Qt::PlainText);
        followTextStyle(name, KitTextStyle::callout);
        row->addWidget(name);
        // The button's action runs long after the loop, so it captures a copy of the id and not
        // the reference to the person.
        const QString id = person.id;
        // The symbol has no font of its own: body text's size, growing with the text.
        auto* remove = new IconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Удалить"),
                                      KitFonts::baseSize(KitTextStyle::body), std::nullopt,
                                      [this, id] { m_store.remove(id); }, chip);
        remove->setFollowsTextScale(true);
        remove->setObjectName(QStringLiteral("removeChip"));
        row->addWidget(remove);
        m_chips->addWidget(chip);
    }
    restyleChips();
    // The stretch takes the spare width, so a few chips stay together at the leading edge.
    m_chips->addStretch(1);
    m_chipArea->setVisible(!m_store.selected().empty());
}

void NewChatSheet::showResults()
{
    // A row names the person by the full name alone.
    QHash<QString, QString> names;
    for (const UserSearchResult& person : m_store.results())
        names.insert(person.id, person.fullName());
    // The name map is captured by value because the list may ask for names after this method
    // returns. The selected ids go along, so a person chosen earlier is ticked when a new search
    // finds them again.
    m_list->setPeople(m_store.results(),
                      [names](const QString& id, const QString&) { return names.value(id); },
                      personIds(m_store.selected()));
}

void NewChatSheet::revealCurrent()
{
    // The list never scrolls itself: the row the keyboard reached is brought into view.
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    const QRect row = m_list->visualRect(current);
    const QPoint centre = m_list->viewport()->mapTo(m_rowsBox, row.center());
    // The margin reaches from the centre past both edges: a row 44 high gets 44 / 2 + 1 = 23,
    // which brings the whole row into view and not just its middle.
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 1);
}

} // namespace qelt
