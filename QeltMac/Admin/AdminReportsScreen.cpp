/*
 * Paints the store's open complaints as cards in a list and sends the administrator's choice back
 * to the store. The model keeps no copy of the rows: it reads them from the store and resets
 * itself on each stateChanged. The delegate works out one geometry per complaint and uses it for
 * row height, painting and hit testing, so a button is pressed exactly where it was drawn. A press
 * goes by signal to the screen, which asks first for anything but a dismissal and then awaits the
 * store. The same stateChanged picks the page to show and may load more.
 */
#include "Admin/AdminReportsScreen.h"

#include "Appearance/Palette.h"
#include "Dates/HumanDate.h"
#include "PaneNavigation/PaneScaffold.h"
#include "SafetyStores/AdminReportsStore.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// Space between the box and its content. The further 8 seen in the sums below is the margin around
// the box, so content starts 22 in from the row's edge.
constexpr int kPad = 14;
// Extra space above the buttons, added to the 4 that already follows the footer, so they start 14
// below it.
constexpr int kGap = 10;
constexpr int kButtonHeight = 30;

QFont font(KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    return ViewTheme::current().styleFont(style, weight);
}

// The height given is far larger than a text should need, so only the width limits the wrapping.
// Painting has to use the same font, width and wrap flag, or the text will not fit the height
// measured here.
int textHeight(const QFont& f, const QString& text, int width)
{
    return QFontMetrics(f).boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

QColor readableDanger()
{
    const Palette& palette = ViewTheme::current().colors().palette;
    return kitColor(Palette::readable(palette.danger, palette.card, 4.5));
}

} // namespace

// --- model ---

AdminReportsModel::AdminReportsModel(AdminReportsStore& store, QObject* parent) : QAbstractListModel(parent), m_store(store)
{
    // The rows live in the store, so a full reset is what makes the view read them again. It also
    // fires modelReset, on which the screen drops the cached cards.
    connect(&store, &AdminReportsStore::stateChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // A change of busy alters only how buttons look, not a card's size, so the rows are repainted
    // without a reset and the cached cards stay. With no rows there is no valid range to announce,
    // hence the check.
    connect(&store, &AdminReportsStore::busyChanged, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), {BusyRole});
    });
}

int AdminReportsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_store.items().size());
}

// Gives null for a row out of range, including the -1 of an invalid index. The pointer leads into
// the store's own items, so use it at once and copy the report if it must outlive a change there.
const AdminReport* AdminReportsModel::report(int row) const
{
    const auto& items = m_store.items();
    return row >= 0 && row < int(items.size()) ? &items[std::size_t(row)] : nullptr;
}

bool AdminReportsModel::isBusy(int row) const
{
    const AdminReport* r = report(row);
    return r && m_store.busy().contains(r->id);
}

QVariant AdminReportsModel::data(const QModelIndex& index, int role) const
{
    const AdminReport* r = report(index.row());
    if (!r)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r->targetLabel() + QStringLiteral(" · ") + r->reasonLabel;
    if (role == BusyRole)
        return m_store.busy().contains(r->id);
    return {};
}

// --- card ---

