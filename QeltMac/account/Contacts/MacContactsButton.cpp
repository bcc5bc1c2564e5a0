/*
 * Shows the phone-book matches as a section that opens under a checkable header. The constructor
 * builds the widgets and subscribes to the contacts object, whose signals all lead to one update()
 * that derives the spinner, caption, buttons and rows afresh from the current state. Opening the
 * section starts a refresh, and its results come back through those same signals. Choosing or
 * forgetting a source goes to the desktop phone book, not to the widgets. Theme changes pass
 * through restyle(), which ends in update() because row heights depend on the fonts.
 */
#include "Contacts/MacContactsButton.h"

#include "Contacts/ContactSourceDialog.h"
#include "Contacts/MacContacts.h"
#include "Runtime/MacPhoneBook.h"
#include "Contacts/PeopleRows.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/KitToolButton.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

MacContactsButton::MacContactsButton(MacContacts& contacts, std::function<void(const QString&)> select,
                                     QWidget* parent)
    : QWidget(parent), m_contacts(&contacts), m_select(std::move(select))
{
    setObjectName(QStringLiteral("macContactsButton"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    m_header = new KitToolButton(this);
    m_header->setObjectName(QStringLiteral("contactsSectionHeader"));
    m_header->setText(title);
    m_header->setCheckable(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_header, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
    connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(chooseText, this, [this] { choose(); });
        // Looked up each time the menu opens, so the forget action appears only if a source is set
        // at that moment.
        MacPhoneBook* book = m_contacts ? m_contacts->desktopBook() : nullptr;
        if (book && book->source().kind != PhoneBookSource::Kind::none)
            menu.addAction(forgetText, this, [this] { forget(); });
        menu.exec(m_header->mapToGlobal(at));
    });
    column->addWidget(m_header, 0, Qt::AlignLeft);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    m_spinner = new KitSpinner(13, m_body);
    body->addWidget(m_spinner, 0, Qt::AlignLeft);
    m_caption = new QLabel(m_body);
    m_caption->setWordWrap(true);
    body->addWidget(m_caption);
    m_model = new PeopleRowModel(this);
    m_delegate = new PeopleRowDelegate(14, this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("contactMatches"));
    m_list->setAccessibleName(title);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    relayOutRowsOnTextScale(m_list);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Lets the view measure one row and use that height for the rest. This holds because the
    // delegate's list padding is left at 0 here; with padding the first and last rows would be
    // taller.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    // The delegate cannot repaint by itself, so a late photo redraws the whole viewport. The
    // overload picked is QWidget's update() without arguments, not this class's method of that
    // name.
    connect(m_delegate, &PeopleRowDelegate::photoArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (m_select)
            m_select(index.data(PeopleRowModel::idRole).toString());
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        if (m_select)
            m_select(index.data(PeopleRowModel::idRole).toString());
    });
    body->addWidget(m_list);
    // Below what the source gave.
    // One under the other: side by side they would not fit the column at its narrowest.
    m_choose = new TextButton(chooseText, TextButtonLook::secondary, m_body);
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });
    body->addWidget(m_choose, 0, Qt::AlignLeft);
    m_forget = new TextButton(forgetText, TextButtonLook::secondary, m_body);
    connect(m_forget, &QPushButton::clicked, this, [this] { forget(); });
    body->addWidget(m_forget, 0, Qt::AlignLeft);
    column->addWidget(m_body);

    // One refresh can set off several of these signals. Each rebuilds the section from scratch,
    // and the model ignores rows equal to those it already has.
    connect(&contacts, &MacContacts::revisionChanged, this, &MacContactsButton::update);
    connect(&contacts, &MacContacts::matchesChanged, this, &MacContactsButton::update);
    connect(&contacts, &MacContacts::deniedChanged, this, &MacContactsButton::update);
    connect(&contacts, &MacContacts::loadingChanged, this, &MacContactsButton::update);
    if (MacPhoneBook* book = contacts.desktopBook())
        connect(book, &MacPhoneBook::missingChanged, this, &MacContactsButton::update);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &MacContactsButton::restyle);
    // Must come after the header, caption, delegate and list exist, since restyle() and the
    // update() it calls use them without null checks.
    restyle();
    update();
}

MacContactsButton::~MacContactsButton() = default;

// Reached both from a click on the header and from code. A call with the state already held does
// nothing, so opening an open section does not start another refresh.
void MacContactsButton::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    {
        // The header's toggled signal is connected back to this method, so setting the check mark
        // from here is kept silent. After a click the header already has this state and nothing
        // changes.
        const QSignalBlocker quiet(m_header);
        m_header->setChecked(expanded);
    }
    // Runs before the refresh, so the section opens at once with what is already known and follows
    // the refresh by signal.
    update();
    // Each opening asks for the book (the question only while nothing was decided).
    if (expanded && m_contacts)
        m_contacts->refresh(true);
}

