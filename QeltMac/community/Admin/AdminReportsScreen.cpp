/*
 * Shows the queue of complaints as painted cards and carries out what is chosen on them. The port
 * holds the complaints; the model reads them from it on demand, and AdminReportCard::layout()
 * turns one into rectangles and laid-out texts that painting, clicks, hover, tooltips, text
 * selection and the screen reader all share. A chosen action goes through act(), which asks first
 * unless it is a dismissal, and then to the port, whose signals bring back the new state and the
 * notice. Cached cards hold only for one width and text scale and are dropped at each model reset.
 */
#include "Admin/AdminReportsScreen.h"

#include "Admin/AdminShared.h"

#include "Account/ProfileTexts.h"
#include "Account/UserCardTexts.h"
#include "Api/AppConfig.h"
#include "Appearance/Palette.h"
#include "Dates/HumanDate.h"
#include "Dates/RuDateFormat.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "ViewKit/CenteredNote.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QClipboard>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace qelt {

namespace {

constexpr int kPad = AdminHoverCard::padding;
constexpr int kButtonHeight = 30;
// The list's column: 24 at each side inside at most 720, 10 between its cards, 18 above and below.
constexpr AdminListColumn kColumn{720};
constexpr int kSide = AdminListColumn::side;
constexpr int kHalfGap = AdminListColumn::halfGap;

QFont font(KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    return ViewTheme::current().styleFont(style, weight);
}

QColor readableDanger()
{
    const Palette& palette = ViewTheme::current().colors().palette;
    return kitColor(Palette::readable(palette.danger, palette.card, 4.5));
}

// The text wrapped at the width, laid out now for every later paint.
QStaticText laidOut(const QString& text, const QFont& f, int width)
{
    QStaticText laid(text);
    // QStaticText would otherwise guess the format, and a text from a user that looks like markup
    // would be rendered as such.
    laid.setTextFormat(Qt::PlainText);
    // A negative width means no wrapping: the count at the footer's end passes -1 and gets one
    // line at its natural width.
    laid.setTextWidth(width);
    // The preparation holds for this font only. Painting has to set the same font on the painter,
    // or the text is laid out again at that moment.
    laid.prepare(QTransform(), f);
    return laid;
}

// Rounded up, so 17.2 takes 18 and the next part never starts inside the last line.
int heightOf(const QStaticText& text)
{
    return int(std::ceil(text.size().height()));
}

// A thumbnail kept at twice its side, for sharp painting on a high-density screen.
constexpr int kThumbKept = 2 * AdminReportCard::thumbSide;

} // namespace

// The one test of whether a complaint has a picture. The card's layout, the menu, the screen
// reader's parts and the sheet all ask it, so a picture is offered in each place or in none.
std::optional<QUrl> reportPictureAddress(const AdminReport& report)
{
    const std::optional<QString> text = AppConfig::mediaURL(report.previewThumb);
    if (!text)
        return std::nullopt;
    // Strict parsing makes a malformed address invalid instead of repairing it. QUrl keeps the
    // scheme in lower case, so the comparison below needs no case folding, and a relative path
    // fails it with an empty scheme.
    const QUrl url(*text, QUrl::StrictMode);
    // Only a web address reaches the desktop's opener: another scheme could start any program.
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return url;
}

// --- action button ---

QColor ReportActionButton::outline(AdminReportAction action, const KitColors& colors)
{
    return action == AdminReportAction::dismiss ? colors.inputBorder : withOpacity(colors.danger, 0.7);
}

QColor ReportActionButton::fill(bool hovered, const KitColors& colors)
{
    return hovered ? colors.hover : colors.card;
}