AdminReportCard AdminReportCard::layout(const AdminReport& report, int width)
{
    AdminReportCard card;
    card.title = report.targetLabel() + QStringLiteral(" · ") + report.reasonLabel;
    // The notice that the content is gone appears only when there is no preview text: a deleted
    // item whose text is still known shows the text.
    if (report.previewText)
        card.lines << *report.previewText;
    else if (!report.contentExists)
        card.lines << AdminReportsTexts::contentGone;
    if (report.previewThumb)
        card.lines << QStringLiteral("С фото");
    if (report.ownerName)
        card.lines << AdminReportsTexts::owner(*report.ownerName);
    if (report.chatTitle)
        card.lines << AdminReportsTexts::chat(*report.chatTitle);
    if (report.comment)
        card.lines << AdminReportsTexts::comment(*report.comment);
    card.footer = AdminReportsTexts::reporter(report.reporterName);
    // The count includes this complaint, so 3 open ones give more(2), and a single one gives no
    // note.
    if (report.openOnTarget > 1)
        card.more = AdminReportsTexts::more(report.openOnTarget - 1);

    // At a width of 600 the content is 600 - 28 - 16 = 556 wide. The floor of 40 keeps the
    // wrapping width positive in a very narrow list.
    const int inner = std::max(40, width - 2 * kPad - 2 * 8);
    // From here y follows the same steps as paint(): 6 after the title, 4 after each line. Change
    // a step in both places, or the texts will drift away from the buttons and the card's height.
    int y = 8 + kPad;
    // The title wraps 80 short of the full width, which leaves the top right corner to the date.
    card.titleHeight = textHeight(font(KitTextStyle::headline), card.title, inner - 80);
    y += card.titleHeight + 6;
    for (const QString& line : card.lines) {
        // One height is stored per line in the same order, since paint() reads both lists by one
        // index.
        card.lineHeights.push_back(textHeight(font(KitTextStyle::subheadline), line, inner));
        y += card.lineHeights.back() + 4;
    }
    card.footerHeight = textHeight(font(KitTextStyle::footnote), card.footer, inner);
    y += card.footerHeight + 4;
    y += kGap;
    const QFontMetrics buttonFont(font(KitTextStyle::subheadline, QFont::DemiBold));
    int x = 8 + kPad;
    for (AdminReportAction action : report.actions()) {
        // Qualified because the card's own member title would hide the free function here.
        const int w = buttonFont.horizontalAdvance(qelt::title(action)) + 24;
        // A button that would cross the right padding starts a new row, unless it is already first
        // in its row, so one too wide for the card does not leave an empty row. At width 300 the
        // limit is 278: a button of 120 takes 22 to 142, the next starts at 150, and if it is 150
        // wide it would end at 300, so it moves to x 22 and 36 lower.
        if (x + w > width - 8 - kPad && x > 8 + kPad) {
            x = 8 + kPad;
            y += kButtonHeight + 6;
        }
        card.buttons.emplace_back(action, QRect(x, y, w, kButtonHeight));
        x += w + 8;
    }
    // y is the top of the last button row, so that row's height is added here. A card without
    // actions keeps the space of one row.
    card.height = y + kButtonHeight + kPad + 8;
    return card;
}

QSize AdminReportDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AdminReportsModel*>(index.model());
    const AdminReport* report = model ? model->report(index.row()) : nullptr;
    // Without a width in the option the card is laid out for 600. The cache holds one width only,
    // so such a call empties it of cards laid out for another.
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    return {width, report ? card(*report, width).height : 0};
}

void AdminReportDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AdminReportsModel*>(index.model());
    const AdminReport* report = model ? model->report(index.row()) : nullptr;
    if (!report)
        return;
    const KitColors& colors = ViewTheme::current().colors();
    const QRect r = option.rect;
    // The new reference already hides the method of the same name in its own initializer, so
    // this-> is needed.
    const AdminReportCard& card = this->card(*report, r.width());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The card's rectangles count from the row's corner; editorEvent() subtracts the same corner
    // from the mouse position.
    p->translate(r.topLeft());
    // The half pixel lets the one pixel outline fall on whole pixels: in a row 600 wide the box
    // runs from 8.5 to 591.5.
    const QRectF box(8.5, 8.5, r.width() - 17, card.height - 17);
    p->setPen(QPen(colors.divider, 1));
    p->setBrush((option.state & QStyle::State_MouseOver) ? colors.hover : colors.card);
    p->drawRoundedRect(box, 12, 12);

    const int inner = r.width() - 2 * kPad - 16;
    int y = 8 + kPad;
    const QFont head = font(KitTextStyle::headline);
    p->setFont(head);
    p->setPen(colors.text);
    const int titleH = card.titleHeight;
    p->drawText(QRect(8 + kPad, y, inner - 80, titleH), Qt::TextWordWrap, card.title);
    if (report->createdAt) {
        p->setFont(font(KitTextStyle::footnote));
        p->setPen(colors.textSecondary);
        // Drawn over the full width and aligned right, so the date lands in the 80 the title left
        // free.
        p->drawText(QRect(8 + kPad, y, inner, titleH), Qt::AlignRight | Qt::AlignTop,
                    HumanDate::chatListStamp(*report->createdAt, Date::now(), QTimeZone::systemTimeZone()));
    }
    y += titleH + 6;
    const QFont body = font(KitTextStyle::subheadline);
    p->setFont(body);
    p->setPen(colors.text);
    for (std::size_t i = 0; i < std::size_t(card.lines.size()); ++i) {
        const QString& line = card.lines[qsizetype(i)];
        const int h = card.lineHeights[i];
        p->drawText(QRect(8 + kPad, y, inner, h), Qt::TextWordWrap, line);
        y += h + 4;
    }
    const QFont small = font(KitTextStyle::footnote);
    p->setFont(small);
    p->setPen(withOpacity(colors.text, 0.75));
    p->drawText(QRect(8 + kPad, y, inner, card.footerHeight), Qt::TextWordWrap, card.footer);
    if (card.more) {
        p->setPen(readableDanger());
        p->drawText(QRect(8 + kPad, y, inner, card.footerHeight), Qt::AlignRight, *card.more);
    }
    // The model is not null here, as a report was found through it. While busy the buttons are
    // painted fainter, and editorEvent() ignores clicks on them.
    const bool busy = model->isBusy(index.row());
    const QFont buttonFont = font(KitTextStyle::subheadline, QFont::DemiBold);
    p->setFont(buttonFont);
    for (const auto& [action, rect] : card.buttons) {
        const QColor outline = action == AdminReportAction::dismiss ? colors.inputBorder : withOpacity(colors.danger, 0.7);
        p->setPen(QPen(busy ? withOpacity(outline, 0.4) : outline, 1.2));
        p->setBrush(colors.card);
        p->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p->setPen(busy ? colors.textSecondary : colors.text);
        p->drawText(rect, Qt::AlignCenter, qelt::title(action));
    }
    p->restore();
}

// Cards are kept by complaint id, so changed content under a known id shows only after
// forgetCards(). The reference leads into the hash: another call may clear or grow it, so don't
// hold the result across one.
const AdminReportCard& AdminReportDelegate::card(const AdminReport& report, int width) const
{
    // One width at a time: a resize lays the cards out anew instead of keeping every width.
    const double scale = ViewTheme::current().textScale();
    if (scale != m_cardsScale || width != m_cardsWidth) {
        m_cards.clear();
        m_cardsScale = scale;
        m_cardsWidth = width;
    }
    auto cached = m_cards.find(report.id);
    if (cached == m_cards.end())
        cached = m_cards.insert(report.id, AdminReportCard::layout(report, width));
    return cached.value();
}

