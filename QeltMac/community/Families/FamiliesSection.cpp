#include "Families/FamiliesSection.h"

#include "Families/FamiliesComponents.h"
#include "Families/FamiliesText.h"
#include "Families/FamilyScreens.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneStack.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/KitSpinner.h"
#include "ViewKit/SocialPaneParts.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <cmath>
#include <QtGui/QPainter>
#include <QtGui/QPixmapCache>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

const QColor pendingTint(217, 164, 65);

// A list whose rows keep a margin from its edges; a scroll area's contents margins do not reach
// its viewport.
class PaddedListView final : public QListView {
public:
    explicit PaddedListView(int margin)
    {
        setViewportMargins(margin, margin, margin, margin);
        // The pane's background shows through, margins and rows alike.
        viewport()->setAutoFillBackground(false);
    }
};

QString rowText(const Membership& membership)
{
    QStringList parts{membership.family.name, membership.roleBadge()};
    if (const auto status = membership.statusBadge())
        parts.push_back(*status);
    if (const auto members = membership.membersText())
        parts.push_back(*members);
    return parts.join(QStringLiteral(", "));
}

} // namespace

void MembershipListModel::setMemberships(QList<Membership> memberships)
{
    if (memberships == m_memberships)
        return;
    beginResetModel();
    m_memberships = std::move(memberships);
    endResetModel();
}

void MembershipListModel::setSelected(std::optional<QString> familyId)
{
    if (familyId == m_selected)
        return;
    m_selected = std::move(familyId);
    if (!m_memberships.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_memberships.size()) - 1), {selectedRole});
}

int MembershipListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_memberships.size());
}

QVariant MembershipListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_memberships.size())
        return {};
    const Membership& membership = m_memberships[index.row()];
    switch (role) {
    case Qt::DisplayRole: return membership.family.name;
    case Qt::AccessibleTextRole: return rowText(membership);
    case selectedRole: return m_selected && *m_selected == membership.family.id;
    default: return {};
    }
}

Qt::ItemFlags MembershipListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_memberships.size())
        return Qt::NoItemFlags;
    // Only an approved membership opens; the others are skipped by the mouse and the keys.
    return m_memberships[index.row()].canOpen() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

MembershipRowDelegate::MembershipRowDelegate(QListView* view)
    : QStyledItemDelegate(view), m_pictures(new CrestPictures(view->viewport()))
{
}

QSize MembershipRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // One height for every row of a text scale: worked out once per scale.
    const double scale = ViewTheme::current().textScale();
    if (scale != m_scale) {
        m_scale = scale;
        const int name = QFontMetrics(ViewTheme::current().sizeFont(15, QFont::Bold)).height();
        const int badge = int(std::ceil(FamilyPaint::badgeSize(QStringLiteral("Ag")).height()));
        m_height = std::max(44, name + 5 + badge) + 24;
    }
    return {option.rect.width(), m_height};
}

