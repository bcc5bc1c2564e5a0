/*
 * Builds one family's tree page and decides what it shows. A click on a tab goes through setLiving
 * to showTab, which sets visibility from the chosen tab and the sign-in state and also runs when
 * the kin tree or the user changes. The formal tree is made late: ensureFormal creates the port
 * and its view together, and page showing, tab switch, refresh and sheet opening call it first.
 * Each sheet gets a fresh QUuid that its answers bring back, so an old sheet cannot close a newer
 * one.
 */
#include "TreeScreen/TreeScreen.h"

#include "CommunityKit/CommunityText.h"
#include "PaneNavigation/PaneNavigator.h"
#include "PaneNavigation/PaneScaffold.h"
#include "TreeScreen/FormalTreeView.h"
#include "TreeCanvas/TreePorts.h"
#include "Trees/TreeText.h"
#include "ViewKit/CenteredNote.h"
#include "ViewKit/HeritageBackground.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

// "Добавить" with its person icon on a primary capsule.
class AddButton final : public QAbstractButton {
public:
    explicit AddButton(QWidget* parent) : QAbstractButton(parent)
    {
        setText(TreeText::addPerson);
        setToolTip(TreeText::formalAddTitle);
        setAccessibleName(TreeText::addPerson);
        setAccessibleDescription(TreeText::formalAddTitle);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(30);
    }
    QSize sizeHint() const override
    {
        // The parts are a margin of 12, the symbol, a gap of 6, the label and a margin of 12.
        // paintEvent uses the same numbers, so a change here has to be made there too. With a
        // symbol of 16 and a label of 70 the hint is 116, and the label's box starts at 34 and is
        // 116 - 16 - 30 = 70 wide.
        const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
        return {12 + int(iconSide()) + 6 + metrics.horizontalAdvance(text()) + 12, 30};
    }
    // The symbol is set in the label's body text: it grows with the text scale as the text does.
    static double iconSide() { return KitIcons::boxFor(14 * ViewTheme::current().textScale()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A plain button: held down it looks as at rest.
        painter.setBrush(colors.primary);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const double icon = iconSide();
        // The symbol wears the label's semibold, as the text does.
        KitIcons::paint(painter, QStringLiteral("person.badge.plus"), QRectF(12, (height() - icon) / 2, icon, icon),
                        colors.onPrimary, KitIcons::Weight::semibold);
        painter.setPen(colors.onPrimary);
        painter.setFont(ViewTheme::current().styleFont(KitTextStyle::body, QFont::DemiBold));
        painter.drawText(QRectF(12 + icon + 6, 0, width() - icon - 30, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(colors.onPrimary, 1.5));
            // The ring lies 2 inside the capsule, so its radius is 2 smaller to stay parallel: at
            // a height of 30 the capsule has 15 and the ring 13.
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), height() / 2.0 - 2, height() / 2.0 - 2);
        }
    }
};

// One segment of the tab switch.
class Segment final : public QAbstractButton {
public:
    Segment(const QString& title, bool first, QWidget* parent) : QAbstractButton(parent), m_first(first)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measured in semibold, the weight of the checked state, so the label has room in both
        // states and the hint stays the same when the tab changes.
        const QFontMetrics metrics(ViewTheme::current().styleFont(KitTextStyle::callout, QFont::DemiBold));
        return {metrics.horizontalAdvance(text()) + 28, 28};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const KitColors& colors = ViewTheme::current().colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a point in, the outline of width 1 falls wholly inside the widget instead of being
        // cut at its edge.
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        // The two segments read as one control: outer corners rounded.
        const double radius = 7;
        // The rounded box reaches 7 past the inner edge, and the clip cuts that part off with its
        // two corners, leaving a straight side. At a width of 100 the first segment's r runs from
        // 0.5 to 99.5 and the box to 106.5, so the right-hand curves begin just where the clip
        // ends.
        shape.addRoundedRect(r.adjusted(m_first ? 0 : -radius, 0, m_first ? radius : 0, 0), radius, radius);
        QPainterPath clip;
        clip.addRect(r);
        shape = shape.intersected(clip);
        painter.setPen(QPen(colors.divider, 1));
        painter.setBrush(isChecked() ? colors.primary : withOpacity(colors.surface, 0.9));
        painter.drawPath(shape);
        painter.setPen(isChecked() ? colors.onPrimary : colors.text);
        painter.setFont(ViewTheme::current().styleFont(KitTextStyle::callout, isChecked() ? QFont::DemiBold
                                                                                          : QFont::Normal));
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(isChecked() ? colors.onPrimary : colors.primary, 1.5));
            painter.drawRoundedRect(r.adjusted(2, 2, -2, -2), 5, 5);
        }
    }

private:
    bool m_first;
};

