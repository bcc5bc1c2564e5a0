#include "MainView/MainView.h"

#include "MainView/SectionRail.h"
#include "ViewKit/BraskLogo.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/RowKeys.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <utility>
#include <vector>

namespace qelt {

namespace {

// A label whose wrapped text is laid out once per look: shaping it again on every
// repaint is most of what the empty pages cost. Sizes stay QLabel's.
class PaintedLabel final : public QLabel {
public:
    using QLabel::QLabel;

    // A window's first sizing asks the same widths several times over (the splitter's, then
    // the window's layout): each is wrapped once per text and look.
    int heightForWidth(int width) const override
    {
        const Wrap wrap{text(), font(), contentsMargins(), margin(), indent(), int(alignment()), wordWrap()};
        if (!(wrap == m_wrapped)) {
            m_wrapped = wrap;
            m_heights.clear();
        }
        for (const auto& [asked, height] : m_heights)
            if (asked == width)
                return height;
        const int height = QLabel::heightForWidth(width);
        if (m_heights.size() == 4)
            m_heights.erase(m_heights.begin());
        m_heights.emplace_back(width, height);
        return height;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRect box = contentsRect();
        const Face facts{text(), font(), palette().color(QPalette::WindowText).rgba(),
                         int(alignment()) | Qt::TextWordWrap};
        QPainter painter(this);
        m_face.draw(painter, box.topLeft(), box.size(), facts, [&](QPainter& p) {
            p.setFont(facts.font);
            p.setPen(QColor::fromRgba(facts.ink));
            p.drawText(QRect(QPoint(0, 0), box.size()), facts.flags, facts.text);
        });
    }

private:
    struct Face {
        QString text;
        QFont font;
        QRgb ink;
        int flags;
        friend bool operator==(const Face&, const Face&) = default;
    };
    PaintCache::Kept<Face> m_face;

    struct Wrap {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = -1;
        int alignment = 0;
        bool wraps = false;
        friend bool operator==(const Wrap&, const Wrap&) = default;
    };
    mutable Wrap m_wrapped;
    mutable std::vector<std::pair<int, int>> m_heights;
};

QLabel* text(const QString& value, KitTextStyle style, std::optional<QFont::Weight> weight, QColor color,
             QWidget* parent)
{
    auto* label = new PaintedLabel(value, parent);
    followTextStyle(label, style, weight);
    setTextColor(label, color);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QWidget* defaultFallback(const QString& title)
{
    const KitColors& colors = ViewTheme::current().colors();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(text(title, KitTextStyle::title2, QFont::DemiBold, colors.text, page));
    column->addWidget(text(QStringLiteral("Этот раздел появится в следующих версиях."), KitTextStyle::body,
                           std::nullopt, colors.textSecondary, page));
    column->addStretch(1);
    return page;
}

} // namespace

EmptyChatPane::EmptyChatPane(const std::optional<QString>& heritageURL, QWidget* parent)
    : QWidget(parent)
    , m_heritage(new HeritageBackground(0.1, false, this))
{
    setObjectName(QStringLiteral("emptyChatPane"));
    // Its paint covers it: nothing under it is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_heritage->lower();
    m_heritage->setImageURL(heritageURL);
    const KitColors& colors = ViewTheme::current().colors();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(14);
    column->addStretch(1);
    column->addWidget(new BraskLogo(88, std::nullopt, std::nullopt, Qt::white, this), 0, Qt::AlignHCenter);
    column->addWidget(text(kTitle, KitTextStyle::title, QFont::DemiBold, colors.text, this));
    column->addWidget(text(kHint, KitTextStyle::body, std::nullopt, colors.textSecondary, this));
    QLabel* shortcuts = text(kShortcuts, KitTextStyle::footnote, std::nullopt, withOpacity(colors.textSecondary, 0.8), this);
    shortcuts->setContentsMargins(0, 6, 0, 0);
    column->addWidget(shortcuts);
    column->addStretch(1);
}

void EmptyChatPane::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ViewTheme::current().colors().background);
}

void EmptyChatPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_heritage->setGeometry(rect());
}

MainView::MainView(MainState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_fallback(&defaultFallback)
{
    setObjectName(QStringLiteral("mainView"));
    // Its paint covers it: no background under it, and none under its opaque children.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_rail = new SectionRail(state, this);
    m_row->addWidget(m_rail);
    auto* divider = new QWidget(this);
    divider->setObjectName(QStringLiteral("railDivider"));
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    // Mixed over the background here: an opaque fill is a plain memory fill, a
    // translucent one blends each of its rows through the raster engine's thread pool.
    // Mixed again for every theme: the line is the theme's in force, not the one it was made in.
    const auto tint = [divider] {
        const KitColors& colors = ViewTheme::current().colors();
        const double alpha = colors.divider.alphaF();
        const auto over = [alpha](double top, double under) { return float(alpha * top + (1 - alpha) * under); };
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(over(colors.divider.redF(), colors.background.redF()),
                                                            over(colors.divider.greenF(), colors.background.greenF()),
                                                            over(colors.divider.blueF(), colors.background.blueF())));
        divider->setPalette(palette);
    };
    tint();
    connect(&ViewTheme::current(), &ViewTheme::changed, divider, tint);
    m_row->addWidget(divider);

    connect(&state, &MainState::sectionChanged, this, &MainView::rebuild);
    connect(&state, &MainState::openChatChanged, this, &MainView::rebuild);
    connect(&state, &MainState::openChannelIDChanged, this, &MainView::rebuild);
    connect(&state, &MainState::showChatFiltersChanged, this, &MainView::showChatFilters);
}

