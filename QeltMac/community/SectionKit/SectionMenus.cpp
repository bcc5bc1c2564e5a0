/*
 * Builds popup menus from plain lists of entries, the button that opens one, the alert that
 * confirms an archive or a delete, and a header's row of buttons. sectionMenu makes the menus for
 * both uses: the ellipsis button keeps one for its lifetime, while a context menu is built anew at
 * each request and deletes itself on closing. Callbacks are copied or moved into the widgets and
 * connections, so the caller's list may go away once a call returns. Colours come from the current
 * theme, read at each paint for the button's face and again at each theme change for the menu
 * symbols.
 */
#include "SectionKit/SectionMenus.h"

#include "SectionKit/SectionStates.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace qelt {

namespace {
// The key under which sectionMenu stores the flag on a QAction and isDestructiveEntry reads it
// back.
constexpr const char* destructiveProperty = "sectionDestructive";
} // namespace

SectionMenuItem SectionMenuItem::make(QString title, QString systemImage, bool destructive, std::function<void()> action)
{
    // The id comes from the member's initialiser, so each call gives a new one, and copies of the
    // item keep it.
    SectionMenuItem item;
    item.title = std::move(title);
    item.systemImage = std::move(systemImage);
    item.destructive = destructive;
    item.action = std::move(action);
    return item;
}

// With a parent given, the menu lives no longer than that parent. An empty list gives a menu
// without entries, not null.
QMenu* sectionMenu(const std::vector<SectionMenuItem>& items, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (const SectionMenuItem& item : items) {
        QAction* action = menu->addAction(item.title);
        action->setProperty(destructiveProperty, item.destructive);
        // The entry's symbol beside its title; a plain menu has no destructive role, so
        // such an entry's symbol is drawn in the danger colour. A button keeps its menu,
        // so the symbol is drawn again in a theme switched after it was made.
        if (!item.systemImage.isEmpty()) {
            // Symbol and flag are captured by value: `item` refers into the caller's list, which
            // may be gone by the next theme change.
            const auto draw = [action, symbol = item.systemImage, destructive = item.destructive] {
                const KitColors& colors = ViewTheme::current().colors();
                action->setIcon(KitIcons::drawnIcon(symbol, 13, QSizeF(16, 16),
                                                    destructive ? colors.danger : colors.text));
            };
            draw();
            // The action is the connection's context, so once the menu and its actions are
            // deleted, `draw` is not called with a dangling pointer.
            QObject::connect(&ViewTheme::current(), &ViewTheme::changed, action, draw);
        }
        // An entry may come without an action: it is still listed, and choosing it just closes the
        // menu.
        QObject::connect(action, &QAction::triggered, menu, [run = item.action] { if (run) run(); });
    }
    return menu;
}

// An action without the property gives false too, since an invalid QVariant converts to false.
bool isDestructiveEntry(const QAction* action) { return action && action->property(destructiveProperty).toBool(); }

void sectionContextMenu(QWidget* widget, std::vector<SectionMenuItem> items)
{
    if (items.empty()) {
        // Under the default policy customContextMenuRequested is not emitted; a right click goes
        // to the widget's own contextMenuEvent.
        widget->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [widget, items](const QPoint& at) {
        QMenu* menu = sectionMenu(items, widget);
        // popup() returns at once, so the menu has to outlive this call on the heap. Without this
        // attribute every request would leave another menu under the widget until the widget
        // itself is deleted.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(widget->mapToGlobal(at));
    });
}

SectionMenuButton::SectionMenuButton(std::vector<SectionMenuItem> items, QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("sectionMenuButton"));
    setFixedSize(side, side);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(SectionTexts::menu);
    setAccessibleName(SectionTexts::menu);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // QToolButton does not take ownership of a menu set on it; being its child is what gets the
    // menu deleted.
    setMenu(sectionMenu(items, this));
    setAttribute(Qt::WA_Hover);
}

void SectionMenuButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void SectionMenuButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// Needs no button instance, so a card can draw the same face with a hover state of its own. The
// save and restore keep the antialiasing hint from leaking into the caller's painter.
void SectionMenuButton::paintFace(QPainter& p, const QRectF& square, bool hover)
{
    const KitColors& colors = ViewTheme::current().colors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (hover) {
        QPainterPath plate;
        plate.addRoundedRect(square, 7, 7);
        p.fillPath(plate, colors.hover);
    }
    // A 14-point semibold symbol at the text scale, centred in the square.
    const double glyph = KitIcons::boxFor(14 * ViewTheme::current().textScale());
    // The box starts half its size before the centre on both axes: in a 28-wide square at 0, a box
    // of 16 would run from 6 to 22.
    KitIcons::paint(p, QStringLiteral("ellipsis"),
                    QRectF(square.center().x() - glyph / 2, square.center().y() - glyph / 2, glyph, glyph),
                    colors.textSecondary, KitIcons::Weight::semibold);
    p.restore();
}

void SectionMenuButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintFace(p, QRectF(rect()), m_hover);
    // A Tab stop (a tool button's own policy): reached so, it shows where the keys are.
    if (RowKeys::showsFocus(*this))
        RowKeys::paintFocus(p, QRectF(rect()), 7);
}

QString SectionConfirm::id() const
{
    return (kind == Kind::archive ? QStringLiteral("archive:") : QStringLiteral("delete:")) + itemId;
}

QString sectionConfirmTitle(const std::optional<SectionConfirm>& value)
{
    if (!value)
        return {};
    return value->kind == SectionConfirm::Kind::archive ? SectionTexts::archiveQuestion
                                                        : SectionTexts::deleteForeverQuestion;
}

// Returns with the alert still open; the answer arrives later through the signals. The box deletes
// itself on closing, so a caller that keeps the pointer needs a guarded one such as QPointer.
QMessageBox* sectionConfirm(QWidget* over, const SectionConfirm& value, const QString& archiveMessage,
                            const QString& deleteForeverMessage, std::function<void(const SectionConfirm&)> perform,
                            std::function<void()> closed)
{
    const bool archive = value.kind == SectionConfirm::Kind::archive;
    auto* box = new QMessageBox(over);
    box->setObjectName(QStringLiteral("sectionConfirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setText(sectionConfirmTitle(value));
    box->setInformativeText(archive ? archiveMessage : deleteForeverMessage);
    QPushButton* cancel = box->addButton(SectionTexts::cancel, QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(archive ? SectionTexts::toArchive : SectionTexts::remove,
                                          archive ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole);
    // Return presses the default button, so a stray key cancels instead of archiving or deleting.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The value shown is the one handed back, whatever the page holds by then.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [box, confirm, value, perform](QAbstractButton* button) {
        Q_UNUSED(box);
        // Compared by pointer because the confirm button's role differs between the two kinds.
        if (button == confirm && perform)
            perform(value);
    });
    QObject::connect(box, &QDialog::finished, box, [closed] { if (closed) closed(); });
    box->open();
    return box;
}

SectionHeaderButtons::SectionHeaderButtons(SectionKey key, bool loading, std::function<void()> refresh,
                                           std::function<void()> openArchive, std::function<void()> openProposals,
                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sectionHeaderButtons-") + rawValue(key));
    // The buttons keep together at their own size, whatever the header gives.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_refresh = new SectionRefreshButton(loading, std::move(refresh), this);
    row->addWidget(m_refresh);
    // Without a callback no button is made and archiveButton() returns null. The test has to come
    // before the std::move below, which leaves the function in an unspecified state.
    if (openArchive) {
        m_archive = new IconButton(QStringLiteral("archivebox"), SectionTexts::archive, 15, std::nullopt,
                                   std::move(openArchive), this);
        row->addWidget(m_archive);
    }
    m_proposals = new IconButton(QStringLiteral("bubble.left.and.bubble.right"), SectionTexts::proposals, 15,
                                 std::nullopt, std::move(openProposals), this);
    row->addWidget(m_proposals);
}

} // namespace qelt