void MembershipRowDelegate::paintRow(QPainter& painter, const QRectF& rect, const Membership& membership,
                                     bool selected, bool hovered, const QImage& crest)
{
    const ViewTheme& theme = ViewTheme::current();
    const KitColors& colors = theme.colors();
    const QColor fill = selected ? colors.selection : hovered ? colors.hover : colors.card;
    FamilyPaint::card(painter, rect, colors, 12, fill);
    const QRectF content = rect.adjusted(12, 12, -12, -12);
    const QRectF crestRect(content.left(), content.center().y() - 22, 44, 44);
    FamilyPaint::crest(painter, crestRect, membership.family.name, crest, colors);
    double right = content.right();
    if (membership.isApproved()) {
        // Set in points like the row's texts, so it follows the text scale as they do.
        const double chevron = KitIcons::boxFor(12 * theme.textScale());
        KitIcons::paint(painter, QStringLiteral("chevron.right"),
                        QRectF(right - chevron, content.center().y() - chevron / 2, chevron, chevron),
                        colors.textSecondary, KitIcons::Weight::semibold);
        right -= chevron + 12;
    }
    const double left = crestRect.right() + 12;
    const double width = std::max(0.0, right - left);
    const QFont nameFont = theme.sizeFont(15, QFont::Bold);
    const QFontMetricsF nameMetrics(nameFont);
    const double badgeHeight = FamilyPaint::badgeSize(QStringLiteral("Ag")).height();
    const double top = content.center().y() - (nameMetrics.height() + 5 + badgeHeight) / 2;
    painter.setFont(nameFont);
    painter.setPen(colors.text);
    painter.drawText(QRectF(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(membership.family.name, Qt::ElideRight, width));
    QPointF origin(left, top + nameMetrics.height() + 5);
    painter.save();
    painter.setClipRect(QRectF(left, origin.y(), width, badgeHeight + 1));
    origin.rx() += FamilyPaint::badge(painter, origin, membership.roleBadge(),
                                      membership.isModerator() ? colors.primary : colors.secondary, colors) + 6;
    if (membership.isPending())
        origin.rx() += FamilyPaint::badge(painter, origin, FamiliesText::pendingBadge, pendingTint, colors) + 6;
    if (membership.isRejected())
        origin.rx() += FamilyPaint::badge(painter, origin, FamiliesText::rejectedBadge, colors.danger, colors) + 6;
    const double room = std::max(0.0, left + width - origin.x());
    if (const auto members = membership.membersText()) {
        // One line, cut with «…» where the room ends.
        const QFont font = theme.sizeFont(12);
        painter.setFont(font);
        painter.setPen(colors.textSecondary);
        painter.drawText(QRectF(origin.x(), origin.y(), room, badgeHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(*members, Qt::ElideRight, room));
    }
    painter.restore();
}

void MembershipRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const MembershipListModel*>(index.model());
    if (!model || index.row() >= model->memberships().size())
        return;
    const Membership& membership = model->memberships()[index.row()];
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Only approved rows follow the pointer.
    const bool hovered = membership.canOpen() && (option.state & QStyle::State_MouseOver);
    const bool selected = index.data(MembershipListModel::selectedRole).toBool();
    const QImage crest = m_pictures->picture(membership.family.avatarUrl);
    // A row is painted once per look and kept: scrolling only places the kept pictures.
    const ViewTheme& theme = ViewTheme::current();
    const double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("families-row|%1|%2|%3|%4|%5|%6|%7|%8|%9")
                            .arg(rowText(membership), membership.family.id)
                            .arg(int(selected) * 2 + int(hovered))
                            .arg(option.rect.width())
                            .arg(option.rect.height())
                            .arg(dpr)
                            .arg(theme.textScale())
                            .arg(theme.colors().card.rgba() ^ theme.colors().text.rgba() ^ theme.colors().primary.rgba())
                            .arg(crest.cacheKey());
    QPixmap row;
    if (!QPixmapCache::find(key, &row)) {
        row = QPixmap(option.rect.size() * dpr);
        row.setDevicePixelRatio(dpr);
        row.fill(Qt::transparent);
        QPainter rowPainter(&row);
        rowPainter.setRenderHint(QPainter::Antialiasing);
        paintRow(rowPainter, QRectF(QPointF(0, 0), QSizeF(option.rect.size())), membership, selected, hovered, crest);
        rowPainter.end();
        QPixmapCache::insert(key, row);
    }
    painter->drawPixmap(option.rect.topLeft(), row);
    if ((option.state & QStyle::State_HasFocus) && membership.canOpen()) {
        painter->setPen(QPen(ViewTheme::current().colors().primary, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 12, 12);
    }
    painter->restore();
}

namespace {

// Two buttons side by side while both titles fit, else one under the other, each whole.
class ButtonPair final : public QWidget {
public:
    ButtonPair(QWidget* first, QWidget* second, QWidget* parent) : QWidget(parent), m_first(first), m_second(second)
    {
        m_row = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(10);
        m_row->addWidget(first);
        m_row->addWidget(second);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int wanted = m_first->sizeHint().width() + m_row->spacing() + m_second->sizeHint().width();
        const QBoxLayout::Direction direction = width() < wanted ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (m_row->direction() != direction)
            m_row->setDirection(direction);
    }

private:
    QWidget* m_first;
    QWidget* m_second;
    QBoxLayout* m_row = nullptr;
};

} // namespace

FamiliesEmptyPane::FamiliesEmptyPane(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SocialEmptyPane(QStringLiteral("house"), FamiliesText::hubTitle,
                                          QStringLiteral("Выберите фамилию слева"),
                                          SocialEmptyPane::Look{48, 0.6, KitTextStyle::title2}, this));
}

FamiliesSection::FamiliesSection(std::shared_ptr<MyFamiliesPort> families, std::shared_ptr<FamiliesContext> context,
                                 QWidget* parent)
    : QWidget(parent), m_families(std::move(families)), m_context(std::move(context))
{
    const KitColors& colors = ViewTheme::current().colors();
    m_navigator = std::make_unique<PaneNavigator>(
        [](PaneNavigator&) -> QWidget* { return new FamiliesEmptyPane; }, FamiliesText::hubTitle);
    m_hubEntry = m_navigator->current().id;

    auto* listPane = new QWidget;
    m_listPane = listPane;
    auto* listColumn = new QVBoxLayout(listPane);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(4);
    m_find = new IconButton(QStringLiteral("magnifyingglass"), FamiliesText::findTitle, 15, std::nullopt, [this] { find(); });
    m_create = new IconButton(QStringLiteral("plus"), FamiliesText::createTitle, 15, std::nullopt, [this] { create(); });
    trailingRow->addWidget(m_find);
    trailingRow->addWidget(m_create);
    listColumn->addWidget(new SocialPaneHeader(QStringLiteral("Фамилии"), trailing));
    auto* divider = new QWidget;
    divider->setObjectName(QStringLiteral("familiesDivider"));
    divider->setFixedHeight(1);
    // The rule is in the divider colour of the theme in force, also after a switch.
    fillWith(*divider, &KitColors::divider);
    listColumn->addWidget(divider);

    m_content = new QStackedWidget;
    m_loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new KitSpinner(22, m_loading), 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_content->addWidget(m_loading);

    m_errorView = new QWidget;
    auto* errorLayout = new QVBoxLayout(m_errorView);
    errorLayout->setSpacing(12);
    errorLayout->addStretch(1);
    m_error = new CenteredNote(QString());
    m_error->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    errorLayout->addWidget(m_error);
    m_retry = new QPushButton(QStringLiteral("Повторить"));
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_families)
            m_families->refresh();
    });
    m_content->addWidget(m_errorView);

    auto* emptyScroll = new QScrollArea;
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    auto* emptyBody = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyBody);
    emptyLayout->setContentsMargins(24, 64, 24, 24);
    emptyLayout->setSpacing(0);
    auto* emptyMark = new SymbolMark(QStringLiteral("point.3.connected.trianglepath.dotted"),
                                     withOpacity(colors.primary, 0.5), 64, KitIcons::boxFor(56));
    // Set in points like the title under it, so it grows with the text scale as the title does.
    const auto fitEmptyMark = [emptyMark] {
        const double scale = ViewTheme::current().textScale();
        emptyMark->setSize(int(std::lround(64 * scale)), KitIcons::boxFor(56 * scale));
    };
    fitEmptyMark();
    connect(&ViewTheme::current(), &ViewTheme::changed, emptyMark, fitEmptyMark);
    // Decoration: the title under it says what the state is.
    setAccessibleHidden(emptyMark);
    emptyLayout->addWidget(emptyMark, 0, Qt::AlignHCenter);
    emptyLayout->addSpacing(16);
    QLabel* emptyTitle = kitLabel(FamiliesText::emptyTitle, ViewTheme::current().sizeFont(17, QFont::DemiBold),
                                  colors.text, emptyBody);
    followTextSize(emptyTitle, 17, QFont::DemiBold);
    emptyTitle->setAlignment(Qt::AlignCenter);
    emptyTitle->setWordWrap(true);
    emptyLayout->addWidget(emptyTitle);
    emptyLayout->addSpacing(8);
    QLabel* hint = kitLabel(FamiliesText::emptyHint, KitTextStyle::body, std::nullopt, colors.textSecondary, emptyBody);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    emptyLayout->addWidget(hint);
    emptyLayout->addSpacing(20);
    emptyLayout->addWidget(new ButtonPair(
        new WideButton(FamiliesText::findTitle, QStringLiteral("magnifyingglass"), false, [this] { find(); }),
        new WideButton(FamiliesText::createTitle, QStringLiteral("plus"), true, [this] { create(); }), emptyBody));
    emptyLayout->addStretch(1);
    emptyScroll->setWidget(emptyBody);
    m_empty = emptyScroll;
    m_content->addWidget(m_empty);

    // The rows' own 4 around each, with 8 more at the edges: 12 in from the list, 8 apart.
    m_list = new PaddedListView(8);
    PaintedListAccessible::install(m_list, this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(4);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setAccessibleName(QStringLiteral("Фамилии"));
    m_model = new MembershipListModel(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new MembershipRowDelegate(m_list));
    relayOutRowsOnTextScale(m_list);
    const auto openRow = [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_model->memberships().size()
            && m_model->memberships()[index.row()].canOpen())
            open(m_model->memberships()[index.row()]);
    };
    connect(m_list, &QListView::clicked, this, openRow);
    connect(m_list, &QListView::activated, this, openRow);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid() && current.row() < m_model->memberships().size() && m_list->hasFocus())
            PaintedListAccessible::tellFocus(m_list, m_model->memberships()[current.row()].family.id);
    });
    m_content->addWidget(m_list);
    listColumn->addWidget(m_content, 1);

    auto* detail = new QWidget;
    m_detail = detail;
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_backBar = new QWidget(detail);
    auto* bar = new QHBoxLayout(m_backBar);
    bar->setContentsMargins(12, 8, 12, 8);
    m_back = new QPushButton(QStringLiteral("‹ ") + backText, m_backBar);
    m_back->setFlat(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setAccessibleName(backText);
    const auto styleBack = [this] {
        followTextStyle(m_back, KitTextStyle::body);
        m_back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                  .arg(ViewTheme::current().colors().primary.name()));
    };
    styleBack();
    connect(&ViewTheme::current(), &ViewTheme::changed, m_back, styleBack);
    connect(m_back, &QPushButton::clicked, this, &FamiliesSection::back);
    bar->addWidget(m_back);
    bar->addStretch(1);
    detailLayout->addWidget(m_backBar);
    m_stack = new PaneStack(*m_navigator, detail);
    detailLayout->addWidget(m_stack);

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(listPane);
    m_split->addWidget(detail);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({340, 600});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_split);
    m_toast = new Toast(this);

    if (m_families)
        connect(m_families.get(), &MyFamiliesPort::changed, this, &FamiliesSection::refresh);
    connect(m_navigator.get(), &PaneNavigator::stackChanged, this, &FamiliesSection::place);
    refresh();
    place();
}

