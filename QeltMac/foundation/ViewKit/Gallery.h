#pragma once
// One window of every building block of the kit, for looking at them.

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

namespace qelt::ViewKitGallery {

// The gallery in the colours of the current theme.
QWidget* build(QWidget* parent = nullptr);

// Writes gallery-light.png and gallery-dark.png into the folder (made when missing)
// and answers the files written; the current theme is restored afterwards.
QStringList renderAll(const QString& folder);

} // namespace qelt::ViewKitGallery
