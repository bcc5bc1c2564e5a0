/*
 * Builds the pressable rows, symbols and headers that search lists are made of, and the upkeep
 * those lists need. A row is a button with its own horizontal layout: the avatar goes in first,
 * then the text column, which takes the spare width, then small symbols at the far edge. The
 * avatar and the labels let the mouse through, so a press on them reaches the button. Callers
 * empty a list with clearRows() before filling it again, and a sheet's palette is applied again
 * when the theme changes.
 */
#include "ChatSearch/SearchRows.h"


#include "ChatListSync/ChatsTabLayout.h"
#include "ChatSearch/DiscoverySearch.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/LineLimitedLabel.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

RowButton::RowButton(QWidget* parent) : QAbstractButton(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(8, 6, 8, 6);
    m_row->setSpacing(12);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The height is fixed at sizeHint(), which comes from the layout, so a row grows with its
    // lines and not with the list around it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The title label is returned so that the caller can adjust it further. A caption that is present
// but empty still adds its line; only an absent one leaves the title alone in the column.
QLabel* RowButton::addLines(const QString& title, const std::optional<QString>& caption, int titleLines,
                            KitTextStyle captionStyle)
{
    const ViewTheme& theme = ViewTheme::current();
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    QLabel* name = titleLines > 1 ? new LineLimitedLabel(title, titleLines, this) : new QLabel(title, this);
    // A label left to itself guesses whether its text is markup, so a name with tags in it would
    // be rendered as such. Plain text shows it letter by letter.
    name->setTextFormat(Qt::PlainText);
    // No limit: the whole name, on as many lines as it takes.
    if (titleLines == 0)
        name->setWordWrap(true);
    followTextStyle(name, KitTextStyle::body);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(name, theme.colors().text);
    column->addWidget(name);
    if (caption) {
        auto* line = new QLabel(*caption, this);
        line->setTextFormat(Qt::PlainText);
        followTextStyle(line, captionStyle);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextColor(line, theme.colors().textSecondary);
        column->addWidget(line);
    }
    // The stretch takes the spare width, which pushes widgets added after the column to the row's
    // far edge.
    m_row->addLayout(column, 1);
    return name;
}

QSize RowButton::sizeHint() const
{
    return m_row->sizeHint();
}

namespace {

class DownToResults final : public QObject {
public:
    // The filter is the field's child and goes with it. The results are held by a guarded pointer,
    // as they may be deleted while the field lives on.
    DownToResults(QLineEdit* field, QWidget* results) : QObject(field), m_field(field), m_results(results) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_field || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Down || key->modifiers() != Qt::NoModifier || !m_results)
            return false;
        // The focus chain is a ring, so the walk ends when it comes back to the field. The results
        // widget itself is passed over, since isAncestorOf() is false for the widget it is called
        // on.
        for (QWidget* w = m_field->nextInFocusChain(); w && w != m_field; w = w->nextInFocusChain()) {
            if (m_results->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        // With nothing to focus, the key is still used up and does not reach the field.
        return true;
    }

private:
    QLineEdit* m_field;
    QPointer<QWidget> m_results;
};

} // namespace

void SearchRows::focusResultsOnDown(QLineEdit* field, QWidget* results)
{
    // Each call adds another filter, so one call per field is enough.
    field->installEventFilter(new DownToResults(field, results));
}

void RowButton::keyPressEvent(QKeyEvent* event)
{
    // Enter on the number pad carries the keypad modifier, which therefore does not count as one
    // here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        // Nothing of the row is touched after the click, whose handler may empty the list the row
        // is in.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void RowButton::paintEvent(QPaintEvent*)
{
    // A plain button: under the pointer or held down, it looks as it does at rest; only the
    // keyboard's focus shows, as an outline.
    if (!RowKeys::showsFocus(*this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RowKeys::paintFocus(painter, QRectF(rect()), 9);
}

SymbolView::SymbolView(QString symbol, QColor color, int side, QWidget* parent)
    : QWidget(parent), m_symbol(std::move(symbol)), m_color(std::move(color))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setSymbol(QString symbol, QColor color)
{
    m_symbol = std::move(symbol);
    m_color = std::move(color);
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1.5 wide outline reaches 0.75 outside its ellipse, so the inset of 1 keeps it from being
    // cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_symbol == u"circle") {
        painter.setPen(QPen(m_color, 1.5));
        painter.drawEllipse(box);
        return;
    }
    KitIcons::paint(painter, m_symbol, box, m_color);
}

namespace SearchRows {

namespace {

void paintSheetColors(QWidget* sheet)
{
    const KitColors& colors = ViewTheme::current().colors();
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Window, colors.background);
    palette.setColor(QPalette::WindowText, colors.text);
    palette.setColor(QPalette::Base, colors.surface);
    palette.setColor(QPalette::Text, colors.text);
    palette.setColor(QPalette::PlaceholderText, colors.textSecondary);
    palette.setColor(QPalette::Button, colors.surface);
    palette.setColor(QPalette::ButtonText, colors.text);
    sheet->setPalette(palette);
    // Without this the Window colour would be in the palette but not painted behind the sheet's
    // controls.
    sheet->setAutoFillBackground(true);
}

} // namespace

void applySheetColors(QWidget* sheet)
{
    paintSheetColors(sheet);
    // The sheet takes each new theme's colours while it is open.
    const char* const following = "qeltSheetFollowsTheme";
    // The mark on the sheet keeps a second call from connecting again; such a call only repaints
    // the colours.
    if (sheet->property(following).toBool())
        return;
    sheet->setProperty(following, true);
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, sheet, [sheet] { paintSheetColors(sheet); });
}

void clearRows(QLayout* layout, const QList<QWidget*>& keep)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && !keep.contains(widget)) {
            // Out of its layout the widget is still its parent's child and would stay visible at
            // its old place until the deferred deletion.
            widget->hide();
            widget->setObjectName(QString());
            for (QWidget* child : widget->findChildren<QWidget*>())
                child->setObjectName(QString());
            widget->deleteLater();
        }
        // A nested layout is its own item, so it is emptied before the delete below destroys it.
        if (QLayout* inner = item->layout())
            clearRows(inner, keep);
        delete item;
    }
}

