#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace quibbet::annotation {

// The editor's line icons, drawn in code so the component needs no assets:
// "back", "undo", "redo", "done", "close", "remove", "edit", "width",
// "fill-on", "fill-off", "redact", "solid", "pixelate", "resize", "align-left", "align-center",
// "align-right", "background-on", "background-off", "draw", "text", and the paint modes "freestyle", "arrow",
// "line", "rectangle", "circle", "dash-line".
QIcon toolIcon(const QString& name, const QColor& color = Qt::white, int size = 24);

}  // namespace quibbet::annotation
