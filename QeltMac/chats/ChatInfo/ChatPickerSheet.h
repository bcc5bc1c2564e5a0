#pragma once
// A sheet that chooses one chat out of a list, narrowed by a search as the user types.
// A click (or Return on the list) answers that chat at once; "Отмена", Esc and the
// window's close button answer nothing. The sheet never closes itself.

#include "ChatListSync/ChatFilter.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtWidgets/QDialog>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

class QListView;
class QPushButton;

namespace qelt {

class RowPictures;
class SearchField;

// The chats shown, one row each.
class ChatPickerModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_chats.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    const std::vector<ChatSummary>& chats() const { return m_chats; }
    void setChats(std::vector<ChatSummary> chats);

private:
    std::vector<ChatSummary> m_chats;
};

// Avatar, the title wrapped over as many lines as it needs, and the hover fill.
class ChatPickerDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    ChatPickerDelegate(const ChatPickerModel& model, RowPictures& pictures, QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The rows' width; the view's viewport sets it before laying out.
    void setWidth(int width);
    // Forgets the heights measured: after a change of theme or text scale.
    void forgetHeights() { m_heights.clear(); }

private:
    QRectF titleBox(double rowWidth) const;

    const ChatPickerModel& m_model;
    RowPictures& m_pictures;
    int m_width = 380;
    // A wrapped title's height is measured once per width: every keystroke lays all rows out again.
    mutable QHash<QString, int> m_heights;
};

class ChatPickerSheet final : public QDialog {
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<ChatSummary> chosen)>;

    static inline const QString cancelText = QStringLiteral("Отмена");
    static inline const QString placeholderText = QStringLiteral("Поиск");
    static inline const QString untitledText = QStringLiteral("Чат");
    static constexpr int kWidth = 380;
    static constexpr int kHeight = 480;

    ChatPickerSheet(QString title, std::vector<ChatSummary> targets, Done done, QWidget* parent = nullptr);
    ~ChatPickerSheet() override;

    // The targets the query finds, in their order: its trimmed, lower-cased text with
    // "ё" read as "е" in the title ("Чат" for none) or the last message's text.
    static std::vector<ChatSummary> visible(const std::vector<ChatSummary>& targets, const QString& query);
    static QString displayTitle(const ChatSummary& chat);

    const std::vector<ChatSummary>& shown() const { return m_model->chats(); }
    SearchField* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    QPushButton* cancelButton() const { return m_cancel; }

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(const QModelIndex& index);

    std::vector<ChatSummary> m_targets;
    ChatListFilter::SearchIndex m_index; // of m_targets
    Done m_done;
    RowPictures* m_pictures = nullptr;
    ChatPickerModel* m_model = nullptr;
    ChatPickerDelegate* m_delegate = nullptr;
    SearchField* m_search = nullptr;
    QListView* m_list = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace qelt