RowButton* channel(const FoundChannel& channel, QWidget* parent)
{
    auto* row = new RowButton(parent);
    row->setObjectName(QStringLiteral("channelRow-") + channel.id);
    const AvatarNames names = AvatarNames::from(channel.name);
    auto* avatar = new ChatAvatar({names.lastName, names.firstName, channel.avatarUrl, false, 24, std::nullopt}, row);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->row()->addWidget(avatar);
    row->addLines(channel.name, channel.preview);
    const QColor meta = ViewTheme::current().colors().textSecondary;
    if (channel.muted)
        row->row()->addWidget(new SymbolView(QStringLiteral("bell.slash.fill"), meta, 12, row));
    if (channel.pinned)
        row->row()->addWidget(new SymbolView(QStringLiteral("pin.fill"), meta, 12, row));
    // The name is drawn by a label, not set as the button's text, so assistive technology needs it
    // given here.
    row->setAccessibleName(channel.name);
    return row;
}

RowButton* person(const UserSearchResult& user, const QString& name, const std::optional<QString>& caption,
                  double radius, QWidget* parent, PersonRowLook look)
{
    auto* row = new RowButton(parent);
    // These replace the constructor's side margins and gap; the 6 above and below stays.
    row->row()->setContentsMargins(look.sides, 6, look.sides, 6);
    row->row()->setSpacing(look.gap);
    row->setObjectName(QStringLiteral("personRow-") + user.id);
    auto* avatar = new UserAvatar({user.avatarURL, user.firstName, user.lastName, radius, std::nullopt, std::nullopt,
                                   user.id, std::nullopt},
                                  row);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->row()->addWidget(avatar);
    row->addLines(name, caption, look.titleLines, look.captionStyle);
    row->setAccessibleName(name);
    return row;
}

// By default the header has the headline style and the main text colour; with `headline` false it
// is a bold caption in the secondary colour.
QLabel* header(const QString& text, QWidget* parent, bool headline)
{
    auto* label = new QLabel(text, parent);
    const ViewTheme& theme = ViewTheme::current();
    label->setFont(headline ? theme.styleFont(KitTextStyle::headline)
                            : theme.styleFont(KitTextStyle::caption, QFont::Bold));
    setTextColor(label, headline ? theme.colors().text : theme.colors().textSecondary);
    return label;
}

} // namespace SearchRows

} // namespace qelt
