/*
 * Shows chat members as a painted list that is as tall as all its rows, so the page around it does
 * the scrolling. The model keeps the members, the user's own id and the name lookup; rowOf turns a
 * member into the texts and avatar data that painting and accessibility both use. New members must
 * come through the view's setMembers, which updates the model and then the height. Clicks,
 * activation and accessible presses meet in choose, and menu requests end in one signal; both
 * paths leave out the user's own row.
 */
#include "ChatInfo/MemberListView.h"

#include "ChatInfo/InfoRows.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/RowAvatarDecorations.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QScrollArea>

namespace qelt {

namespace {

// Paints one row in the info list row's look.
class MemberRowDelegate : public QStyledItemDelegate {
public:
    MemberRowDelegate(MemberListModel* model, RowPictures& pictures, const RowAvatarDecorations& decorations,
                      QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_pictures(pictures)
        , m_decorations(decorations)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The list view stretches rows to its own width, so 0 will do. The height must stay the
        // constant that the view multiplies by the row count for its fixed height.
        return {0, MemberListView::rowHeight};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        if (row < 0 || row >= int(m_model->members().size()))
            return;
        const bool own = m_model->isOwn(row);
        const MemberListView::Row look = MemberListView::rowOf(m_model->members()[std::size_t(row)], own, m_model->names());
        const ViewTheme& theme = ViewTheme::current();
        const KitColors& colors = theme.colors();
        const QRectF band(option.rect);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The own row cannot be chosen, so it shows neither hover nor the keyboard's mark.
        const bool hovered = !own && (option.state & QStyle::State_MouseOver);
        const bool keys = !own && RowKeys::showsFocus(option);
        if (hovered || keys)
            HoverRow::paintBackground(*p, band, hovered, keys);
        // Each divider lies along the top of its row, so the first row has one only on request.
        // The inset of 56 is where the texts start: 10 before the avatar, 34 for its width and 12
        // after it. It has to change along with those numbers.
        if (row > 0 || m_model->dividerFirst())
            InfoDivider::paint(*p, band, 56);

        // Avatar: the photo once it is there; another member's wears their decoration.
        const QRectF circle = MemberListView::avatarCircle(band);
        const double r = circle.width() / 2;
        UserAvatarInput avatar;
        avatar.url = look.avatarURL;
        avatar.firstName = look.avatarFirstName;
        avatar.lastName = look.avatarLastName;
        avatar.radius = r;
        avatar.userID = look.userID;
        // The text joins id, first name and last name with a separator, so "An" with "nLee" and
        // "Ann" with "Lee" stay distinct, and a renamed member gives a new text. The own row has
        // no id and leaves that part empty.
        m_pictures.paintAvatar(*p, circle, avatar,
                               look.userID.value_or(QString()) + u'\x1f' + look.avatarFirstName + u'\x1f'
                                   + look.avatarLastName.value_or(QString()),
                               m_decorations.look(avatar.userID));

        // This edge moves left as space is used up. With the band ending at 300 it starts at 290;
        // a badge 40 wide takes 250 to 290, and the title and subtitle must then end at 238.
        double right = band.right() - 10;
        const QFont caption = theme.styleFont(KitTextStyle::caption);
        if (look.badge) {
            const QFontMetricsF metrics(caption);
            const double w = metrics.horizontalAdvance(*look.badge);
            p->setFont(caption);
            p->setPen(colors.textSecondary);
            p->drawText(QRectF(right - w, band.top(), w, band.height()), Qt::AlignVCenter | Qt::AlignRight, *look.badge);
            right -= w + 12;
        }
        const double left = circle.right() + 12;
        // In a very narrow row the badge can pass the text's left edge; the clamp keeps the width
        // from going negative.
        const double width = std::max(0.0, right - left);
        const QFont body = theme.styleFont(KitTextStyle::body);
        const QFontMetricsF titleMetrics(body);
        const QFontMetricsF subtitleMetrics(caption);
        // Title and subtitle are centred as one block with a gap of 1 between them. Line heights
        // of 17 and 14 make 32, so the title starts 16 above the row's middle; without a subtitle
        // the title alone is centred.
        const double height = titleMetrics.height() + (look.subtitle ? 1 + subtitleMetrics.height() : 0);
        double y = band.center().y() - height / 2;
        p->setFont(body);
        p->setPen(colors.text);
        p->drawText(QRectF(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(look.title, Qt::ElideRight, width));
        if (look.subtitle) {
            y += titleMetrics.height() + 1;
            p->setFont(caption);
            p->setPen(colors.textSecondary);
            p->drawText(QRectF(left, y, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        subtitleMetrics.elidedText(*look.subtitle, Qt::ElideRight, width));
        }
        p->restore();
    }

private:
    // None of these is owned here; they must stay alive for as long as the delegate paints.
    MemberListModel* m_model;
    RowPictures& m_pictures;
    const RowAvatarDecorations& m_decorations;
};

} // namespace

void MemberListModel::setMembers(std::vector<ChatMember> members, std::optional<QString> myId, bool dividerFirst)
{
    // The same list again (a refresh that found nothing new) keeps its rows: a reset would
    // lose the hover and the rows screen readers hold.
    if (members == m_members && myId == m_myId && dividerFirst == m_dividerFirst)
        return;
    beginResetModel();
    m_members = std::move(members);
    m_myId = std::move(myId);
    m_dividerFirst = dividerFirst;
    endResetModel();
}

void MemberListModel::setNames(ConversationPeople::NameLookup names)
{
    // New names change what rows show but not how many there are, so a data change is enough and
    // no reset is needed. An empty list has no last row to name and sends nothing.
    m_names = std::move(names);
    if (!m_members.empty())
        Q_EMIT dataChanged(index(0), index(int(m_members.size()) - 1));
}

bool MemberListModel::isOwn(int row) const
{
    // With no known own id, no row is the own one. The range check lets callers pass -1, the row
    // of an invalid index.
    return m_myId && row >= 0 && row < int(m_members.size()) && m_members[std::size_t(row)].id == *m_myId;
}

int MemberListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant MemberListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_members.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return MemberListView::rowOf(m_members[std::size_t(index.row())], isOwn(index.row()), m_names).title;
    return {};
}

Qt::ItemFlags MemberListModel::flags(const QModelIndex& index) const
{
    // The own row is there to be seen only.
    if (isOwn(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

MemberListView::MemberListView(QWidget* parent)
    : QListView(parent)
    , m_model(new MemberListModel(this))
{
    PaintedListAccessible::install(this, this);
    setModel(m_model);
    // The pictures and decorations have to exist before the delegate, which holds references to
    // them.
    auto* pictures = new RowPictures(this);
    auto* decorations = RowAvatarDecorations::forView(
        *this,
        [this](const QModelIndex& index) -> std::optional<QString> {
            const int row = index.row();
            if (row < 0 || row >= int(m_model->members().size()))
                return std::nullopt;
            // The own row yields no id here, and so no decoration. The circle given below is the
            // one the delegate paints in, which keeps the decorations in line with the avatars.
            return rowOf(m_model->members()[std::size_t(row)], m_model->isOwn(row)).userID;
        },
        [](const QRect& row) { return avatarCircle(QRectF(row)); });
    setItemDelegate(new MemberRowDelegate(m_model, *pictures, *decorations, this));
    relayOutRowsOnTextScale(this);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Hover has to be followed with no button pressed, or the delegate would not see the
    // mouse-over state.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    connect(this, &QListView::clicked, this, &MemberListView::choose);
    connect(this, &QListView::activated, this, &MemberListView::choose);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = indexAt(pos);
        if (!index.isValid() || m_model->isOwn(index.row()))
            return;
        Q_EMIT memberMenuRequested(m_model->members()[std::size_t(index.row())], viewport()->mapToGlobal(pos));
    });
    // Space chooses as Return does; the keyboard's row shows its mark.
    RowKeys::install(this);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // A current row that changes while the list lacks focus must not move the page.
        if (!hasFocus() || !current.isValid())
            return;
        // The view never scrolls: the panel's page brings the keyboard's row into sight.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* page = qobject_cast<QScrollArea*>(up); page && page->widget()) {
                // ensureVisible expects coordinates of the page's content widget. The point is the
                // row's middle, so a margin of half a row plus 8 brings the whole row into sight
                // with 8 to spare.
                const QPoint middle = viewport()->mapTo(page->widget(), visualRect(current).center());
                page->ensureVisible(middle.x(), middle.y(), 0, rowHeight / 2 + 8);
                break;
            }
        // The accessible id is the row number as text; pressRow and showRowMenu turn it back into
        // a number.
        PaintedListAccessible::tellFocus(this, QString::number(current.row()));
    });
    connect(pictures, &RowPictures::photoArrived, viewport(), qOverload<>(&QWidget::update));
    // The looks drawn are the theme's: worked out anew after a change.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this, pictures] {
        pictures->invalidate();
        viewport()->update();
    });
}

