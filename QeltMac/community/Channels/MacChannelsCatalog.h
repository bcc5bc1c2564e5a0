#pragma once
// "Каналы": the catalog searched 350 ms after typing (the first load when shown), the
// next page when the last row comes into view, and the form that creates a channel.
// A row opens its channel. Rows are painted by ChannelRowDelegate.

#include "Feed/VamoChannel.h"
#include "ViewKit/ChannelRow.h"
#include "ViewKit/RowPictures.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QStyledItemDelegate>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace qelt {

class ChannelCatalog;
class MainState;

// The channels of the catalog as list rows.
class ChannelListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { channelRole = Qt::UserRole + 1, stampRole };
    explicit ChannelListModel(QObject* parent = nullptr);
    void setChannels(std::vector<VamoChannel> channels, bool loadingMore);
    const std::vector<VamoChannel>& channels() const { return m_channels; }
    const QString& stampAt(int row) const { return m_stamps[std::size_t(row)]; }
    bool hasBusyRow() const { return m_loadingMore; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<VamoChannel> m_channels;
    // The rows' times, worked out once per list rather than on every paint.
    std::vector<QString> m_stamps;
    bool m_loadingMore = false;
};

// The catalog's rows: each channel as the shared channel row, selected with the view's
// selection, inside the list's 4-point insets; the row after the list while a next page
// loads is a spinner.
class ChannelRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // A list view as the parent gets repainted when an avatar's picture arrives.
    explicit ChannelRowDelegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The time of the row, as the chat list shows it.
    static QString stamp(const VamoChannel& channel, Date now);

private:
    void takeTheme();
    void spin();
    RowPictures m_pictures;
    ChannelRowPainter m_row{m_pictures};
    // Turns the spinner while the loading row is drawn.
    mutable QTimer m_spin;
    int m_spinStep = 0;
};

class MacChannelsCatalog final : public QDialog {
    Q_OBJECT
public:
    static constexpr int searchDelayMs = 350;

    MacChannelsCatalog(ChannelCatalog& catalog, MainState& state, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QTimer& searchTimer() { return m_timer; }
    QListView* list() const { return m_list; }
    QLabel* errorLabel() const { return m_error; }
    ChannelListModel* model() const { return m_model; }
    QWidget* createForm() const { return m_form; }
    QPushButton* createButton() const { return m_create; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* slugField() const { return m_slug; }
    QLineEdit* descriptionField() const { return m_description; }
    // Asks for the next page when the last row is in view.
    void checkLastRow();
    // The search the pause after typing runs: the catalog for the field's text.
    void searchNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    ChannelCatalog& m_catalog;
    MainState& m_state;
    QTimer m_timer;
    QLineEdit* m_search = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_slug = nullptr;
    QLineEdit* m_description = nullptr;
    QPushButton* m_create = nullptr;
    QLabel* m_error = nullptr;
    QListView* m_list = nullptr;
    ChannelListModel* m_model = nullptr;
    // The last channel when the list was last published: a new last row that shows at
    // once, without scrolling, asks for the next page too.
    QString m_lastRowId;
};

} // namespace qelt