void ReportActionButton::paint(QPainter& p, const QRect& rect, AdminReportAction action, bool hovered, bool busy,
                               const KitColors& colors, const QStaticText* title)
{
    const QColor line = outline(action, colors);
    // Busy wins over hover: the pointer may still rest on a button when its complaint becomes
    // busy, and the button must not look pressable then.
    PaintCache::drawRoundedBox(p, QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, fill(hovered && !busy, colors),
                               QPen(busy ? withOpacity(line, 0.4) : line, 1.2));
    p.setPen(busy ? colors.textSecondary : colors.text);
    // A title laid out beforehand is centred by hand: 60 wide in a button of 100, it starts 20 in.
    // Either way the painter's font is used as it stands, so the caller sets it first.
    if (title) {
        const QSizeF size = title->size();
        p.drawStaticText(QPointF(rect.x() + (rect.width() - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2),
                         *title);
        return;
    }
    p.drawText(rect, Qt::AlignCenter, qelt::title(action));
}

// --- media sheet ---

// The picture fitted to the area on the surface colour, the "photo" symbol when it did
// not load; the spinner (a child) while it loads.
class ReportMediaSheet::Area final : public QWidget {
public:
    explicit Area(ReportMediaSheet& sheet) : QWidget(&sheet), m_sheet(sheet)
    {
        setObjectName(QStringLiteral("reportPicture"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Empty unless a picture is shown. The picture keeps its proportions and is enlarged as well
    // as reduced: 1000 by 500 in an area of 600 by 400 becomes 600 by 300, placed 50 from the top.
    QRect pictureRect() const
    {
        const QImage& image = m_sheet.image();
        if (m_sheet.picture() != Picture::shown || image.isNull())
            return {};
        const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter p(this);
        p.fillRect(rect(), colors.surface);
        // While loading, neither branch runs: only the surface is filled and the spinner, a child
        // widget, stands over it.
        if (m_sheet.picture() == Picture::shown) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(pictureRect(), m_sheet.image());
        } else if (m_sheet.picture() == Picture::failed) {
            // Set in the system font of 48: it grows with the text scale.
            const double side = KitIcons::boxFor(48 * ViewTheme::current().textScale());
            KitIcons::paint(p, QStringLiteral("photo"),
                            QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                            withOpacity(colors.text, 0.75));
        }
    }

private:
    ReportMediaSheet& m_sheet;
};

ReportMediaSheet::ReportMediaSheet(const AdminReport& report, std::function<void()> close, QWidget* parent, OpenURL open)
    : QDialog(parent), m_reportId(report.id), m_title(report.targetLabel() + QStringLiteral(" · ") + report.reasonLabel),
      m_close(std::move(close))
{
    setObjectName(QStringLiteral("reportMediaSheet"));
    setWindowTitle(m_title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 460);
    resize(640, 560);
    // On the background of the theme in force, also after a switch of theme.
    fillWithBackground(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // One line, cut with an ellipsis, 44 high at the usual text scale; a scale changed
    // while the sheet is open reaches its font and its height.
    auto* title = new ElidedLabel(m_title, this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    const auto titleHeight = [title] { title->setFixedHeight(ViewTheme::current().sideForText(44, KitTextStyle::headline)); };
    titleHeight();
    // The label is the connection's context, so the lambda holding its pointer is disconnected
    // when the label is deleted.
    connect(&ViewTheme::current(), &ViewTheme::changed, title, titleHeight);
    title->setContentsMargins(16, 0, 16, 0);
    followTextStyle(title, KitTextStyle::headline);
    setTextColor(title, ViewTheme::current().colors().text);
    column->addWidget(title);
    m_area = new Area(*this);
    column->addWidget(m_area, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    const std::optional<QUrl> address = reportPictureAddress(report);
    if (address) {
        m_browser = new TextButton(openInBrowser, TextButtonLook::secondary, this);
        m_browser->setObjectName(QStringLiteral("openInBrowser"));
        // An auto-default button would take Return while it has the focus; without it Return goes
        // to the "done" button, the dialog's default.
        m_browser->setAutoDefault(false);
        if (!open)
            open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
        // The address and the opener are captured by value, because the sheet keeps only the
        // complaint's id and title and `report` may be gone by the time of the click.
        connect(m_browser, &QPushButton::clicked, this, [open, url = *address] { open(url); });
        buttons->addWidget(m_browser);
    }
    buttons->addStretch(1);
    m_done = new TextButton(done, TextButtonLook::primary, this);
    m_done->setObjectName(QStringLiteral("done"));
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &ReportMediaSheet::finish);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    // Without an address there is nothing to load, so neither the spinner nor a request is made.
    if (!address)
        return;
    m_picture = Picture::loading;
    // Made before any of the ways below can call showPicture(), which is what hides it.
    m_spinner = new KitSpinner(20, m_area);
    (new QVBoxLayout(m_area))->addWidget(m_spinner, 0, Qt::AlignCenter);
    KitImageSource* source = KitImageSource::current();
    if (!source) {
        showPicture({});
        return;
    }
    // A picture the source already has is shown at once, so the spinner is hidden again before the
    // sheet is first painted.
    if (const QImage ready = source->peek(*address); !ready.isNull()) {
        showPicture(ready);
        return;
    }
    // The answer may come after the sheet was closed and deleted; the guarded pointer turns it
    // into nothing then.
    QPointer<ReportMediaSheet> self(this);
    source->load(*address, this, [self](const QImage& image) {
        if (self)
            self->showPicture(image);
    });
}

// A null image is how a failure arrives, also from the constructor when there is no image source.
// Whatever the result, the spinner goes and the area repaints from the new state.
void ReportMediaSheet::showPicture(const QImage& image)
{
    m_image = image;
    m_picture = image.isNull() ? Picture::failed : Picture::shown;
    if (m_spinner)
        m_spinner->hide();
    m_area->update();
}

QWidget* ReportMediaSheet::pictureArea() const
{
    return m_area;
}

QRect ReportMediaSheet::pictureRect() const
{
    return m_area->pictureRect();
}

// Every way out ends here: the button, Escape through reject(), and the window's close. Closing a
// visible dialog makes QDialog call reject() from its closeEvent(), so this runs twice for one
// close and the flag lets `m_close` run once.
void ReportMediaSheet::finish()
{
    if (m_finished)
        return;
    // Set before the callback, which hides the sheet and could lead back here.
    m_finished = true;
    if (m_close)
        m_close();
}

void ReportMediaSheet::reject()
{
    QDialog::reject();
    finish();
}

void ReportMediaSheet::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    finish();
}

// --- model ---

AdminReportsModel::AdminReportsModel(AdminReportsPort& store, QObject* parent) : QAbstractListModel(parent), m_store(store)
{
    // The port has already changed when this signal comes, and which rows changed is not known, so
    // the whole model is reset. Indexes and selections of the view do not survive it.
    connect(&store, &AdminReportsPort::stateChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // A decision under way changes no row, only how some look, so the view keeps its scroll
    // position and indexes. An empty list has no first index to name, hence the check.
    connect(&store, &AdminReportsPort::busyChanged, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1), {BusyRole});
    });
}

// The complaints, plus one row for the spinner while the next page loads: 20 complaints give 21
// rows then. Rows have no children, so a valid parent has none.
int AdminReportsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : reportCount() + (showsMore() ? 1 : 0);
}

int AdminReportsModel::reportCount() const
{
    return int(m_store.items().size());
}

// The first load has no cards to stand under; the stack's spinner page serves for it instead.
bool AdminReportsModel::showsMore() const
{
    return m_store.loadingMore() && !m_store.items().empty();
}

bool AdminReportsModel::isBusy(const QString& id) const
{
    return m_store.busy().contains(id);
}

// Null for row -1 and for the spinner's row, which callers rely on instead of checking the range.
// The pointer goes into the port's own vector and holds only until the port changes its items;
// whatever outlives the call has to copy the complaint.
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
    if (role == Qt::AccessibleDescriptionRole) {
        // What the card says under its title: without it complaints of one kind read alike.
        const AdminReportCard card = AdminReportCard::layout(*r, 600);
        // The lines carry the reported text in full, not just the part that is painted, so a
        // reader hears all of it. The width given to the layout affects only the geometry, which
        // is not used here.
        QStringList parts = card.lines;
        parts << card.footer;
        if (card.more)
            parts << *card.more;
        return parts.join(QStringLiteral(". "));
    }
    if (role == BusyRole)
        return m_store.busy().contains(r->id);
    return {};
}

// --- card ---

QString AdminReportCard::stampTip(Date createdAt, const QTimeZone& zone)
{
    return RuDateFormat::format(createdAt, u"d MMMM yyyy 'г'. 'в' HH:mm", zone);
}

