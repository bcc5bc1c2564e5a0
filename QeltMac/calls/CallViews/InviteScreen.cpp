/*
 * Builds the dialog for inviting people into a call: a search field over a list of people, with
 * lines for loading, an empty result and a failed invitation. The store's sections, filtered by
 * the search text, are flattened into rows, and a delegate paints those rows and measures their
 * heights. A row's state is not stored with it but asked of the screen's model at each paint, so a
 * changed state needs a repaint and a changed set of people needs a reset. Clicks and presses by
 * id both end in the model's invite, and closing goes through the model too.
 */
#include "CallViews/InviteScreen.h"

#include <QtCore/QPointer>

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallColors.h"
#include "CallViews/InviteScreenModel.h"
#include "CallViews/PressDimStyle.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>

namespace qelt {

namespace {

// Two radii and two paddings make 44 + 12 = 56, the same as rowMinHeight, so a row grows only when
// its texts are taller than the avatar.
constexpr double avatarRadius = 22;
constexpr int rowGap = 14;
constexpr int rowPadding = 6;
constexpr int rowMinHeight = 56;
constexpr int sideInset = 16;

// The opacity is for the whole row, avatar and texts included, while the size is in points before
// the text scale.
struct RowLook {
    QString symbol;
    double size;
    QColor color;
    double opacity;
};

// The available state leaves the switch and takes the last return, as would a value outside the
// enum, so a look always comes back.
RowLook lookOf(CallUI::InviteRowState state, const KitColors& colors)
{
    const QColor speaking = kitColor(CallUI::CallColors::speaking);
    switch (state) {
    case CallUI::InviteRowState::inCall:
        return {QStringLiteral("phone.fill"), 22, speaking, 0.6};
    case CallUI::InviteRowState::waiting:
        return {QStringLiteral("hourglass"), 22, speaking, 1.0};
    case CallUI::InviteRowState::available:
        break;
    }
    return {QStringLiteral("phone.badge.plus"), 24, colors.primary, 1.0};
}

// Paints the rows: a person (avatar, name, the state's line and symbol) or a section title.
class InviteRowDelegate final : public QStyledItemDelegate {
public:
    InviteRowDelegate(InviteScreen& screen) : QStyledItemDelegate(&screen), m_screen(screen) {}

    // Asked for every row at each reset. A header's height is worked out once per text scale;
    // a person's follows the lines of the name at the list's width, as a long name wraps.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The delegate is not told when the theme changes. It compares the scale its heights were
        // measured at with the current one and drops them here, before any is used.
        const ViewTheme& theme = ViewTheme::current();
        if (m_heightsScale != theme.textScale()) {
            m_heightsScale = theme.textScale();
            // The 14 is space around the title. Most of it falls above, as paint sets the text at
            // the bottom, 4 over the row's edge.
            m_headerHeight =
                int(std::ceil(QFontMetricsF(theme.styleFont(KitTextStyle::footnote, QFont::Bold)).height() + 14));
            m_nameHeights.clear();
        }
        const InviteRowsModel::Row& row = m_screen.rows()->row(index.row());
        if (row.header)
            return {0, m_headerHeight};
        // A title's stateRole is -1, which is no state; titles have returned by now, so the cast
        // sees a person's state only.
        const auto state = CallUI::InviteRowState(index.data(InviteRowsModel::stateRole).toInt());
        const double width = textWidth(m_screen.list()->viewport()->width(), state, theme.colors());
        const std::optional<QString> sub = CallUI::subtitle(state);
        // The 2 is the gap between name and subtitle. With a name of 20 and a subtitle of 16 the
        // text is 38, less than the avatar's 44, and the row is 44 + 12 = 56. A wrapped name of 60
        // gives 78 and a row of 90.
        const double text = keptNameHeight(row.candidate->displayName(), width)
            + (sub ? 2 + QFontMetricsF(theme.styleFont(KitTextStyle::subheadline)).height() : 0);
        return {0, std::max(rowMinHeight, int(std::ceil(std::max(text, 2 * avatarRadius) + 2 * rowPadding)))};
    }

    // Has to agree with the left and right text edges in paint, or a name would wrap into more
    // lines than its row has room for. In a row 400 wide with a symbol box of 30, both come to 400
    // - 16 - 44 - 14 - 8 - 30 - 16 = 272. A very narrow row gives 0, not a negative width.
    static double textWidth(double rowWidth, CallUI::InviteRowState state, const KitColors& colors)
    {
        const double symbolBox = symbolBoxOf(lookOf(state, colors));
        return std::max(0.0, rowWidth - sideInset - 2 * avatarRadius - rowGap - 8 - symbolBox - sideInset);
    }

