#pragma once
// The narrow strip at the window's left edge: one button per section, count badges
// on the chats, calls and statuses, and the signed-in user's avatar at the bottom.
// The rail paints its buttons itself, with its one painter.
// A click selects a section; a second click on the selected chats button opens or
// closes the chat filter panel instead. Counts are given by the stores' wiring.

#include "Chats/ChatSummary.h"
#include "MainState/MainState.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/UserAvatar.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <map>
#include <optional>
#include <vector>

namespace qelt {

class CountBadge;
class UserAvatar;

class SectionButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 40;
    static constexpr double kIconPoints = 17;

    SectionButton(MainState::Section section, QWidget* parent = nullptr);
    MainState::Section section() const { return m_section; }
    static QString symbolName(MainState::Section section);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The badge's text, none for no badge.
    void setBadge(const std::optional<QString>& text);
    CountBadge* badge() const { return m_badge; }
    QSize sizeHint() const override { return {kSide, kSide}; }
    // Draws the button where it lies in the rail, with the rail's painter.
    void paintFace(QPainter& painter);
    // The icon its next paint draws, for drawing it ahead.
    KitIcons::Ahead iconAhead() const;

protected:
    // The rail draws the button (paintFace); an update still repaints the rail under it.
    void paintEvent(QPaintEvent*) override {}
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void placeBadge();
    QRectF iconBox() const;
    QColor ink() const;
    // Semibold while selected, as the selected section stands out.
    KitIcons::Weight iconWeight() const;

    struct Face {
        bool selected;
        QRgb plate, ink;
        friend bool operator==(const Face&, const Face&) = default;
    };

    MainState::Section m_section;
    bool m_selected = false;
    CountBadge* m_badge = nullptr;
    PaintCache::Kept<Face> m_face;
};

class SectionRail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 60;

    explicit SectionRail(MainState& state, QWidget* parent = nullptr);

    // What the badges count.
    void setChats(const std::optional<std::vector<ChatSummary>>& chats);
    void setMissedCalls(qint64 count);
    void setStatuses(qint64 count);
    // The signed-in user's photo and initials (the rail sets the size); an empty input
    // shows the placeholder.
    void setAvatar(UserAvatarInput avatar);
    // Whether the own profile opens from the avatar; until it does, the avatar only
    // shows who is signed in.
    void setProfileAvailable(bool available);

    SectionButton* button(MainState::Section section) const { return m_buttons.at(section); }
    QAbstractButton* avatarButton() const { return m_avatarButton; }

Q_SIGNALS:
    // The avatar was clicked: the own profile is to open.
    void profileRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void clicked(MainState::Section section);
    void refresh();

    MainState& m_state;
    std::map<MainState::Section, SectionButton*> m_buttons;
    QAbstractButton* m_avatarButton = nullptr;
    UserAvatar* m_avatar = nullptr;
    std::optional<std::vector<ChatSummary>> m_chats;
    qint64 m_missedCalls = 0;
    qint64 m_statuses = 0;
};

} // namespace qelt
