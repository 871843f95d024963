#pragma once

#include <QString>

namespace quibbet {

// Read-only files the program ships (the font files). They sit at one place
// relative to the program: /usr/bin/quibbet reads /usr/share/quibbet, and a
// program in the build tree (build/bin) reads build/share/quibbet, which the
// build fills the same way. So the program never depends on the folder it was
// built in, and an installed copy never reads a checkout.
class DataFiles {
public:
    // The data folder of a program that lives in `programFolder`.
    static QString folderFor(const QString& programFolder);
    // `relative` (e.g. "fonts/ubuntu-latin-400-normal.woff") in that folder,
    // or empty when no such file is there.
    static QString locate(const QString& relative, const QString& programFolder);
    // The same for the running program.
    static QString locate(const QString& relative);
};

}  // namespace quibbet