bool AdminReportDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    // Acts on the release of the left button. The width passed to card() must be the painted one,
    // or the rectangles tested would differ from those on screen.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* reports = qobject_cast<const AdminReportsModel*>(model);
        const AdminReport* report = reports ? reports->report(index.row()) : nullptr;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (report && mouse->button() == Qt::LeftButton && !reports->isBusy(index.row())) {
            // For a row whose top is at 300, a click at y 340 is tested as 40 within the card.
            const QPoint at = mouse->position().toPoint() - option.rect.topLeft();
            for (const auto& [action, rect] : card(*report, option.rect.width()).buttons) {
                if (rect.contains(at)) {
                    Q_EMIT actionPressed(index.row(), action);
                    // Leaves at once after the signal: a model reset during the slot clears the
                    // cache this loop is walking.
                    return true;
                }
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- screen ---

AdminReportsScreen::AdminReportsScreen(AdminReportsStore& store, PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent), m_store(&store)
{
    setObjectName(QStringLiteral("adminReports"));
    // Pages are chosen by number in refreshState(), so the order of the addWidget() calls below is
    // fixed: a page put in between would shift those after it.
    m_stack = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(m_stack);
    (new QVBoxLayout(spinnerPage))->addWidget(new KitSpinner(20, spinnerPage), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerPage);

    auto* failurePage = new QWidget(m_stack);
    auto* fl = new QVBoxLayout(failurePage);
    fl->addStretch(1);
    m_failure = new QLabel(failurePage);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    auto* retry = new QPushButton(AdminReportsTexts::retry, failurePage);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->refreshSoon();
    });
    fl->addWidget(m_failure);
    fl->addWidget(retry, 0, Qt::AlignHCenter);
    fl->addStretch(1);
    m_stack->addWidget(failurePage);

    auto* empty = new QLabel(AdminReportsTexts::empty, m_stack);
    empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(empty);

    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("adminReportsList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    // Card heights depend on the width, so the rows have to be laid out again whenever the list is
    // resized.
    m_list->setResizeMode(QListView::Adjust);
    m_model = new AdminReportsModel(store, this);
    auto* delegate = new AdminReportDelegate(this);
    // A complaint read again under its id may say more: the cards are laid out anew.
    connect(m_model, &QAbstractItemModel::modelReset, delegate, [delegate] { delegate->forgetCards(); });
    // Set after the connection above: Qt calls slots in the order they were connected, so the old
    // cards are gone before the view handles the reset and asks for sizes.
    m_list->setModel(m_model);
    m_list->setItemDelegate(delegate);
    m_stack->addWidget(m_list);
    connect(delegate, &AdminReportDelegate::actionPressed, this, [this](int row, AdminReportAction action) {
        if (const AdminReport* report = m_model->report(row))
            act(*report, action);
    });

    auto* noAccess = new QLabel(AdminReportsTexts::noAccess, m_stack);
    noAccess->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(noAccess);

    auto* refresh = new IconButton(QStringLiteral("arrow.clockwise"), refreshHelp, 16, std::nullopt, [this] {
        if (m_store)
            m_store->refreshSoon();
    });
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    // Ctrl+R works only while the focus is in this screen, which leaves the same keys free
    // elsewhere in the window.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (m_store)
            m_store->refreshSoon();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneScaffold(navigator, AdminReportsTexts::title, std::nullopt, refresh, m_stack, this));
    m_toast = new Toast(this);

    // The model connected to this signal earlier, in its constructor, so its rows are already
    // reset when the page is picked.
    connect(&store, &AdminReportsStore::stateChanged, this, &AdminReportsScreen::refreshState);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &AdminReportsScreen::pageIfAtEnd);
    // Picks the first page from what the store already holds, without waiting for a signal.
    refreshState();
}

AdminReportsScreen::~AdminReportsScreen()
{
    // As a child the box would go only in the base destructor, after m_dialog and the other
    // members were destroyed. Deleting it here keeps them alive meanwhile; with no box open this
    // does nothing.
    delete m_dialog;
}

int AdminReportsScreen::shownState() const
{
    return m_stack->currentIndex();
}

void AdminReportsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_store)
        m_store->refreshSoon();
    refreshState();
}

