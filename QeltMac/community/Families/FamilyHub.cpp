/*
 * Builds the row of round entry buttons for one family and decides where a press on each leads.
 * The strip asks FamilyHub for its entries and updates its buttons whenever the chats, unread
 * counts or event counts change. A pressed entry hands over a destination: a chat goes to the
 * context's openChat, while anything else becomes a title with a page maker, pushed onto a
 * navigator or shown in a sheet. The subgroup list is one such page; it filters the chats by a
 * search, opens a row as a chat and creates new subgroups through a one-shot text prompt.
 */
#include "Families/FamilyHub.h"

#include "ChatListSync/ChatsTabLayout.h"
#include "Families/FamiliesComponents.h"
#include "Families/FamiliesText.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "PaneNavigation/PaneSheet.h"
#include "Trees/TreeText.h"
#include "Values/Trimming.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitToolButton.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt {

// The nearest day wins, whatever the later counts are. With today 0, tomorrow 2 and window 5 the
// label is "завтра"; with the three days at 0 and window 4 it is "4". Nothing above zero gives no
// label, so the button paints no pill.
std::optional<QString> soonLabel(const EventDayCounts& counts)
{
    if (counts.today > 0)
        return QStringLiteral("сегодня");
    if (counts.tomorrow > 0)
        return QStringLiteral("завтра");
    if (counts.dayAfter > 0)
        return QStringLiteral("послезавтра");
    if (counts.window >= 1)
        return QString::number(counts.window);
    return std::nullopt;
}

// The names are symbol names that KitIcons::paint draws. The switch has no default, so a compiler
// can warn when a new icon is added without a symbol here; a value outside the enumerators falls
// through to the empty name.
QString hubSymbol(FamilyHubItem::Icon icon)
{
    switch (icon) {
    case FamilyHubItem::Icon::events: return QStringLiteral("calendar");
    case FamilyHubItem::Icon::announcements: return QStringLiteral("megaphone");
    case FamilyHubItem::Icon::voting: return QStringLiteral("checkmark.square");
    case FamilyHubItem::Icon::tree: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case FamilyHubItem::Icon::subgroup: return QStringLiteral("bubble.left.and.bubble.right");
    case FamilyHubItem::Icon::more: return QStringLiteral("ellipsis");
    }
    return QString();
}

HubItemButton::HubItemButton(FamilyHubItem item, QWidget* parent) : QAbstractButton(parent), m_item(std::move(item))
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not give it focus, so the outline drawn in
    // paintEvent follows the keyboard and does not stay behind after a mouse press.
    setFocusPolicy(Qt::TabFocus);
    describe();
}

// The strip calls this for every button on each rebuild, so an equal item returns before any
// relayout or repaint. The soon label is kept separately and survives a change of item.
void HubItemButton::setItem(FamilyHubItem item)
{
    if (item == m_item)
        return;
    m_item = std::move(item);
    describe();
    updateGeometry();
    update();
}

void HubItemButton::setSoon(std::optional<QString> soon)
{
    if (soon == m_soon)
        return;
    m_soon = std::move(soon);
    describe();
    update();
}

