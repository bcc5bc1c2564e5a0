#pragma once
// The side-panel state of one chat pane, made with the pane and gone with it. For
// now it holds whether the chat's info column is open; the column and the header
// follow infoOpenChanged.

#include <QtCore/QObject>

namespace qelt {

class ChatPanels final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool infoOpen() const { return m_infoOpen; }
    void setInfoOpen(bool open);
    void toggleInfo() { setInfoOpen(!m_infoOpen); }

Q_SIGNALS:
    void infoOpenChanged(bool open);

private:
    bool m_infoOpen = false;
};

} // namespace qelt
