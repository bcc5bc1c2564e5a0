#pragma once
// Whether the own profile sheet is shown on the main window, and the pages behind the
// sheet's root page. Main thread only.

#include <QtCore/QObject>

namespace qelt {

// The pages the profile page leads to; `families` is never pushed: it leaves the sheet
// for the main window's families section.
enum class ProfileScreen { personal, security, families, relatives };

class ProfileRouter final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isOpen() const { return m_isOpen; }
    // Publishes only a real change.
    void setOpen(bool open);

Q_SIGNALS:
    void isOpenChanged(bool open);

private:
    bool m_isOpen = false;
};

} // namespace qelt
