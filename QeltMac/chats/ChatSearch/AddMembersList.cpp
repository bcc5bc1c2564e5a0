/*
 * Shows people to pick from as painted rows in a list as tall as all its rows together, with no
 * scroll bars of its own. The model holds the people, their names and the picked ids; the delegate
 * paints them using the geometry that the list works out. A click or Space only emits toggled(),
 * and the mark changes once the model is given a new picked set. Laid-out texts, row heights and
 * the total height are cached, and hold only for one set of people, one width and one theme.
 */
#include "ChatSearch/AddMembersList.h"

#include "ChatSearch/AddMembersSheet.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/RowAvatarDecorations.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/WrappedLines.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtGui/QStaticText>
#include <QtWidgets/QStyledItemDelegate>

#include <cmath>

namespace qelt {

namespace {

const QString pickedSymbol = QStringLiteral("checkmark.circle.fill");
const QString unpickedSymbol = QStringLiteral("circle");

// Plain format shows a name such as "<b>" literally instead of reading it as markup.
QStaticText plainStatic(const QString& text)
{
    QStaticText st(text);
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    return st;
}

// Paints one person's row in the look of the sheet's rows: the hover (or keyboard) fill,
// the avatar, the name over the login, and the mark at the end. A row's lines are laid
// out once per width and kept until the people, the width or the theme change, so a
// pick repaints without shaping any text again.
class AddMembersRowDelegate final : public QStyledItemDelegate {
public:
    // Keeps references and calls forget(), which reads the list's look. The list must therefore
    // have its look, model, pictures and decorations before it makes the delegate.
    AddMembersRowDelegate(const AddMembersModel& model, AddMembersList& list, RowPictures& pictures,
                          const RowAvatarDecorations& decorations)
        : QStyledItemDelegate(&list), m_model(model), m_list(list), m_pictures(pictures), m_decorations(decorations)
    {
        forget();
    }

    // After a change of the people or the theme.
    void forget()
    {
        // The kept texts were prepared with the old fonts, so they go together with the fonts and
        // heights read anew here.
        m_texts.clear();
        const ViewTheme& theme = ViewTheme::current();
        m_body = theme.styleFont(KitTextStyle::body);
        m_caption = theme.styleFont(m_list.look().loginStyle);
        m_bodyHeight = QFontMetricsF(m_body).height();
        m_captionHeight = QFontMetricsF(m_caption).height();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // Width 0 asks for no room of its own; the height must be the one the list sums up in
        // totalHeight(), or the rows would not fill it exactly.
        return {0, m_list.rowHeightAt(index.row())};
    }

    // Clicks are the view's: the check state shown to screen readers is not a box to hit.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return false;
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        if (row < 0 || row >= m_model.rowCount())
            return;
        const UserSearchResult& person = m_model.people()[std::size_t(row)];
        const KitColors& colors = ViewTheme::current().colors();
        const AddMembersList::Look& look = m_list.look();
        const QRectF band = QRectF(option.rect).adjusted(look.inset, 0, -look.inset, 0);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The focus state marks the current row; the fill also requires that the list itself has
        // the keyboard focus.
        const bool focused = option.state.testFlag(QStyle::State_HasFocus) && m_list.hasFocus();
        if (option.state.testFlag(QStyle::State_MouseOver) || focused) {
            p->setPen(Qt::NoPen);
            p->setBrush(colors.hover);
            p->drawRoundedRect(band, 9, 9);
        }

        const double r = look.avatarRadius;
        // The same function gives the decorations their circle, so both stay aligned with the
        // avatar.
        const QRectF circle = m_list.avatarCircle(QRectF(option.rect));
        const UserAvatarInput avatar {person.avatarURL, person.firstName, person.lastName, r, std::nullopt,
                                      std::nullopt, person.id, std::nullopt};
        // The joined string changes with the id or either name. The separator keeps "An" + "na"
        // apart from "Ann" + "a".
        m_pictures.paintAvatar(*p, circle, avatar,
                               person.id + u'\x1f' + person.firstName.value_or(QString()) + u'\x1f'
                                   + person.lastName.value_or(QString()),
                               m_decorations.look(avatar.userID));

        const double side = m_list.markSide();
        // Takes its space from the right edge by the same inset, padding and side that textWidth()
        // subtracts; change them together.
        const QRectF mark(band.right() - look.padX - side, band.center().y() - side / 2, side, side);
        // Both marks are symbols of one set, so that picking keeps the circle's size.
        const bool picked = m_model.isPicked(row);
        m_pictures.paintIcon(*p, picked ? pickedSymbol : unpickedSymbol, mark.adjusted(1, 1, -1, -1),
                             picked ? colors.primary : colors.textSecondary);