// Works in the row's own coordinates, with 0,0 at its top left; users of the rectangles add or
// subtract the row's position. First the texts are gathered, then `y` runs down the card and
// places them. The vectors of looks, tops, texts and heights share the index of `lines`, so a line
// added to one must be added to all.
AdminReportCard AdminReportCard::layout(const AdminReport& report, int width, int leadIn, int leadOut, bool busy)
{
    AdminReportCard card;
    card.busy = busy;
    card.title = report.targetLabel() + QStringLiteral(" · ") + report.reasonLabel;
    const auto add = [&card](const QString& line, KitTextStyle style, double opacity) {
        card.lines << line;
        card.lineLooks.push_back({style, opacity});
    };
    // The reported text has to be the first line: the code below and paint() know it by index 0.
    // Content that still exists but has no text adds no line at all.
    if (report.previewText)
        add(*report.previewText, KitTextStyle::body, 1);
    else if (!report.contentExists)
        add(AdminReportsTexts::contentGone, KitTextStyle::subheadline, 0.75);
    if (report.ownerName)
        add(AdminReportsTexts::owner(*report.ownerName), KitTextStyle::subheadline, 0.75);
    if (report.chatTitle)
        add(AdminReportsTexts::chat(*report.chatTitle), KitTextStyle::subheadline, 0.75);
    card.besideThumb = int(card.lines.size());
    if (report.comment)
        add(AdminReportsTexts::comment(*report.comment), KitTextStyle::subheadline, 1);
    card.footer = AdminReportsTexts::reporter(report.reporterName);
    // The complaint on the card is not counted among the others: 4 open ones on the target give 3
    // more, and a single one gives no count.
    if (report.openOnTarget > 1)
        card.more = AdminReportsTexts::more(report.openOnTarget - 1);

    const int columnWidth = kColumn.width(width);
    // The column is centred in the row and the box stands inside its sides: in a row of 1000, a
    // column of 720 with sides of 24 starts the box at 140 + 24 = 164 and makes it 720 - 48 = 672
    // wide.
    const int left = (width - columnWidth) / 2 + kSide;
    const int boxWidth = std::max(1, columnWidth - 2 * kSide);
    const int top = leadIn + kHalfGap;
    card.leadIn = leadIn;
    card.leadOut = leadOut;
    // The floor keeps the wrapping width of the lines and the footer positive in a very narrow
    // window, where a negative one would switch wrapping off.
    const int inner = std::max(40, boxWidth - 2 * kPad);
    int y = top + kPad;
    // Without a time the title has the row but for the stack's 8 and the space of at least 8.
    const int titleWidth = report.createdAt ? inner - AdminReportCard::stampWidth : inner - 2 * 8;
    card.titleText = laidOut(card.title, font(KitTextStyle::headline), titleWidth);
    card.titleHeight = heightOf(card.titleText);
    // A fixed place at the right end of the title's row. The time is drawn against its right edge,
    // so the place can be wider than the text.
    if (report.createdAt)
        card.stamp = QRect(left + kPad + inner - stampWidth, y, stampWidth, card.titleHeight);
    // The card's parts stand 8 apart; the lines beside the picture 4.
    constexpr int partGap = 8, lineGap = 4;
    y += card.titleHeight + partGap;
    if (reportPictureAddress(report)) {
        card.thumb = QRect(left + kPad, y, thumbSide, thumbSide);
        card.linesIndent = thumbSide + 10;
    }
    // With neither a picture nor a line beside it there is no such row, and `y` already stands a
    // full gap under the title.
    const bool previewRow = card.besideThumb > 0 || !card.thumb.isEmpty();
    // Below the picture and the lines beside it; `y` is 4 under the last of those lines.
    const auto belowPreviewRow = [&card, previewRow](int at) {
        if (!previewRow)
            return at;
        // Trades the small gap after the last line for the gap between parts, then takes the lower
        // of text and picture. Lines ending at 100 leave `at` at 104 and give 108; a picture
        // ending at 120 gives 128, which wins. QRect::bottom() is the last row inside the
        // rectangle, hence the 1 added to it.
        const int lines = at + partGap - lineGap;
        return card.thumb.isEmpty() ? lines : std::max(lines, card.thumb.bottom() + 1 + partGap);
    };
    for (int i = 0; i < card.lines.size(); ++i) {
        const int indent = i < card.besideThumb ? card.linesIndent : 0;
        // The comment starts here: it goes under the picture as well as under the lines, not
        // beside them.
        if (i == card.besideThumb)
            y = belowPreviewRow(y);
        card.lineTops.push_back(y);
        const QFont lineFont = font(card.lineLooks[std::size_t(i)].style);
        const int lineWidth = std::max(40, inner - indent);
        card.lineTexts.push_back(laidOut(card.lines[i], lineFont, lineWidth));
        card.lineHeights.push_back(heightOf(card.lineTexts.back()));
        // The reported text stops after six lines and can be selected; the rest keeps its place.
        if (report.previewText && i == 0) {
            QString text = card.lines[i];
            // QTextLayout breaks lines at the separator character, not at a newline. One character
            // replaces one, so positions in the layout are also positions in the complaint's own
            // text, which selecting and copying depend on.
            text.replace(u'\n', QChar::LineSeparator);
            // Shared because a QTextLayout cannot be copied while the card is, on its way into the
            // cache.
            card.preview = std::make_shared<QTextLayout>(text, lineFont);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            card.preview->setTextOption(option);
            card.preview->beginLayout();
            qreal top = 0;
            for (int n = 0; n < AdminReportCard::previewLines; ++n) {
                // An invalid line means the text ended before the limit was reached.
                QTextLine line = card.preview->createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(lineWidth);
                line.setPosition(QPointF(0, top));
                top += line.height();
            }
            card.preview->endLayout();
            const int count = card.preview->lineCount();
            const QTextLine last = count > 0 ? card.preview->lineAt(count - 1) : QTextLine();
            // Text remains beyond the last line laid out: a line starting at 300 with 60
            // characters ends at 360, so a text of 500 is cut and one of 360 is not.
            card.previewCut = last.isValid() && last.textStart() + last.textLength() < text.size();
            // Replaces the height of the full text, measured just above, with that of the lines
            // really shown; without it a long text would leave a blank space under its sixth line.
            card.lineHeights.back() = int(std::ceil(top));
            card.previewRect = QRect(left + kPad + indent, y, lineWidth, card.lineHeights.back());
        }
        y += card.lineHeights.back() + lineGap;
    }
    // The comment is a part of its own; without one the footer follows the preview row.
    if (card.besideThumb == card.lines.size())
        y = belowPreviewRow(y);
    else
        y += partGap - lineGap;
    // Whatever came last, be it the title, the picture, a line beside it or the comment, the
    // footer starts one part gap of 8 under it.
    card.footerTop = y;
    int footerWidth = inner;
    if (card.more) {
        card.moreText = laidOut(*card.more, font(KitTextStyle::footnote), -1); // one line, at its own width
        // The reporter wraps beside it: the stack's 8, a space of at least 8 and 8 again.
        footerWidth = std::max(40, inner - int(std::ceil(card.moreText.size().width())) - 3 * 8);
    }
    // With an inner width of 600 and a count 80.3 wide, the reporter wraps at 600 - 81 - 24 = 495.
    // Without a count it has the whole width.
    card.footerText = laidOut(card.footer, font(KitTextStyle::footnote), footerWidth);
    card.footerHeight = heightOf(card.footerText);
    // The row centres its items: a count beside a wrapped name stands at the name's middle.
    if (card.more)
        card.moreTop = card.footerTop + (card.footerHeight - heightOf(card.moreText)) / 2;
    // The buttons' row stands 2 lower than the parts' gap.
    y += card.footerHeight + partGap + 2;
    // This branch returns with `buttons` empty, so a busy card has nothing to click, light up or
    // read out as a button. Its height differs from that of a card with buttons, which is why a
    // change of the busy ids makes the list lay out again.
    if (busy) {
        // A small spinner takes the buttons' place while the decision is on its way.
        card.spinner = QRect(left + kPad, y, inner, busySpinnerHeight);
        card.box = QRect(left, top, boxWidth, y + busySpinnerHeight + kPad - top);
        card.height = y + busySpinnerHeight + kPad + kHalfGap + leadOut;
        return card;
    }
    const QFontMetrics buttonFont(font(KitTextStyle::subheadline, QFont::DemiBold));
    int x = left + kPad;
    for (AdminReportAction action : report.actions()) {
        const int w = buttonFont.horizontalAdvance(qelt::title(action)) + 24;
        // Buttons flow onto a new row when the next one would pass the right padding. With 300
        // inside and widths of 140, 150 and 120, the second ends at 298 and stays, while the third
        // would end at 426 and moves down 36. The first of a row never moves, even if it alone is
        // too wide, or an empty row would come before it.
        if (x + w > left + boxWidth - kPad && x > left + kPad) {
            x = left + kPad;
            y += kButtonHeight + 6;
        }
        card.buttons.emplace_back(action, QRect(x, y, w, kButtonHeight));
        x += w + 8;
    }
    card.box = QRect(left, top, boxWidth, y + kButtonHeight + kPad - top);
    card.height = y + kButtonHeight + kPad + kHalfGap + leadOut;
    return card;
}