// Keeps the spoken texts in step with the painted ones, so it has to run after any change of
// m_item or m_soon. Unread 3 with the soon label "завтра" is described as "Непрочитанных: 3,
// Скоро: завтра"; with neither, the description is emptied, which clears an earlier one.
void HubItemButton::describe()
{
    setText(m_item.title);
    setToolTip(plainToolTip(m_item.title));
    setAccessibleName(m_item.title);
    QString description = m_item.unread >= 1 ? QStringLiteral("Непрочитанных: ") + QString::number(m_item.unread)
                                             : QString();
    if (m_soon)
        description += (description.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("Скоро: ") + *m_soon;
    setAccessibleDescription(description);
}

// No value means no badge at all: both badgeRect and paintEvent test for it. The description above
// speaks the plain number, while the painted text is whatever hubLabel makes of it.
std::optional<QString> HubItemButton::badgeText() const
{
    if (m_item.unread < 1)
        return std::nullopt;
    return ChatsBadge::hubLabel(m_item.unread);
}

namespace {

// Measuring and painting share these fonts. If one side used another font, the elided title, the
// badge's rectangle or the strip's height would no longer fit what is drawn.
QFont hubTitleFont() { return ViewTheme::current().sizeFont(11); }
QFont hubBadgeFont() { return ViewTheme::current().sizeFont(10, QFont::Bold); }
QFont hubSoonFont() { return ViewTheme::current().sizeFont(8, QFont::Bold); }

// Centred across the button, and lowered by kBadgeRise so that a badge standing above the circle
// still lies inside the widget. A button 64 wide gets its circle from x 14 to 50.
QRectF hubCircle(int width) { return QRectF((width - 36) / 2.0, 2 + HubItemButton::kBadgeRise, 36, 36); }

} // namespace

QSize HubItemButton::sizeHint() const
{
    // The sum mirrors paintEvent from top to bottom: 2 and the badge's rise, the circle of 36, a
    // gap of 4, the title's line and 2 below it. Changing an offset in one place means changing it
    // in the other.
    const QFontMetrics metrics(hubTitleFont());
    return {kWidth, 2 + kBadgeRise + 36 + 4 + metrics.height() + 2};
}

QRectF HubItemButton::badgeRect() const
{
    const auto badge = badgeText();
    if (!badge)
        return {};
    const QRectF circle = hubCircle(width());
    const QSizeF size = CountBadge::sizeFor(*badge, hubBadgeFont());
    // Its top right 7 right of and 3 above the circle's.
    return {circle.right() + 7 - size.width(), circle.top() - kBadgeRise, size.width(), size.height()};
}

// The title as it fits the present width, cut with an ellipsis at the end. The full title stays in
// the tooltip and the accessible name.
QString HubItemButton::shownTitle() const
{
    return QFontMetricsF(hubTitleFont()).elidedText(m_item.title, Qt::ElideRight, width());
}

void HubItemButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void HubItemButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// The layers go from back to front: circle, symbol, unread badge, soon pill, title and focus
// outline. Both the badge and the pill overlap the circle, so they have to be painted after it.
void HubItemButton::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = hubCircle(width());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.primary, circleOpacity()));
    painter.drawEllipse(circle);
    // Set in the system font of 16: it follows the text scale as the title does.
    const double icon = KitIcons::boxFor(16 * ViewTheme::current().textScale());
    KitIcons::paint(painter, hubSymbol(m_item.icon),
                    QRectF(circle.center().x() - icon / 2, circle.center().y() - icon / 2, icon, icon), colors.text);
    if (const auto badge = badgeText()) {
        const QFont font = hubBadgeFont();
        const QRectF rect = badgeRect();
        const QSizeF size = rect.size();
        painter.setBrush(colors.primary);
        painter.drawRoundedRect(rect, size.height() / 2, size.height() / 2);
        painter.setFont(font);
        painter.setPen(colors.onPrimary);
        painter.drawText(rect, Qt::AlignCenter, *badge);
        // The badge's text needed a pen; without putting it back to none, the soon pill below
        // would be drawn with an outline.
        painter.setPen(Qt::NoPen);
    }
    if (m_soon) {
        const QFont font = hubSoonFont();
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(*m_soon) + 8, metrics.height() + 2);
        // The pill is centred on the circle and ends 6 below it. The title starts 4 below the
        // circle, so the two share a band of 2, and the title, painted later, lies on top there.
        const QRectF rect(circle.center().x() - size.width() / 2, circle.bottom() + 6 - size.height(), size.width(),
                          size.height());
        painter.setBrush(colors.accent);
        painter.drawRoundedRect(rect, size.height() / 2, size.height() / 2);
        painter.setFont(font);
        painter.setPen(colors.onAccent);
        painter.drawText(rect, Qt::AlignCenter, *m_soon);
    }
    const QFont titleFont = hubTitleFont();
    painter.setFont(titleFont);
    painter.setPen(colors.text);
    const QFontMetricsF metrics(titleFont);
    painter.drawText(QRectF(0, circle.bottom() + 4, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     shownTitle());
    if (hasFocus()) {
        painter.setPen(QPen(colors.primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The outline is moved in by 1 because a pen 1.5 wide spreads 0.75 to each side of its
        // path; on the widget's very edge its outer half would be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

FamilyHubStrip::FamilyHubStrip(std::shared_ptr<FamiliesContext> context, QString familyId, QString familyName,
                               bool background, Open onOpen, QWidget* parent)
    : QScrollArea(parent)
    , m_context(std::move(context))
    , m_familyId(std::move(familyId))
    , m_familyName(std::move(familyName))
    , m_background(background)
    , m_onOpen(std::move(onOpen))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setAccessibleName(FamiliesText::hubTitle);
    // Its buttons take the Tab; the strip itself, without scroll bars, is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    // The row and its layout have to exist before fitHeight and rebuild run below, since both look
    // for the buttons among the row's children.
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_layout = new QHBoxLayout(m_row);
    // 6 above and below the buttons; a button's own top holds the badge's rise over its circle.
    m_layout->setContentsMargins(8, 6 - HubItemButton::kBadgeRise, 8, 6);
    m_layout->setSpacing(2);
    // This stretch stays the layout's last item and pushes the buttons to the left; rebuild
    // inserts them in front of it.
    m_layout->addStretch(1);
    setWidget(m_row);
    viewport()->setAutoFillBackground(false);
    fitHeight();
    if (m_context) {
        // The followers get a callback holding a guarded pointer, so a call that comes after the
        // strip is gone does nothing. Each of the three sources is optional, and all of them lead
        // to the same full rebuild, which finds out for itself whether anything differs.
        QPointer<FamilyHubStrip> self(this);
        const auto again = [self] {
            if (self)
                self->rebuild();
        };
        if (m_context->followChats)
            m_context->followChats(this, again);
        if (m_context->followSectionUnread)
            m_context->followSectionUnread(this, again);
        if (m_context->followEventCounts)
            m_context->followEventCounts(this, again);
    }
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        fitHeight();
        update();
    });
    rebuild();
}

// A throwaway button with an empty item is measured, because the height depends only on the title
// font and not on the entries. The badge's rise is in the button's hint and taken off the top
// margin, so it cancels out: a title line of 14 gives a strip of 70. The existing buttons are told
// to ask for their new size as well.
void FamilyHubStrip::fitHeight()
{
    // The titles follow the text scale: the strip's height follows its buttons' column.
    setFixedHeight(HubItemButton(FamilyHubItem{}).sizeHint().height() + 6 - HubItemButton::kBadgeRise + 6);
    for (HubItemButton* button : buttons())
        button->updateGeometry();
}

// The buttons are found as the row's direct children instead of being kept in a list of their own.
// rebuild compares them by position with the entries, so it relies on children coming in the order
// they were created, which is also their order in the layout.
QList<HubItemButton*> FamilyHubStrip::buttons() const
{
    return m_row->findChildren<HubItemButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Fetches the entries anew and compares them with the last ones. A strip without a context still
// works, from an empty chat list and default unread counts.
void FamilyHubStrip::rebuild()
{
    std::vector<FamilyHubItem> items = FamilyHub::items(
        m_familyId, m_familyName, m_context ? m_context->currentChats() : std::vector<ChatSummary>(),
        m_context ? m_context->currentUnread() : SectionUnread());
    std::optional<QString> soon;
    if (m_context && m_context->eventCounts)
        if (const auto counts = m_context->eventCounts())
            soon = soonLabel(*counts);
    // Only a change of the entries rebuilds the buttons (and keeps their hover).
    if (items == m_items && soon == m_soon)
        return;
    m_soon = soon;
    QList<HubItemButton*> buttons = this->buttons();
    // Buttons are reused only when the ids match in number and in order. A changed title or unread
    // count updates them in place; ids going from a, b to b, a replace them all.
    const bool sameIds = std::size_t(buttons.size()) == items.size()
        && std::equal(items.begin(), items.end(), buttons.begin(),
                      [](const FamilyHubItem& item, HubItemButton* button) { return item.id == button->item().id; });
    if (!sameIds) {
        qDeleteAll(buttons);
        buttons.clear();
        for (const FamilyHubItem& item : items) {
            auto* button = new HubItemButton(item, m_row);
            const QString id = item.id;
            QPointer<HubItemButton> weak(button);
            // The destination is read from the button at the moment of the click, not captured
            // here, because setItem may since have given the reused button a newer item with the
            // same id.
            connect(button, &QAbstractButton::clicked, this, [this, weak] {
                if (weak && m_onOpen)
                    m_onOpen(weak->item().destination);
            });
            // Inserted just before the trailing stretch. The first button sees a count of 1 and
            // goes to index 0, the next sees 2 and goes to index 1, so the entries' order is kept.
            m_layout->insertWidget(m_layout->count() - 1, button);
            buttons.push_back(button);
        }
    }
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        buttons[i]->setItem(items[std::size_t(i)]);
        // Only the events entry carries the soon label; the others are cleared explicitly.
        buttons[i]->setSoon(items[std::size_t(i)].icon == FamilyHubItem::Icon::events ? soon : std::nullopt);
    }
    m_items = std::move(items);
}

// A scroll area receives its viewport's paint events here, so the painter has to be opened on the
// viewport, not on the strip itself. The bottom pixel row is the divider.
void FamilyHubStrip::paintEvent(QPaintEvent* event)
{
    if (m_background) {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), colors.surface);
        painter.fillRect(QRect(0, viewport()->height() - 1, viewport()->width(), 1), colors.divider);
    }
    QScrollArea::paintEvent(event);
}

