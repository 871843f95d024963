#pragma once

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace quibbet {

class ReportStore;

// Keeps a set of workspace files from any clean-up for as long as it lives.
// Move-only; an empty hold holds nothing.
class FileHold {
public:
    FileHold() = default;
    FileHold(FileHold&& other) noexcept;
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    ~FileHold();

    bool isEmpty() const { return m_id == 0; }
    // Replaces the files held, keeping the owner.
    void update(const QStringList& names);
    void release();

private:
    friend class ReportStore;
    explicit FileHold(quint64 id) : m_id(id) {}
    quint64 m_id = 0;
};

// The one owner of the report files in the workspace folder. It knows which
// files the live reports, their backups and the running publications hold;
// the drafts on disk are read through the registered reader. Nothing else
// deletes report files.
class ReportStore {
public:
    // Every file the drafts of a workspace folder reference, or none when a
    // draft cannot be read (then anything may be needed, and nothing is
    // deleted).
    using DraftReferences = std::function<std::optional<QStringList>(const QString& workspaceFolder)>;

    static ReportStore& instance();

    // Holds `names` (attachment file names; a screenshot's edited image,
    // editor state and their backups come with it) for `owner`, which says
    // who holds them ("draft:<name>" for a draft open on screen).
    [[nodiscard]] FileHold hold(const QString& owner, const QStringList& names);
    bool isHeldBy(const QString& owner) const;
    // The owner a draft open for editing holds its files under.
    static QString draftOwner(const QString& draftName);

    // Every file name a live hold keeps, derived names included.
    QSet<QString> heldNames() const;
    // A file and the names the editor derives from it; the backups of a
    // reopened draft's edits only when asked.
    static QStringList withDerivedNames(const QString& fileName, bool withBackups = false);

    void setDraftReferences(DraftReferences references);

    // Deletes every plain file in the workspace folder that no draft and no
    // hold references. Nothing is deleted without a draft reader, or when a
    // draft cannot be read. Runs whole after the folder is known, so nothing
    // can take or let go of a file halfway through.
    QCoro::Task<void> clearUnusedFiles();
    // Deletes these files (and the names derived from them) unless a live
    // hold keeps them: the files of a deleted draft or an expired discard.
    QCoro::Task<void> deleteUnlessHeld(QStringList names);

private:
    friend class FileHold;
    struct Entry {
        QString owner;
        QStringList names;
    };
    ReportStore() = default;

    QHash<quint64, Entry> m_holds;
    quint64 m_nextId = 1;
    DraftReferences m_draftReferences;
};

}  // namespace quibbet
