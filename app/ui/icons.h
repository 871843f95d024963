#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace quibbet::ui {

// One of the app's line icons (":/assets/<name>.svg") drawn at `size` logical
// pixels in one colour, sharp on high-density screens.
QPixmap tintedIcon(const QString& name, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// One of the app's own PNG pictures (":/assets/<name>.png"). It is decoded as
// PNG without asking each image-format plugin whether it knows the file (which
// loads every one of them), and, given the size it is shown at in logical
// pixels, kept only at that size (in proportion) for the screens' density.
QPixmap bundledPicture(const QString& name, QSize shownSize = {});

}  // namespace quibbet::ui