    // The state's symbol is set in points like the row's texts: it follows the text scale.
    static double symbolBoxOf(const RowLook& look)
    {
        return KitIcons::boxFor(look.size * ViewTheme::current().textScale());
    }

    // Each reset asks again for every row: a name is laid out once per width and text scale.
    double keptNameHeight(const QString& name, double width) const
    {
        // The kept heights are found by name alone, so those measured at another width must go
        // before the lookup.
        if (width != m_nameWidth) {
            m_nameWidth = width;
            m_nameHeights.clear();
        }
        if (const auto kept = m_nameHeights.constFind(name); kept != m_nameHeights.cend())
            return *kept;
        const double height = nameHeight(name, width);
        m_nameHeights.insert(name, height);
        return height;
    }

    // The height of 1e6 stands for no limit: the name wraps at the width and takes as many lines
    // as it needs. Both the row height and the painting measure with this, in the same font, so
    // they agree.
    static double nameHeight(const QString& name, double width)
    {
        const QFont font = ViewTheme::current().styleFont(KitTextStyle::body);
        return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, name).height();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ViewTheme& theme = ViewTheme::current();
        const KitColors& colors = theme.colors();
        const InviteRowsModel::Row& row = m_screen.rows()->row(index.row());
        const QRectF box = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Filled before the opacity is set, so a dimmed row fades towards the background and not
        // into what was painted there earlier.
        painter->fillRect(box, colors.background);
        if (row.header) {
            painter->setFont(theme.styleFont(KitTextStyle::footnote, QFont::Bold));
            painter->setPen(colors.primary);
            painter->drawText(box.adjusted(sideInset, 0, -sideInset, -4), Qt::AlignLeft | Qt::AlignBottom,
                              *row.header);
            painter->restore();
            return;
        }
        const CallUI::InviteCandidate& person = *row.candidate;
        const auto state = CallUI::InviteRowState(index.data(InviteRowsModel::stateRole).toInt());
        const RowLook look = lookOf(state, colors);
        // Only a row that can be invited dims under the mouse. The pressed index is a persistent
        // one, which a reset of the rows makes invalid, so no other person takes over the dimming.
        const bool pressed = m_screen.pressedRow() == index && CallUI::isEnabled(state);
        // The two factors multiply and hold for all that is drawn from here to the restore:
        // avatar, name, subtitle and symbol.
        painter->setOpacity(look.opacity * PressDimStyle::opacity(pressed));

        const QRectF circle(box.left() + sideInset, box.center().y() - avatarRadius, 2 * avatarRadius,
                            2 * avatarRadius);
        paintAvatar(*painter, circle, person, colors);

