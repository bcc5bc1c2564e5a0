#pragma once
// The panel about one participant: avatar and name, then the actions (write, full screen,
// profile, and for a moderator mute and remove) and a line on the link to that person.
// Rights are the call screen's: an action it does not pass has no row. Removal asks
// first. Main thread only.

#include "CallPorts/CallLinkReport.h"
#include "CallScreen/CallScreenModel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QMessageBox;
class QVBoxLayout;

namespace qelt {

class CallAvatarWidget;
class CallSymbolButton;

class ParticipantSheet final : public QWidget {
    Q_OBJECT
public:
    static inline const QString muteText = QStringLiteral("Выключить микрофон участника");
    static inline const QString removeText = QStringLiteral("Удалить из конференции");
    static inline const QString confirmTitle = QStringLiteral("Удалить участника из конференции?");
    static inline const QString confirmCancel = QStringLiteral("Отмена");
    static inline const QString confirmRemove = QStringLiteral("Удалить");

    struct Actions {
        std::function<void()> onWrite;
        std::function<void()> onFullscreen;
        std::function<void()> onProfile;
        std::function<void()> onClose;
        bool showsProfile = true;
        // Empty: no row.
        std::function<void()> onMute;
        std::function<void()> onRemove;
    };

    ParticipantSheet(CallUI::ScreenModel::Tile tile, LinkGrade link, Actions actions, QWidget* parent = nullptr);

    const CallUI::ScreenModel::Tile& tile() const { return m_tile; }
    void setTile(CallUI::ScreenModel::Tile tile);
    void setLink(LinkGrade link);
    // The rows' texts in order, the link line last.
    QStringList rowTexts() const;
    // The row showing `text`, if any.
    QWidget* row(const QString& text) const;
    CallSymbolButton* closeButton() const { return m_close; }
    // The removal's question while it shows.
    QMessageBox* confirmation() const;
    bool confirmRemoval() const;
    // The name in the header, cut after two lines.
    QStringList headerLines() const;
    // The header's name as assistive technology reads it: a heading over the painted text.
    QWidget* nameElement() const { return m_nameMark; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void askRemoval();
    void arrangeHeader();
    int headerHeight() const;
    // Where the header's name is painted.
    QRectF nameRect() const;

    CallUI::ScreenModel::Tile m_tile;
    LinkGrade m_link;
    Actions m_actions;
    CallSymbolButton* m_close;
    CallAvatarWidget* m_avatar;
    QWidget* m_nameMark;
    QVBoxLayout* m_rows;
    QWidget* m_linkRow = nullptr;
    // Cleared by the box's own going: a child, it goes inside this sheet's destructor, where
    // no slot of the sheet may run.
    QPointer<QMessageBox> m_confirm;
};

} // namespace qelt