void FamilyHubStrip::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls the strip sideways.
    const QPoint delta = event->angleDelta();
    // A sideways movement takes precedence, and an ordinary vertical wheel is used when there is
    // none. One usual notch of 120 moves the strip by 60; turning up goes towards its start. The
    // scroll bar, though hidden, still limits the value to its range.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    // Accepted even when the strip is already at its end, so the wheel does not go on to scroll
    // whatever surrounds it.
    event->accept();
}

namespace {

// Stands in for a page when the context has no maker for it, so the entry still opens something.
QWidget* missingPage(const QString& title)
{
    return new CenteredNote(title + QStringLiteral(" — скоро здесь"), QStringLiteral("clock"));
}

} // namespace

// Returns a title and a maker and builds no widget yet; the navigator given to the maker is the
// one the page will live in. The makers hold their own copies of the ids, names and context,
// because the destination may be gone by the time they run. Whether the context can make the page
// is checked only then. A chat is not a page and yields no value, which callers must handle.
std::optional<HubPage> familyHubPage(const std::shared_ptr<FamiliesContext>& context,
                                     const FamilyHubDestination& destination)
{
    if (const auto* section = std::get_if<FamilyHubDestination::Section>(&destination.value)) {
        const FamilySection key = section->section;
        const QString familyId = section->familyId;
        std::shared_ptr<FamiliesContext> held = context;
        return HubPage{title(key), [held, key, familyId](PaneNavigator& navigator) -> QWidget* {
                           if (held && held->sectionPage)
                               return held->sectionPage(key, familyId, navigator);
                           return missingPage(title(key));
                       }};
    }
    if (const auto* tree = std::get_if<FamilyHubDestination::Tree>(&destination.value)) {
        const QString familyId = tree->familyId, name = tree->familyName;
        std::shared_ptr<FamiliesContext> held = context;
        return HubPage{TreeText::title(name), [held, familyId, name](PaneNavigator& navigator) -> QWidget* {
                           if (held && held->treePage)
                               return held->treePage(familyId, name, navigator);
                           return missingPage(TreeText::title(name));
                       }};
    }
    if (const auto* subgroups = std::get_if<FamilyHubDestination::Subgroups>(&destination.value)) {
        const QString familyId = subgroups->familyId, name = subgroups->familyName;
        std::shared_ptr<FamiliesContext> held = context;
        return HubPage{SubgroupsView::title(name), [held, familyId, name](PaneNavigator& navigator) -> QWidget* {
                           return new SubgroupsView(held, familyId, name, true, &navigator);
                       }};
    }
    return std::nullopt;
}