        const double textLeft = circle.right() + rowGap;
        const double symbolBox = symbolBoxOf(look);
        const double textRight = box.right() - sideInset - symbolBox - 8;
        const QFont nameFont = theme.styleFont(KitTextStyle::body);
        const QFont subFont = theme.styleFont(KitTextStyle::subheadline);
        const std::optional<QString> sub = CallUI::subtitle(state);
        const double width = std::max(0.0, textRight - textLeft);
        const double nameHeight = InviteRowDelegate::nameHeight(person.displayName(), width);
        const double subHeight = sub ? QFontMetricsF(subFont).height() + 2 : 0;
        // Centres name and subtitle as one block. In a row 56 high starting at 0, a name of 20 and
        // a subtitle of 18 with its gap make 38, so the name starts at 28 - 19 = 9.
        double y = box.center().y() - (nameHeight + subHeight) / 2;
        painter->setFont(nameFont);
        painter->setPen(colors.text);
        painter->drawText(QRectF(textLeft, y, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                          person.displayName());
        if (sub) {
            y += nameHeight + 2;
            painter->setFont(subFont);
            painter->setPen(colors.textSecondary);
            // The subtitle is cut with an ellipsis and never wraps, as sizeHint counts one line
            // for it.
            painter->drawText(QRectF(textLeft, y, width, subHeight), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetricsF(subFont).elidedText(*sub, Qt::ElideRight, width));
        }
        KitIcons::paint(*painter, look.symbol,
                        QRectF(box.right() - sideInset - symbolBox, box.center().y() - symbolBox / 2, symbolBox,
                               symbolBox),
                        look.color);
        painter->restore();
    }

private:
    // Takes the photo only if the image source already has it, so painting does not wait for a
    // download. Otherwise it asks for the photo and draws the look made from the names and the
    // palette in the meantime.
    void paintAvatar(QPainter& painter, const QRectF& circle, const CallUI::InviteCandidate& person,
                     const KitColors& colors) const
    {
        UserAvatarInput input;
        input.url = person.avatarUrl;
        input.firstName = person.firstName;
        input.lastName = person.lastName;
        input.radius = avatarRadius;
        QPainterPath clip;
        clip.addEllipse(circle);
        if (const std::optional<QUrl> url = UserAvatar::photoURL(input.url)) {
            KitImageSource* source = KitImageSource::current();
            const QImage photo = source ? source->peek(*url) : QImage();
            if (!photo.isNull()) {
                painter.save();
                painter.setClipPath(clip);
                // Scales the photo to cover the circle without distortion. A photo of 200 by 100
                // becomes 88 by 44 for a circle of 44, and the clip cuts 22 off each side.
                const QSizeF size = QSizeF(photo.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
                painter.drawImage(QRectF(circle.center() - QPointF(size.width() / 2, size.height() / 2), size), photo);
                painter.restore();
                return;
            }
            requestPhoto(*url);
        }
        UserAvatar::paintLook(painter, circle, UserAvatar::look(input, colors.palette));
    }

    // Each address once; its arrival repaints the list.
    void requestPhoto(const QUrl& url) const
    {
        KitImageSource* source = KitImageSource::current();
        // With no image source the address is not noted, so a later paint can still ask for it.
        if (!source || m_requested.contains(url))
            return;
        // Noted before loading, as the row may be painted again many times until the photo is
        // there. Nothing takes an address out again, so this delegate does not ask twice even if a
        // load brings nothing.
        m_requested.insert(url);
        QWidget* viewport = m_screen.list()->viewport();
        // The image handed over is ignored; the repaint finds it through peek.
        source->load(url, viewport, [viewport](const QImage&) { viewport->update(); });
    }

    InviteScreen& m_screen;
    mutable QSet<QUrl> m_requested;
    // These are mutable because Qt's sizeHint and paint are const. The width starts at -1, which
    // textWidth never returns, so the first measurement always sets it.
    mutable double m_heightsScale = -1;
    mutable int m_headerHeight = 0;
    mutable double m_nameWidth = -1;
    mutable QHash<QString, double> m_nameHeights;
};

} // namespace

InviteRowsModel::InviteRowsModel(InviteScreenModel& model, QObject* parent) : QAbstractListModel(parent), m_model(model)
{
}

// Replaces all rows. With 3 recent people and 10 others there are 15 rows: a title at 0, people at
// 1 to 3, a title at 4 and people at 5 to 14. A section without people gets no title. References
// obtained from row() do not outlive this call.
void InviteRowsModel::setSections(const CallUI::InviteSections& sections)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(sections.recent.size() + sections.rest.size() + 2);
    if (!sections.recent.empty()) {
        m_rows.push_back({CallUI::InviteSections::recentTitle, std::nullopt});
        for (const CallUI::InviteCandidate& person : sections.recent)
            m_rows.push_back({std::nullopt, person});
    }
    if (!sections.rest.empty()) {
        m_rows.push_back({CallUI::InviteSections::allTitle, std::nullopt});
        for (const CallUI::InviteCandidate& person : sections.rest)
            m_rows.push_back({std::nullopt, person});
    }
    endResetModel();
}

int InviteRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InviteRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // The same words serve display and screen readers: the name, then a comma and the state's
    // subtitle if it has one. The delegate paints from the row itself and takes only the state
    // from here.
    case Qt::AccessibleTextRole:
        if (row.header)
            return *row.header;
        if (const auto sub = CallUI::subtitle(m_model.rowState(*row.candidate)))
            return row.candidate->displayName() + QStringLiteral(", ") + *sub;
        return row.candidate->displayName();
    case headerRole:
        return row.header.has_value();
    case stateRole:
        return row.candidate ? int(m_model.rowState(*row.candidate)) : -1;
    default:
        return {};
    }
}

// Titles and people who cannot be invited now get no flags, and the click handler relies on this.
// Nobody is selectable, only enabled.
Qt::ItemFlags InviteRowsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return Qt::NoItemFlags;
    const Row& row = m_rows[std::size_t(index.row())];
    if (row.header || !CallUI::isEnabled(m_model.rowState(*row.candidate)))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

