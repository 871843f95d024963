/*
 * Turns names into path components and joins them. safeFolderName rewrites a troublesome name so
 * that it can be used, isPlainFileName only accepts or rejects one, and joinPath does neither
 * check, so its callers prepare the components first.
 */
#include "safe_names.h"

#include <QStringList>

namespace quibbet {

QString safeFolderName(const QString& name) {
    if (name == QLatin1String(".")) {
        return QStringLiteral("%2E");
    }
    if (name == QLatin1String("..")) {
        return QStringLiteral("%2E%2E");
    }
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        // Encoding "%" as well keeps different names apart: "a/b" becomes "a%2Fb", while a literal
        // "a%2Fb" becomes "a%252Fb".
        if (c == QLatin1Char('%')) {
            safe += QStringLiteral("%25");
        } else if (c == QLatin1Char('/')) {
            safe += QStringLiteral("%2F");
        } else if (c == QLatin1Char('\\')) {
            safe += QStringLiteral("%5C");
        } else if (c == QChar::Null) {
            safe += QStringLiteral("%00");
        } else {
            safe += c;
        }
    }
    return safe;
}

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

QString joinPath(std::initializer_list<QString> components) {
    QStringList parts;
    for (const QString& part : components) {
        // Skipping empty parts avoids doubled separators: {"a", "", "b"} gives "a/b". An empty
        // first part adds no leading "/".
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QLatin1Char('/'));
}

}  // namespace quibbet