        const double left = circle.right() + look.spacing;
        const double width = m_list.textWidth(option.rect.width());
        const Lines& lines = linesOf(row, width);
        // The name and the login, with one point between them, are centred as a block, so a person
        // without a login has the name alone in the middle.
        const double height = lines.name.size().height() + (lines.login ? 1 + m_captionHeight : 0);
        const double top = band.center().y() - height / 2;
        p->setFont(m_body);
        p->setPen(colors.text);
        // drawStaticText() takes the top left corner of the text, not its baseline.
        p->drawStaticText(QPointF(left, top), lines.name);
        if (lines.login) {
            p->setFont(m_caption);
            p->setPen(colors.textSecondary);
            p->drawStaticText(QPointF(left, top + lines.name.size().height() + 1), *lines.login);
        }
        p->restore();
    }

private:
    struct Lines {
        // Matches no real width, since textWidth() is at least 1, so a new entry is always laid
        // out.
        double width = -1;
        QStaticText name;
        std::optional<QStaticText> login;
    };

    // Lays a row's texts out on first use or at a new width, and otherwise returns the kept ones.
    // The reference points into the hash, so use it before asking for another row, which may
    // insert and move the entries.
    const Lines& linesOf(int row, double width) const
    {
        Lines& lines = m_texts[row];
        if (lines.width == width)
            return lines;
        lines.width = width;
        // A long name wraps onto more lines, cut only where the look limits them.
        lines.name = plainStatic(m_list.look().nameLines > 0 ? m_list.nameLines(row).join(u'\n') : m_model.name(row));
        // The width comes before prepare(), which does the layout; setting it later would make
        // that work useless.
        lines.name.setTextWidth(width);
        lines.name.prepare({}, m_body);
        // The login is elided to the width, so one kept from another width must not stay.
        lines.login.reset();
        if (const std::optional<QString> login = m_model.loginLine(row)) {
            lines.login = plainStatic(QFontMetricsF(m_caption).elidedText(*login, Qt::ElideRight, width));
            lines.login->prepare({}, m_caption);
        }
        return lines;
    }

    const AddMembersModel& m_model;
    const AddMembersList& m_list;
    RowPictures& m_pictures;
    const RowAvatarDecorations& m_decorations;
    QFont m_body;
    QFont m_caption;
    double m_bodyHeight = 0;
    double m_captionHeight = 0;
    // By row: only the rows painted since the people last changed.
    mutable QHash<int, Lines> m_texts;
};

} // namespace

// Repeated ids collapse, so the set can be smaller than the list.
QSet<QString> personIds(const std::vector<UserSearchResult>& people)
{
    QSet<QString> ids;
    for (const UserSearchResult& person : people)
        ids.insert(person.id);
    return ids;
}

// Names are looked up once here and kept in the order of the people, so one row number serves both
// lists; m_rows leads from an id back to its row. The reset signal at the end makes the delegate
// drop its texts, which are kept by row number.
void AddMembersModel::setPeople(std::vector<UserSearchResult> people, const ConversationPeople::NameLookup& names,
                                QSet<QString> picked)
{
    beginResetModel();
    m_people = std::move(people);
    m_names.clear();
    m_names.reserve(m_people.size());
    m_rows.clear();
    for (std::size_t i = 0; i < m_people.size(); ++i) {
        m_names.push_back(AddMembersSheet::nameLine(m_people[i], names));
        m_rows.insert(m_people[i].id, int(i));
    }
    m_picked = std::move(picked);
    endResetModel();
}

// Going from {a, b} to {b, c} reports only the rows of c and a. No text or height depends on a
// pick, so the caches stay.
void AddMembersModel::setPicked(QSet<QString> picked)
{
    // Both ways: a person picked now, and one no longer picked.
    QList<int> changed;
    for (const QString& id : picked)
        if (!m_picked.contains(id))
            changed << rowOf(id);
    for (const QString& id : std::as_const(m_picked))
        if (!picked.contains(id))
            changed << rowOf(id);
    // Replaced after both comparisons, which need the old set, and before the signals, whose
    // receivers read the new state back.
    m_picked = std::move(picked);
    for (const int row : std::as_const(changed))
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {markRole, Qt::CheckStateRole});
}

// The row must exist; it is not checked here. An empty login counts as none, and since both
// painting and measuring ask this method, they agree on whether there is a second line.
std::optional<QString> AddMembersModel::loginLine(int row) const
{
    const UserSearchResult& person = m_people[std::size_t(row)];
    if (!person.login || person.login->isEmpty())
        return std::nullopt;
    return person.loginLine();
}

