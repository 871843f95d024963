#pragma once

#include <QString>

namespace quibbet {

// The user's XDG base folders as the desktop itself reads them: the variable
// when it holds an absolute path, otherwise its default under $HOME.
QString xdgConfigHome();
QString xdgStateHome();

}  // namespace quibbet
