#pragma once
// The polls' cards as the card column paints them: the question, the total and the
// deadline (or «Закрыто»), one row per option (shares, percentages and voters once results
// show), «Свой вариант» when own answers are allowed, the voters note and the
// administrators' menu.

#include "Polls/Poll.h"
#include "SectionKit/CardColumnView.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace qelt {

class PollCardModel final : public CardColumnModel {
public:
    static QString optionZone(const QString& optionId) { return QStringLiteral("option:") + optionId; }
    static inline const QString customZone = QStringLiteral("custom");
    static inline const QString menuZone = QStringLiteral("menu");

    void setPolls(const QList<Poll>& polls);
    void setBusy(const QSet<QString>& busy);
    void setAdmin(bool isAdmin);
    const QList<Poll>& polls() const { return m_polls; }
    const Poll* poll(const QString& id) const;

    int count() const override { return int(m_polls.size()); }
    QString key(int index) const override { return m_polls[index].id; }
    quint64 revision(int index) const override;
    CardLayout layout(int index, int width) const override;
    void paint(int index, QPainter& painter, const QRect& card, const CardLayout& layout,
               const CardPaintState& state) const override;
    QString summary(int index) const override;

private:
    QList<Poll> m_polls;
    QHash<QString, quint64> m_revisions;
    quint64 m_next = 1;
    quint64 m_common = 0;
    QSet<QString> m_busy;
    bool m_admin = false;
};

} // namespace qelt