AdminReportDelegate::AdminReportDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    // The spinner's steps are passed on as this class's own signal; the screen answers it by
    // repainting the list.
    connect(&m_spin, &SpinnerSteps::stepped, this, &AdminReportDelegate::spun);
}

QSize AdminReportDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AdminReportsModel*>(index.model());
    const AdminReport* report = model ? model->report(index.row()) : nullptr;
    // A view may ask before it has a width. The height depends on the width because the texts
    // wrap, so this must be the width paint() gets, or the card is laid out for one and drawn at
    // another.
    const int width = option.rect.width() > 0 ? option.rect.width() : 600;
    if (model && model->isMoreRow(index.row()))
        return {width, moreRowHeight};
    return {width, report ? card(*report, width).height : 0};
}

void AdminReportDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AdminReportsModel*>(index.model());
    const AdminReport* report = model ? model->report(index.row()) : nullptr;
    const KitColors& colors = ViewTheme::current().colors();
    if (model && model->isMoreRow(index.row())) {
        // The next page's small spinner, 8 below the gap after the last card.
        const QRect spot(option.rect.left(), option.rect.top() + kHalfGap + 8, option.rect.width(), 16);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        paintSpinner(*p, QRectF(spot).center(), 4, 8, 1.6, m_spin.step(), colors.textSecondary);
        p->restore();
        return;
    }
    if (!report)
        return;
    const QRect r = option.rect;
    const AdminReportCard& card = this->card(*report, r.width());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // From here on the card's rectangles can be used as they are. The restore() at every way out
    // undoes it for the next row.
    p->translate(r.topLeft());
    const QRectF box = QRectF(card.box).adjusted(0.5, 0.5, -0.5, -0.5);
    AdminHoverCard::paint(*p, box, option.state & QStyle::State_MouseOver, RowKeys::showsFocus(option), colors);

    const int inner = card.box.width() - 2 * kPad;
    const int left = card.box.left();
    int y = card.box.top() + kPad;
    const QFont head = font(KitTextStyle::headline);
    p->setFont(head);
    p->setPen(colors.text);
    p->drawStaticText(QPointF(left + kPad, y), card.titleText);
    if (report->createdAt) {
        // On the title's first baseline, as the header row aligns them.
        const QFont stampFont = font(KitTextStyle::footnote);
        // Made at each paint rather than kept with the card, as the wording depends on the present
        // moment.
        const QString stamp = HumanDate::chatListStamp(*report->createdAt, Date::now(), QTimeZone::systemTimeZone());
        p->setFont(stampFont);
        p->setPen(withOpacity(colors.text, 0.75));
        p->drawText(QPointF(left + kPad + inner - QFontMetricsF(stampFont).horizontalAdvance(stamp),
                            y + QFontMetricsF(head).ascent()),
                    stamp);
    }
    const QFont body = font(KitTextStyle::subheadline);
    p->setFont(body);
    p->setPen(colors.text);
    // The address is taken without a check: layout() sets `thumb` only when there is one, and a
    // model reset drops the cards made for older data.
    if (!card.thumb.isEmpty())
        paintThumb(*p, card.thumb, *reportPictureAddress(*report), colors);
    for (std::size_t i = 0; i < std::size_t(card.lines.size()); ++i) {
        const int indent = int(i) < card.besideThumb ? card.linesIndent : 0;
        y = card.lineTops[i];
        p->setFont(font(card.lineLooks[i].style));
        p->setPen(withOpacity(colors.text, card.lineLooks[i].opacity));
        if (i == 0 && card.preview) {
            const QPointF at(left + kPad + indent, y);
            // The selection is filled first so that the text is drawn over it. It belongs to a
            // complaint's id, not to a row, and so follows its card when rows move.
            if (const auto selected = m_selection ? m_selection->range(report->id) : std::nullopt) {
                for (const QRectF& part :
                     PaintedTextSelection::rangeRects(*card.preview, selected->first, selected->second))
                    p->fillRect(part.translated(at), colors.selection);
            }
            const int count = card.preview->lineCount();
            for (int n = 0; n < count; ++n) {
                const QTextLine line = card.preview->lineAt(n);
                if (n == count - 1 && card.previewCut) {
                    // The last line shown ends in an ellipsis: more of the text follows.
                    const QString rest = card.preview->text().mid(line.textStart()).replace(QChar::LineSeparator, u' ');
                    // The line itself was wrapped to fit and would show no sign of a cut. So
                    // everything from its start, with line breaks turned into spaces, is shortened
                    // to the line's width, which always leaves an ellipsis as more text follows.
                    const QString cut = QFontMetrics(p->font()).elidedText(rest, Qt::ElideRight, int(line.width()));
                    p->drawText(at + QPointF(line.x(), line.y() + line.ascent()), cut);
                } else {
                    line.draw(p, at);
                }
            }
        } else {
            p->drawStaticText(QPointF(left + kPad + indent, y), card.lineTexts[i]);
        }
    }
    y = card.footerTop;
    const QFont small = font(KitTextStyle::footnote);
    p->setFont(small);
    p->setPen(withOpacity(colors.text, 0.75));
    p->drawStaticText(QPointF(left + kPad, y), card.footerText);
    if (card.more) {
        const Palette& palette = ViewTheme::current().colors().palette;
        const std::pair<QRgb, QRgb> made{kitColor(palette.danger).rgba(), kitColor(palette.card).rgba()};
        // The readable shade is worked out again only when one of the two colours it depends on
        // has changed, as after a switch of theme, and not for every card painted.
        if (!m_countColor || m_countColor->first != made)
            m_countColor = std::pair{made, readableDanger()};
        p->setPen(m_countColor->second);
        p->drawStaticText(QPointF(left + kPad + inner - card.moreText.size().width(), card.moreTop), card.moreText);
    }
    // The buttons' place holds only the spinner now, drawn at the step the shared animation has
    // reached.
    if (card.busy) {
        paintSpinner(*p, QRectF(card.spinner).center(), 4, 8, 1.6, m_spin.step(), colors.textSecondary);
        p->restore();
        return;
    }
    const bool busy = model->isBusy(index.row());
    const QFont buttonFont = font(KitTextStyle::subheadline, QFont::DemiBold);
    p->setFont(buttonFont);
    for (const auto& [action, rect] : card.buttons) {
        const bool lit = m_hovered && m_hovered->first == report->id && m_hovered->second == action;
        // The buttons' titles are the same on every card, so each is laid out once and kept by
        // action. card() throws them away when the text scale changes, because they are prepared
        // for one font size.
        auto title = m_buttonTitles.find(int(action));
        if (title == m_buttonTitles.end()) {
            QStaticText laid(qelt::title(action));
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), buttonFont);
            title = m_buttonTitles.insert(int(action), laid);
        }
        ReportActionButton::paint(*p, rect, action, lit, busy, colors, &title.value());
    }
    p->restore();
}

