/*
 * Builds the panel about one participant: a header with close button, avatar and painted name
 * above a scrolling column of action rows. The constructor makes the rows from the Actions it is
 * given, and those callbacks stay fixed for the sheet's life, while setTile and setLink change
 * what is shown in place. A click runs the matching callback, except that removal first passes
 * through askRemoval, whose box answers later by signal. Header geometry comes from headerHeight
 * and nameRect, so a new name or a resize must go through arrangeHeader.
 */
#include "CallScreen/ParticipantSheet.h"

#include "CallScreen/CallChrome.h"
#include "CallScreen/CallColors.h"
#include "CallScreen/CallSymbolButton.h"
#include "CallScreen/CallTextBlock.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallViewColors.h"
#include "CallViews/PressDimStyle.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {

const CallViewColors& colors() { return CallViewColors::shared(); }

constexpr double rowPadX = 24;
constexpr double rowPadY = 10;
constexpr double rowSymbol = 30;
constexpr double rowSpacing = 18;
constexpr int rowMinHeight = 64;

// One row: a symbol, a text that wraps, at least 64 high; the whole row takes clicks.
class SheetRow final : public PressDimButton {
public:
    SheetRow(QString symbol, const QString& text, double points, QColor color, QWidget* parent)
        : PressDimButton(parent), m_symbol(std::move(symbol)), m_points(points), m_color(color)
    {
        setText(text);
        setAccessibleName(text);
        // As high as the wrapped text needs at the row's width, not at the hint's.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setFocusPolicy(Qt::TabFocus);
    }
    // Built afresh on each call, so a text changed by setLink or a changed theme font counts at
    // the next measuring or painting.
    CallTextBlock block() const { return {text(), ViewTheme::current().sizeFont(m_points), m_color}; }
    // What is left of the row beside the symbol: 360 wide leaves 360 - 48 - 30 - 18 = 264. Below
    // 96 the result is zero, not negative.
    double textWidth(int width) const { return std::max(0.0, width - 2 * rowPadX - rowSymbol - rowSpacing); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // A text 24 high needs 24 + 20 = 44, so the minimum 64 wins; one 60 high makes the row 80.
        // Rounding up keeps the last line from being clipped.
        return std::max(rowMinHeight, int(std::ceil(block().height(textWidth(width)) + 2 * rowPadY)));
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintLabel(QPainter& painter) override
    {
        // The box is centred in a column 30 wide, so texts start at the same x in all rows, 24 +
        // 30 + 18 = 72.
        const double box = KitIcons::boxFor(24);
        KitIcons::paint(painter, m_symbol,
                        QRectF(rowPadX + (rowSymbol - box) / 2, (height() - box) / 2.0, box, box), m_color);
        const CallTextBlock text = block();
        const double widthLeft = textWidth(width());
        const double textHeight = text.height(widthLeft);
        text.paint(painter, QRectF(rowPadX + rowSymbol + rowSpacing, (height() - textHeight) / 2, widthLeft, textHeight));
        if (hasFocus()) {
            painter.setPen(QPen(QColor(255, 255, 255, 160), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
        }
    }

private:
    QString m_symbol;
    double m_points;
    QColor m_color;
};

constexpr double headLead = 12;
constexpr double headTrail = 24;
constexpr double headTop = 16;
constexpr double headBottom = 8;
constexpr double headSpacing = 14;
constexpr int headClose = 44;
constexpr int headAvatarRadius = 22;

// One source for measuring, painting and listing the name, so the three agree on font and line
// limit. The last value caps it at two lines.
CallTextBlock nameBlock(const CallUI::ScreenModel::Tile& tile)
{
    return {tile.name, ViewTheme::current().sizeFont(21, QFont::DemiBold),
            kitColor(CallUI::CallColors::nameColor(tile.id)), 2};
}

} // namespace

ParticipantSheet::ParticipantSheet(CallUI::ScreenModel::Tile tile, LinkGrade link, Actions actions, QWidget* parent)
    : QWidget(parent), m_tile(std::move(tile)), m_link(link), m_actions(std::move(actions))
{
    setAttribute(Qt::WA_StyledBackground, false);
    m_close = new CallSymbolButton({QStringLiteral("xmark"), 20, colors().textSecondary, 0, Qt::transparent, 0, headClose,
                                    KitIcons::Weight::semibold},
                                   CallUI::Chrome::sheetClose, {}, this);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onClose)
            m_actions.onClose();
    });
    m_avatar = new CallAvatarWidget(CallAvatar{m_tile.avatarUrl, m_tile.name, headAvatarRadius, colors().avatar, 2}, this);
    // The header paints the name; this empty element over it names it as a heading.
    m_nameMark = new QWidget(this);
    m_nameMark->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleLeaf(m_nameMark, QAccessible::Heading);
    m_nameMark->setAccessibleName(m_tile.name);

    auto* scroll = plainScrollArea(this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setObjectName(QStringLiteral("participantRows"));
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* content = new QWidget(scroll);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // `run` moves into the connection because this lambda and its arguments end with the
    // constructor, while the row can be clicked much later.
    auto addRow = [&](const QString& symbol, const QString& text, std::function<void()> run) {
        auto* row = new SheetRow(symbol, text, 19, Qt::white, content);
        connect(row, &QAbstractButton::clicked, this, [run = std::move(run)] {
            if (run)
                run();
        });
        m_rows->addWidget(row);
    };
    addRow(QStringLiteral("message.fill"), CallUI::Chrome::sheetWrite, [this] {
        if (m_actions.onWrite)
            m_actions.onWrite();
    });
    addRow(QStringLiteral("arrow.up.left.and.arrow.down.right"), CallUI::Chrome::sheetFullscreen, [this] {
        if (m_actions.onFullscreen)
            m_actions.onFullscreen();
    });
    if (m_actions.showsProfile) {
        addRow(QStringLiteral("person.fill"), CallUI::Chrome::sheetProfile, [this] {
            if (m_actions.onProfile)
                m_actions.onProfile();
        });
    }
    // Checked once, here: the rows do not follow later changes of rights, so those need a new
    // sheet. The callback can then be called without a test, as its row exists only when it is
    // set.
    if (m_actions.onMute)
        addRow(QStringLiteral("mic.slash.fill"), muteText, [this] { m_actions.onMute(); });
    if (m_actions.onRemove)
        addRow(QStringLiteral("person.crop.circle.badge.minus"), removeText, [this] { askRemoval(); });
    auto* linkRow = new SheetRow(QStringLiteral("antenna.radiowaves.left.and.right"), CallUI::Chrome::peerLinkLine(m_link),
                                 17, colors().textSecondary, content);
    // Not a button: a line to read, and a reader hears it as text, not as a dead button.
    setAccessibleLeaf(linkRow, QAccessible::StaticText);
    linkRow->setEnabled(false);
    linkRow->setFocusPolicy(Qt::NoFocus);
    linkRow->setCursor(Qt::ArrowCursor);
    m_linkRow = linkRow;
    m_rows->addWidget(linkRow);
    // Takes the spare height, so the rows stay together at the top. It is a layout item without a
    // widget, which rowTexts and row skip through their null cast.
    m_rows->addStretch(1);
    // The content gets its layout and rows first; QScrollArea needs the layout in place before it
    // takes the widget.
    scroll->setWidget(content);
    setAccessibleName(m_tile.name);
}

