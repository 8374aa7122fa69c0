#pragma once

#include "common/Result.h"
#include "io/FileStamp.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace trellowind {

// One kept version of a file. `number` never changes and is never reused: the first version
// ever kept is 1, the next 2, whatever the bounds have removed since.
struct KeptVersion
{
    int number = 0;
    qint64 timeMs = 0;        // when it was replaced, milliseconds since 1970 (UTC)
    QString command;          // what replaced it
    std::uint64_t lines = 0;  // as the file counts them: a last line without a break counts
    std::uint64_t size = 0;   // bytes, as the file held them
    std::uint64_t stored = 0; // bytes on disk, compressed
    std::uint64_t fingerprint = 0;
    // 0: compressed on its own. Else the number of the next newer version, whose bytes this one
    // was compressed against: consecutive versions of a hosts file share nearly every line, so
    // such a version takes a few kilobytes where a whole one takes megabytes.
    int base = 0;
};

// The last version read, which the next read may be compressed against: reading the versions
// newest first with one cache decompresses each once.
struct VersionReadCache
{
    int number = 0;
    std::string bytes;
};

class SafeFileWriter;
class DeltaBase;

// The newest version compressed again against the bytes of the file a write replaces
// (VersionStore::storePreviousAgainst), beside that write: the bulk of keeping a version. The
// index names it so in the change that records those bytes as the next version
// (StagedVersion::adopt, VersionStore::record).
struct StoredPrevious
{
    StoredPrevious();
    StoredPrevious(StoredPrevious&&) noexcept;
    StoredPrevious& operator=(StoredPrevious&&) noexcept;
    ~StoredPrevious();

    bool done = false;         // decided, whether or not anything is to change
    int next = 0;              // the number the index would give the next version
    std::uint64_t size = 0;    // of the bytes it was compressed against
    std::uint64_t against = 0; // their fingerprint
    FileStamp stamp;           // of the file they were read from, when they were
    int number = 0;            // the version's own, 0 when it stays as it is
    int base = 0;              // the base it takes: the next version's number, or 0 (whole)
    std::uint64_t fingerprint = 0;
    std::uint64_t was = 0; // its stored size when it was read
    std::uint64_t stored = 0;
    std::unique_ptr<SafeFileWriter> file;
};

// A version compressed into its file but not yet named by the index (VersionStore::stageFile):
// the file is synced under a staging name and takes its place only when recorded, so a write
// that is abandoned, or that finds another text to replace, leaves nothing behind.
struct StagedVersion
{
    StagedVersion();
    StagedVersion(StagedVersion&&) noexcept;
    StagedVersion& operator=(StagedVersion&&) noexcept;
    ~StagedVersion();

    // Takes `kept` to be recorded with this version, if it was compressed against this
    // version's very bytes and the index has not moved on since. Else it is dropped, its file
    // with it.
    bool adopt(StoredPrevious kept);

    bool missing = false; // there was no file to keep
    FileStamp stamp;      // of the file as it was read
    int number = 0;       // the number the index would give it when it was read
    std::uint64_t lines = 0;
    std::uint64_t size = 0;
    std::uint64_t stored = 0;
    std::uint64_t fingerprint = 0;
    std::unique_ptr<SafeFileWriter> file;
    StoredPrevious previous;
};

// How many versions are kept, and how much of the disk they may take; the oldest go first.
// The newest version always stays, however large.
struct VersionLimits
{
    int versions = 50;
    std::uint64_t bytes = std::uint64_t(200) << 20;
};

// The versions of one file, each compressed with zstd in a file of its own, and an index that
// lists them in the order they were kept. Every file is written through SafeFileWriter; the
// index is written last, so a version it names is always whole on disk. A damaged index or
// version is reported and left as it is.
class VersionStore
{
public:
    explicit VersionStore(QString directory);

    // Oldest first. A missing index is an empty history.
    Result<std::vector<KeptVersion>> versions() const;
    // The version the file was last brought back to by an undo or a redo, 0 when a command
    // wrote the file since.
    Result<int> position() const;
    Status setPosition(int number);