void AdminReportDelegate::paintThumb(QPainter& p, const QRect& square, const QUrl& url, const KitColors& colors) const
{
    // Painting happens many times a second, so an address is noted before it is requested and is
    // asked for only once. A picture that fails to load is not asked for again by this delegate
    // and keeps the symbol.
    if (!m_asked.contains(url)) {
        m_asked.insert(url);
        if (KitImageSource* source = KitImageSource::current()) {
            // paint() is const, but the answer has to store a picture and emit a signal. The
            // delegate is also handed to the source along with the callback.
            auto* self = const_cast<AdminReportDelegate*>(this);
            source->load(url, self, [self, url](const QImage& image) {
                // Scaled once on arrival, so later paints work on a small image. A failure stores
                // nothing but still asks for the repaint.
                if (!image.isNull())
                    self->m_thumbs.insert(url, image.scaled(kThumbKept, kThumbKept, Qt::KeepAspectRatioByExpanding,
                                                            Qt::SmoothTransformation));
                Q_EMIT self->thumbnailArrived();
            });
        }
    }
    // The rounded clip must not outlive this square: the lines and buttons painted next would be
    // cut to it.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(square), 8, 8);
    p.setClipPath(clip);
    const QImage image = m_thumbs.value(url);
    if (!image.isNull()) {
        // Fills the square, cut rather than letterboxed.
        const QSize shown = image.size().scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        // Centred, with the overflow left to the clip: an image of 200 by 100 in a square of 60 is
        // drawn 120 by 60, and about 30 is cut off at each side.
        const QRect target(square.center() - QPoint(shown.width() / 2, shown.height() / 2), shown);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image);
    } else {
        // The same placeholder stands for a picture still loading and for one that failed.
        p.fillRect(square, colors.divider);
        const double side = AdminReportCard::thumbSymbolSide();
        KitIcons::paint(p, QStringLiteral("photo"),
                        QRectF(square.center().x() - side / 2 + 0.5, square.center().y() - side / 2 + 0.5, side, side),
                        withOpacity(colors.text, 0.75));
    }
    p.restore();
}

double AdminReportCard::thumbSymbolSide()
{
    // The symbol's default size is the body text's, and grows with the text scale as it does.
    return KitIcons::boxForFont(ViewTheme::current().styleFont(KitTextStyle::body));
}

// Works out which button lies under the pointer, none when `at` is empty because the pointer left.
// `at` is in the viewport's coordinates. The result tells whether the lit button changed, so that
// the caller repaints only then and not at every move.
bool AdminReportDelegate::setPointer(std::optional<QPoint> at, const QAbstractItemView& view)
{
    std::optional<std::pair<QString, AdminReportAction>> lit;
    if (at) {
        const QModelIndex index = view.indexAt(*at);
        const auto* reports = qobject_cast<const AdminReportsModel*>(view.model());
        const AdminReport* report = reports && index.isValid() ? reports->report(index.row()) : nullptr;
        if (report && !reports->isBusy(index.row())) {
            const QRect row = view.visualRect(index);
            for (const auto& [action, rect] : card(*report, row.width()).buttons) {
                if (rect.contains(*at - row.topLeft()))
                    lit = std::pair{report->id, action};
            }
        }
    }
    if (lit == m_hovered)
        return false;
    m_hovered = std::move(lit);
    return true;
}

// The laid-out card from the cache, made when it is not there or no longer fits. The reference
// points into the cache: use it at once and do not keep it across another call, which may clear or
// replace the entry. A changed text under the same id is not noticed here, so forgetCards() has to
// run when the complaints are read again.
const AdminReportCard& AdminReportDelegate::card(const AdminReport& report, int width) const
{
    // One width at a time: a resize lays the cards out anew instead of keeping every width.
    const double scale = ViewTheme::current().textScale();
    if (scale != m_cardsScale || width != m_cardsWidth) {
        m_cards.clear();
        // The titles depend on the scale alone, but they share this check and are cheap to lay out
        // again.
        m_buttonTitles.clear();
        m_cardsScale = scale;
        m_cardsWidth = width;
    }
    // The last row may be the next page's spinner, which then takes the list's lower edge.
    const int rows = m_model ? m_model->rowCount() : 0;
    const AdminReport* first = rows > 0 ? m_model->report(0) : nullptr;
    const AdminReport* last = rows > 0 ? m_model->report(rows - 1) : nullptr;
    // Only the outermost cards get the list's extra space, and a single complaint gets it at both
    // ends. When the last row is the spinner, report() gives null for it and no card takes the
    // lower edge.
    const int leadIn = first && first->id == report.id ? AdminListColumn::leadAtEnds : 0;
    const int leadOut = last && last->id == report.id ? AdminListColumn::leadAtEnds : 0;
    const bool busy = m_model && m_model->isBusy(report.id);
    auto cached = m_cards.find(report.id);
    // A card that became the first or the last since takes the list's edge.
    if (cached == m_cards.end() || cached->leadIn != leadIn || cached->leadOut != leadOut || cached->busy != busy)
        cached = m_cards.insert(report.id, AdminReportCard::layout(report, width, leadIn, leadOut, busy));
    return cached.value();
}

