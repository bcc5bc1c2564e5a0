#pragma once
// The placeholder page of a feature not there yet: its title, a hammer and "Экран в разработке".

#include <QtCore/QString>
#include <QtWidgets/QWidget>

namespace qelt {

class PendingScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString notice = QStringLiteral("Экран в разработке");

    explicit PendingScreen(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

} // namespace qelt