class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), ViewTheme::current().colors().divider);
    }
};

} // namespace

// kin is kept as a reference and has to outlive the page, while nav is watched through a QPointer.
// familyId, familyName and links are moved into members, so the body must read the members and not
// these parameters.
TreeScreen::TreeScreen(QString familyId, QString familyName, KinTreeSource& kin, PaneNavigator* nav,
                       TreeScreenLinks links, QWidget* parent)
    : QWidget(parent)
    , m_familyId(std::move(familyId))
    , m_familyName(std::move(familyName))
    , m_kin(kin)
    , m_nav(nav)
    , m_links(std::move(links))
{
    fillWithBackground(*this);
    m_actions = new QWidget(this);
    auto* actionsRow = new QHBoxLayout(m_actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(8);
    auto* refresh = new IconButton(QStringLiteral("arrow.clockwise"), refreshText, 16, std::nullopt, {}, m_actions);
    m_refresh = refresh;
    connect(refresh, &QAbstractButton::clicked, this, [this] { refreshFormal(); });
    m_add = new AddButton(m_actions);
    connect(m_add, &QAbstractButton::clicked, this, [this] { openSheet(std::nullopt); });
    actionsRow->addWidget(m_refresh);
    actionsRow->addWidget(m_add);

    auto* content = new QWidget(this);
    // A child of content but not in its column, so no layout sizes it; eventFilter and showEvent
    // stretch it by hand.
    auto* background = new HeritageBackground(0.1, false, content);
    background->setImageURL(m_links.heritageURL);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(0, 8, 0, 8);
    auto* segments = new QWidget(content);
    segments->setMaximumWidth(320);
    segments->setAccessibleName(TreeText::title(m_familyName));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_livingTab = new Segment(TreeText::livingTab, true, segments);
    m_formalTab = new Segment(TreeText::formalTab, false, segments);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_livingTab);
    group->addButton(m_formalTab);
    m_livingTab->setChecked(true);
    // setChecked does not emit clicked, so setLiving can set both buttons without being called
    // again from here.
    connect(m_livingTab, &QAbstractButton::clicked, this, [this] { setLiving(true); });
    connect(m_formalTab, &QAbstractButton::clicked, this, [this] { setLiving(false); });
    segmentRow->addWidget(m_livingTab);
    segmentRow->addWidget(m_formalTab);
    // The segments take the row up to their 320 points, and the empty space on both sides shares
    // the rest, which keeps the switch centred.
    switchRow->addStretch();
    switchRow->addWidget(segments, 1);
    switchRow->addStretch();
    column->addLayout(switchRow);
    column->addWidget(new Divider(content));
    m_tabs = new QStackedWidget(content);
    // The note and the living view share one page; showTab keeps exactly one of them visible, and
    // the layout gives that one the whole space.
    m_livingPage = new QWidget(m_tabs);
    auto* livingStack = new QVBoxLayout(m_livingPage);
    livingStack->setContentsMargins(0, 0, 0, 0);
    m_noUser = new CenteredNote(CommunityText::noUser, std::nullopt, m_livingPage);
    m_livingView = new LivingTreeView(m_familyId, m_kin, nav, m_links.living, m_livingPage);
    livingStack->addWidget(m_noUser);
    livingStack->addWidget(m_livingView);
    // Stays empty until ensureFormal puts the formal view into its layout.
    m_formalHolder = new QWidget(m_tabs);
    auto* formalStack = new QVBoxLayout(m_formalHolder);
    formalStack->setContentsMargins(0, 0, 0, 0);
    m_tabs->addWidget(m_livingPage);
    m_tabs->addWidget(m_formalHolder);
    column->addWidget(m_tabs, 1);
    background->lower();
    // The picture follows the content's size.
    content->installEventFilter(this);
    connect(&m_kin, &KinTreeSource::treeChanged, this, [this] { showTab(); });
    if (m_links.followUser)
        m_links.followUser(this, [this] { showTab(); });

    auto* frame = new PaneScaffold(nav, TreeText::title(m_familyName), std::nullopt, m_actions, content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    // Made after the frame, so it is stacked above it and its message is not covered.
    m_toast = new Toast(this);
    background->setGeometry(content->rect());
    // The add button and the tabs are as wide as their labels in the text scale in force.
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        // Makes the layouts ask sizeHint again; without it the widths measured in the old text
        // scale would stay.
        for (QWidget* sized : {static_cast<QWidget*>(m_add), static_cast<QWidget*>(m_livingTab),
                               static_cast<QWidget*>(m_formalTab)})
            sized->updateGeometry();
        update();
    });
    // eventFilter compares with m_contentWidget, which is null up to here, so resizes during the
    // building above pass it by. The picture's pointer is set first because the filter uses it
    // unchecked once it matches.
    m_backgroundWidget = background;
    m_contentWidget = content;
    showTab();
}