// For hubs that live inside a navigator. A chat needs no navigator, but every other destination is
// dropped without one.
void openFamilyHubDestination(const std::shared_ptr<FamiliesContext>& context, const FamilyHubDestination& destination,
                              PaneNavigator* navigator)
{
    if (const auto* chat = std::get_if<FamilyHubDestination::Chat>(&destination.value)) {
        // Copied before closing: the destination may be stored in a hub button on the very page
        // that closing takes down.
        const ChatRoute route = chat->route;
        // close() returns a callable that may be empty, hence the test first and the double call
        // after it. The surrounding pane is closed before the chat opens.
        if (navigator && navigator->close())
            navigator->close()();
        if (context && context->openChat)
            context->openChat(route);
        return;
    }
    if (!navigator)
        return;
    if (auto page = familyHubPage(context, destination))
        navigator->push(std::move(page->make), page->title);
}

// The sheet opens without blocking, so this returns at once, and it deletes itself when closed. A
// caller that keeps the pointer needs one that notices the deletion. Only the window under it is
// blocked; without a widget to stand over, it has no parent.
QDialog* presentPaneSheet(QWidget* over, const QString& title, std::function<QWidget*(PaneNavigator&)> page)
{
    auto* sheet = new PaneSheet(title, 720, 600, std::move(page), over ? over->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

ChatFamilyHub::ChatFamilyHub(std::shared_ptr<FamiliesContext> context, QString familyId, QString familyName,
                             QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_strip = new FamilyHubStrip(m_context, std::move(familyId), std::move(familyName), true,
                                 [this](const FamilyHubDestination& destination) { open(destination); }, this);
    column->addWidget(m_strip);
}

// A hub above a chat has no navigator to push onto, so pages get a sheet with a navigator of its
// own, while a chat entry switches directly and leaves an open sheet alone.
void ChatFamilyHub::open(const FamilyHubDestination& destination)
{
    if (const auto* chat = std::get_if<FamilyHubDestination::Chat>(&destination.value)) {
        if (m_context && m_context->openChat)
            m_context->openChat(chat->route);
        return;
    }
    auto page = familyHubPage(m_context, destination);
    if (!page)
        return;
    // Every press shows a new sheet, starting at its root page.
    if (m_sheet)
        m_sheet->close();
    m_sheet = presentPaneSheet(this, page->title, std::move(page->make));
}

// The outcome comes only through the toast callback, which is passed on to the context. Without a
// context or its publisher nothing happens and the callback is not called.
void publishAnnouncement(const std::shared_ptr<FamiliesContext>& context, QString text,
                         std::function<void(QString)> toast)
{
    if (context && context->publishAnnouncement)
        context->publishAnnouncement(std::move(text), std::move(toast));
}

// Counts characters as a reader sees them, so a letter with its combining mark is neither split
// nor counted twice. With a limit of 3, "abcd" reaches position 3 and becomes "abc"; "ab" runs out
// of boundaries and comes back unchanged. A limit of 0 keeps nothing.
QString TextPromptSheet::cut(const QString& text, int maxLength)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while (count < maxLength) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++count;
    }
    return position >= text.size() ? text : text.left(position);
}