// False for a row outside the list.
bool AddMembersModel::isPicked(int row) const
{
    return row >= 0 && row < rowCount() && m_picked.contains(m_people[std::size_t(row)].id);
}

int AddMembersModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_people.size());
}

// Serves screen readers and other readers of the model; the delegate takes what it paints from the
// model's own methods.
QVariant AddMembersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return name(row);
    case Qt::AccessibleDescriptionRole:
    case loginRole:
        if (const std::optional<QString> login = loginLine(row))
            return *login;
        return {};
    case Qt::CheckStateRole:
        return isPicked(row) ? Qt::Checked : Qt::Unchecked;
    case markRole:
        return isPicked(row) ? pickedSymbol : unpickedSymbol;
    default:
        return {};
    }
}

// With an inset of 8, a padding of 10 and a radius of 18, the circle starts 18 points from the
// row's left edge and is 36 wide.
QRectF AddMembersList::avatarCircle(const QRectF& row) const
{
    const double r = m_look.avatarRadius;
    return {row.left() + m_look.inset + m_look.padX, row.center().y() - r, 2 * r, 2 * r};
}

Qt::ItemFlags AddMembersModel::flags(const QModelIndex& index) const
{
    // Checkable so that a screen reader tells who is picked; the pick itself is the view's click.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

AddMembersList::AddMembersList(QWidget* parent) : AddMembersList(parent, Look()) {}

AddMembersList::AddMembersList(QWidget* parent, Look look)
    : QListView(parent)
    , m_look(look)
    , m_model(new AddMembersModel(this))
    , m_pictures(new RowPictures(this))
{
    setObjectName(QStringLiteral("peopleList"));
    setModel(m_model);
    m_decorations = RowAvatarDecorations::forView(
        *this,
        [this](const QModelIndex& index) -> std::optional<QString> {
            const int row = index.row();
            if (row < 0 || row >= m_model->rowCount())
                return std::nullopt;
            return m_model->people()[std::size_t(row)].id;
        },
        [this](const QRect& row) { return avatarCircle(QRectF(row)); });
    // Made after everything it refers to. setItemDelegate() takes no ownership; the list owns the
    // delegate as its parent.
    auto* rows = new AddMembersRowDelegate(*m_model, *this, *m_pictures, *m_decorations);
    setItemDelegate(rows);
    connect(m_model, &QAbstractItemModel::modelReset, this, [rows] { rows->forget(); });
    // Wrapped names make rows of different heights, so the view must ask for each one.
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list always has the height of all its rows, so there is nothing to scroll within it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The mark says who is picked; a selection would only be a second, different mark.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Sets m_rowHeight, the lower limit of every row, and the list's first height.
    measure();
    connect(this, &QListView::clicked, this, &AddMembersList::choose);
    // Each click counts, as on a button: a double click picks and unpicks.
    connect(this, &QListView::doubleClicked, this, &AddMembersList::choose);
    connect(m_pictures, &RowPictures::photoArrived, viewport(), qOverload<>(&QWidget::update));
    // The looks drawn are the theme's: worked out anew after a change.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this, rows] {
        // The order matters: pictures, fonts and heights are renewed first, because
        // doItemsLayout() asks the delegate for the row sizes at once.
        m_pictures->invalidate();
        rows->forget();
        measure();
        doItemsLayout();
        viewport()->update();
    });
}

void AddMembersList::setPeople(std::vector<UserSearchResult> people, const ConversationPeople::NameLookup& names,
                               QSet<QString> picked)
{
    // The model comes first, as the heights below are measured from its new people. The caches are
    // cleared by hand because rowHeightAt() notices only a new width or row count, not other
    // people in the same number.
    m_model->setPeople(std::move(people), names, std::move(picked));
    m_total.reset();
    m_heights.clear();
    setFixedHeight(totalHeight());
    updateGeometry();
}

// Works out the height of a row with a one-line name and a login, or of the avatar if that is
// taller. A person without a login gets the same height, so short rows stay even.
void AddMembersList::measure()
{
    const ViewTheme& theme = ViewTheme::current();
    const double lines = QFontMetricsF(theme.styleFont(KitTextStyle::body)).height() + 1
        + QFontMetricsF(theme.styleFont(m_look.loginStyle)).height();
    m_rowHeight = int(std::ceil(std::max(2 * m_look.avatarRadius, lines) + 2 * padY));
    m_total.reset();
    m_heights.clear();
    setFixedHeight(totalHeight());
}

