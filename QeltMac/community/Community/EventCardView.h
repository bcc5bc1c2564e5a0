#pragma once
// The events' cards as the card column paints them: a date badge, the title, the time and
// place, the family, the description and the three answers, with the administrators' menu;
// and what a page does with them: an answer sent through the page's port (moved back on
// failure, the server's text in the page's notice), the menu's details, archive and
// deletion behind their confirmation.

#include "CommunityServices/CommunityPorts.h"
#include "SectionKit/CardColumnView.h"
#include "SectionKit/SectionMenus.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

namespace qelt {

class Toast;

class EventCardView final : public CardColumnModel {
public:
    struct Metrics {
        static constexpr int padding = 14, gap = 10, badgeWidth = 48, badgePadding = 6, badgeSidePadding = 4,
                             menuSide = 28, rsvpMaxWidth = 480, rsvpHeight = 32, rsvpSpacing = 8, checkGap = 4;
        static constexpr double checkPoints = 11;
    };
    static QString rsvpZone(EventRSVP rsvp) { return QStringLiteral("rsvp:") + rawValue(rsvp); }
    static inline const QString menuZone = QStringLiteral("menu");

    void setEvents(const QList<FamilyEvent>& events);
    void setBusy(const QSet<QString>& busy) { m_busy = busy; }
    void setAdmin(bool isAdmin);
    void setTimeZone(const QTimeZone& zone);
    const QList<FamilyEvent>& events() const { return m_events; }
    const FamilyEvent* event(const QString& id) const;

    int count() const override { return int(m_events.size()); }
    QString key(int index) const override { return m_events[index].id; }
    quint64 revision(int index) const override;
    CardLayout layout(int index, int width) const override;
    void paint(int index, QPainter& painter, const QRect& card, const CardLayout& layout,
               const CardPaintState& state) const override;
    QString summary(int index) const override;

private:
    QList<FamilyEvent> m_events;
    QHash<QString, quint64> m_revisions;
    quint64 m_next = 1;
    quint64 m_common = 0;
    QSet<QString> m_busy;
    bool m_admin = false;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
};

// The card's answers and menu for one page over its port; the port's notices go to the
// page's toast.
class EventCardActions final : public QObject {
    Q_OBJECT
public:
    EventCardActions(std::shared_ptr<EventsPort> port, QWidget* page, Toast* toast,
                     std::function<void(const FamilyEvent&)> openDetails);

    // Wires a column over a model: answers, the menu zone and the context menu.
    void attach(CardColumnView* column, const EventCardView* model, std::function<bool()> isAdmin);
    void rsvp(const QString& eventId, EventRSVP answer);
    std::vector<SectionMenuItem> menuItems(const FamilyEvent& event);
    void confirm(const SectionConfirm& value);
    // What the confirmation runs.
    void perform(const SectionConfirm& value);
    const std::optional<SectionConfirm>& pending() const { return m_pending; }

private:
    std::shared_ptr<EventsPort> m_port;
    QPointer<QWidget> m_page;
    std::function<void(const FamilyEvent&)> m_openDetails;
    std::optional<SectionConfirm> m_pending;
};

} // namespace qelt