bool AdminReportDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    // Buttons and picture are only painted, so a click is matched against the card's rectangles
    // here, in the row's own coordinates. The base class sees whatever hits none of them.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* reports = qobject_cast<const AdminReportsModel*>(model);
        const AdminReport* report = reports ? reports->report(index.row()) : nullptr;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (report && mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint() - option.rect.topLeft();
            const AdminReportCard& shown = card(*report, option.rect.width());
            // The picture opens whatever runs: it depends on its address alone.
            if (shown.thumb.contains(at)) {
                // Returns right after the signal: what it starts may change the port or the cache,
                // and `shown` is not to be used after that.
                Q_EMIT picturePressed(index.row());
                return true;
            }
            if (!reports->isBusy(index.row())) {
                for (const auto& [action, rect] : shown.buttons) {
                    if (rect.contains(at)) {
                        Q_EMIT actionPressed(index.row(), action);
                        return true;
                    }
                }
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool AdminReportDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    const auto* reports = qobject_cast<const AdminReportsModel*>(index.model());
    const AdminReport* report = reports ? reports->report(index.row()) : nullptr;
    if (report && event->type() == QEvent::ToolTip) {
        const AdminReportCard& shown = card(*report, option.rect.width());
        const QPoint at = event->pos() - option.rect.topLeft();
        if (shown.thumb.contains(at)) {
            QToolTip::showText(event->globalPos(), ReportMediaSheet::openLarge, view);
            return true;
        }
        if (report->createdAt && shown.stamp.contains(at)) {
            // Only over the time itself, which stands at the right end of its place.
            const QFontMetrics metrics(font(KitTextStyle::footnote));
            const QString stamp =
                HumanDate::chatListStamp(*report->createdAt, Date::now(), QTimeZone::systemTimeZone());
            const int width = metrics.horizontalAdvance(stamp);
            // The time is drawn against the right edge, so its area is measured back from there: a
            // place ending at 500 and a text 40 wide give 460 to 500. The text is made and
            // measured as paint() does it.
            const QRect time(shown.stamp.right() + 1 - width, shown.stamp.top(), width, metrics.height());
            if (time.contains(at)) {
                QToolTip::showText(event->globalPos(),
                                   AdminReportCard::stampTip(*report->createdAt, QTimeZone::systemTimeZone()), view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- screen ---

AdminReportsScreen::AdminReportsScreen(std::unique_ptr<AdminReportsPort> queue, PaneNavigator* navigator,
                                       QWidget* parent)
    : AdminReportsScreen(std::move(queue), Links{}, navigator, parent)
{
}

AdminReportsScreen::AdminReportsScreen(std::unique_ptr<AdminReportsPort> queue, Links links, PaneNavigator* navigator,
                                       QWidget* parent)
    : AdminQueueScreen(QStringLiteral("adminReports"), parent)
    , m_store(std::move(queue))
    , m_links(std::move(links))
    , m_navigator(navigator)
{
    // Reads the member, since the `links` parameter has been moved from by now.
    m_chats = new DirectChatPort(m_links.people.directChat, this);

    // The pages' order is what refreshState() counts on: 0 the spinner made by the base class, 1
    // this failure, 2 the empty note, 3 the list. A page added between them would shift the
    // numbers there.
    auto* failurePage = new QWidget(m_stack);
    auto* fl = new QVBoxLayout(failurePage);
    fl->setContentsMargins(24, 24, 24, 24);
    fl->setSpacing(12);
    fl->addStretch(1);
    m_failure = new QLabel(failurePage);
    // A failure may carry the server's own words.
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    auto* retry = new QPushButton(AdminReportsTexts::retry, failurePage);
    connect(retry, &QPushButton::clicked, m_store.get(), &AdminReportsPort::refreshSoon);
    fl->addWidget(m_failure);
    fl->addWidget(retry, 0, Qt::AlignHCenter);
    fl->addStretch(1);
    m_stack->addWidget(failurePage);
    const auto restyleFailure = [this, retry] {
        const ViewTheme& theme = ViewTheme::current();
        followTextStyle(m_failure, KitTextStyle::body);
        setTextColor(m_failure, withOpacity(theme.colors().text, 0.75));
        followTextStyle(retry, KitTextStyle::body, QFont::DemiBold);
    };
    // Applied once now and again at each change of theme, as the colour is fixed at the moment it
    // is set.
    restyleFailure();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, restyleFailure);

    m_stack->addWidget(new CenteredNote(AdminReportsTexts::empty, QStringLiteral("checkmark.shield"), m_stack));

    // The model connects to the port's stateChanged in its constructor, earlier than the screen
    // does at the end of this one. Slots run in the order of connection, so the model is already
    // reset when refreshState() looks at its rows.
    m_model = new AdminReportsModel(*m_store, this);
    auto* delegate = new AdminReportDelegate(this);
    delegate->setModel(m_model);
    m_delegate = delegate;
    delegate->setSelection(&m_selection);
    // A complaint read again under its id may say more: the cards are laid out anew.
    connect(m_model, &QAbstractItemModel::modelReset, delegate, [delegate] { delegate->forgetCards(); });
    // A selection holds while its complaint keeps its text.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The selection is kept as positions in a text. If the complaint is gone or its text has
        // changed, those positions would mark other words, so the selection is dropped.
        const std::optional<QString> id = m_selection.rowId();
        if (!id)
            return;
        bool kept = false;
        for (int i = 0; i < m_model->reportCount(); ++i) {
            const AdminReport* report = m_model->report(i);
            kept = kept || (report->id == *id && report->previewText == m_selectedText);
        }
        if (!kept)
            m_selection.clear();
    });
    // The list attaches to the model only now, after the two modelReset connections above. They
    // therefore run before the view's own handling, and no height is taken from a card laid out
    // for the old text.
    addList(QStringLiteral("adminReportsList"), AdminReportsTexts::title, m_model, delegate);
    // The delegate names a row, and the complaint is looked up here. A row that has no complaint
    // any more is ignored.
    connect(delegate, &AdminReportDelegate::actionPressed, this, [this](int row, AdminReportAction action) {
        if (const AdminReport* report = m_model->report(row))
            act(*report, action);
    });
    connect(delegate, &AdminReportDelegate::picturePressed, this, [this](int row) {
        if (const AdminReport* report = m_model->report(row))
            viewPicture(*report);
    });
    // Repaints everything visible, since the signal does not say which card the picture belongs
    // to; several may show the same one.
    connect(delegate, &AdminReportDelegate::thumbnailArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(delegate, &AdminReportDelegate::spun, m_list->viewport(), qOverload<>(&QWidget::update));
    // A card being resolved shows a spinner in its buttons' place, and its row takes the new height.
    const auto spinWhileShown = [this, delegate] { delegate->setSpinning(m_model->showsMore() || !m_store->busy().isEmpty()); };
    // The spinner's timer runs only while some spinner can be seen: the next page's row or a card
    // with a decision on its way.
    connect(m_store.get(), &AdminReportsPort::stateChanged, delegate, spinWhileShown);
    connect(m_store.get(), &AdminReportsPort::busyChanged, delegate, [delegate, spinWhileShown] {
        spinWhileShown();
        // An invalid index stands for all rows. The view lays them out again, sizeHint() finds the
        // busy flag changed, and the cards take their new heights.
        Q_EMIT delegate->sizeHintChanged({});
    });
    // Two filters, because mouse events go to the viewport while key presses go to the list
    // itself.
    m_list->viewport()->installEventFilter(this);
    m_list->viewport()->setMouseTracking(true);
    m_list->installEventFilter(this);
    AdminCardKeys::install(m_list, [this](int row, AdminCardKeys::Key key) {
        const AdminReport* report = m_model->report(row);
        // The accepting key dismisses the complaint and the other one deletes the content, which
        // act() asks about first. The key does nothing and reports false on the spinner's row, on
        // a busy card and where the complaint does not allow that action.
        const AdminReportAction action =
            key == AdminCardKeys::Key::accept ? AdminReportAction::dismiss : AdminReportAction::deleteContent;
        if (!report || m_model->isBusy(row))
            return false;
        const std::vector<AdminReportAction> allowed = report->actions();
        if (std::find(allowed.begin(), allowed.end(), action) == allowed.end())
            return false;
        act(*report, action);
        return true;
    });

    AdminReportsPort* port = m_store.get();
    IconButton* refresh = AdminRefreshButton::make(this, [port] { port->refresh(); });
    connect(port, &AdminReportsPort::refreshEnded, refresh, [refresh] { AdminRefreshButton::ended(refresh); });
    // The lambdas read `m_toast` when a signal comes, not now: it is null until addHeader() below
    // has made it.
    connect(port, &AdminReportsPort::resolved, this, [this](const QString& notice) { m_toast->setMessage(notice); });
    connect(m_chats, &DirectChatPort::failed, this, [this](const QString& text) { m_toast->setMessage(text); });
    addHeader(navigator, AdminReportsTexts::title, refresh);

    connect(port, &AdminReportsPort::stateChanged, this, &AdminReportsScreen::refreshState);
    // Scrolling asks for the next page; a list too short to scroll is covered by the call that
    // refreshState() queues.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &AdminReportsScreen::pageIfAtEnd);
    // The port may already hold a state from before these connections, for which no signal will
    // come.
    refreshState();
}

AdminReportsScreen::~AdminReportsScreen()
{
    // Removed while the screen's members still exist, as the base class does with its question.
    // The pointer is null when no sheet is open.
    delete m_sheet;
}

// Cut out of the complaint's own text rather than the layout's, so a copy has real newlines
// instead of line separators.
QString AdminReportsScreen::selectedText() const
{
    return m_selection.isEmpty() ? QString() : m_selection.selectedText(m_selectedText);
}

// The complaint and the text position for a point in the viewport. Without `within` the point has
// to lie on a reported text. With it the card is given, wherever the point is, and the nearest
// position in its text is taken, so a drag can run past the text's edge.
std::optional<std::pair<const AdminReport*, int>> AdminReportsScreen::previewAt(const QPoint& point,
                                                                                const AdminReport* within) const
{
    int row = m_list->indexAt(point).row();
    if (within) {
        row = -1;
        for (int i = 0; i < m_model->reportCount(); ++i) {
            if (m_model->report(i)->id == within->id)
                row = i;
        }
    }
    const AdminReport* report = m_model->report(row);
    if (!report || !m_delegate)
        return std::nullopt;
    // Both the rectangle and the card are in play because the preview's place is stored relative
    // to its row and the row moves with scrolling.
    const QRect rect = m_list->visualRect(m_model->index(row));
    const AdminReportCard& card = m_delegate->card(*report, rect.width());
    if (!card.preview)
        return std::nullopt;
    const QRect text = card.previewRect.translated(rect.topLeft());
    if (!within && !text.contains(point))
        return std::nullopt;
    return std::pair(report, PaintedTextSelection::cursorNear(*card.preview, QPointF(point - text.topLeft())));
}

// Handles selecting in the reported texts. True means the event is used up and reaches neither the
// list nor the delegate; false lets hovering, buttons and the picture work as usual.
bool AdminReportsScreen::selectWithPointer(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    if (type == QEvent::MouseMove) {
        if (m_selection.isDragging() && (mouse->buttons() & Qt::LeftButton)) {
            // Looked up by id at every move, because the port may replace its complaints while the
            // button is held. If this one is gone, the drag simply stops having an effect.
            const AdminReport* held = nullptr;
            for (int i = 0; i < m_model->reportCount(); ++i) {
                if (m_model->report(i)->id == m_selection.rowId())
                    held = m_model->report(i);
            }
            const auto hit = held ? previewAt(point, held) : std::nullopt;
            if (hit && m_selection.drag(hit->second, mouse->position()))
                m_list->viewport()->update();
            // Consumed even when the selection did not change, so that the list does not treat the
            // drag as its own and no button lights up on the way.
            return true;
        }
        // Only the cursor's shape is settled here; the move goes on to the hover handling in
        // eventFilter().
        m_list->viewport()->setCursor(previewAt(point) ? Qt::IBeamCursor : Qt::ArrowCursor);
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        if (mouse->button() != Qt::LeftButton || !m_selection.isDragging())
            return false;
        m_selection.release();
        // A release that ends a real selection is used up, or it could press whatever lies under
        // the pointer. After a plain click nothing is selected and the list gets the release.
        return !m_selection.isEmpty();
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    const auto hit = previewAt(point);
    if (!hit) {
        // A press outside any reported text drops the selection but is not consumed, so a button
        // under the pointer still works.
        if (type == QEvent::MouseButtonPress && m_selection.clear())
            m_list->viewport()->update();
        return false;
    }
    // Remembered along with the selection, both for copying and for checking after a reload that
    // the text is still the same. The text is there: previewAt() answers only for a card with a
    // preview, which needs it.
    m_selectedText = *hit->first->previewText;
    if (type == QEvent::MouseButtonPress)
        m_selection.start(hit->first->id, hit->second, mouse->position());
    else
        m_selection.selectWord(hit->first->id, m_selectedText, hit->second);
    // The copy shortcut is caught among the list's key presses, so the list needs the focus for
    // it.
    m_list->setFocus(Qt::MouseFocusReason);
    m_list->viewport()->update();
    return true;
}

bool AdminReportsScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Without a selection the shortcut is left to the list.
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QGuiApplication::clipboard()->setText(selectedText());
        return true;
    }
    // Comes before the hover handling, so a move that extends a selection lights no button.
    if (watched == m_list->viewport() && selectWithPointer(event))
        return true;
    if (watched == m_list->viewport() && m_delegate) {
        std::optional<QPoint> at;
        bool pointer = false;
        if (event->type() == QEvent::MouseMove) {
            at = static_cast<QMouseEvent*>(event)->position().toPoint();
            pointer = true;
        } else if (event->type() == QEvent::Leave) {
            pointer = true;
        }
        // On Leave `at` is still empty, which puts out the lit button.
        if (pointer && m_delegate->setPointer(at, *m_list))
            m_list->viewport()->update();
    }
    return QWidget::eventFilter(watched, event);
}

void AdminReportsScreen::popupMenu(int row, const QPoint& globalPos)
{
    // An empty menu, as for a busy card, is deleted here and never shown. One that is shown stays
    // open after popup() returns, so ownership is given up and closing deletes it.
    std::unique_ptr<QMenu> menu = cardMenu(row);
    if (menu && !menu->isEmpty()) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu.release()->popup(globalPos);
    }
}

namespace {
// Told apart from the buttons' ids, which are the actions' numbers written as text.
const QString pictureId = QStringLiteral("picture");
} // namespace

std::vector<PaintedListRow> AdminReportsScreen::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*m_list);
    for (PaintedListRow& row : rows) {
        // shownRows() gives the row's number as its id. It has to be read before the id is
        // replaced by the complaint's, which still names the same card after the rows have moved.
        // The spinner's row keeps its number and offers neither menu nor parts.
        const int number = row.id.toInt();
        const AdminReport* report = m_model->report(number);
        row.pressable = false;
        if (!report) {
            row.hasMenu = false;
            continue;
        }
        row.id = report->id;
        const bool busy = m_model->isBusy(number);
        row.hasMenu = !busy;
        // The card's rectangles start from the row's corner and are moved to where the row stands,
        // so a reader's focus falls on what is painted.
        const QPoint origin = row.rect.topLeft().toPoint();
        const AdminReportCard& card = m_delegate->card(*report, int(row.rect.width()));
        if (!card.thumb.isEmpty() && reportPictureAddress(*report))
            row.parts.push_back({pictureId, card.thumb.translated(origin), ReportMediaSheet::openLarge});
        for (const auto& [action, rect] : card.buttons)
            row.parts.push_back({QString::number(int(action)), rect.translated(origin), qelt::title(action),
                                 QAccessible::Button, !busy});
    }
    return rows;
}

