#pragma once
// The recipients picker: the user ticks chats in a searchable list and presses send; the
// batch it is given (a message, feed items, a status, a file) then sends every item into
// every ticked chat and, pressed again, only what is still missing. It closes itself once
// everything is delivered. The batch is made for one presentation and sends only while
// the sign-in it was made under is current. The list is one painted view.

#include "ChatRoom/RecipientBatch.h"
#include "Chats/ChatSummary.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtWidgets/QDialog>
#include <QtGui/QStaticText>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>
#include <vector>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace qelt {

class KitSpinner;
class MacContacts;
class RowPictures;

// The visible candidates, in the targets' order.
class RecipientRows final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { chatIdRole = Qt::UserRole + 1, tickedRole, directRole, avatarRole, peerRole };

    using Title = std::function<QString(const ChatSummary&)>;
    explicit RecipientRows(Title title, QObject* parent = nullptr);

    // The targets outlive the rows. Titles are worked out once per target and kept until
    // forgetTitles(), so a keystroke only filters.
    void reset(const std::vector<ChatSummary>& targets, const QString& query, const QSet<QString>& ticked,
               bool enabled);
    // The names shown may have changed (the contact names arrived).
    void forgetTitles() { m_titles.clear(); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        int target = 0;
        bool ticked = false;
    };
    Title m_title;
    const std::vector<ChatSummary>* m_targets = nullptr;
    std::vector<QString> m_titles; // by target
    std::vector<Row> m_rows;
    bool m_enabled = true;
};

// One row: the chat's avatar, its title on up to two lines and the tick, padded 9.
class RecipientRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int avatarRadius = 19;
    static constexpr int padding = 9;
    explicit RecipientRowDelegate(QObject* parent = nullptr);
    ~RecipientRowDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    RowPictures& pictures() const { return *m_pictures; }

private:
    // The title's lines at the rows' width, laid out once and kept while the width stays:
    // scrolling thousands of rows then only draws glyphs.
    const std::vector<QStaticText>& linesOf(const QString& title, int width) const;

    std::unique_ptr<RowPictures> m_pictures;
    mutable QHash<QString, std::vector<QStaticText>> m_lines;
    mutable int m_linesWidth = -1;
};

class MacRecipients054 final : public QDialog, private PaintedListRows {
    Q_OBJECT

public:
    static inline const QString titleText = QStringLiteral("Получатели");
    static inline const QString closeText = QStringLiteral("Закрыть");
    static inline const QString searchPlaceholder = QStringLiteral("Поиск");
    static inline const QString retryText = QStringLiteral("Повторить оставшиеся");

    // Without a batch the sheet says that forwarding is unavailable and sends nothing.
    // Names of one-to-one chats come from `contacts` (the process's adapter when none).
    MacRecipients054(std::unique_ptr<RecipientBatch> batch, std::vector<ChatSummary> targets,
                    QWidget* parent = nullptr, MacContacts* contacts = nullptr);
    ~MacRecipients054() override;

    // The contact's name for a one-to-one chat when the names store knows the peer,
    // else the chat's title, else "Чат" when it has none; never trimmed.
    static QString title(const ChatSummary& chat, const MacContacts* contacts);
    QString title(const ChatSummary& chat) const { return title(chat, m_contacts); }
    // Shown: a chat that may receive, whose display title holds the query (as typed, any case).
    static bool isCandidate(const ChatSummary& chat, const QString& displayTitle, const QString& query);
    static QString sendLabel(bool started, int ticked);
    static QString progressText(int sent, int total);

    // Above the picker, such as the quoted message being forwarded.
    void setHeader(QWidget* header);
    void toggle(const QString& chatId);
    // Sends to the ticked chats, in the targets' order, not the order of ticking.
    void send();

    RecipientBatch* batch() const { return m_batch.get(); }
    const QSet<QString>& ticked() const { return m_ticked; }
    bool isSending() const { return m_batch && m_batch->isSending(); }
    bool hasStarted() const { return m_batch && m_batch->hasStarted(); }
    // The chat ids of the rows shown, in order.
    QStringList shownIds() const;
    QListView* list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* progressLabel() const { return m_progress; }
    QLabel* errorLabel() const { return m_error; }
    KitSpinner* spinner() const { return m_spinner; }

Q_SIGNALS:
    // A run ended; true when every pair was delivered (the sheet then closes).
    void runFinished(bool delivered);

public Q_SLOTS:
    // Refused while a run is going.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuild();
    void refresh();
    // Assistive technology reads the rows as painted: ticked ones selected, the current one
    // focused only while the keys are on the list; a press ticks.
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override { toggle(id); }
    void showRowMenu(const QString&) override {}

    // Shared with a running send, which may outlive the sheet.
    std::shared_ptr<RecipientBatch> m_batch;
    std::vector<ChatSummary> m_targets;
    MacContacts* m_contacts = nullptr;
    QSet<QString> m_ticked;
    bool m_rowsEnabled = true;
    QVBoxLayout* m_stack = nullptr;
    QVBoxLayout* m_column = nullptr;
    RecipientRows* m_rows = nullptr;
    QListView* m_list = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_progress = nullptr;
    QLabel* m_error = nullptr;
    KitSpinner* m_spinner = nullptr;
};

} // namespace qelt
