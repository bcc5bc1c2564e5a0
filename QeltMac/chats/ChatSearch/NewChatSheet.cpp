#include "ChatSearch/NewChatSheet.h"
#include "ChatSearch/NewChatPort.h"

#include "ChatSearch/SearchRows.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

NewChatSheet::NewChatSheet(NewChatPort& store, Done done, std::function<void()> refreshChatList, QWidget* parent)
    : QDialog(parent), m_store(store), m_done(std::move(done)), m_refreshChatList(std::move(refreshChatList))
{
    const ViewTheme& theme = ViewTheme::current();
    setWindowTitle(store.screenTitle());
    setWindowModality(Qt::WindowModal);
    setFixedSize(460, 560);
    SearchRows::applySheetColors(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setFont(theme.styleFont(KitTextStyle::title3, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    auto* cancel = new TextButton(QStringLiteral("Отмена"), TextButtonLook::secondary, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &NewChatSheet::reject);
    header->addWidget(cancel);
    layout->addLayout(header);

    m_title = new QLineEdit(this);
    m_title->setText(store.title());
    auto* titleField = new FormField(store.titleLabel(),
                                     QStringLiteral("pencil"), m_title, this);
    titleField->setObjectName(QStringLiteral("titleField"));
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 0, 16, 0);
    titleRow->addWidget(titleField);
    layout->addLayout(titleRow);
    connect(m_title, &QLineEdit::textEdited, &store, &NewChatPort::setTitle);
    connect(&store, &NewChatPort::titleChanged, this, [this] {
        if (m_title->text() != m_store.title())
            m_title->setText(m_store.title());
    });

    m_chipArea = new QScrollArea(this);
    m_chipArea->setObjectName(QStringLiteral("chipStrip"));
    m_chipArea->setFrameShape(QFrame::NoFrame);
    m_chipArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setWidgetResizable(true);
    m_chipArea->setFixedHeight(26 + 10);
    m_chipArea->setContentsMargins(0, 10, 0, 0);
    auto* chipHost = new QWidget(m_chipArea);
    m_chips = new QHBoxLayout(chipHost);
    m_chips->setContentsMargins(16, 0, 16, 0);
    m_chips->setSpacing(6);
    m_chipArea->setWidget(chipHost);
    layout->addWidget(m_chipArea);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 16, 16, 16);
    searchRow->setSpacing(8);
    m_search = new SearchField(QStringLiteral("Поиск по ФИО…"), {}, this);
    m_search->setObjectName(QStringLiteral("peopleSearch"));
    searchRow->addWidget(m_search, 1);
    auto* spinner = new QProgressBar(this);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(24, 6);
    spinner->setObjectName(QStringLiteral("searchSpinner"));
    m_spinner = spinner;
    searchRow->addWidget(spinner);
    layout->addLayout(searchRow);
    connect(m_search, &SearchField::textChanged, &store, &NewChatPort::queryChanged);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("peopleList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(240);
    m_resultsBox = new QWidget(scroll);
    m_results = new QVBoxLayout(m_resultsBox);
    m_results->setContentsMargins(8, 0, 8, 0);
    m_results->setSpacing(0);
    scroll->setWidget(m_resultsBox);
    layout->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 16, 16, 16);
    buttons->addStretch(1);
    m_create = new PrimaryButton(store.createTitle(), false, [this] { create(); }, this);
    m_create->setObjectName(QStringLiteral("createButton"));
    m_create->setFixedWidth(200);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    m_toast = new Toast(this);

    connect(&store, &NewChatPort::selectedChanged, this, [this] {
        rebuildChips();
        rebuildResults();
        m_create->setText(m_store.createTitle());
    });
    connect(&store, &NewChatPort::resultsChanged, this, &NewChatSheet::rebuildResults);
    connect(&store, &NewChatPort::searchingChanged, this, &NewChatSheet::syncBusy);
    connect(&store, &NewChatPort::creatingChanged, this, &NewChatSheet::syncBusy);
    connect(this, &QDialog::finished, this, &NewChatSheet::gone);
    rebuildChips();
    rebuildResults();
    syncBusy();
}

NewChatSheet::~NewChatSheet()
{
    gone();
}

void NewChatSheet::gone()
{
    if (m_gone)
        return;
    m_gone = true;
    if (m_refreshChatList)
        m_refreshChatList();
}

void NewChatSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_search->lineEdit()->setFocus();
}

void NewChatSheet::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // However the sheet goes, the chat list reloads.
    gone();
}

void NewChatSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_create->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void NewChatSheet::reject()
{
    // The presenter closes the sheet; the sheet only tells it.
    if (m_done)
        m_done(std::nullopt);
}

void NewChatSheet::syncBusy()
{
    m_spinner->setVisible(m_store.searching());
    m_create->setLoading(m_store.creating());
}

void NewChatSheet::create()
{
    // The completion is kept apart from the sheet: an answer after the sheet went still
    // reaches its presenter, which decides whether it still counts.
    m_store.requestCreate([self = QPointer<NewChatSheet>(this), done = m_done](const NewChatPort::CreateResult& result) {
        if (const auto* created = result.as<NewChatPort::CreateResult::Created>()) {
            if (done)
                done(created->route);
            return;
        }
        if (!self)
            return;
        if (const auto* failed = result.as<NewChatPort::CreateResult::Failed>())
            self->m_toast->setMessage(failed->message);
        else
            self->m_toast->setMessage(needsMembersText);
    });
}

void NewChatSheet::rebuildChips()
{
    SearchRows::clearRows(m_chips);
    const KitColors& colors = ViewTheme::current().colors();
    for (const UserSearchResult& person : m_store.selected()) {
        auto* chip = new QFrame(m_chipArea->widget());
        chip->setObjectName(QStringLiteral("chip-") + person.id);
        chip->setFixedHeight(26);
        chip->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 13px; }")
                                .arg(chip->objectName(), colors.surface.name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(4);
        auto* name = new QLabel(person.firstName.value_or(QString()), chip);
        name->setFont(ViewTheme::current().styleFont(KitTextStyle::callout));
        row->addWidget(name);
        const QString id = person.id;
        auto* remove = new IconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Удалить"), 12, std::nullopt,
                                      [this, id] { m_store.remove(id); }, chip);
        remove->setObjectName(QStringLiteral("removeChip"));
        remove->setSymbolColor(colors.textSecondary);
        row->addWidget(remove);
        m_chips->addWidget(chip);
    }
    m_chips->addStretch(1);
    m_chipArea->setVisible(!m_store.selected().empty());
}

void NewChatSheet::rebuildResults()
{
    SearchRows::clearRows(m_results);
    const KitColors& colors = ViewTheme::current().colors();
    for (const UserSearchResult& person : m_store.results()) {
        auto* row = SearchRows::person(person, person.fullName(), person.loginLine(), 18, m_resultsBox,
                                       {8, 12, 2, KitTextStyle::callout});
        const bool chosen = m_store.isSelected(person.id);
        auto* mark = new SymbolView(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                    chosen ? colors.primary : colors.textSecondary, 20, row);
        mark->setObjectName(QStringLiteral("mark"));
        row->row()->addSpacing(8);
        row->row()->addWidget(mark);
        connect(row, &QAbstractButton::clicked, this, [this, person] { m_store.toggle(person); });
        m_results->addWidget(row);
    }
    m_results->addStretch(1);
}

} // namespace qelt
