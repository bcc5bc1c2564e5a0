#pragma once
// Web and mail addresses opened anywhere in the program (QDesktopServices::openUrl) go
// to the desktop's opener through OutsideOpener, and one that nothing could open is
// told, as a file that cannot be opened is: as the toast of the chat around the focused
// widget (MediaToast), else in a notice over the active window.

#include "Shell/OutsideOpener.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace qelt {

class OutsideLinks : public QObject {
    Q_OBJECT
public:
    static inline const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};

    // Takes the schemes' addresses from QDesktopServices until it goes.
    explicit OutsideLinks(QString program = OutsideOpener::defaultProgram,
                          std::chrono::milliseconds wait = OutsideOpener::settle, QObject* parent = nullptr);
    ~OutsideLinks() override;

    static QString failedText(const QUrl& url);

public Q_SLOTS:
    void open(const QUrl& url);

Q_SIGNALS:
    // Once the opener has answered.
    void answered(const QUrl& url, bool opened);

private:
    void tell(const QUrl& url);

    QString m_program;
    std::chrono::milliseconds m_wait;
};

} // namespace qelt
