/*
 * Builds the forward dialog and drives its batch. The constructor lays out the widgets, wires the
 * signals and sets the first state; from then on the look comes from two methods. rebuild() makes
 * the rows again from the targets, the query and the ticks, and refresh() brings the buttons,
 * labels and row flags in line with the batch. Whether a send is going is asked of the batch each
 * time, while m_started is the sheet's own flag and freezes the ticks once set.
 */
#include "ChatPane/ForwardSheet.h"

#include "ViewKit/FormControls.h"

#include "Chats/SystemAccount066.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <QCoro/QCoroTask>

namespace qelt {

ForwardSheet::ForwardSheet(std::unique_ptr<RecipientBatch> batch, std::vector<ChatSummary> targets, QWidget* parent)
    : QDialog(parent)
    , m_batch(std::move(batch))
    , m_targets(std::move(targets))
{
    setObjectName(QStringLiteral("forwardSheet"));
    setWindowTitle(titleText);
    setFixedSize(440, 580);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    auto* head = new QHBoxLayout;
    auto* title = new QLabel(titleText, this);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    m_close = new TextButton(closeText, TextButtonLook::secondary, this);
    // Keeps close from becoming the default button when it has the focus, so Return stays with
    // send.
    m_close->setAutoDefault(false);
    head->addWidget(title);
    head->addStretch();
    head->addWidget(m_close);
    column->addLayout(head);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(searchPlaceholder);
    m_search->setAccessibleName(searchPlaceholder);
    column->addWidget(m_search);

    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(m_list, 1);

    m_progress = new QLabel(this);
    m_progress->setTextFormat(Qt::PlainText);
    column->addWidget(m_progress);
    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    column->addWidget(m_error);

    auto* foot = new QHBoxLayout;
    foot->addStretch();
    m_send = new TextButton(QString(), TextButtonLook::primary, this);
    m_send->setDefault(true);
    foot->addWidget(m_send);
    column->addLayout(foot);

    connect(m_close, &QPushButton::clicked, this, &ForwardSheet::reject);
    connect(m_send, &QPushButton::clicked, this, &ForwardSheet::send);
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    // The id is copied out of the item before the call, because toggle() rebuilds the list and so
    // deletes that item.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { toggle(item->data(Qt::UserRole).toString()); });
    rebuild();
    refresh();
}

ForwardSheet::~ForwardSheet()
{
    // A send still going stops before its next pair; it keeps the batch until it ends.
    if (m_batch)
        m_batch->cancel();
}

QString ForwardSheet::title(const ChatSummary& chat) { return chat.title ? *chat.title : untitledText; }

bool ForwardSheet::isCandidate(const ChatSummary& chat, const QString& query)
{
    if (chat.systemKey || !SystemAccount066::canSend(chat) || SystemAccount066::isSystemPeer(chat.id))
        return false;
    // The search runs over the shown title, so a chat without one is found by the fallback: the
    // query "ча" matches "Чат".
    return query.isEmpty() || title(chat).contains(query, Qt::CaseInsensitive);
}

// Before the first run sendLabel(false, 3) gives "Отправить (3)"; afterwards the ticks cannot
// change, so the count is dropped.
QString ForwardSheet::sendLabel(bool started, int ticked)
{
    return started ? retryText : QStringLiteral("Отправить (") + QString::number(ticked) + QLatin1Char(')');
}

QString ForwardSheet::progressText(int sent, int total)
{
    return QStringLiteral("Отправлено: ") + QString::number(sent) + QStringLiteral(" из ") + QString::number(total);
}

void ForwardSheet::toggle(const QString& chatId)
{
    // Ticks are frozen during a run and after one has started, so a retry covers the same chats as
    // the first attempt.
    if (m_started || isSending())
        return;
    if (m_ticked.contains(chatId))
        m_ticked.remove(chatId);
    else
        m_ticked.insert(chatId);
    rebuild();
    refresh();
}

void ForwardSheet::send()
{
    if (!m_batch || isSending() || m_ticked.isEmpty())
        return;
    // The set of ticks has no order, so the ids are gathered by walking the targets: with targets
    // A, B, C and ticks made on C, then A, the batch gets A, C. A chat listed twice is taken once.
    QStringList chosen;
    for (const ChatSummary& chat : m_targets) {
        if (m_ticked.contains(chat.id) && !chosen.contains(chat.id))
            chosen.push_back(chat.id);
    }
    // The lambda captures nothing and takes all it needs as parameters, which are copied into the
    // coroutine's frame; captures would be lost when send() returns. The shared batch keeps the
    // run alive, while the QPointer lets the sheet go in the meantime.
    const auto running = [](QPointer<ForwardSheet> self, std::shared_ptr<RecipientBatch> batch,
                            QStringList chosen) -> QCoro::Task<void> {
        auto run = batch->run(std::move(chosen));
        const bool delivered = co_await std::move(run);
        if (!self)
            co_return;
        // The targets are fixed once a run got past its first check.
        self->m_started = self->m_started || batch->total() > 0;
        self->rebuild();
        self->refresh();
        Q_EMIT self->runFinished(delivered);
        // A slot of runFinished may have deleted the sheet, so the pointer is tested again before
        // closing.
        if (delivered && self)
            self->accept();
    };
    running(QPointer<ForwardSheet>(this), m_batch, std::move(chosen));
    // A QCoro task runs at once up to its first suspension, so by now the batch can report that it
    // is sending and the controls get locked.
    refresh();
}

// Escape, the close button and closing the window all end up here, so this one check holds the
// sheet open during a run.
void ForwardSheet::reject()
{
    if (isSending())
        return;
    QDialog::reject();
}

// Ticks live in m_ticked and not in the rows, so a chat hidden by the search stays ticked and is
// still sent to.
void ForwardSheet::rebuild()
{
    const QString query = m_search->text();
    m_list->clear();
    for (const ChatSummary& chat : m_targets) {
        if (!isCandidate(chat, query))
            continue;
        auto* item = new QListWidgetItem(title(chat), m_list);
        item->setData(Qt::UserRole, chat.id);
        item->setData(Qt::CheckStateRole, m_ticked.contains(chat.id) ? Qt::Checked : Qt::Unchecked);
        // The whole row toggles; the box is not a control of its own.
        Qt::ItemFlags flags = Qt::ItemIsSelectable;
        if (!m_started && !isSending())
            flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
    }
}

void ForwardSheet::refresh()
{
    const bool sending = isSending();
    m_close->setEnabled(!sending);
    m_send->setText(sendLabel(m_started, int(m_ticked.size())));
    m_send->setEnabled(m_batch && !sending && !m_ticked.isEmpty());
    m_progress->setVisible(m_started);
    if (m_started && m_batch)
        m_progress->setText(progressText(m_batch->sent(), m_batch->total()));
    // A missing batch is shown as an error of its own; with a batch, the text is whatever it last
    // reported, and none hides the label.
    const std::optional<QString> error = m_batch ? m_batch->error() : std::optional<QString>(RecipientBatch::unavailableText);
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    // Starting a run does not rebuild the list, so the rows already there are locked here. Only
    // the enabled flag changes; the other flags stay.
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        Qt::ItemFlags flags = item->flags();
        flags.setFlag(Qt::ItemIsEnabled, !m_started && !sending);
        item->setFlags(flags);
    }
}

} // namespace qelt