InviteScreen::InviteScreen(std::unique_ptr<InviteScreenModel> model, QWidget* parent)
    : QDialog(parent), m_model(std::move(model))
{
    setObjectName(QStringLiteral("inviteScreen"));
    setWindowTitle(CallUI::InviteTexts::title);
    setFixedSize(sheetSize);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 2);
    m_title = new QLabel(CallUI::InviteTexts::title, this);
    header->addWidget(m_title);
    header->addStretch(1);
    auto* close = new QPushButton(CallUI::InviteTexts::close, this);
    close->setObjectName(QStringLiteral("close"));
    close->setFlat(true);
    // Push buttons in a QDialog are auto-default, so Return typed in the search field could
    // otherwise press this one and close the screen.
    close->setAutoDefault(false);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, [this] { m_model->close(); });
    m_closeButton = close;
    header->addWidget(close);
    column->addLayout(header);

    auto* searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(12, 8, 12, 8);
    m_search = new SearchField(CallUI::InviteTexts::searchHint, {}, this);
    m_search->setShape(38, 12, 1, 36, 12, 8);
    m_search->setSymbolsAtBodySize();
    m_search->hideSymbolFromReaders();
    m_search->setClearDropsFocus(true);
    m_search->clearButton()->setAccessibleName(CallUI::InviteTexts::clear);
    m_search->clearButton()->setToolTip(CallUI::InviteTexts::clear);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_loading = new QProgressBar(this);
    // An empty range makes the bar a busy indicator, with no percentage.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedHeight(4);
    column->addWidget(m_loading);

    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(24, 24, 24, 40);
    column->addWidget(m_empty);

    m_rows = new InviteRowsModel(*m_model, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("inviteList"));
    PaintedListAccessible::install(m_list, this);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new InviteRowDelegate(*this));
    m_list->setFrameShape(QFrame::NoFrame);
    // Titles, short names and wrapped names differ in height, so the list has to ask for each
    // row's size.
    m_list->setUniformItemSizes(false);
    // A new width wraps the names anew.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(false);
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        m_pressed = index;
        m_list->viewport()->update(m_list->visualRect(index));
    });
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // Asked again at the click, as the person's state may have changed since the row was
        // painted.
        if (!index.isValid() || !(m_rows->flags(index) & Qt::ItemIsEnabled))
            return;
        const InviteRowsModel::Row& row = m_rows->row(index.row());
        if (row.candidate) {
            // A copy, because inviting may change the store, whose signals rebuild the rows at
            // once; a reference into them would then dangle.
            const CallUI::InviteCandidate person = *row.candidate;
            m_model->invite(person);
        }
    });
    column->addWidget(m_list, 1);
    // refreshSections finds this spacer as the last item but one, index 5 of 7, since only the
    // error label follows it. Adding or moving items after it would give the stretch to the wrong
    // one.
    column->addStretch(0);

    m_error = new QLabel(this);
    // A failure may carry the server's own words.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(16, 8, 16, 12);
    column->addWidget(m_error);

    connect(m_search, &SearchField::textChanged, this, &InviteScreen::refreshSections);
    InviteCandidatesPort& store = m_model->store();
    connect(&store, &InviteCandidatesPort::allChanged, this, &InviteScreen::refreshSections);
    connect(&store, &InviteCandidatesPort::recentChanged, this, &InviteScreen::refreshSections);
    connect(&store, &InviteCandidatesPort::loadingChanged, this, &InviteScreen::refreshSections);
    // The people stay the same and only a state changes, so a repaint is enough; a reset would
    // also drop the pressed row.
    connect(&store, &InviteCandidatesPort::justInvitedChanged, this, [this] { m_list->viewport()->update(); });
    // Queued, so that refreshCall runs from the event loop, after the code that sent the signal
    // has finished its change, and reads the new state.
    connect(&m_model->call(), &CallScreenState::objectWillChange, this, &InviteScreen::refreshCall,
            Qt::QueuedConnection);
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &InviteScreen::restyle);
    // These three fill in the first fonts, rows and error, and touch nearly every widget, so they
    // come after all of them exist.
    restyle();
    refreshSections();
    refreshCall();
}

InviteScreen::~InviteScreen() = default;

void InviteScreen::restyle()
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.background);
    palette.setColor(QPalette::Base, colors.background);
    palette.setColor(QPalette::Highlight, colors.primary);
    palette.setColor(QPalette::WindowText, colors.text);
    palette.setColor(QPalette::ButtonText, colors.primary);
    setPalette(palette);
    m_title->setFont(theme.styleFont(KitTextStyle::title3, QFont::DemiBold));
    // HexArgb keeps the colour's alpha, which the plain name would lose.
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(colors.text.name(QColor::HexArgb)));
    m_closeButton->setFont(theme.styleFont(KitTextStyle::body));
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 6px; }")
                                     .arg(colors.primary.name(QColor::HexArgb)));
    m_empty->setFont(theme.styleFont(KitTextStyle::body));
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSecondary.name(QColor::HexArgb)));
    m_error->setFont(theme.styleFont(KitTextStyle::callout));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(colors.danger.name(QColor::HexArgb)));
    m_loading->setPalette(palette);
    m_list->setPalette(palette);
    // The list keeps the heights it has laid out; a new text scale shows only once it asks
    // sizeHint again.
    m_list->doItemsLayout();
}