std::vector<PaintedListRow> MemberListView::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*this);
    for (PaintedListRow& row : rows) {
        // The own row is still listed for screen readers, but offers no press and no menu.
        const bool own = m_model->isOwn(row.id.toInt());
        row.pressable = !own;
        row.hasMenu = !own;
    }
    return rows;
}

void MemberListView::pressRow(const QString& id)
{
    choose(m_model->index(id.toInt()));
}

void MemberListView::showRowMenu(const QString& id)
{
    const QModelIndex index = m_model->index(id.toInt());
    // A row number past the end gives an invalid index and is ignored. There is no pointer
    // position here, so the menu is placed at the row's centre.
    if (index.isValid() && !m_model->isOwn(index.row()))
        Q_EMIT memberMenuRequested(m_model->members()[std::size_t(index.row())],
                                   viewport()->mapToGlobal(visualRect(index).center()));
}

void MemberListView::setMembers(std::vector<ChatMember> members, std::optional<QString> myId, bool dividerFirst)
{
    m_model->setMembers(std::move(members), std::move(myId), dividerFirst);
    // The model comes first because the height is taken from its row count. An empty list gets
    // height 0 and takes up no room.
    setFixedHeight(rowHeight * m_model->rowCount());
    updateGeometry();
}

QSize MemberListView::sizeHint() const
{
    return {QListView::sizeHint().width(), rowHeight * m_model->rowCount()};
}

