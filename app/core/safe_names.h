#pragma once

#include <QString>

namespace quibbet {

// Names that come from outside (a typed e-mail address, a site id, a name read
// from a draft file) and become part of a path.

// A folder name that stays one level below its parent: "/", "\" and "%" are
// percent-encoded, and "." / ".." become "%2E" / "%2E%2E". The empty text
// stays empty (the level is left out of the path).
QString safeFolderName(const QString& name);

// True for a plain file name: not empty, no separator, not "." or "..", no
// control character. Anything else must not be joined to a folder.
bool isPlainFileName(const QString& name);

// Joins non-empty components with "/".
QString joinPath(std::initializer_list<QString> components);

}  // namespace quibbet
