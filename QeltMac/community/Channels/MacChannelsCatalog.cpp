/*
 * Shows a searchable list of channels in a dialog, with a hidden form for creating one. Text edits
 * go through a single-shot timer to the catalog, and the catalog's stateChanged brings the result
 * back through follow() into the list model, which the delegate paints. Scrolling, showing the
 * sheet and a new last row all lead to checkLastRow(), which asks the catalog for more. A click on
 * a row or a finished creation passes the channel's id to the main state and closes the dialog.
 * The catalog and the state are held by reference and must outlive it.
 */
#include "Channels/MacChannelsCatalog.h"

#include "Channels/ChannelPorts.h"
#include "Channels/ChannelRules.h"
#include "Dates/HumanDate.h"
#include "MainState/MainState.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/SheetParts.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtCore/QTimeZone>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>

// Lets a QVariant carry a channel for channelRole. The macro has to stand at global scope, outside
// the namespace.
Q_DECLARE_METATYPE(qelt::VamoChannel)

namespace qelt {

ChannelListModel::ChannelListModel(QObject* parent) : QAbstractListModel(parent) {}

// Replaces the whole list inside one model reset. m_channels, m_stamps and m_loadingMore change
// together there, because rowCount() counts from the first and the last, and stampAt() indexes the
// stamps by channel row without a bounds check of its own.
void ChannelListModel::setChannels(std::vector<VamoChannel> channels, bool loadingMore)
{
    beginResetModel();
    m_channels = std::move(channels);
    m_stamps.clear();
    m_stamps.reserve(m_channels.size());
    // One moment for the whole list, so that two rows are not judged against different times.
    const Date now = Date::now();
    for (const VamoChannel& channel : m_channels)
        m_stamps.push_back(ChannelRowDelegate::stamp(channel, now));
    m_loadingMore = loadingMore;
    endResetModel();
}

int ChannelListModel::rowCount(const QModelIndex& parent) const
{
    // A page on its way adds one row after the channels: 20 channels give 21 rows, and row 20 is
    // the loading row. A valid parent has no children, the list being flat.
    return parent.isValid() ? 0 : int(m_channels.size()) + (m_loadingMore ? 1 : 0);
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const
{
    // Any row past the channels is the loading row. It answers with text alone; its empty
    // channelRole is how the click handler knows there is no channel to open.
    if (!index.isValid() || index.row() >= int(m_channels.size())) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QStringLiteral("Загрузка…");
        return {};
    }
    const VamoChannel& channel = m_channels[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return channel.name;
    case Qt::AccessibleTextRole: return channel.name;
    case channelRole: return QVariant::fromValue(channel);
    case stampRole: return m_stamps[std::size_t(index.row())];
    default: return {};
    }
}

ChannelRowDelegate::ChannelRowDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    takeTheme();
    connect(&ViewTheme::current(), &ViewTheme::changed, this, &ChannelRowDelegate::takeTheme);
    if (auto* view = qobject_cast<QAbstractItemView*>(parent)) {
        // The delegate is the view's child and can still be alive while the view is being torn
        // down; the guarded pointer turns null once the viewport is gone.
        QPointer<QWidget> viewport(view->viewport());
        connect(&m_pictures, &RowPictures::photoArrived, this, [viewport] {
            if (viewport)
                viewport->update();
        });
    }
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, &ChannelRowDelegate::spin);
}

// Advances the spinner by one of 12 steps per 80 ms tick, so a full turn takes 960 ms. The timer
// stops itself here when the model has no loading row, and paint() starts it again when it next
// draws one; nothing else has to tell the delegate that loading began or ended.
void ChannelRowDelegate::spin()
{
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    const auto* model = view ? qobject_cast<const ChannelListModel*>(view->model()) : nullptr;
    // Stops with the loading row.
    if (!model || model->rowCount() <= int(model->channels().size())) {
        m_spin.stop();
        return;
    }
    m_spinStep = (m_spinStep + 1) % 12;
    view->viewport()->update();
}

void ChannelRowDelegate::takeTheme()
{
    m_pictures.invalidate();
    m_row.invalidate();
}

// A channel without activity gets an empty string and so a row with no time.
QString ChannelRowDelegate::stamp(const VamoChannel& channel, Date now)
{
    const std::optional<Date> at = channel.activityAt();
    return at ? HumanDate::chatListStamp(*at, now, QTimeZone::systemTimeZone()) : QString();
}