TextPromptSheet::TextPromptSheet(const QString& title, const QString& placeholder, int maxLength,
                                 const QString& confirm, std::function<void(std::optional<QString>)> done,
                                 QWidget* parent)
    : QDialog(parent), m_done(std::move(done))
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(kitLabel(title, KitTextStyle::title3, QFont::DemiBold, colors.text, this));
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    column->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Otherwise a focused cancel button would take over as the default and answer Return.
    cancel->setAutoDefault(false);
    m_confirm = new QPushButton(confirm, this);
    m_confirm->setDefault(true);
    // The field starts empty and textChanged has not fired yet, so the disabled state has to be
    // set by hand.
    m_confirm->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(m_field, &QLineEdit::textChanged, this, [this, maxLength](const QString& text) {
        const QString kept = cut(text, maxLength);
        // Setting the shortened text fires this handler again, but that text already fits, so the
        // nesting ends after one level. The line below reads the field rather than the argument,
        // which may still be the longer text.
        if (kept != text)
            m_field->setText(kept);
        m_confirm->setEnabled(!trimmedWhiteSpaceAndLineBreaks(m_field->text()).isEmpty());
    });
    // The platform's white space and line breaks; a byte order mark is a character.
    const auto submit = [this] {
        const QString text = trimmedWhiteSpaceAndLineBreaks(m_field->text());
        if (!text.isEmpty())
            finish(text);
    };
    connect(m_confirm, &QPushButton::clicked, this, submit);
    connect(m_field, &QLineEdit::returnPressed, this, submit);
    connect(cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    // Covers Escape and closing the window, which do not go through the cancel button.
    connect(this, &QDialog::rejected, this, [this] { finish(std::nullopt); });
    m_field->setFocus();
}