void ParticipantSheet::setTile(CallUI::ScreenModel::Tile tile)
{
    if (tile == m_tile)
        return;
    m_tile = std::move(tile);
    m_avatar->setAvatar(CallAvatar{m_tile.avatarUrl, m_tile.name, headAvatarRadius, colors().avatar, 2});
    setAccessibleName(m_tile.name);
    m_nameMark->setAccessibleName(m_tile.name);
    // A name that now wraps to a second line can raise the header, which moves the scroll area
    // down.
    arrangeHeader();
    update();
}

void ParticipantSheet::setLink(LinkGrade link)
{
    if (link == m_link)
        return;
    m_link = link;
    auto* row = static_cast<SheetRow*>(m_linkRow);
    row->setText(CallUI::Chrome::peerLinkLine(m_link));
    row->setAccessibleName(row->text());
    // The new line may wrap differently, so the layout must ask for the row's height again.
    row->updateGeometry();
    row->update();
}

QStringList ParticipantSheet::rowTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_rows->count(); ++i) {
        if (auto* row = qobject_cast<QAbstractButton*>(m_rows->itemAt(i)->widget()))
            texts << row->text();
    }
    return texts;
}

QWidget* ParticipantSheet::row(const QString& text) const
{
    for (int i = 0; i < m_rows->count(); ++i) {
        auto* row = qobject_cast<QAbstractButton*>(m_rows->itemAt(i)->widget());
        if (row && row->text() == text)
            return row;
    }
    return nullptr;
}

