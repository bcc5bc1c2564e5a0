#pragma once
// Hands an address to the desktop's opener (xdg-open) and tells whether it was taken.
// The opener says "no method available" only on its error stream and in its exit
// status, so the answer waits for it: no program to start or a non-zero exit is a
// failure; an opener still running after the settle time (it may wait for the browser
// it started) has taken the address. The address goes as a program argument, never
// through a shell. Main thread; nothing blocks.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <chrono>

namespace qelt::OutsideOpener {

inline const QString defaultProgram = QStringLiteral("xdg-open");
inline constexpr std::chrono::milliseconds settle{8000};

QCoro::Task<bool> open(QUrl url, QString program = defaultProgram, std::chrono::milliseconds wait = settle);

} // namespace qelt::OutsideOpener
