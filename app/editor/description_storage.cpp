/*
 * Moves notes between the working map and a redo list used as a stack.
 */
#include "description_storage.h"

namespace quibbet {

void DescriptionStorage::addNote(int number, const QString& note) {
    if (!tempDescription.contains(number)) {
        tempDescription.insert(number, note);
    }
}

bool DescriptionStorage::undo() {
    if (tempDescription.isEmpty()) {
        return false;
    }
    // QMap sorts by key, so the last entry has the highest number: with 1, 2 and 3 kept, 3 goes
    // first.
    const auto newest = std::prev(tempDescription.end());
    m_redo.append({newest.key(), newest.value()});
    tempDescription.erase(newest);
    return true;
}

bool DescriptionStorage::redo() {
    if (m_redo.isEmpty()) {
        return false;
    }
    const QPair<int, QString> entry = m_redo.takeLast();
    tempDescription.insert(entry.first, entry.second);
    return true;
}

}  // namespace quibbet
