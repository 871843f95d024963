/*
 * Decides which workspace files may be deleted, by keeping a table of live holds. A FileHold is a
 * handle to one table entry: it changes the entry's names while it lives and removes the entry
 * when released, reassigned or destroyed. Both clean-ups wait for the folder first and then read
 * the table, so holds taken during the wait count.
 */
#include "report_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/logging.h"
#include "core/safe_names.h"
#include "user_directory.h"

namespace quibbet {

// The source is left with id 0, so a single object ever removes the entry.
FileHold::FileHold(FileHold&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

FileHold& FileHold::operator=(FileHold&& other) noexcept {
    if (this != &other) {
        release();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

FileHold::~FileHold() {
    release();
}

void FileHold::update(const QStringList& names) {
    if (m_id != 0) {
        ReportStore::instance().m_holds[m_id].names = names;
    }
}

void FileHold::release() {
    if (m_id != 0) {
        ReportStore::instance().m_holds.remove(m_id);
        // Resetting the id makes a second release, such as the destructor's after an explicit one,
        // do nothing.
        m_id = 0;
    }
}

ReportStore& ReportStore::instance() {
    static ReportStore store;
    return store;
}

FileHold ReportStore::hold(const QString& owner, const QStringList& names) {
    // Ids start at 1 because 0 marks an empty hold. An owner may have several entries, and
    // isHeldBy() stays true until the last is gone.
    const quint64 id = m_nextId++;
    m_holds.insert(id, Entry{owner, names});
    return FileHold(id);
}

bool ReportStore::isHeldBy(const QString& owner) const {
    for (const Entry& entry : m_holds) {
        if (entry.owner == owner) {
            return true;
        }
    }
    return false;
}

QString ReportStore::draftOwner(const QString& draftName) {
    return QStringLiteral("draft:") + draftName;
}

QStringList ReportStore::withDerivedNames(const QString& fileName, bool withBackups) {
    if (!isPlainFileName(fileName)) {
        return {};
    }
    const QFileInfo info(fileName);
    QStringList names{fileName};
    // With backups, "3.png" gives 3.png, 3_edited.png, 3.json, 3_edited.bak.png and 3.bak.json;
    // "3.PNG" or "3.jpg" gives only itself.
    if (info.suffix() == QLatin1String("png")) {  // exactly "png", as the editor writes it
        const QString base = info.completeBaseName();
        names << base + QStringLiteral("_edited.png") << base + QStringLiteral(".json");
        if (withBackups) {
            names << base + QStringLiteral("_edited.bak.png") << base + QStringLiteral(".bak.json");
        }
    }
    return names;
}

QSet<QString> ReportStore::heldNames() const {
    QSet<QString> names;
    for (const Entry& entry : m_holds) {
        for (const QString& name : entry.names) {
            // Holds may list full paths, but the clean-ups compare bare file names.
            const QString plain = QFileInfo(name).isAbsolute() ? QFileInfo(name).fileName() : name;
            for (const QString& derived : withDerivedNames(plain, true)) {
                names.insert(derived);
            }
        }
    }
    return names;
}

void ReportStore::setDraftReferences(DraftReferences references) {
    m_draftReferences = std::move(references);
}

QCoro::Task<void> ReportStore::clearUnusedFiles() {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    // From here to the end nothing awaits: no screen or publication can take
    // or let go of a file between reading who needs what and deleting.
    if (!m_draftReferences) {
        qCWarning(lcCore) << "Skipped clearing unused report files: nothing reads the drafts";
        co_return;
    }
    const std::optional<QStringList> drafts = m_draftReferences(folder);
    if (!drafts) {
        co_return;  // the reader said which draft it could not read
    }
    QSet<QString> keep = heldNames();
    for (const QString& name : *drafts) {
        // Backups are not asked for here, so a backup survives through a live hold and not through
        // a draft's reference.
        for (const QString& derived : withDerivedNames(name)) {
            keep.insert(derived);
        }
    }
    const QStringList all =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : all) {
        const QString path = folder + QLatin1Char('/') + name;
        // The isFile() test leaves subfolders alone, among them the drafts folder.
        if (!keep.contains(name) && QFileInfo(path).isFile()) {
            QFile::remove(path);
        }
    }
}

QCoro::Task<void> ReportStore::deleteUnlessHeld(QStringList names) {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    // Only holds are checked, not the drafts on disk, so the caller must know that no other draft
    // still needs these files.
    const QSet<QString> held = heldNames();
    for (const QString& name : names) {
        for (const QString& derived : withDerivedNames(name)) {
            const QString path = folder + QLatin1Char('/') + derived;
            if (!held.contains(derived) && QFileInfo(path).isFile()) {
                QFile::remove(path);
            }
        }
    }
}

}  // namespace quibbet