QStringList ParticipantSheet::headerLines() const
{
    // The same width as in nameRect: a sheet 440 wide leaves 440 - 152 = 288 for the name.
    const double textWidth =
        std::max(0.0, width() - headLead - headClose - headSpacing - 2 * headAvatarRadius - headSpacing - headTrail);
    return nameBlock(m_tile).lines(textWidth);
}

QMessageBox* ParticipantSheet::confirmation() const { return m_confirm; }

bool ParticipantSheet::confirmRemoval() const { return !m_confirm.isNull(); }

// Opens the question and returns at once; the answer arrives through buttonClicked. While one box
// is up, another click on the row does nothing, so there is at most one question.
void ParticipantSheet::askRemoval()
{
    if (m_confirm)
        return;
    m_confirm = new QMessageBox(QMessageBox::Warning, confirmTitle, m_tile.name, QMessageBox::NoButton, this);
    m_confirm->setTextFormat(Qt::PlainText);
    m_confirm->setText(confirmTitle);
    m_confirm->setInformativeText(m_tile.name);
    // A name is shown as it stands, never read as markup; the box's own format reaches
    // only its main text.
    if (auto* label = m_confirm->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    // Cancel is both default and escape button, so Return on the fresh box or Escape keeps the
    // participant.
    auto* cancel = m_confirm->addButton(confirmCancel, QMessageBox::RejectRole);
    auto* remove = m_confirm->addButton(confirmRemove, QMessageBox::DestructiveRole);
    m_confirm->setDefaultButton(cancel);
    m_confirm->setEscapeButton(cancel);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_confirm, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
        // Cleared before onRemove runs, so whatever that starts already sees no question open. The
        // box deletes itself after closing.
        m_confirm = nullptr;
        if (button == remove && m_actions.onRemove)
            m_actions.onRemove();
    });
    m_confirm->open();
}

// The tallest of button, avatar and name decides: a name 30 high gives 16 + 44 + 8 = 68, one 52
// high gives 76.
int ParticipantSheet::headerHeight() const
{
    const double textWidth =
        std::max(0.0, width() - headLead - headClose - headSpacing - 2 * headAvatarRadius - headSpacing - headTrail);
    const double content = std::max({double(headClose), 2.0 * headAvatarRadius, nameBlock(m_tile).height(textWidth)});
    return int(std::ceil(headTop + content + headBottom));
}

void ParticipantSheet::arrangeHeader()
{
    const int header = headerHeight();
    // The middle of the content between the top and bottom margins: for a header of 68 it is 16 +
    // 44 / 2 = 38, which puts the button at y 16.
    const int middle = int(headTop) + (header - int(headTop) - int(headBottom)) / 2;
    m_close->move(int(headLead), middle - headClose / 2);
    m_avatar->move(int(headLead) + headClose + int(headSpacing), middle - m_avatar->height() / 2);
    m_nameMark->setGeometry(nameRect().toAlignedRect());
    if (auto* scroll = findChild<QScrollArea*>(QStringLiteral("participantRows")))
        scroll->setGeometry(0, header, width(), std::max(0, height() - header));
}

void ParticipantSheet::resizeEvent(QResizeEvent*) { arrangeHeader(); }

QRectF ParticipantSheet::nameRect() const
{
    const double x = headLead + headClose + headSpacing + 2 * headAvatarRadius + headSpacing;
    // x is 12 + 44 + 14 + 44 + 14 = 128; a sheet narrower than 152 leaves the name no width.
    const double textWidth = std::max(0.0, width() - x - headTrail);
    const double nameHeight = nameBlock(m_tile).height(textWidth);
    const int header = headerHeight();
    const double middle = headTop + (header - headTop - headBottom) / 2;
    return {x, middle - nameHeight / 2, textWidth, nameHeight};
}

void ParticipantSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors().sheet);
    nameBlock(m_tile).paint(painter, nameRect());
}

} // namespace qelt