// Runs on each change of the search text or the store and always rebuilds the rows.
void InviteScreen::refreshSections()
{
    const InviteCandidatesPort& store = m_model->store();
    const CallUI::InviteSections sections = store.sections(m_search->text());
    m_loading->setVisible(store.loading());
    m_rows->setSections(sections);
    const bool empty = sections.isEmpty();
    // The text is seen only when there are no rows. While loading with nobody found yet, the bar
    // and the loading text both show; with some people already there, the bar shows above the
    // list.
    m_empty->setText(store.loading() ? CallUI::InviteTexts::loading : CallUI::InviteTexts::nobody);
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    // The empty text sits at the top; the space under it takes the rest of the height.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout()))
        column->setStretch(column->count() - 2, empty ? 1 : 0);
}

void InviteScreen::refreshCall()
{
    const std::optional<QString> error = m_model->call().inviteError();
    m_error->setText(error.value_or(QString()));
    // An error that is present but empty hides the line as well, so no blank gap is left at the
    // bottom.
    m_error->setVisible(error.has_value() && !error->isEmpty());
    // The call's change may alter who is in it or waiting, and the repaint asks for each shown
    // row's state again.
    m_list->viewport()->update();
}

// QDialog calls this for Escape. The base is not called, so the dialog does not hide itself here
// and the model decides, as with the close button.
void InviteScreen::reject()
{
    m_model->close();
}

// Starts from the rows now in view, whose ids are row numbers as text, and gives each its role and
// a lasting id. Entries with a number outside the rows stay as they came.
std::vector<PaintedListRow> InviteScreen::accessibleRows() const
{
    std::vector<PaintedListRow> shown = PaintedListAccessible::shownRows(*m_list);
    for (PaintedListRow& entry : shown) {
        const int number = entry.id.toInt();
        if (number < 0 || number >= m_rows->rowCount())
            continue;
        const InviteRowsModel::Row& row = m_rows->row(number);
        entry.hasMenu = false;
        if (row.header) {
            entry.id = QStringLiteral("header:") + *row.header;
            entry.role = QAccessible::Heading;
            entry.pressable = false;
            continue;
        }
        // The person's id still points to the same person after a reset, when the row number may
        // belong to another; pressRow looks it up.
        entry.id = row.candidate->id;
        entry.role = QAccessible::Button;
        entry.enabled = CallUI::isEnabled(m_model->rowState(*row.candidate));
        entry.pressable = entry.enabled;
    }
    return shown;
}

// Does what a click does, for a row known by id. A title's id, an unknown id or a person who
// cannot be invited now leads to nothing.
void InviteScreen::pressRow(const QString& id)
{
    for (int i = 0; i < m_rows->rowCount(); ++i) {
        const InviteRowsModel::Row& row = m_rows->row(i);
        if (row.candidate && row.candidate->id == id && CallUI::isEnabled(m_model->rowState(*row.candidate))) {
            const CallUI::InviteCandidate person = *row.candidate;
            m_model->invite(person);
            return;
        }
    }
}

void InviteScreen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The exchange returns the old value and sets the flag in one step, so the model starts at the
    // first showing and not again when the window is hidden and shown.
    if (!std::exchange(m_started, true))
        m_model->start();
}

void InviteScreen::closeEvent(QCloseEvent* event)
{
    // The model closes, and the window goes at once: a refused close kept the program from
    // quitting. The owner still takes the sheet down once the model has finished.
    QPointer<InviteScreen> self(this);
    // This may lead to the deletion of the screen; the guard pointer is then null and the event is
    // left alone.
    m_model->close();
    if (self)
        event->accept();
}

bool InviteScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease && m_pressed.isValid()) {
        // The rectangle is taken while the index is still valid, as clearing it loses the place to
        // repaint. The release itself is passed on, so the list can still report the click, which
        // carries its own index.
        const QRect rect = m_list->visualRect(m_pressed);
        m_pressed = QPersistentModelIndex();
        m_list->viewport()->update(rect);
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qelt
