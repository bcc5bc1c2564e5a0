#pragma once
// The administrator's moderation queue: the families waiting to be created and the
// proposed events, announcements and polls, each a painted card with "Отклонить" and
// "Одобрить". Approving is at once, rejecting asks first; the outcome is a notice. A busy
// request shows no buttons and no menu. The first load of an empty queue shows a spinner.

#include "Admin/AdminPorts.h"
#include "Admin/AdminQueueScreen.h"
#include "Admin/AdminShared.h"
#include "ViewKit/FormControls.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QTimer>
#include <QtWidgets/QStyledItemDelegate>

#include <memory>
#include <variant>

namespace qelt {

class PaneNavigator;

// One row of the queue: a section header, a family or a proposal.
struct ModerationRow {
    struct Header {
        QString text;
        bool spaced = false;
    };
    std::variant<Header, PendingFamily, PendingContent> value;
    // The list's own padding above the first row and below the last, beyond the gap between rows.
    int leadIn = 0;
    int leadOut = 0;

    const PendingFamily* family() const { return std::get_if<PendingFamily>(&value); }
    const PendingContent* content() const { return std::get_if<PendingContent>(&value); }
    // The id of what a decision is on (a family's, or a proposal's within its kind); empty for a header.
    QString busyId() const;
    // The headers with their counts, then the cards, each section only when it has any.
    static std::vector<ModerationRow> rows(const QList<PendingFamily>& families, const QList<PendingContent>& content);
};

class ModerationQueueModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { BusyRole = Qt::UserRole + 1 };
    explicit ModerationQueueModel(ModerationPort& queue, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A header is no card: the arrows pass over it.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const ModerationRow* row(int index) const;
    bool isBusy(int index) const;

private:
    ModerationPort& m_store;
    std::vector<ModerationRow> m_rows;
};

// A card's parts at a width, shared by painting and clicking.
struct ModerationCard {
    QString title;
    QString subtitle;
    std::optional<QString> description;
    // The row of the two decision buttons, and each of them.
    QRect decisions;
    QRect rejectButton;
    QRect approveButton;
    // Where a content card's title stands; its tip shows there only.
    QRect titleRect;
    // The box of the request's symbol, set at the size of body text (no size of its own).
    QRectF mark;
    int height = 0;
    // The card's outline within its row.
    QRectF box;
    static ModerationCard layout(const ModerationRow& row, int width);
    // The symbol of a request's kind, beside its name or header line.
    static QString symbol(const ModerationRow& row);
};

class ModerationDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ModerationDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Busy cards' spinners turn while `spinning`; each step asks for a repaint.
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spin.isTurning(); }

Q_SIGNALS:
    void decisionPressed(int row, bool approve);
    void spun();

private:
    SpinnerSteps m_spin;
};

// A screen reader reads the headers as headings and each card with its two buttons and menu.
// Its pages: 0 spinner, 1 empty, 2 list.
class AdminModerationScreen final : public AdminQueueScreen {
    Q_OBJECT
public:
    static inline const QString& refreshHelp = AdminRefreshButton::help;
    static inline const QString cancelTitle = QStringLiteral("Отмена");

    AdminModerationScreen(std::unique_ptr<ModerationPort> queue, PaneNavigator* navigator, QWidget* parent = nullptr);

    ModerationPort& queue() const { return *m_store; }
    ModerationQueueModel* model() const { return m_model; }
    // A card's button or menu item: approving at once, rejecting after the confirmation.
    void act(int row, bool approve);
    // The rejection's confirmation title: the family's name, or the header and title.
    static QString rejectTitle(const ModerationRow& row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressPart(const QString& rowId, const QString& partId) override;
    std::optional<QString> cardId(int row) const override;
    void popupMenu(int row, const QPoint& globalPos) override;

    void refreshState();
    void decide(ModerationRow row, bool approve);

    std::unique_ptr<ModerationPort> m_store;
    ModerationQueueModel* m_model = nullptr;
};

} // namespace qelt