// Subtracts what paint() places around the text. A 400-point row with inset 8, padding 10, radius
// 18, spacing 10, mark gap 8 and mark 20 leaves 400 - 16 - 10 - 36 - 10 - 8 - 20 - 10 = 290. The
// floor of 1 keeps a very narrow list from giving a zero or negative width.
double AddMembersList::textWidth(double rowWidth) const
{
    const Look& l = m_look;
    return std::max(1.0,
                    rowWidth - 2 * l.inset - l.padX - 2 * l.avatarRadius - l.spacing - l.markGap - markSide() - l.padX);
}

double AddMembersList::markSide() const
{
    if (m_look.markSide)
        return *m_look.markSide;
    // The 2 points make up for the one that paint() takes off each side of the mark.
    return KitIcons::boxFor(KitFonts::baseSize(KitTextStyle::body) * ViewTheme::current().textScale()) + 2;
}

QStringList AddMembersList::nameLines(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    // No limit: the whole name comes back as one entry, and the text layout does the wrapping.
    if (m_look.nameLines <= 0)
        return {m_model->name(row)};
    return WrappedLines::of(m_model->name(row), ViewTheme::current().styleFont(KitTextStyle::body),
                            textWidth(viewport()->width()), m_look.nameLines)
        .lines;
}

// Measures a row when first asked and keeps the result. A row outside the list gets the basic
// height.
int AddMembersList::rowHeightAt(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return m_rowHeight;
    const int width = viewport()->width();
    // A new width or row count drops all heights at once; -1 marks a row not yet measured.
    if (width != m_heightsWidth || int(m_heights.size()) != m_model->rowCount()) {
        m_heights.assign(std::size_t(m_model->rowCount()), -1);
        m_heightsWidth = width;
    }
    int& kept = m_heights[std::size_t(row)];
    if (kept >= 0)
        return kept;
    const ViewTheme& theme = ViewTheme::current();
    const QFont body = theme.styleFont(KitTextStyle::body);
    // Only the height of this rectangle is used. With a line limit it is the number of lines times
    // the line spacing; without one the name is wrapped in a box tall enough not to limit it.
    const QRectF name = m_look.nameLines > 0
        ? QRectF(0, 0, 1, double(nameLines(row).size()) * QFontMetricsF(body).lineSpacing())
        : QFontMetricsF(body).boundingRect(QRectF(0, 0, textWidth(viewport()->width()), 1e6),
                                           Qt::TextWordWrap | Qt::AlignLeft, m_model->name(row));
    // An empty name still takes one line.
    const double lines = std::max(name.height(), QFontMetricsF(body).height())
        + (m_model->loginLine(row) ? 1 + QFontMetricsF(theme.styleFont(m_look.loginStyle)).height() : 0);
    // With name lines of 20, a login of 16 and a radius of 18, a one-line name needs max(36, 37) =
    // 37 and a two-line name 57, each plus 2 * padY.
    kept = std::max(m_rowHeight, int(std::ceil(std::max(2 * m_look.avatarRadius, lines) + 2 * padY)));
    return kept;
}

int AddMembersList::totalHeight() const
{
    const int width = viewport()->width();
    // Kept together with its width, so a resize makes it stale without anyone clearing it.
    if (m_total && m_total->first == width)
        return m_total->second;
    int total = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        total += rowHeightAt(row);
    m_total = std::pair(width, total);
    return total;
}

void AddMembersList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // A new width wraps the names anew: the rows and the list take their new heights.
    if (event->size().width() != event->oldSize().width()) {
        // The cast relies on the delegate set in the constructor never being replaced by another
        // type.
        if (auto* rows = static_cast<AddMembersRowDelegate*>(itemDelegate()))
            rows->forget();
        setFixedHeight(totalHeight());
        doItemsLayout();
    }
}

QSize AddMembersList::sizeHint() const
{
    return {QListView::sizeHint().width(), totalHeight()};
}

// Reports the person and leaves the picked set alone; whoever listens decides whether the pick
// holds.
void AddMembersList::choose(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= m_model->rowCount())
        return;
    Q_EMIT toggled(m_model->people()[std::size_t(index.row())]);
}

void AddMembersList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Select:
        // Space does what a click does, for the current row; with no current row the key goes on
        // to QListView.
        if (currentIndex().isValid()) {
            choose(currentIndex());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // An ignored key travels on to the parent widget, so Return can still reach the
        // surrounding dialog instead of ending in the list.
        event->ignore();
        return;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

} // namespace qelt
