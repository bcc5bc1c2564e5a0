#pragma once
// The placeholder page of a feature not there yet: the pane's header with its title,
// over a hammer and "Экран в разработке".

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QLabel;

namespace qelt {

class PaneNavigator;
class PaneScaffold;
class SymbolMark;

class PendingScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString notice = QStringLiteral("Экран в разработке");

    // The navigator of the pane stack the page is pushed on gives the header its back
    // and close buttons; none outside a stack.
    explicit PendingScreen(const QString& title, QWidget* parent = nullptr, PaneNavigator* navigator = nullptr);
    QString title() const { return m_title; }
    PaneScaffold* scaffold() const { return m_scaffold; }
    SymbolMark* hammer() const { return m_hammer; }
    QLabel* noticeLabel() const { return m_notice; }

private:
    void restyle();

    QString m_title;
    PaneScaffold* m_scaffold = nullptr;
    SymbolMark* m_hammer = nullptr;
    QLabel* m_notice = nullptr;
};

} // namespace qelt
