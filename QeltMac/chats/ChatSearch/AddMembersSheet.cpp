/*
 * Lays out the add-members sheet once and from then on mirrors its store. Typing, a row click and
 * the add button only call the store; what the user sees changes when the store's signals come
 * back and the sheet reads its state anew. New results rebuild the rows, a changed pick redoes
 * just the marks, and both end by setting the button, error, spinner and empty text. The ending
 * goes to the presenter through one callback, which has to take the sheet down itself.
 */
#include "ChatSearch/AddMembersSheet.h"

#include "ChatInfoStore/AddMembersPort.h"
#include "ChatSearch/AddMembersList.h"
#include "ChatSearch/SearchRows.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/SheetParts.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

// The store is held by reference, so it has to outlive the sheet.
AddMembersSheet::AddMembersSheet(AddMembersPort& store, Done done, ConversationPeople::NameLookup names,
                                 QWidget* parent)
    : QDialog(parent), m_store(store), m_done(std::move(done)), m_names(std::move(names))
{
    const KitColors& colors = ViewTheme::current().colors();
    QVBoxLayout* layout = SheetParts::column(*this, titleText, {kWidth, kHeight});
    SearchRows::applySheetColors(this);
    QHBoxLayout* header = SheetParts::header(*this, titleText, KitTextStyle::title3, QFont::DemiBold, 16);
    QPushButton* close = SheetParts::button(header, closeText, QStringLiteral("closeButton"), *this);
    connect(close, &QPushButton::clicked, this, &AddMembersSheet::reject);
    m_confirm = SheetParts::button(header, store.confirmTitle(), QStringLiteral("confirmButton"), *this,
                                   TextButtonLook::primary);
    // As the dialog's default button it also takes Return; while it is disabled, Return adds
    // nobody.
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &AddMembersSheet::confirm);
    layout->addLayout(header);

    m_search = new SearchField(placeholderText, {}, this);
    m_search->setObjectName(QStringLiteral("searchField"));
    // The text goes on as typed; the sheet keeps no query of its own.
    connect(m_search, &SearchField::textChanged, this, [this](const QString& text) { m_store.queryChanged(text); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 8);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);

    m_error = kitLabel(QString(), KitTextStyle::subheadline, std::nullopt, colors.danger, this);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    // A label left to guess the format would render an error holding markup as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(m_error);

    m_scroll = plainScrollArea(this);
    // The bar keeps its width whether or not the rows overflow, so the list's width, and with it
    // the wrapping of long names, does not jump between searches.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_rowsBox = new QWidget(m_scroll);
    auto* column = new QVBoxLayout(m_rowsBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_list = new AddMembersList(m_rowsBox);
    // A click marks nothing by itself: the store changes its picks, and `pickedChanged` brings the
    // mark back to the row.
    connect(m_list, &AddMembersList::toggled, this, [this](const UserSearchResult& person) { m_store.toggle(person); });
    // The connection belongs to the selection model the list has now; giving the list another
    // model later would leave it behind.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &AddMembersSheet::revealCurrent);
    column->addWidget(m_list);
    // The spinner's 12 points all round go with it: no gap is left above the empty text.
    m_busyRow = new QWidget(m_rowsBox);
    auto* busyRow = new QHBoxLayout(m_busyRow);
    busyRow->setContentsMargins(12, 12, 12, 12);
    m_busy = new KitSpinner(16, m_busyRow);
    m_busy->setObjectName(QStringLiteral("searchSpinner"));
    busyRow->addWidget(m_busy, 0, Qt::AlignHCenter);
    column->addWidget(m_busyRow);
    m_nobody = kitLabel(nobodyText, KitTextStyle::body, std::nullopt, colors.textSecondary, m_rowsBox);
    m_nobody->setObjectName(QStringLiteral("nobodyLabel"));
    m_nobody->setAlignment(Qt::AlignCenter);
    m_nobody->setContentsMargins(16, 16, 16, 16);
    column->addWidget(m_nobody);
    // Takes the height left over, so a few rows stay at the top instead of spreading.
    column->addStretch(1);
    m_scroll->setWidget(m_rowsBox);
    layout->addWidget(m_scroll, 1);

    connect(&store, &AddMembersPort::resultsChanged, this, &AddMembersSheet::showPeople);
    connect(&store, &AddMembersPort::pickedChanged, this, [this] {
        syncMarks();
        syncState();
    });
    connect(&store, &AddMembersPort::searchingChanged, this, &AddMembersSheet::syncState);
    connect(&store, &AddMembersPort::savingChanged, this, &AddMembersSheet::syncState);
    connect(&store, &AddMembersPort::errorChanged, this, &AddMembersSheet::syncState);
    // A failure is the store's error, shown above the list; the picks stay.
    connect(&store, &AddMembersPort::added, this, [this](int count) {
        if (m_done)
            m_done(count);
    });
    // Runs last, since it fills the list and sets the labels, the button and the spinner row made
    // above; a store that already has results shows them at once.
    showPeople();
}