void MemberListView::choose(const QModelIndex& index)
{
    if (!index.isValid() || m_model->isOwn(index.row()))
        return;
    Q_EMIT memberChosen(m_model->members()[std::size_t(index.row())]);
}

QRectF MemberListView::avatarCircle(const QRectF& row)
{
    // The circle is 34 across, 10 from the row's left edge and centred in its height: a row from
    // 88 to 132 has its middle at 110, so the circle starts at 93.
    const double r = 17;
    return {row.left() + 10, row.center().y() - r, 2 * r, 2 * r};
}

MemberListView::Row MemberListView::rowOf(const ChatMember& member, bool own, const ConversationPeople::NameLookup& names)
{
    Row row;
    // The own row takes its fixed title whatever the lookup says. Others go through the lookup
    // when one is set, and show the member's plain name when none is.
    row.title = own ? ownTitle : names ? names(member.id, member.name) : member.name;
    if (member.login)
        row.subtitle = QStringLiteral("@") + *member.login;
    if (member.isChatAdmin())
        row.badge = adminBadge;
    // Falls back on the title, which therefore has to be set first; an own row without a first
    // name uses the own title here.
    row.avatarFirstName = member.firstName.value_or(row.title);
    row.avatarLastName = member.lastName;
    row.avatarURL = member.avatarUrl;
    if (!own)
        row.userID = member.id;
    return row;
}

} // namespace qelt
