/*
 * Builds a row of tiles inside the host window and makes that child widget behave like a popup.
 * After construction the caller uses showAbove, which places the menu, remembers the focus and
 * moves it to the first tile. An event filter on the whole application then closes the menu on
 * outside presses, focus changes or changes to the host window. Hiding gives the focus back, and
 * closing deletes the menu.
 */
#include "ChatMedia/ComposerAttachmentsMenu.h"

#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>

#include <algorithm>

namespace qelt {

namespace {

// The plate keeps this size at any text scale; the symbol's points are multiplied by the scale
// when painted.
constexpr QSize plateSize(46, 42);
constexpr double plateRadius = 14;
constexpr double symbolPoints = 21;
constexpr int titleSpacing = 8;

} // namespace

ComposerAttachmentTile::ComposerAttachmentTile(QString symbol, SystemColor tint, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_tint(tint)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFont(ViewTheme::current().styleFont(KitTextStyle::caption));
    connect(&ViewTheme::current(), &ViewTheme::changed, this, qOverload<>(&QWidget::update));
}

QSize ComposerAttachmentTile::sizeHint() const
{
    // Plate, gap and one line of text: with a font 14 high that is 42 + 8 + 14 = 64. paintEvent
    // lays out by the same constants, so a change to one must be matched in the other.
    return QSize(kWidth, plateSize.height() + titleSpacing + fontMetrics().height());
}

void ComposerAttachmentTile::paintEvent(QPaintEvent*)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred across and flush with the top: at the width of 74 the plate starts at x = 14.
    const QRectF plate(QPointF((width() - plateSize.width()) / 2.0, 0), QSizeF(plateSize));
    QPainterPath shape;
    shape.addRoundedRect(plate, plateRadius, plateRadius);
    // A plain button: a press adds nothing to the pointer's fill.
    p.fillPath(shape, underMouse() ? colors.hover : colors.card);
    // A keyboard user sees where the focus is.
    p.setPen(hasFocus() && m_keyboardFocus ? QPen(colors.primary, 1.5) : QPen(colors.divider, 0.5));
    p.drawPath(shape);
    // Sized as a symbol of the system font, it follows the text scale as the title does.
    const double side = KitIcons::boxFor(symbolPoints * ViewTheme::current().textScale());
    const QRectF symbol(plate.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    KitIcons::paint(p, m_symbol, symbol, systemColor(m_tint));
    p.setPen(colors.text);
    p.setFont(font());
    const QRectF title(0, plate.bottom() + titleSpacing, width(), fontMetrics().height());
    p.drawText(title, Qt::AlignHCenter | Qt::AlignTop, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

void ComposerAttachmentTile::focusInEvent(QFocusEvent* event)
{
    // The ring is for focus that came by Tab or Shift+Tab. A click or the popup reason used by
    // showAbove clears the flag, so the first tile gets the keys on opening without showing a
    // ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ComposerAttachmentTile::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeats go to the base class, so holding the key down gives one click. animateClick
    // shows the tile pressed and emits clicked a moment later, not within this call.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QString ComposerAttachmentsMenu::title(Entry entry)
{
    switch (entry) {
    case Entry::gallery: return galleryText;
    case Entry::camera: return cameraText;
    case Entry::file: return fileText;
    case Entry::contact: return contactText;
    }
    return {};
}

namespace {
QAccessibleInterface* makeMenuAccessible(QWidget* menu) { return new QAccessibleWidget(menu, QAccessible::Dialog); }
} // namespace

ComposerAttachmentsMenu::ComposerAttachmentsMenu(Entries entries, QWidget* window)
    : QFrame(window)
{
    // The static's initialiser runs once in the process, so the accessible maker is registered
    // with the first menu and not again for later ones.
    static const bool readable = [] {
        setAccessibleMaker("qelt::ComposerAttachmentsMenu", makeMenuAccessible);
        return true;
    }();
    Q_UNUSED(readable);
    setAccessibleName(accessibleTitle);
    // close() only schedules the deletion, so code that follows it in the same handler can still
    // use the menu.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("composerAttachments"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    struct Spec {
        Entry entry;
        const char* symbol;
        SystemColor tint;
        std::function<void()> run;
    };
    // This order is the order of the tiles from left to right.
    const std::array<Spec, 4> specs{{
        {Entry::gallery, "photo.on.rectangle", SystemColor::purple, std::move(entries.gallery)},
        {Entry::camera, "camera.fill", SystemColor::pink, std::move(entries.camera)},
        {Entry::file, "doc.fill", SystemColor::blue, std::move(entries.file)},
        {Entry::contact, "person.crop.circle.fill", SystemColor::orange, std::move(entries.contact)},
    }};
    for (const Spec& spec : specs) {
        // An entry without a function gets no tile, and its place in m_tiles stays null; readers
        // of the array must allow for that.
        if (!spec.run)
            continue;
        auto* tile = new ComposerAttachmentTile(QString::fromLatin1(spec.symbol), spec.tint, title(spec.entry), this);
        // The menu goes first, so that a panel the entry opens is not under the popup.
        connect(tile, &QAbstractButton::clicked, this, [this, run = spec.run] {
            // Closing hides the menu at once, so the focus is handed back before the entry runs.
            // The lambda holds its own copy of the function.
            close();
            run();
        });
        row->addWidget(tile);
        m_tiles[size_t(spec.entry)] = tile;
    }
    // A click anywhere else closes it, as it closes a popup.
    qApp->installEventFilter(this);
}

ComposerAttachmentsMenu::~ComposerAttachmentsMenu() { qApp->removeEventFilter(this); }

void ComposerAttachmentsMenu::showAbove(QWidget* anchor)
{
    // The size must be settled first, because the position below is worked out from width() and
    // height().
    adjustSize();
    QWidget* host = parentWidget();
    const QPoint corner = anchor->mapTo(host, QPoint(0, 0));
    // For a menu 384 wide in a window 400 wide, an anchor at x = 30 is pulled back to 16. The
    // inner max keeps the upper bound from falling below zero in a window smaller than the menu,
    // where std::clamp would be undefined; the menu then starts at 0.
    const int x = std::clamp(corner.x(), 0, std::max(0, host->width() - width()));
    const int y = std::clamp(corner.y() - height(), 0, std::max(0, host->height() - height()));
    move(x, y);
    raise();
    // Read before a tile takes the focus, or the menu would remember itself. The QPointer turns
    // null if that widget is destroyed meanwhile.
    m_returnFocus = QApplication::focusWidget();
    show();
    // It opens with the keys on its first tile, so that a screen reader says where they are
    // and Tab walks the tiles.
    for (ComposerAttachmentTile* tile : m_tiles)
        if (tile) {
            tile->setFocus(Qt::PopupFocusReason);
            break;
        }
}

bool ComposerAttachmentsMenu::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the events of all objects on the application's thread from construction on,
    // so it does nothing until the menu is shown and after it is hidden.
    if (!isVisible())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // A press is also delivered to the QWindow beneath, which is no QWidget: the cast gives
        // null and that pass is skipped.
        auto* widget = qobject_cast<QWidget*>(watched);
        // A press inside it is its own; elsewhere it closes the menu and goes on.
        if (widget && widget != this && !isAncestorOf(widget))
            close();
        break;
    }
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget != this && !isAncestorOf(widget))
            close();
        break;
    }
    case QEvent::WindowDeactivate:
    case QEvent::Resize:
        // Tiles and other widgets resize too; just the host counts, since the menu was placed by
        // its size.
        if (watched == parentWidget())
            close();
        break;
    default: break;
    }
    // False lets the event go on, so the press that closes the menu also reaches the widget under
    // it.
    return false;
}

void ComposerAttachmentsMenu::hideEvent(QHideEvent* event)
{
    QWidget* focus = QApplication::focusWidget();
    // The focus goes back only if it is still in the menu. When the user has clicked into another
    // field, it stays there.
    if (m_returnFocus && focus && (focus == this || isAncestorOf(focus)))
        m_returnFocus->setFocus(Qt::PopupFocusReason);
    QFrame::hideEvent(event);
}

void ComposerAttachmentsMenu::keyPressEvent(QKeyEvent* event)
{
    // The key arrives here once the focused tile has ignored it. Accepting it keeps the same
    // Escape from going on to the host window.
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace qelt
