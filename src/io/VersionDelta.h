#pragma once

#include "common/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <QString>
#include <string_view>

namespace trellowind {

// The bytes a version is compressed against (the next newer version's), read a range at a
// time: from memory, or from a file that is never held whole.
class DeltaBase
{
public:
    virtual ~DeltaBase() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` with `size` bytes from `offset`; false when they cannot be read.
    virtual bool read(std::uint64_t offset, char* out, std::size_t size) const = 0;
};

class MemoryBase final : public DeltaBase
{
public:
    explicit MemoryBase(std::string_view bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    bool read(std::uint64_t offset, char* out, std::size_t size) const override;

private:
    std::string_view m_bytes;
};

// An open file, read with pread: the pages are in the cache, and copying a few of them at a
// time costs none of the memory a mapping of the whole file would.
class FileBase final : public DeltaBase
{
public:
    FileBase(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    bool read(std::uint64_t offset, char* out, std::size_t size) const override;

private:
    int m_fd;
    std::uint64_t m_size;
};

// Fills `out` with at most `room` bytes of the version being stored: 0 at its end.
using VersionPieces = std::function<Result<std::size_t>(char* out, std::size_t room)>;
// Takes the compressed bytes as they are made; false stops the compressing (ErrorKind::Cancelled).
using PackedSink = std::function<bool(std::string_view packed)>;

// Compresses what `next` gives, `size` bytes in all, against `base` a piece at a time, in little
// memory whatever the sizes: each piece of lines becomes a zstd frame whose prefix is the stretch
// of `base` that piece lines up with, named by a skippable frame before it. Consecutive versions of
// a hosts file share most of their lines, mostly in the same order, so each piece is found in
// `base` where the one before it ended, or by its first lines nearby; pieces that line up with
// nothing (after a sort) are compressed on their own. Stops with ErrorKind::Cancelled once
// `stop` is set.
Status compressAgainstBase(const VersionPieces& next, std::uint64_t size, const DeltaBase& base,
                           const PackedSink& sink, const std::atomic<bool>* stop = nullptr);

// Compresses what `next` gives, `size` bytes in all, as one zstd frame of its own with a
// small window, so that reading it back a piece at a time takes little memory too.
Status compressWhole(const VersionPieces& next, std::uint64_t size, const PackedSink& sink,
                     const std::atomic<bool>* stop = nullptr);

// A version kept as it is, not compressed (the newest, copied beside the write that replaces
// it): a header of kRawHeaderSize bytes, a skippable zstd frame that names its length, then
// its bytes.
constexpr std::size_t kRawHeaderSize = 24;
void writeRawHeader(char* out, std::uint64_t length);
// The length a raw version's header names; nothing when `head` (at least kRawHeaderSize bytes
// of it) is no such header.
std::optional<std::uint64_t> rawLength(std::string_view head);

// Whether `packed` was made by compressAgainstBase.
bool isPieceDelta(std::string_view packed);
// Decompresses what compressAgainstBase made into `out`, exactly `size` bytes, with all of
// `base` at hand. An error text, or nothing.
std::optional<QString> decompressPieces(std::string_view packed, std::string_view base, char* out,
                                        std::size_t size);

// Reads a version kept whole from its file a piece at a time (VersionPieces): raw, or one zstd
// frame. Frames whose window is larger than a megabyte are refused (`open` fails): those are
// read whole instead.
class FrameReader
{
public:
    FrameReader();
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // An error text, or nothing.
    std::optional<QString> open(const QString& path);
    Result<std::size_t> read(char* out, std::size_t room);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace trellowind
