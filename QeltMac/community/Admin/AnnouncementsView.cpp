#include "Admin/AnnouncementsView.h"

#include "Announcements/AnnouncementsText.h"
#include "CommunityKit/CommunityText.h"
#include "PaneNavigation/PaneScaffold.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionMenus.h"
#include "SectionKit/SectionStates.h"
#include "SectionKit/SectionTextSheet.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QTimeZone>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

namespace {

constexpr int kPad = 14;
constexpr int kInset = 6;
constexpr int kAvatar = 32;
constexpr int kMaxColumn = 760;
const QString copyTitle = QStringLiteral("Копировать текст");

QFont styleFont(KitTextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    return ViewTheme::current().styleFont(style, weight);
}

QFont textFont()
{
    return KitFonts::font(14 * ViewTheme::current().textScale(), QFont::Normal);
}

QRect column(const QRect& row)
{
    const int width = std::min(row.width(), kMaxColumn + 2 * kInset);
    return QRect(row.left() + (row.width() - width) / 2, row.top(), width, row.height());
}

} // namespace

// --- model ---

AnnouncementsModel::AnnouncementsModel(AnnouncementsPort& store, QObject* parent)
    : QAbstractListModel(parent), m_store(store)
{
    connect(&store, &AnnouncementsPort::itemsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int AnnouncementsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_store.items() ? 0 : int(m_store.items()->size());
}

const Announcement* AnnouncementsModel::announcement(int row) const
{
    const auto& items = m_store.items();
    return items && row >= 0 && row < items->size() ? &(*items)[row] : nullptr;
}

QVariant AnnouncementsModel::data(const QModelIndex& index, int role) const
{
    const Announcement* a = announcement(index.row());
    if (!a)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return a->authorName + QStringLiteral(", ") + a->dateText(QTimeZone::systemTimeZone()) + QStringLiteral(". ")
            + a->text;
    return {};
}

// --- card ---

AnnouncementCardLayout AnnouncementCardLayout::of(const Announcement& announcement, int width)
{
    AnnouncementCardLayout card;
    const int inner = std::max(80, std::min(width, kMaxColumn + 2 * kInset) - 2 * kInset - 2 * kPad);
    const int left = kInset + kPad;
    const int top = kInset + kPad;
    card.avatar = QRect(left, top, kAvatar, kAvatar);
    const QFontMetrics timeFont(styleFont(KitTextStyle::footnote));
    const int timeWidth = timeFont.horizontalAdvance(announcement.dateText(QTimeZone::systemTimeZone())) + 2;
    card.time = QRect(left + inner - timeWidth, top, timeWidth, kAvatar);
    card.name = QRect(left + kAvatar + 10, top, std::max(20, inner - kAvatar - 10 - timeWidth - 10), kAvatar);
    const QFont body = textFont();
    const int textHeight = announcement.text.isEmpty()
        ? 0
        : QFontMetrics(body).boundingRect(QRect(0, 0, inner, 1000000), Qt::TextWordWrap, announcement.text).height()
            + 3 * std::max(0, int(announcement.text.count(u'\n')));
    card.text = QRect(left, top + kAvatar + 10, inner, textHeight);
    card.height = card.text.bottom() + 1 + kPad + kInset;
    return card;
}

AnnouncementDelegate::AnnouncementDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    connect(&m_pictures, &RowPictures::photoArrived, this, &AnnouncementDelegate::photoArrived);
    // The initials' discs follow the theme and the text scale.
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] { m_pictures.invalidate(); });
}

QSize AnnouncementDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AnnouncementsModel*>(index.model());
    const Announcement* a = model ? model->announcement(index.row()) : nullptr;
    // The row is as wide as the view's viewport, whatever width the option carries.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int shown = view ? view->viewport()->width() : option.rect.width();
    const int width = shown > 0 ? shown : 600;
    return {width, a ? AnnouncementCardLayout::of(*a, width).height : 0};
}

void AnnouncementDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AnnouncementsModel*>(index.model());
    const Announcement* a = model ? model->announcement(index.row()) : nullptr;
    if (!a)
        return;
    const KitColors& colors = ViewTheme::current().colors();
    const QRect r = column(option.rect);
    const AnnouncementCardLayout card = AnnouncementCardLayout::of(*a, r.width());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(r.topLeft());
    p->setPen(QPen(colors.divider, 1));
    p->setBrush(colors.card);
    p->drawRoundedRect(QRectF(kInset + 0.5, kInset + 0.5, r.width() - 2 * kInset - 1, card.height - 2 * kInset - 1),
                       14, 14);
    UserAvatarInput author;
    author.url = a->authorAvatar;
    author.firstName = a->authorName;
    author.radius = kAvatar / 2.0;
    m_pictures.paintAvatar(*p, QRectF(card.avatar), author,
                           QStringLiteral("announcement|") + a->authorAvatar.value_or(QString()) + u'|' + a->authorName);
    p->setPen(colors.text);
    const QFont name = styleFont(KitTextStyle::body, QFont::DemiBold);
    p->setFont(name);
    p->drawText(card.name, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(name).elidedText(a->authorName, Qt::ElideRight, card.name.width()));
    p->setFont(styleFont(KitTextStyle::footnote));
    p->setPen(colors.textSecondary);
    p->drawText(card.time, Qt::AlignRight | Qt::AlignVCenter, a->dateText(QTimeZone::systemTimeZone()));
    p->setFont(textFont());
    p->setPen(colors.text);
    p->drawText(card.text, Qt::TextWordWrap, a->text);
    p->restore();
}