// None for the spinner's row and for -1; the base class relies on this when no row is current.
std::optional<QString> AdminReportsScreen::cardId(int row) const
{
    if (const AdminReport* report = m_model->report(row))
        return report->id;
    return std::nullopt;
}

void AdminReportsScreen::pressPart(const QString& rowId, const QString& partId)
{
    // An id no longer in the list gives row -1, for which report() gives null, and the press is
    // dropped.
    const int row = rowOf(rowId);
    const AdminReport* report = m_model->report(row);
    if (!report)
        return;
    // Asked before the busy check, as with a click: looking at the picture is possible while a
    // decision is on its way.
    if (partId == pictureId) {
        viewPicture(*report);
        return;
    }
    if (m_model->isBusy(row))
        return;
    // Compared with the actions the complaint allows now, so a part id kept from an earlier state
    // starts nothing else.
    for (AdminReportAction action : report->actions())
        if (QString::number(int(action)) == partId) {
            act(*report, action);
            return;
        }
}

std::unique_ptr<QMenu> AdminReportsScreen::cardMenu(int row)
{
    auto menu = std::make_unique<QMenu>(this);
    const AdminReport* shown = m_model->report(row);
    if (!shown || m_model->isBusy(row))
        return menu;
    // A copy for the entries to capture: the menu may stay open while the port replaces its list,
    // and `shown` would then point to nothing.
    const AdminReport report = *shown;
    for (AdminReportAction action : report.actions()) {
        menu->addAction(qelt::title(action), this, [this, report, action] { act(report, action); });
    }
    // The author's entries need a known account that still exists.
    if (report.ownerId && !report.ownerDeleted) {
        menu->addSeparator();
        const std::optional<QString> me = m_links.me ? m_links.me() : std::nullopt;
        // One's own content gets no entry for writing to its author. With nobody signed in `me` is
        // none, which differs from any id, so the entry stays.
        if (me != report.ownerId)
            menu->addAction(UserCardTexts::write, this, [this, report] { writeToAuthor(report); });
        menu->addAction(ProfileTexts::title, this, [this, report] { openAuthor(report); });
    }
    if (reportPictureAddress(report)) {
        menu->addSeparator();
        menu->addAction(ReportMediaSheet::openLarge, this, [this, report] { viewPicture(report); });
    }
    return menu;
}