// The pages go before the navigator whose closures built them.
FamiliesSection::~FamiliesSection() { delete m_split; }

QWidget* FamiliesSection::shownState() const { return m_content->currentWidget(); }

std::vector<PaintedListRow> FamiliesSection::accessibleRows() const
{
    std::vector<PaintedListRow> rows = PaintedListAccessible::shownRows(*m_list);
    for (PaintedListRow& row : rows) {
        const Membership& membership = m_model->memberships()[row.id.toInt()];
        row.id = membership.family.id;
        row.pressable = membership.canOpen();
        row.selected = m_selected == membership.family.id;
        row.hasMenu = false;
    }
    return rows;
}

void FamiliesSection::pressRow(const QString& id)
{
    for (const Membership& membership : m_model->memberships())
        if (membership.family.id == id && membership.canOpen()) {
            open(membership);
            return;
        }
}

void FamiliesSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_families)
        m_families->load();
}

void FamiliesSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

QSize FamiliesSection::minimumSizeHint() const
{
    return {0, QWidget::minimumSizeHint().height()};
}

bool FamiliesSection::pageOpen() const
{
    return m_navigator->stack().front().id != m_hubEntry;
}

void FamiliesSection::place()
{
    const bool wide = isWide();
    // One way back at a time: a page pushed over the family's own has its header's back, which
    // returns to the family; the bar's, to the list, stands over the family's page alone.
    m_backBar->setVisible(!wide && m_navigator->stack().size() < 2);
    if (wide) {
        m_listPane->setMinimumWidth(320);
        m_listPane->setMaximumWidth(460);
        m_detail->setMinimumWidth(380);
        m_listPane->show();
        m_detail->show();
        // Back from the narrow arrangement the list takes its ideal width again.
        const QList<int> sizes = m_split->sizes();
        if (sizes.size() == 2 && (sizes[0] < 320 || sizes[0] > 460 || sizes[1] == 0))
            m_split->setSizes({340, qMax(380, width() - 340)});
        return;
    }
    // One pane at a time, each at the section's whole width.
    m_listPane->setMinimumWidth(0);
    m_listPane->setMaximumWidth(QWIDGETSIZE_MAX);
    m_detail->setMinimumWidth(0);
    const bool page = pageOpen();
    const bool listHadFocus = m_listPane->isAncestorOf(QApplication::focusWidget());
    m_listPane->setVisible(!page);
    m_detail->setVisible(page);
    // The keys follow the pane that stays: onto the page's back button, or back onto the list.
    if (page && listHadFocus)
        m_back->setFocus();
    else if (!page && m_detail->isAncestorOf(QApplication::focusWidget()))
        (m_content->currentWidget() == m_list ? static_cast<QWidget*>(m_list) : m_find)->setFocus();
}

