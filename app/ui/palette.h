#pragma once

#include <QColor>

namespace quibbet::ui {

// Brand colour: primary colour and the default page background.
inline QColor brandColor() {
    return QColor::fromRgba(0xFF595FF0);
}

}  // namespace quibbet::ui