QSize ChannelRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    // The rows 8 apart: half of it above, half below.
    return QSize(option.rect.width(), m_row.height() + 8);
}

void ChannelRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Takes off the 8 points that sizeHint() added: with a row height of 60 the view gives 68, and
    // 60 are painted. The two numbers have to change together.
    const QRect row = option.rect.adjusted(0, 4, 0, -4);
    // The row's channel read in place: no copy per paint.
    const auto* model = qobject_cast<const ChannelListModel*>(index.model());
    if (!model || index.row() >= int(model->channels().size())) {
        // The next page on its way: a spinner under the rows.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintSpinner(*painter, QRectF(row).center(), 4, 8, 1.6, m_spinStep, ViewTheme::current().colors().textSecondary);
        // Drawing the loading row is what starts the timer, so it does not run while that row is
        // out of view from the start. paint() is const, hence the mutable timer.
        if (!m_spin.isActive())
            m_spin.start();
        painter->restore();
        return;
    }
    const VamoChannel& channel = model->channels()[std::size_t(index.row())];
    // A click opens the channel and closes the sheet, so a row never shows as chosen here.
    m_row.paint(*painter, row,
                {channel.id, channel.name, channel.preview(), model->stampAt(index.row()), channel.avatarUrl,
                 channel.muted, channel.pinned, false});
}

MacChannelsCatalog::MacChannelsCatalog(ChannelCatalog& catalog, MainState& state, QWidget* parent)
    : QDialog(parent), m_catalog(catalog), m_state(state)
{
    setObjectName(QStringLiteral("channelCatalog"));
    QVBoxLayout* column = SheetParts::column(*this, QStringLiteral("Каналы"), QSize(560, 600));
    QHBoxLayout* head = SheetParts::header(*this, QStringLiteral("Каналы"), KitTextStyle::title2, QFont::Bold, 20);
    QPushButton* toggle = SheetParts::button(head, QStringLiteral("Создать"), QStringLiteral("toggleCreate"), *this);
    QPushButton* close = SheetParts::button(head, QStringLiteral("Закрыть"), QStringLiteral("closeCatalog"), *this);
    // The header and the search field are 12 apart inside the sheet's 20-point padding.
    head->setContentsMargins(20, 20, 20, 0);
    column->addLayout(head);
    column->addSpacing(12);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 20);
    body->setSpacing(12);
    column->addLayout(body, 1);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Название или @адрес"));
    m_search->setAccessibleName(QStringLiteral("Название или @адрес"));
    m_search->setClearButtonEnabled(true);
    body->addWidget(m_search);

    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    // The form's fields are parts of the sheet's column: its 12 points apart.
    form->setSpacing(12);
    m_name = new QLineEdit(m_form);
    m_name->setPlaceholderText(QStringLiteral("Название"));
    m_name->setAccessibleName(QStringLiteral("Название"));
    m_slug = new QLineEdit(m_form);
    m_slug->setPlaceholderText(QStringLiteral("Адрес канала"));
    m_slug->setAccessibleName(QStringLiteral("Адрес канала"));
    m_description = new QLineEdit(m_form);
    m_description->setPlaceholderText(QStringLiteral("Описание"));
    m_description->setAccessibleName(QStringLiteral("Описание"));
    m_create = new QPushButton(QStringLiteral("Создать канал"), m_form);
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_slug, m_description})
        form->addWidget(w);
    form->addWidget(m_create, 0, Qt::AlignLeft);
    m_form->hide();
    body->addWidget(m_form);

    m_error = kitLabel(QString(), KitTextStyle::body, std::nullopt, systemColor(SystemColor::red), this);
    setTextColor(m_error, SystemColor::red);
    m_error->setWordWrap(true);
    body->addWidget(m_error);

    m_model = new ChannelListModel(this);
    m_list = new QListView(this);
    m_list->setAccessibleName(QStringLiteral("Каналы"));
    m_list->setModel(m_model);
    // The list must be the delegate's parent: the delegate finds the viewport to repaint, and the
    // model its spinner checks, through parent().
    m_list->setItemDelegate(new ChannelRowDelegate(m_list));
    relayOutRowsOnTextScale(m_list);
    // The list may measure one row and use that size for the rest. This holds because sizeHint()
    // ignores the index, and the loading row is as high as a channel's.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    body->addWidget(m_list, 1);

    m_timer.setSingleShot(true);
    m_timer.setInterval(searchDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &MacChannelsCatalog::searchNow);
    // start() on a running timer begins the pause anew: keystrokes at 0, 200 and 400 ms lead to
    // one search, at 750 ms.
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_timer.start(); });
    connect(toggle, &QPushButton::clicked, this, [this] { m_form->setVisible(!m_form->isVisible()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto creatable = [this] {
        m_create->setEnabled(ChannelRules::canCreate(m_name->text(), m_slug->text(), m_description->text()));
    };
    for (QLineEdit* field : {m_name, m_slug, m_description})
        connect(field, &QLineEdit::textChanged, this, creatable);
    // Empty fields have sent no textChanged yet, so the button's first state is worked out by
    // hand.
    creatable();
    // The press only asks for the channel. The form and the sheet stay as they are until the
    // catalog emits created.
    connect(m_create, &QPushButton::clicked, this,
            [this] { m_catalog.create(m_name->text(), m_slug->text(), m_description->text()); });
    connect(&m_catalog, &ChannelCatalog::created, this, [this](const VamoChannel& created) {
        m_state.openChannel(created.id);
        accept();
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        const QVariant value = index.data(ChannelListModel::channelRole);
        // The loading row was clicked: the sheet stays open.
        if (!value.isValid())
            return;
        m_state.openChannel(value.value<VamoChannel>().id);
        accept();
    });
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &MacChannelsCatalog::checkLastRow);
    connect(&m_catalog, &ChannelCatalog::stateChanged, this, &MacChannelsCatalog::follow);
    // The catalog may already hold channels or an error from before this sheet; they show at once
    // instead of waiting for the next change.
    follow();
}

// Every show begins the search pause again, also for a sheet that was hidden and reopened. Text
// typed within the first 350 ms restarts it and becomes part of the first search, instead of
// causing a second one.
void MacChannelsCatalog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first load comes when the sheet shows, as a search of the text in the field.
    m_timer.start();
    // The rows the sheet shows come into view now, the last one among them perhaps.
    QTimer::singleShot(0, this, &MacChannelsCatalog::checkLastRow);
}