// --- page ---

AnnouncementsView::AnnouncementsView(std::unique_ptr<AnnouncementsPort> list, Links links, PaneNavigator* navigator,
                                     QWidget* parent)
    : QWidget(parent), m_store(std::move(list)), m_links(std::move(links))
{
    setObjectName(QStringLiteral("announcements"));
    setProperty(SectionRefreshButton::pageProperty, true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    std::function<void()> proposals = m_links.openProposals;
    AnnouncementsPort* port = m_store.get();
    m_header = new SectionHeaderButtons(
        SectionKey::announcements, false, [port] { port->refreshSoon(); },
        {}, std::move(proposals), this);

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(new SectionLoadingView(m_stack));
    m_error = new SectionErrorView(QString(), [port] { port->refreshSoon(); }, m_stack);
    m_stack->addWidget(m_error);
    m_empty = new SectionEmptyView(QStringLiteral("megaphone"), AnnouncementsText::empty,
                                   AnnouncementsText::emptyHint(false), m_stack);
    m_stack->addWidget(m_empty);
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("announcementsList"));
    m_list->setAccessibleName(AnnouncementsText::title);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_model = new AnnouncementsModel(*m_store, this);
    m_list->setModel(m_model);
    auto* delegate = new AnnouncementDelegate(this);
    connect(delegate, &AnnouncementDelegate::photoArrived, m_list->viewport(), qOverload<>(&QWidget::update));
    m_list->setItemDelegate(delegate);
    // Room at the end for the floating button.
    m_list->setStyleSheet(QStringLiteral("QListView { padding-bottom: 72px; background: transparent; }"));
    connect(m_list, &QListView::customContextMenuRequested, this, &AnnouncementsView::copyText);
    m_stack->addWidget(m_list);
    // The pane's frame: the title, «Назад» when there is a page to go back to, the header's buttons.
    m_scaffold = new PaneScaffold(navigator, AnnouncementsText::title, std::nullopt, m_header, m_stack, this);
    layout->addWidget(m_scaffold, 1);

    m_publish = new SectionActionButton(AnnouncementsText::publish, QStringLiteral("megaphone"),
                                        [this] { openComposer(); }, this);
    m_toast = new Toast(this);
    connect(port, &AnnouncementsPort::stateChanged, this, &AnnouncementsView::refreshState);
    // A publish that went out shows nothing here: the store's refreshed list brings it.
    // Nothing typed is lost: the next composer starts with it.
    connect(port, &AnnouncementsPort::publishFailed, this, [this](const QString& text, const QString& failure) {
        m_draft = text;
        m_toast->setMessage(failure);
    });
    refreshState();
}

AnnouncementsView::~AnnouncementsView()
{
    delete m_composer;
}

int AnnouncementsView::shownState() const { return m_stack->currentIndex(); }

void AnnouncementsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_store->load();
    // The section is seen once per page, at its first showing.
    if (!m_markedSeen) {
        m_markedSeen = true;
        m_store->markSeen();
    }
    refreshState();
}

void AnnouncementsView::refreshState()
{
    const auto& items = m_store->items();
    // The header spins only while a list already shown reloads.
    if (SectionRefreshButton* refresh = m_header->refreshButton())
        refresh->setLoading(m_store->isLoading() && items.has_value());
    if (items && !items->isEmpty()) {
        m_stack->setCurrentIndex(3);
    } else if (items) {
        const bool admin = m_links.isAdmin && m_links.isAdmin();
        if (m_empty->hintLabel())
            m_empty->hintLabel()->setText(AnnouncementsText::emptyHint(admin));
        m_stack->setCurrentIndex(2);
    } else if (const std::optional<QString> error = m_store->loadError()) {
        AnnouncementsPort* port = m_store.get();
        m_error->SocialStateView::show(*error, [port] { port->refreshSoon(); });
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(0);
    }
}

void AnnouncementsView::openComposer()
{
    if (m_composer)
        return;
    auto* sheet = new SectionTextSheet(AnnouncementsText::newTitle, AnnouncementsText::textHint,
                                       AnnouncementsText::publish, true, std::nullopt,
                                       [this](std::optional<QString> text) { composed(std::move(text)); }, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_draft.isEmpty() && sheet->editor())
        sheet->editor()->setPlainText(m_draft);
    m_composer = sheet;
    sheet->open();
}

void AnnouncementsView::composed(std::optional<QString> text)
{
    // The sheet closes at once, before anything is sent.
    if (m_composer)
        m_composer->close();
    m_composer.clear();
    if (!text)
        return;
    m_draft.clear();
    m_store->publish(*text);
}

void AnnouncementsView::copyText(const QPoint& at)
{
    const Announcement* a = m_model->announcement(m_list->indexAt(at).row());
    if (!a || a->text.isEmpty())
        return;
    QMenu menu(this);
    const QString text = a->text;
    menu.addAction(copyTitle, this, [text] { QGuiApplication::clipboard()->setText(text); });
    menu.exec(m_list->viewport()->mapToGlobal(at));
}

} // namespace qelt