// The first outcome wins and later ones are ignored, so the callback runs at most once: with the
// trimmed text, or with no value when cancelled. Deletion is deferred because this runs inside
// signals of the dialog and its own children.
void TextPromptSheet::finish(std::optional<QString> text)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_done)
        m_done(std::move(text));
    hide();
    deleteLater();
}

// Replaces everything through a model reset, so indexes and row numbers taken before are no longer
// valid.
void SubgroupsModel::setChats(std::vector<ChatSummary> chats)
{
    beginResetModel();
    m_chats = std::move(chats);
    endResetModel();
}

int SubgroupsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_chats.size()); }

// The display role is the title, the user role the last message as it came, and the one after it
// the unread count; the delegate reads exactly these. A missing and an empty text are treated
// alike and get the same fallback words.
QVariant SubgroupsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_chats.size()))
        return {};
    const ChatSummary& chat = m_chats[std::size_t(index.row())];
    const QString title = chat.title && !chat.title->isEmpty() ? *chat.title : QStringLiteral("Подгруппа");
    const QString last = chat.lastText && !chat.lastText->isEmpty() ? *chat.lastText : QStringLiteral("Нет сообщений");
    switch (role) {
    case Qt::DisplayRole: return title;
    case Qt::UserRole: return last;
    case Qt::UserRole + 1: return chat.unread;
    // Both painted lines, as a reader hears a row.
    case Qt::AccessibleTextRole: return title + QStringLiteral(", ") + last.simplified();
    case Qt::AccessibleDescriptionRole:
        return chat.unread >= 1 ? QStringLiteral("Непрочитанных: ") + QString::number(chat.unread) : QString();
    default: return {};
    }
}

// The height holds whichever is taller, the disc of 38 or the two text lines, plus the 6 above and
// below that paint leaves. Lines of 17 and 15 with the gap make 34, so the row is 50; lines of 28
// and 25 make 55, so it is 67. It must not depend on the index, because the view is told that all
// rows are equal.
QSize SubgroupRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const ViewTheme& theme = ViewTheme::current();
    const int lines = QFontMetrics(theme.styleFont(KitTextStyle::body, QFont::DemiBold)).height()
        + QFontMetrics(theme.styleFont(KitTextStyle::callout)).height() + 2;
    return {option.rect.width(), std::max(50, std::max(38, lines) + 12)};
}

void SubgroupRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    // The view uses one painter for all its rows, so the pen, brush, font and render hint are put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(8, 0, -8, 0);
    if (option.state & QStyle::State_MouseOver) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors.hover);
        painter->drawRoundedRect(row, 8, 8);
    }
    // The keys' row is outlined in the accent, never filled as under the pointer.
    if (RowKeys::showsFocus(option))
        RowKeys::paintFocus(*painter, row, 8);
    const QRectF content = row.adjusted(10, 6, -10, -6);
    const QRectF disc(content.left(), content.center().y() - 19, 38, 38);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(colors.primary, 0.15));
    painter->drawEllipse(disc);
    // The symbol's font size follows the text scale; the disc does not.
    const double icon = KitIcons::boxFor(15 * theme.textScale());
    KitIcons::paint(*painter, QStringLiteral("bubble.left.and.bubble.right"),
                    QRectF(disc.center().x() - icon / 2, disc.center().y() - icon / 2, icon, icon), colors.text);
    // The right edge left to the text. A badge 20 wide with the content ending at 300 starts at
    // 280 and moves this edge to 272, so a long title is elided before the badge instead of
    // running under it.
    double right = content.right();
    const qint64 unread = index.data(Qt::UserRole + 1).toLongLong();
    if (unread >= 1) {
        const QFont font = theme.sizeFont(11, QFont::Bold);
        const QString text = QString::number(unread);
        const QSizeF size = CountBadge::sizeFor(text, font);
        const QRectF badge(right - size.width(), content.center().y() - size.height() / 2, size.width(), size.height());
        painter->setBrush(colors.primary);
        painter->drawRoundedRect(badge, size.height() / 2, size.height() / 2);
        painter->setFont(font);
        painter->setPen(colors.onPrimary);
        painter->drawText(badge, Qt::AlignCenter, text);
        right = badge.left() - 8;
    }
    const double textLeft = disc.right() + 12;
    // In a very narrow view the badge can reach past the text's left edge; the width then stays at
    // zero instead of turning negative.
    const double width = std::max(0.0, right - textLeft);
    const QFont titleFont = theme.styleFont(KitTextStyle::body, QFont::DemiBold);
    const QFont lastFont = theme.styleFont(KitTextStyle::callout);
    const QFontMetricsF titleMetrics(titleFont), lastMetrics(lastFont);
    // Centres the two lines as one block: heights of 17 and 15 with the gap of 2 begin 17 above
    // the row's middle.
    const double top = content.center().y() - (titleMetrics.height() + 2 + lastMetrics.height()) / 2;
    painter->setFont(titleFont);
    painter->setPen(colors.text);
    painter->drawText(QRectF(textLeft, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
    painter->setFont(lastFont);
    painter->setPen(colors.textSecondary);
    painter->drawText(QRectF(textLeft, top + titleMetrics.height() + 2, width, lastMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      lastMetrics.elidedText(index.data(Qt::UserRole).toString().simplified(), Qt::ElideRight, width));
    painter->restore();
}

SubgroupsView::SubgroupsView(std::shared_ptr<FamiliesContext> context, QString familyId, QString familyName,
                             bool canCreate, PaneNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_familyId(std::move(familyId))
    , m_familyName(std::move(familyName))
    , m_navigator(navigator)
{
    QWidget* trailing = nullptr;
    // Without this permission m_create stays null, which is why the creation steps below test it
    // before use.
    if (canCreate) {
        m_create = new KitToolButton;
        m_create->setText(QStringLiteral("Подгруппа"));
        m_create->setToolTip(QStringLiteral("Новая подгруппа"));
        // Read as its label; the tooltip's words are the hint.
        m_create->setAccessibleName(QStringLiteral("Подгруппа"));
        m_create->setAccessibleDescription(QStringLiteral("Новая подгруппа"));
        m_create->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The plus is at body text's size, as the label is, so it grows with the text scale;
        // its square holds it whole.
        const auto symbol = [button = m_create] {
            const ViewTheme& theme = ViewTheme::current();
            const double points = KitFonts::baseSize(KitTextStyle::body) * theme.textScale();
            const double side = std::ceil(KitIcons::boxFor(points));
            const QSizeF room(side, side);
            button->setIconSize(room.toSize());
            button->setIcon(KitIcons::drawnIcon(QStringLiteral("plus"), points, room, theme.colors().text));
        };
        symbol();
        // The button is the connection's context, so the handler, which holds it as a plain
        // pointer, is dropped together with it. The icon is drawn in the theme's text colour, so a
        // change of colours needs it redrawn as well.
        connect(&ViewTheme::current(), &ViewTheme::changed, m_create, symbol);
        connect(m_create, &QToolButton::clicked, this, [this] { askTitle(); });
        trailing = m_create;
    }
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_search = new SearchField(QStringLiteral("Поиск подгруппы…"));
    auto* searchBox = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchBox);
    searchLayout->setContentsMargins(12, 12, 12, 12);
    searchLayout->addWidget(m_search);
    column->addWidget(searchBox);
    m_content = new QStackedWidget;
    m_note = new CenteredNote(QString());
    m_list = new QListView;
    m_list->setFrameShape(QFrame::NoFrame);
    // The rows lie on the page's background, as the search row does.
    m_list->viewport()->setAutoFillBackground(false);
    // Tracking and the hover attribute let the view report the row under the pointer without a
    // pressed button; the delegate's hover fill depends on that state.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view measure one row and use its size for the rest.
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(title(m_familyName));
    m_model = new SubgroupsModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SubgroupRowDelegate(m_list));
    relayOutRowsOnTextScale(m_list);
    RowKeys::install(m_list);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openRow(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { openRow(index.row()); });
    m_content->addWidget(m_note);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaneScaffold(navigator, title(m_familyName), std::nullopt, trailing, body, this));
    m_toast = new Toast(this);
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    if (m_context && m_context->followChats) {
        QPointer<SubgroupsView> self(this);
        m_context->followChats(this, [self] {
            if (self)
                self->refresh();
        });
    }
    // The first fill comes last, since refresh uses the search field, the model, the note and the
    // stack made above.
    refresh();
}