const MainView& MainView::built() const
{
    auto* self = const_cast<MainView*>(this);
    if (!std::exchange(self->m_built, true))
        self->rebuild();
    return *this;
}

void MainView::setChatFilterPanel(PaneFactory factory) { m_filterPanel = std::move(factory); }

namespace {

// The panel's popover: closing it by any means clears the state's flag.
class FilterPopup final : public QFrame {
public:
    // `pressedOutside` hears a press outside the popover once it has closed it.
    FilterPopup(MainState& state, std::function<void(QPoint)> pressedOutside, QWidget* parent)
        : QFrame(parent, Qt::Popup), m_state(state), m_pressedOutside(std::move(pressedOutside))
    {
        setObjectName(QStringLiteral("chatFilterPopup"));
        setAttribute(Qt::WA_DeleteOnClose);
        // The click that closes it (on the chats button, say) is not replayed: where it
        // goes on is `pressedOutside`'s choice.
        setAttribute(Qt::WA_NoMouseReplay);
        setFrameShape(QFrame::StyledPanel);
        new QVBoxLayout(this);
        layout()->setContentsMargins(8, 8, 8, 8);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const bool outside = !rect().contains(event->position().toPoint());
        const QPoint global = event->globalPosition().toPoint();
        QFrame::mousePressEvent(event);
        if (outside && m_pressedOutside)
            m_pressedOutside(global);
    }
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        m_state.setShowChatFilters(false);
    }

private:
    MainState& m_state;
    std::function<void(QPoint)> m_pressedOutside;
};

} // namespace

void MainView::showChatFilters(bool shown)
{
    if (!shown) {
        if (m_filterPopup)
            m_filterPopup->close();
        return;
    }
    if (m_filterPopup)
        return;
    SectionButton* chats = m_rail->button(MainState::Section::chats);
    // The press that closes it on another section's button also selects that section; on
    // the chats button it only closes it.
    QPointer<SectionRail> rail(m_rail);
    auto* popup = new FilterPopup(m_state, [rail](QPoint global) {
        if (!rail)
            return;
        for (const MainState::Section section : allCases<MainState::Section>) {
            SectionButton* button = rail->button(section);
            if (section != MainState::Section::chats && button->isVisible()
                && button->rect().contains(button->mapFromGlobal(global))) {
                button->click();
                return;
            }
        }
    }, this);
    QWidget* panel = m_filterPanel ? m_filterPanel() : m_fallback(QStringLiteral("Фильтры"));
    popup->layout()->addWidget(panel);
    // Beside the rail, level with the chats button.
    popup->adjustSize();
    popup->move(chats->mapToGlobal(QPoint(chats->width() + 6, 0)));
    m_filterPopup = popup;
    popup->show();
}

void MainView::setSectionPane(MainState::Section section, PaneFactory factory)
{
    m_panes[section] = std::move(factory);
    // Only what the factory makes is built again.
    if (m_state.section() != section)
        return;
    m_shownSection.reset();
    rebuild();
}

void MainView::setChatListPane(PaneFactory factory)
{
    m_listPane = std::move(factory);
    m_shownSection.reset();
    rebuild();
}

void MainView::setChatPane(ChatPaneFactory factory)
{
    m_chatPane = std::move(factory);
    // Only a shown chat is built again; the list stays.
    if (m_state.section() != MainState::Section::chats || m_state.openChannelID() || !m_state.openChat())
        return;
    m_shownDetail.clear();
    rebuild();
}

void MainView::setChannelPane(ChannelPaneFactory factory)
{
    m_channelPane = std::move(factory);
    if (m_state.section() != MainState::Section::chats || !m_state.openChannelID())
        return;
    m_shownDetail.clear();
    rebuild();
}

void MainView::setFallbackPage(std::function<QWidget*(const QString&)> factory)
{
    m_fallback = factory ? std::move(factory) : std::function<QWidget*(const QString&)>(&defaultFallback);
    m_shownSection.reset();
    rebuild();
}

int MainView::contentWidth() const { return width() - SectionRail::kWidth - 1; }

QString MainView::detailKey() const
{
    if (m_state.openChannelID())
        return QStringLiteral("channel:") + *m_state.openChannelID();
    if (m_state.openChat())
        return QStringLiteral("chat:") + m_state.openChat()->chatId;
    return {};
}

void MainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_built) {
        rebuild();
        return;
    }
    // The first size comes as the view first shows, from the layout of its window: what is
    // built now is built for that width, and is what shows. Built when polished, as the
    // stack of a hidden window made it its page, it was built for a widget's first width
    // (the list alone) and built again as the split once the window showed.
    built();
    // The row was laid out without the content: the content takes its place before it shows.
    m_row->activate();
}

void MainView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ViewTheme::current().colors().background);
}

void MainView::setHeritageImageURL(const std::optional<QString>& url)
{
    m_heritageURL = url;
    if (auto* empty = qobject_cast<EmptyChatPane*>(m_detail.data()))
        empty->setHeritageImageURL(url);
}

QWidget* MainView::makeDetail(bool singlePane)
{
    if (const auto& channel = m_state.openChannelID())
        return m_channelPane ? m_channelPane(*channel) : m_fallback(QStringLiteral("Канал"));
    if (const auto& route = m_state.openChat())
        return m_chatPane ? m_chatPane(*route, singlePane) : m_fallback(route->title);
    return new EmptyChatPane(m_heritageURL);
}

QWidget* MainView::makeSection(MainState::Section section)
{
    if (const auto found = m_panes.find(section); found != m_panes.end() && found->second)
        return found->second();
    return m_fallback(title(section));
}

void MainView::retire(QWidget* widget)
{
    if (!widget)
        return;
    // Off the screen now, freed on a later turn: the change may come from inside it
    // (a click on a row of the list, a menu entry, a link in the chat), whose handler
    // still runs on it when the change returns.
    widget->hide();
    m_row->removeWidget(widget);
    widget->deleteLater();
}

void MainView::rebuild()
{
    if (!m_built)
        return;
    const MainState::Section section = m_state.section();
    const bool split = splits(contentWidth());
    const QString key = detailKey();
    const bool chats = section == MainState::Section::chats;
    if (m_content && m_shownSection == section && (!chats || (m_shownSplit == split && m_shownDetail == key)))
        return;
    // The list survives a change of the detail while the split stays, and the width
    // crossing the split while the list stays shown (the window's first sizing does).
    const bool sameList = chats && m_content && m_list && m_shownSection == section;
    const bool keepList = sameList && m_shownSplit == split && split;
    QPointer<QWidget> list = !keepList && sameList && (split || key.isEmpty()) ? m_list : nullptr;
    if (list) {
        list->setParent(this);
        list->setMinimumWidth(0);
        list->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_shownSection = section;
    m_shownSplit = split;
    m_shownDetail = key;
    // A chat closed from the keyboard gives the keyboard back to the list, not to
    // whatever widget comes first in the window.
    const QWidget* focus = QApplication::focusWidget();
    const bool focusInDetail = focus && m_detail && m_detail->isAncestorOf(focus);
    const auto backToList = [&] {
        if (focusInDetail && chats && key.isEmpty() && m_list)
            m_list->setFocus(RowKeys::lastPressByKeyboard() ? Qt::ShortcutFocusReason : Qt::OtherFocusReason);
    };
    // A chat or channel opened from the list takes the keys: the list hidden in its place
    // would hand them to the window's first control, and the list kept beside would keep them.
    const bool focusInList = focus && m_list && (focus == m_list || m_list->isAncestorOf(focus));
    const auto intoDetail = [&] {
        if (focusInList && chats && !key.isEmpty() && m_detail)
            m_detail->setFocus(RowKeys::lastPressByKeyboard() ? Qt::ShortcutFocusReason : Qt::OtherFocusReason);
    };

    if (keepList) {
        QWidget* detail = makeDetail(false);
        detail->setMinimumWidth(kDetailMin);
        retire(m_split->replaceWidget(1, detail));
        m_detail = detail;
        backToList();
        intoDetail();
        return;
    }
    if (m_content != list)
        retire(m_content);
    m_list = nullptr;
    m_detail = nullptr;
    m_split = nullptr;
    if (!chats) {
        m_content = makeSection(section);
    } else if (split) {
        m_split = new QSplitter(Qt::Horizontal);
        m_split->setChildrenCollapsible(false);
        m_split->setHandleWidth(1);
        m_list = list ? list.data() : m_listPane ? m_listPane() : m_fallback(QStringLiteral("Чаты"));
        m_list->setMinimumWidth(kListMin);
        m_list->setMaximumWidth(kListMax);
        m_detail = makeDetail(false);
        m_detail->setMinimumWidth(kDetailMin);
        m_split->addWidget(m_list);
        m_split->addWidget(m_detail);
        m_split->setStretchFactor(0, 0);
        m_split->setStretchFactor(1, 1);
        m_split->setSizes({kListIdeal, std::max(kDetailMin, contentWidth() - kListIdeal)});
        m_content = m_split;
    } else if (key.isEmpty()) {
        m_list = list ? list.data() : m_listPane ? m_listPane() : m_fallback(QStringLiteral("Чаты"));
        m_content = m_list;
    } else {
        m_detail = makeDetail(true);
        m_content = m_detail;
    }
    m_content->setParent(this);
    m_row->addWidget(m_content, 1);
    m_content->show();
    backToList();
    intoDetail();
}

} // namespace qelt
