#pragma once
// The sheet that invites a person into the running call: a title with "Закрыть", the
// search box, a loading bar, the people in up to two sections ("Недавние звонки", "Все")
// in one painted list (the directory can hold thousands: no widget per row), and the
// call's invitation error. A click on a person invites them through the model; the sheet
// never takes itself down, the model's `finish` makes its owner do it. Fixed 420 by 560.

#include "CallHistory/InviteCandidate.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPersistentModelIndex>
#include <QtWidgets/QDialog>

#include <memory>

class QLabel;
class QListView;
class QProgressBar;

namespace qelt {

class InviteScreenModel;
class SearchField;

// The list's rows: section headers and people.
class InviteRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { headerRole = Qt::UserRole + 1, stateRole };
    struct Row {
        std::optional<QString> header;
        std::optional<CallUI::InviteCandidate> candidate;
    };

    explicit InviteRowsModel(InviteScreenModel& model, QObject* parent = nullptr);
    void setSections(const CallUI::InviteSections& sections);
    const Row& row(int index) const { return m_rows[std::size_t(index)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    InviteScreenModel& m_model;
    std::vector<Row> m_rows;
};

class InviteScreen final : public QDialog, public PaintedListRows {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{420, 560};

    // Takes the model.
    explicit InviteScreen(std::unique_ptr<InviteScreenModel> model, QWidget* parent = nullptr);
    ~InviteScreen() override;

    InviteScreenModel& model() const { return *m_model; }
    SearchField* search() const { return m_search; }
    QListView* list() const { return m_list; }
    InviteRowsModel* rows() const { return m_rows; }
    QProgressBar* loadingBar() const { return m_loading; }
    QLabel* emptyText() const { return m_empty; }
    QLabel* errorText() const { return m_error; }
    // The row being pressed, drawn dimmed.
    QPersistentModelIndex pressedRow() const { return m_pressed; }

    // Escape and "Закрыть": the model closes.
    void reject() override;

    // To a reader the section titles are headings and each person a button, dimmed while in the call.
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString&) override {}

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshSections();
    void refreshCall();
    void restyle();

    std::unique_ptr<InviteScreenModel> m_model;
    SearchField* m_search;
    QProgressBar* m_loading;
    QLabel* m_title;
    QWidget* m_closeButton;
    QLabel* m_empty;
    QListView* m_list;
    InviteRowsModel* m_rows;
    QLabel* m_error;
    QPersistentModelIndex m_pressed;
    bool m_started = false;
};

} // namespace qelt
