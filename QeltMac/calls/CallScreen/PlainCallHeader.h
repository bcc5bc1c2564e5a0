#pragma once
// A plain header for the call screen: the call's title over its status line. It stands
// where the full header goes until that is given. Main thread only.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;

namespace qelt {

class CallScreenState;

class PlainCallHeader final : public QWidget {
    Q_OBJECT
public:
    // The call outlives it; `title` is read on every change of the call.
    PlainCallHeader(CallScreenState& call, std::function<QString()> title, QWidget* parent = nullptr);

    void refresh();

private:
    QPointer<CallScreenState> m_call;
    const std::function<QString()> m_titleOf;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
};

} // namespace qelt