void AdminReportsScreen::refreshState()
{
    if (!m_store)
        return;
    const AdminReportsStore::State& state = m_store->state();
    // The order of the tests decides the page. Missing rights count only while there is no value,
    // so a list already read stays up; after that an error message wins over a value, and the
    // spinner is left for a state with neither.
    if (!m_store->isAdmin() && !state.value()) {
        m_stack->setCurrentIndex(4);
    } else if (const auto message = state.errorMessage()) {
        m_failure->setText(*message);
        m_stack->setCurrentIndex(1);
    } else if (state.value()) {
        m_stack->setCurrentIndex(m_store->items().empty() ? 2 : 3);
        // Queued so that the list can take in the new rows before the last one is measured. It
        // covers a first page too short to scroll, where the scroll bar would not move and so
        // would not ask for more.
        QMetaObject::invokeMethod(this, &AdminReportsScreen::pageIfAtEnd, Qt::QueuedConnection);
    } else {
        m_stack->setCurrentIndex(0);
    }
}

void AdminReportsScreen::pageIfAtEnd()
{
    // The store is tested first, because the model reads its row count through a plain reference
    // to it. The rest stops a request when no page follows, one is on its way, or there is no last
    // row to measure.
    if (!m_store || !m_store->nextBefore() || m_store->loadingMore() || m_model->rowCount() == 0)
        return;
    const QModelIndex last = m_model->index(m_model->rowCount() - 1);
    const QRect shown = m_list->visualRect(last);
    // The rectangle counts from the viewport's top, so a page is asked for as soon as the last
    // card's upper edge shows: in a viewport 600 high a top of 590 loads, one of 600 does not.
    if (shown.isValid() && shown.top() < m_list->viewport()->height())
        m_store->loadMore();
}

void AdminReportsScreen::act(const AdminReport& report, AdminReportAction action)
{
    if (action == AdminReportAction::dismiss) {
        resolve(report, action);
        return;
    }
    // One question at a time: a press while a box is open is dropped.
    if (m_dialog)
        return;
    auto* box = new QMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    QPushButton* yes = nullptr;
    if (action == AdminReportAction::deleteContent) {
        box->setText(report.targetLabel() + QStringLiteral(" · ") + report.reasonLabel);
        yes = box->addButton(qelt::title(action), QMessageBox::DestructiveRole);
    } else {
        box->setText(AdminReport::banTitle());
        box->setInformativeText(report.banMessage());
        yes = box->addButton(AdminReportsTexts::ban, QMessageBox::DestructiveRole);
    }
    yes->setObjectName(QStringLiteral("confirmYes"));
    QPushButton* cancel = box->addButton(AdminReportsTexts::cancel, QMessageBox::RejectRole);
    // Cancel is the default and the Escape button, so neither Enter nor Escape on a fresh box
    // confirms the deletion or the ban.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The report is captured by value, since the store's items may change while the question is
    // open and the reference given to act() leads into them.
    connect(box, &QMessageBox::finished, this, [this, box, yes, report, action] {
        if (m_dialog != box)
            return;
        // Cleared before resolving, so the next press can open a new box even while this one still
        // awaits its deletion.
        m_dialog.clear();
        if (box->clickedButton() == yes)
            resolve(report, action);
    });
    m_dialog = box;
    // Returns at once instead of running a nested event loop; the answer comes through finished.
    box->open();
}

// Takes its own copy of the report, which then moves into the coroutine and does not depend on the
// store's list during the wait.
void AdminReportsScreen::resolve(AdminReport report, AdminReportAction action)
{
    // Everything is passed as a parameter, not captured: parameters are kept in the coroutine's
    // frame, while captures would die with the temporary lambda at the first suspension.
    [](QPointer<AdminReportsScreen> self, QPointer<AdminReportsStore> store, AdminReport report,
       AdminReportAction action) -> QCoro::Task<void> {
        if (!store)
            co_return;
        const std::optional<QString> failure = co_await store->resolve(std::move(report), action);
        // The screen may have been closed during the wait, so it is checked again; the resolution
        // itself does not depend on it. A returned text is the failure to show, none means
        // success.
        if (self)
            self->m_toast->setMessage(failure ? *failure : qelt::doneText(action));
    }(this, m_store, std::move(report), action);
}

} // namespace qelt