    // Keeps `bytes` as the newest version, unless they are those of the newest version: then
    // nothing is added. A write that moves along the versions (`moving`: undo, redo) compares
    // them with the version at the position instead, which the file should still hold. The
    // position goes back to 0. Returns the number kept, or 0.
    Result<int> keep(std::string_view bytes, const QString& command, qint64 timeMs,
                     const VersionLimits& limits, bool moving = false);
    // Compresses the file at `path` as it is now into a version's file of its own, a block at
    // a time (little memory whatever its size), without naming it in the index. Stops with
    // ErrorKind::Cancelled once `stop` is set. A missing file stages nothing (`missing`).
    Result<StagedVersion> stageFile(const std::string& path,
                                    const std::atomic<bool>* stop = nullptr) const;
    Result<StagedVersion> stageBytes(std::string_view bytes) const;
    // Names `staged` in the index as the newest version, as keep() does, unless it holds the
    // newest version's bytes (then it is dropped and 0 returned). Fails with ErrorKind::Refused,
    // leaving everything as it was, when the index gave its number to another version since.
    // `indexSaved` is called once the index names the version, before the newest version but
    // one's file changes.
    Result<int> record(StagedVersion staged, const QString& command, qint64 timeMs,
                       const VersionLimits& limits, bool moving = false,
                       const std::function<void()>& indexSaved = {});
    // Compresses the newest version again against `bytes`, the next version's content, or on
    // its own more tightly once its chain is as long as it may be, into a file of its own that
    // record() puts in place. Gives up, changing nothing, once `stop` is set; a version it
    // cannot read stays as it is.
    Result<StoredPrevious> storePreviousAgainst(std::string_view bytes,
                                                const std::atomic<bool>* stop = nullptr) const;
    // As storePreviousAgainst, with the bytes of the file at `path` as they are now. When
    // `staged` was read from that file and its stamp is still the file's, its fingerprint is
    // taken for theirs instead of reading them all once more.
    Result<StoredPrevious> storePreviousAgainstFile(const std::string& path,
                                                    const std::atomic<bool>* stop = nullptr,
                                                    const StagedVersion* staged = nullptr) const;
    // Stores the newest version but one against the newest, when that makes it smaller and its
    // chain of such versions stays short (else on its own, more tightly), after the write that kept
    // it, when that was not done beside the write (storePreviousAgainst). The index names the new
    // way before the file changes, and until it does the whole version there reads the same way.
    // Gives up, changing nothing, once `stop` is set. `indexSaved` is called between the two steps.
    Status storeAgainstNewest(const std::atomic<bool>* stop = nullptr,
                              const std::function<void()>& indexSaved = {}) const;

    // The bytes of version `number`, checked against what was kept.
    Result<std::string> read(int number, VersionReadCache* cache = nullptr) const;

    const QString& directory() const { return m_directory; }
    QString indexPath() const;
    QString versionPath(int number) const;

    static std::uint64_t fingerprintOf(std::string_view bytes);
    static std::uint64_t lineCount(std::string_view bytes);

private:
    struct Index
    {
        int next = 1;
        int position = 0;
        std::vector<KeptVersion> versions;
    };
    Result<Index> loadIndex() const;
    Result<std::string> readFrom(const Index& index, int number, VersionReadCache* cache) const;
    // Compresses the blocks `next` gives (an empty one at the end), `size` bytes in all.
    Result<StagedVersion> stage(const std::function<Result<std::string_view>()>& next,
                                std::uint64_t size, const std::atomic<bool>* stop) const;
    Status saveIndex(const Index& index) const;
    // Compresses `v`, a version kept whole, again into `file`, synced: against `base`, or on
    // its own when there is none. The bytes written; 0 when that is no smaller than `v` is
    // stored now, `v` cannot be read, or `stop` was set.
    Result<std::uint64_t> storeAgain(const KeptVersion& v, const DeltaBase* base,
                                     SafeFileWriter& file, const std::atomic<bool>* stop) const;
    // `fingerprint`: that of `bytes`, when known.
    Result<StoredPrevious> storePreviousAgainstBase(const DeltaBase& bytes,
                                                    const std::atomic<bool>* stop,
                                                    std::optional<std::uint64_t> fingerprint) const;

    QString m_directory;
};

} // namespace trellowind
