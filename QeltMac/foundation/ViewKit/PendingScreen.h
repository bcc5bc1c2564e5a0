#pragma once
// The placeholder page of a feature not there yet: its title, a hammer and "Экран в разработке".

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QLabel;

namespace qelt {

class SymbolMark;

class PendingScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString notice = QStringLiteral("Экран в разработке");

    explicit PendingScreen(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title; }
    SymbolMark* hammer() const { return m_hammer; }
    QLabel* noticeLabel() const { return m_notice; }

private:
    void restyle();

    QString m_title;
    SymbolMark* m_hammer = nullptr;
    QLabel* m_notice = nullptr;
};

} // namespace qelt
