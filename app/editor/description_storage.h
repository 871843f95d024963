#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace quibbet {

// The notes of one screenshot's markers while the marker tool is open:
// marker number -> note. The next marker's number is one more than the
// number of notes kept, so taking a note back with Undo gives its number to
// the next marker again.
class DescriptionStorage {
public:
    explicit DescriptionStorage(QMap<int, QString> notes = {})
        : descriptions(notes), tempDescription(std::move(notes)) {}

    // The map the tool was opened with; the working map once the tool is Done.
    QMap<int, QString> descriptions;
    // The working map.
    QMap<int, QString> tempDescription;

    int nextNumber() const { return int(tempDescription.size()) + 1; }
    // Keeps a note under `number`; a note already there stays.
    void addNote(int number, const QString& note);
    // A new marker makes the notes taken back for good.
    void clearRedo() { m_redo.clear(); }
    // Moves the newest note into the redo store; false when there is none.
    bool undo();
    // Moves the newest note of the redo store back; false when there is none.
    bool redo();
    bool canRedo() const { return !m_redo.isEmpty(); }
    void commit() { descriptions = tempDescription; }

private:
    QList<QPair<int, QString>> m_redo;
};

}  // namespace quibbet
