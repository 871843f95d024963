#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace quibbet::ui {

// One of the app's line icons (":/assets/<name>.svg") drawn at `size` logical
// pixels in one colour, sharp on high-density screens.
QPixmap tintedIcon(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);

}  // namespace quibbet::ui