void AdminReportsScreen::writeToAuthor(const AdminReport& report)
{
    if (!report.ownerId)
        return;
    // Without a way to open a direct chat the click is answered by a notice instead of nothing. A
    // name that is not known is passed on as an empty one.
    if (m_chats->available())
        openAdminDirectChat(*m_chats, *report.ownerId, report.ownerName.value_or(QString()), m_navigator);
    else
        m_toast->setMessage(QStringLiteral("Экран в разработке"));
}

void AdminReportsScreen::openAuthor(const AdminReport& report)
{
    if (!report.ownerId)
        return;
    // The notice appears both when no link was given and when the link reports that it opened
    // nothing.
    if (m_links.people.openUserCard && m_links.people.openUserCard(*report.ownerId, m_navigator))
        m_toast->setMessage(std::nullopt);
    else
        m_toast->setMessage(QStringLiteral("Экран в разработке"));
}

void AdminReportsScreen::viewPicture(const AdminReport& report)
{
    if (!reportPictureAddress(report))
        return;
    // One sheet at a time. Asking for the complaint already shown leaves it as it is; for another
    // one the old sheet is cut off from this screen and deleted once control is back in the event
    // loop.
    if (m_sheet) {
        if (m_sheet->reportId() == report.id)
            return;
        m_sheet->disconnect(this);
        m_sheet->deleteLater();
    }
    QPointer<AdminReportsScreen> self(this);
    auto* sheet = new ReportMediaSheet(report, {}, this, m_openURL);
    QPointer<ReportMediaSheet> guarded(sheet);
    // Closing drops the sheet; nothing else is kept of it.
    auto close = [self, guarded] {
        // Only the sheet still in use clears the pointer: one that was replaced may close later
        // and must not drop its successor.
        if (self && self->m_sheet == guarded)
            self->m_sheet.clear();
        if (guarded) {
            // This runs inside the sheet's own finish(), so the sheet is hidden now and deleted
            // later; deleting it here would pull it away under the code still running in it.
            guarded->hide();
            guarded->deleteLater();
        }
    };
    // Set after construction because the callback holds a pointer to the very sheet it closes.
    sheet->setClose(std::move(close));
    m_sheet = sheet;
    sheet->open();
}

void AdminReportsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked at each showing, so a return to the page brings newer complaints, while the state
    // known so far is displayed straight away.
    m_store->refreshSoon();
    refreshState();
}

// Picks the stack's page from the port's state. Once the queue has ended with the sign-in, its
// state is not read and the page stays as it was. A failure is checked before a value and so takes
// precedence over it.
void AdminReportsScreen::refreshState()
{
    if (!m_store->present())
        return;
    const AdminReportsPort::State& state = m_store->state();
    // Someone who is no administrator gets nothing from the queue, which stays idle: the
    // spinner stays with it.
    if (const auto message = state.errorMessage()) {
        m_failure->setText(*message);
        m_stack->setCurrentIndex(1);
    } else if (state.value()) {
        m_stack->setCurrentIndex(m_store->items().empty() ? 2 : 3);
        // Queued so that the list has laid out the new rows before their places are measured. It
        // is also what fills a tall window: a first page that does not reach the bottom cannot be
        // scrolled, so each arrival checks again until the view is full or no page is left.
        QMetaObject::invokeMethod(this, &AdminReportsScreen::pageIfAtEnd, Qt::QueuedConnection);
    } else {
        m_stack->setCurrentIndex(0);
    }
}

// Asks for the next page once the last card comes into view. Nothing is asked without a mark for a
// further page or while one is already loading, which keeps the many scroll signals from asking
// twice.
void AdminReportsScreen::pageIfAtEnd()
{
    if (!m_store->present() || !m_store->nextBefore() || m_store->loadingMore() || m_model->reportCount() == 0)
        return;
    const QModelIndex last = m_model->index(m_model->reportCount() - 1);
    const QRect shown = m_list->visualRect(last);
    // The top edge is enough: in a viewport 600 high, a last card starting at 580 loads more and
    // one starting at 620 does not.
    if (shown.isValid() && shown.top() < m_list->viewport()->height())
        m_store->loadMore();
}

// The one gate to a decision for clicks, keys, the menu and the screen reader. Dismissing takes
// nothing away and runs at once; deleting asks with the card's title, and whatever else is chosen
// asks with the ban's own words. The lambdas hold copies, since the complaint may leave the port's
// list while the question is open.
void AdminReportsScreen::act(const AdminReport& report, AdminReportAction action)
{
    if (action == AdminReportAction::dismiss) {
        resolve(report, action);
        return;
    }
    if (action == AdminReportAction::deleteContent)
        confirm(report.targetLabel() + QStringLiteral(" · ") + report.reasonLabel, std::nullopt, qelt::title(action),
                AdminReportsTexts::cancel, [this, report, action] { resolve(report, action); });
    else
        confirm(AdminReport::banTitle(), report.banMessage(), AdminReportsTexts::ban, AdminReportsTexts::cancel,
                [this, report, action] { resolve(report, action); });
}

// Takes the complaint by value, so the port gets its own even if its list changes meanwhile.
// Nothing is updated here: the card, the list and the notice follow from the port's signals.
void AdminReportsScreen::resolve(AdminReport report, AdminReportAction action)
{
    m_store->resolve(std::move(report), action);
}

} // namespace qelt