void FamiliesSection::showHub()
{
    PaneNavigator::Entry hub =
        PaneNavigator::Entry::make(FamiliesText::hubTitle, [](PaneNavigator&) -> QWidget* { return new FamiliesEmptyPane; });
    m_hubEntry = hub.id;
    m_navigator->setStack({std::move(hub)});
}

void FamiliesSection::back()
{
    m_selected.reset();
    m_model->setSelected(std::nullopt);
    showHub();
}

void FamiliesSection::refresh()
{
    if (!m_families || !m_families->isAvailable()) {
        m_content->setCurrentWidget(m_loading);
        return;
    }
    const auto& items = m_families->items();
    if (!items) {
        if (m_families->loadError()) {
            m_error->setText(*m_families->loadError());
            m_content->setCurrentWidget(m_errorView);
        } else {
            m_content->setCurrentWidget(m_loading);
        }
        return;
    }
    m_model->setMemberships(*items);
    m_content->setCurrentWidget(items->isEmpty() ? m_empty : static_cast<QWidget*>(m_list));
}

void FamiliesSection::find()
{
    m_selected.reset();
    m_model->setSelected(std::nullopt);
    std::shared_ptr<FamiliesContext> context = m_context;
    std::shared_ptr<FindFamilyPort> port = context ? context->currentFamilies().findFamily() : nullptr;
    m_navigator->setStack({PaneNavigator::Entry::make(FamiliesText::findTitle, [port](PaneNavigator& nav) -> QWidget* {
        if (!port)
            return new CenteredNote(FamiliesText::findTitle);
        return new FindFamilyView(port, &nav);
    })});
}

