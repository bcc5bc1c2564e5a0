#pragma once
// The user's text size for the whole application, kept in the device preferences
// and published so every font can follow it; it follows what another process stores
// under its key.

#include "Appearance/TextScale.h"

#include <QtCore/QObject>

namespace qelt {

class UserDefaults;

class TextScaleSetting : public QObject {
    Q_OBJECT
public:
    explicit TextScaleSetting(UserDefaults& defaults, QObject* parent = nullptr);

    TextScale scale() const { return m_scale; }

    // Snaps the value to a step; stores and publishes it when it differs.
    void set(double value);

public Q_SLOTS:
    // Follows what another part of the application stored under the key; never writes.
    void reload();

Q_SIGNALS:
    void scaleChanged(qelt::TextScale scale);

private:
    UserDefaults& m_defaults;
    TextScale m_scale;
};

} // namespace qelt