void MacContactsButton::choose()
{
    MacPhoneBook* current = m_contacts ? m_contacts->desktopBook() : nullptr;
    // The book takes the choice though the section went while the question was open.
    ContactSourceDialog::ask(window(), current ? current->source() : PhoneBookSource(),
                             [self = QPointer<MacContactsButton>(this),
                              book = QPointer<MacPhoneBook>(current)](std::optional<PhoneBookSource> chosen) {
                                 if (!chosen)
                                     return;
                                 // With no desktop book there is nothing to hand the source to;
                                 // opening the section still asks the phone book for access,
                                 // unless it was open already.
                                 if (!book) {
                                     if (self && self->m_contacts)
                                         self->setExpanded(true);
                                     return;
                                 }
                                 book->switchTo(*chosen, self, [self] { self->setExpanded(true); });
                             });
}

// Forgetting is a switch to a default-constructed source. The rows are not cleared here:
// MacContacts refreshes when the book reports a change, and that brings update().
void MacContactsButton::forget()
{
    if (MacPhoneBook* book = m_contacts ? m_contacts->desktopBook() : nullptr)
        book->switchTo(PhoneBookSource());
}

// Hides QWidget::update() within this class: it recomputes what the section shows and does not
// merely schedule a repaint.
void MacContactsButton::update()
{
    m_body->setVisible(m_expanded);
    // A closed section keeps its old rows and skips the work; setExpanded() calls here again on
    // opening, which brings them up to date.
    if (!m_contacts || !m_expanded)
        return;
    const MacContacts& contacts = *m_contacts;
    m_spinner->setVisible(contacts.loading());
    const MacPhoneBook* book = contacts.desktopBook();
    const bool chosen = book && book->source().kind != PhoneBookSource::Kind::none;
    if (contacts.denied()) {
        // The most specific reason wins: a missing file first, then a refused login, and otherwise
        // the text about no source, which also covers a phone book that is not a desktop one.
        m_caption->setText(book && book->missing() ? missingText
                           : book && book->refused() ? refusedText
                                                     : noSourceText);
        m_caption->show();
    } else if (contacts.matches().empty() && !contacts.loading()) {
        m_caption->setText(emptyText);
        m_caption->show();
    } else {
        m_caption->hide();
    }
    // The source can be changed or forgotten from here whatever it gave.
    m_choose->setVisible(contacts.denied() || book);
    m_forget->setVisible(chosen);
    std::vector<PeopleRow> rows;
    rows.reserve(contacts.matches().size());
    for (const ContactMatch& match : contacts.matches()) {
        PeopleRow row;
        row.id = match.id;
        // The store's name comes first and the match's own name is its fallback; if the result is
        // still empty, the login label stands in so that the row has a title.
        row.name = contacts.name(match.id, match.name());
        if (row.name.isEmpty())
            row.name = match.loginLabel();
        // Without a login the subtitle stays empty, and the delegate then centres the name alone.
        if (match.login && !match.login->isEmpty())
            row.subtitle = match.loginLabel();
        row.avatarUrl = match.avatarUrl;
        row.firstName = match.firstName;
        row.lastName = match.lastName;
        rows.push_back(std::move(row));
    }
    m_model->setRows(std::move(rows));
    const int shown = qMin(int(m_model->rowCount()), kVisibleRows);
    // An invalid index will do, because the height comes from the fonts and the avatar and not
    // from the row's data. With 12 matches and a height of 46, the list is 8 * 46 + 2 = 370 high
    // and the other four are reached by scrolling; with no matches it is hidden.
    const int rowHeight = m_delegate->sizeHint(QStyleOptionViewItem(), QModelIndex()).height();
    m_list->setFixedHeight(shown * rowHeight + (shown ? 2 : 0));
    m_list->setVisible(shown > 0);
}

void MacContactsButton::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    // A plain button's label: body text, and the symbol at body text's size in the text's
    // colour; its square grows with a larger text so that the symbol is not cut.
    m_header->setFont(theme.styleFont(KitTextStyle::body));
    const double pointSize = KitFonts::baseSize(KitTextStyle::body) * theme.textScale();
    // The side never falls below iconSide: a box of 16.4 gives 18, while one of 22.3 is rounded up
    // to 23.
    const int side = std::max(iconSide, int(std::ceil(KitIcons::boxFor(pointSize))));
    m_header->setIconSize(QSize(side, side));
    m_header->setIcon(KitIcons::drawnIcon(symbol, pointSize, QSizeF(side, side), theme.colors().text));
    m_header->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                                .arg(theme.colors().text.name()));
    m_caption->setFont(theme.styleFont(KitTextStyle::caption));
    setTextColor(m_caption, theme.colors().textSecondary);
    m_delegate->pictures().invalidate();
    update();
}

} // namespace qelt