void FamiliesSection::create()
{
    m_selected.reset();
    m_model->setSelected(std::nullopt);
    QPointer<FamiliesSection> self(this);
    std::shared_ptr<MyFamiliesPort> families = m_families;
    std::shared_ptr<FamiliesContext> context = m_context;
    PaneNavigator::Entry entry = PaneNavigator::Entry::make(
        FamiliesText::createTitle, [self, families, context](PaneNavigator& nav) -> QWidget* {
            if (!families || !families->isAvailable())
                return new CenteredNote(FamiliesText::createTitle);
            return new CreateFamilyView(families, context,
                                        [self](const QString& text) {
                                            if (self)
                                                self->created(text);
                                        },
                                        &nav);
        });
    m_createEntry = entry.id;
    m_navigator->setStack({std::move(entry)});
}

void FamiliesSection::open(const Membership& membership)
{
    m_selected = membership.family.id;
    m_model->setSelected(m_selected);
    std::shared_ptr<FamiliesContext> context = m_context;
    std::shared_ptr<FamilyDetailPort> port = context ? context->currentFamilies().familyDetail(membership.family.id) : nullptr;
    m_navigator->setStack({PaneNavigator::Entry::make(
        FamiliesText::detailTitle, [port, context](PaneNavigator& nav) -> QWidget* {
            if (!port)
                return new CenteredNote(FamiliesText::detailTitle);
            return new FamilyDetailView(port, context, &nav);
        })});
}

void FamiliesSection::created(const QString& text)
{
    m_toast->setMessage(text);
    // The page the user went on to meanwhile stays: only the create form itself is replaced.
    if (m_navigator->current().id != m_createEntry)
        return;
    showHub();
}

} // namespace qelt