// Runs for each edit of the search and each change of the chats, always from the current state of
// both. The note tells an empty family from a search that found nothing, by whether anything was
// typed.
void SubgroupsView::refresh()
{
    const QString query = m_search->text();
    m_model->setChats(FamilyHub::subgroups(m_familyId, m_context ? m_context->currentChats() : std::vector<ChatSummary>(),
                                           query));
    if (m_model->rowCount() == 0) {
        m_note->setText(query.isEmpty() ? QStringLiteral("Пока нет подгрупп") : QStringLiteral("Ничего не найдено"));
        m_content->setCurrentWidget(m_note);
    } else {
        m_content->setCurrentWidget(m_list);
    }
}

// The row number indexes the list that the model holds now, so it is checked against the current
// count first.
void SubgroupsView::openRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const ChatRoute route = ChatRoute::subgroup(m_model->chats()[std::size_t(row)], m_familyId);
    // Closing may destroy this view, so the route and the context are taken into locals first and
    // no member is touched after the call.
    std::shared_ptr<FamiliesContext> context = m_context;
    if (m_navigator && m_navigator->close())
        m_navigator->close()();
    if (context && context->openChat)
        context->openChat(route);
}

// One prompt or one running creation at a time. The prompt belongs to the window and may outlive
// this view, hence the guarded pointer in its callback. The name is limited to 60 visible
// characters.
void SubgroupsView::askTitle()
{
    if (m_creating || m_prompt)
        return;
    QPointer<SubgroupsView> self(this);
    m_prompt = new TextPromptSheet(QStringLiteral("Новая подгруппа"), QStringLiteral("Название подгруппы"), 60,
                                   QStringLiteral("Создать"),
                                   [self](std::optional<QString> name) {
                                       if (self)
                                           self->created(std::move(name));
                                   },
                                   window());
    m_prompt->open();
}

void SubgroupsView::created(std::optional<QString> name)
{
    if (!name || m_creating)
        return;
    // Set before the request goes out, so that no second one can start until creationEnded clears
    // it. Every path from here has to end there, or the button would stay disabled.
    m_creating = true;
    if (m_create)
        m_create->setEnabled(false);
    if (!m_context || !m_context->createSubgroup) {
        // The lack of a creator is reported as a network failure through the common ending, which
        // also enables the button again.
        creationEnded(ChatActionResult::failed(ChatsErrorText::network));
        return;
    }
    QPointer<SubgroupsView> self(this);
    m_context->createSubgroup(m_familyId, *name, [self](std::optional<ChatActionResult> result) {
        if (self)
            self->creationEnded(result);
    });
}

// Takes all three outcomes: no value ends quietly, an opened subgroup leads to its chat, and a
// failure leaves the list as it is and shows its text in the toast.
void SubgroupsView::creationEnded(const std::optional<ChatActionResult>& result)
{
    m_creating = false;
    if (m_create)
        m_create->setEnabled(true);
    if (!result)
        return;
    if (const auto* opened = std::get_if<ChatActionResult::Opened>(&result->value)) {
        const ChatRoute route = opened->route;
        if (m_navigator && m_navigator->close())
            m_navigator->close()();
        if (m_context->openChat)
            m_context->openChat(route);
    } else if (const auto* failed = std::get_if<ChatActionResult::Failed>(&result->value)) {
        m_toast->setMessage(failed->text);
    }
}

} // namespace qelt