void MacChannelsCatalog::hideEvent(QHideEvent* event)
{
    // Closed in the pause after a keystroke: that search is not sent, whatever becomes of the sheet.
    m_timer.stop();
    QDialog::hideEvent(event);
}

void MacChannelsCatalog::searchNow()
{
    // For a direct call while the pause is still running: without the stop the same text would be
    // searched again when the timer fires.
    m_timer.stop();
    m_catalog.search(m_search->text());
}

// Publishes the catalog's whole state afresh on each change, whichever part of it changed.
void MacChannelsCatalog::follow()
{
    m_model->setChannels(m_catalog.channels(), m_catalog.loadingMore());
    const QString last = m_catalog.channels().empty() ? QString() : m_catalog.channels().back().id;
    // Only a different last channel calls for a check. Going from 20 channels to 40 changes the
    // id; a change that merely sets loadingMore does not. An emptied list stores an empty id, so
    // the same channels coming back count as new.
    if (last != m_lastRowId) {
        m_lastRowId = last;
        // After the list has laid out the new rows.
        QTimer::singleShot(0, this, &MacChannelsCatalog::checkLastRow);
    }
    const std::optional<QString> error = m_catalog.error();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}

// Runs on every scroll step and may be called at any time: the guards below let it ask only when
// there are rows on screen, more to fetch and no page already on its way. Without the loadingMore
// test each scroll step near the end would ask again.
void MacChannelsCatalog::checkLastRow()
{
    const int rows = int(m_model->channels().size());
    if (rows == 0 || !m_list->isVisible() || m_catalog.reachedEnd() || m_catalog.loadingMore())
        return;
    // Looks up the row just above the viewport's lower edge. With 20 channels, finding row 19
    // there means the end has been reached.
    const QModelIndex bottom = m_list->indexAt(QPoint(4, m_list->viewport()->height() - 2));
    // The second test is for a list too short to fill the viewport, where the point hits no row:
    // three rows ending at 204 in a viewport 400 high still count as the last one in view, and the
    // next page is fetched without scrolling.
    const bool lastInView = (bottom.isValid() && bottom.row() >= rows - 1)
        || m_list->visualRect(m_model->index(rows - 1)).bottom() <= m_list->viewport()->height();
    if (!lastInView)
        return;
    m_catalog.loadMore();
}

} // namespace qelt
