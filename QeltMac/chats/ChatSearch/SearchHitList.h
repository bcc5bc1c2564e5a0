#pragma once
// The found messages of the search window as one painted list: a model of the hits
// and the query they were found for, a delegate that paints each as a SearchHitRow,
// and a view as tall as its rows (the results area around it scrolls), which tells
// which hit was chosen.

#include "ChatSearch/SearchHitRow.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>

#include <vector>

namespace qelt {

class RoundPhotos;

class SearchHitModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Resets the rows only when the hits or the query changed.
    void setHits(const std::vector<MessageSearchHit>& hits, const QString& query);
    const std::vector<MessageSearchHit>& hits() const { return m_hits; }
    const QString& query() const { return m_query; }
    const MessageSearchHit* hit(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<MessageSearchHit> m_hits;
    QString m_query;
};

class SearchHitDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    SearchHitDelegate(const SearchHitModel& model, QObject* parent = nullptr);

    // The layout of a row at a width, made once per hit, width, query and time shown.
    const SearchHitRow::Layout& layoutOf(int row, double width) const;
    // The width every row is laid out at: the view's.
    void setWidth(double width) { m_width = width; }
    double width() const { return m_width; }
    void invalidate();

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void photoArrived();

private:
    const SearchHitModel& m_model;
    mutable std::optional<SearchHitRow::Looks> m_looks;
    mutable QHash<QString, SearchHitRow::Layout> m_layouts;
    RoundPhotos* m_photos;
    double m_width = 320;
};

class SearchHitList final : public QListView {
    Q_OBJECT
public:
    explicit SearchHitList(QWidget* parent = nullptr);

    SearchHitModel& model() const { return *m_model; }
    SearchHitDelegate& delegate() const { return *m_delegate; }
    void setHits(const std::vector<MessageSearchHit>& hits, const QString& query);
    // The rows' total height at the view's width.
    int rowsHeight() const;
    // Whether the last row shows inside `area` (in the view's coordinates).
    bool lastRowIntersects(const QRect& area) const;

Q_SIGNALS:
    void chosen(const MessageSearchHit& hit);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    SearchHitModel* m_model;
    SearchHitDelegate* m_delegate;
    int m_laidOutWidth = -1;
};

} // namespace qelt