// Defined here, where FormalTreePort is a complete type, as the unique_ptr needs for deleting it.
// Members are destroyed before QWidget deletes the children, so m_formal is gone before the formal
// view and the view's destructor must not touch the tree.
TreeScreen::~TreeScreen() = default;

// Makes the formal port and its view at most once. It does not load: that is left to showEvent and
// refreshFormal. When makeFormal returns null, m_formal stays empty and the next call tries again,
// so callers have to check m_formal afterwards.
void TreeScreen::ensureFormal()
{
    if (m_formal || !m_links.makeFormal)
        return;
    m_formal = m_links.makeFormal();
    if (!m_formal)
        return;
    QPointer<TreeScreen> self(this);
    m_formalView = new FormalTreeView(*m_formal, [self](const TreePerson& person) {
        if (self)
            self->openSheet(person);
    }, m_formalHolder);
    m_formalView->canvas()->setPhotos(m_kin.photos());
    m_formalHolder->layout()->addWidget(m_formalView);
}

void TreeScreen::showEvent(QShowEvent* event)
{
    // Runs each time the page is shown, not just the first, so load() has to bear repeated calls.
    QWidget::showEvent(event);
    ensureFormal();
    if (m_formal)
        m_formal->load();
    // A hidden widget gets its resize event late, so the picture is fitted once more on showing.
    m_backgroundWidget->setGeometry(m_contentWidget->rect());
}

bool TreeScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contentWidget && event->type() == QEvent::Resize)
        m_backgroundWidget->setGeometry(m_contentWidget->rect());
    return QWidget::eventFilter(watched, event);
}

void TreeScreen::setLiving(bool living)
{
    m_living = living;
    // In an exclusive group the checked button cannot be unchecked directly, so when leaving the
    // living tab this line has no effect and checking the formal button below does the switch. For
    // the way back the roles are reversed. Setting both covers either direction.
    m_livingTab->setChecked(living);
    m_formalTab->setChecked(!living);
    if (!living)
        ensureFormal();
    showTab();
}

// Derives everything from m_living and the sign-in state and keeps nothing of its own, so it may
// be called at any time and repeatedly. The sign-in state touches the living page alone; the
// formal tab looks the same with or without a user.
void TreeScreen::showTab()
{
    m_actions->setVisible(!m_living);
    // Without a signedIn link the user counts as signed in, and the living view is shown.
    const bool signedIn = m_links.signedIn ? m_links.signedIn() : true;
    m_noUser->setVisible(!signedIn);
    m_livingView->setVisible(signedIn);
    m_tabs->setCurrentWidget(m_living ? m_livingPage : m_formalHolder);
}

void TreeScreen::refreshFormal()
{
    ensureFormal();
    if (m_formal)
        m_formal->refresh();
}

void TreeScreen::openSheet(const std::optional<TreePerson>& person)
{
    // The sheet works on the formal tree, so without one nothing opens and no toast appears; the
    // "not ready" message is for a missing sheet alone.
    ensureFormal();
    if (!m_formal)
        return;
    if (!m_links.personSheet) {
        m_toast->setMessage(notReadyText);
        return;
    }
    // One sheet at a time: an open one is replaced, not kept underneath.
    if (m_sheet)
        m_sheet->deleteLater();
    // From here on answers of the replaced sheet no longer match. The callbacks below carry their
    // own copy of the id and a QPointer, because an answer may come after a newer sheet was opened
    // or after the page has gone.
    const QUuid item = QUuid::createUuid();
    m_sheetItem = item;
    QPointer<TreeScreen> self(this);
    m_sheet = m_links.personSheet(
        *m_formal, person,
        [self, item](const QString& message) {
            if (self)
                self->sheetDone(item, message);
        },
        [self, item] {
            if (self)
                self->sheetCancelled(item);
        },
        this);
}

void TreeScreen::sheetDone(const QUuid& item, const QString& message)
{
    // An empty m_sheetItem equals no id, so a second answer of the same sheet skips the closing
    // and just sets the toast.
    if (m_sheetItem == item) {
        m_sheetItem.reset();
        // deleteLater and not delete, since the call may come from the sheet's own code, which
        // still has to return.
        if (m_sheet)
            m_sheet->deleteLater();
    }
    m_toast->setMessage(message);
}

// Unlike sheetDone, a late cancel of an older sheet has no effect at all: with sheet B open, a
// cancel from sheet A leaves both B and the toast as they are.
void TreeScreen::sheetCancelled(const QUuid& item)
{
    if (m_sheetItem != item)
        return;
    m_sheetItem.reset();
    if (m_sheet)
        m_sheet->deleteLater();
}

} // namespace qelt