// A login that is present but empty counts as none. Without a full name, the login "anna" gives
// "anna", which is also the fallback handed to `names`; with neither, the fallback is "Без имени".
QString AddMembersSheet::nameLine(const UserSearchResult& user, const ConversationPeople::NameLookup& names)
{
    QString name = user.fullName();
    if (name.isEmpty())
        name = user.login.value_or(QString());
    if (name.isEmpty())
        name = unnamedText;
    return names ? names(user.id, name) : name;
}

// A sheet hidden and shown again gets here twice; the flag keeps the second showing from replacing
// what was typed with an empty query.
void AddMembersSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    // The sheet opens with what the store finds for nothing typed.
    m_started = true;
    m_store.queryChanged(QString(), true);
    syncState();
}

// The rows and their marks are read together, so people picked in an earlier search are marked as
// soon as they turn up again.
void AddMembersSheet::showPeople()
{
    m_list->setPeople(m_store.results(), m_names, personIds(m_store.picked()));
    syncState();
}

void AddMembersSheet::syncMarks()
{
    // Only the rows whose mark changed paint again.
    m_list->people()->setPicked(personIds(m_store.picked()));
}

void AddMembersSheet::revealCurrent()
{
    // The list never scrolls itself: the row the keyboard reached is brought into the sheet's view.
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return;
    const QRect row = m_list->visualRect(current);
    const QPoint centre = m_list->viewport()->mapTo(m_rowsBox, row.center());
    // The margin is half the row and one more, so the whole row comes into view and not just its
    // middle: a row 44 high is asked for with 23 above and below its centre.
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 1);
}

void AddMembersSheet::syncState()
{
    m_confirm->setText(m_store.confirmTitle());
    m_confirm->setEnabled(!m_store.picked().empty() && !m_store.saving());
    m_error->setText(m_store.error().value_or(QString()));
    m_error->setVisible(m_store.error().has_value());
    m_busyRow->setVisible(m_store.searching());
    // The empty text needs a finished search without an error: while searching the spinner stands
    // there instead, and after a failure the error alone speaks.
    m_nobody->setVisible(!m_store.searching() && m_store.results().empty() && !m_store.error());
}

void AddMembersSheet::confirm()
{
    // The same condition that enables the button, asked of the store at the moment of the press.
    if (m_store.picked().empty() || m_store.saving())
        return;
    m_store.add();
}

// The base method is not called, so Escape and the close button hide nothing here: the presenter
// decides what happens to the sheet.
void AddMembersSheet::reject()
{
    if (m_done)
        m_done(std::nullopt);
}

void AddMembersSheet::closeEvent(QCloseEvent* event)
{
    // The close control answers nothing, and the window goes whatever the presenter does
    // with that: a refused close kept the program from quitting.
    QPointer<AddMembersSheet> self(this);
    // The callback may delete the sheet, hence the guarded pointer; the event is touched only if
    // the sheet is still there.
    reject();
    if (self)
        event->accept();
}

} // namespace qelt
