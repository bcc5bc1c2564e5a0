#pragma once
// A page's content as one column centred in it: as wide as the page up to a maximum,
// the wrapped texts as wide as the column (so that each is asked its height at the
// width it really gets), every other widget centred in it.

#include <QtWidgets/QWidget>

#include <initializer_list>

class QVBoxLayout;

namespace qelt {

// Lays `children` out on `page` between two stretches, top to bottom, and answers the
// column's layout.
QVBoxLayout* setCentredColumn(QWidget* page, std::initializer_list<QWidget*> children, int maxWidth);

} // namespace qelt
