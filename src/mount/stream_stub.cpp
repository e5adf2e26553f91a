// Stubs: files opened by virtual path, handed to the host as a record of
// plain C functions and the stream they drive.
#include <cstddef>
#include <string_view>

#include "backend/file_system.h"
#include "error/error.h"
#include "mount/mount_table.h"
#include "path/path.h"
#include "zelfs.h"

using zelfs::Fail;
using zelfs::FileStream;
using zelfs::Guarded;

// Hosts read the record by offset: six pointer-wide fields, no gaps (24 bytes
// on 32-bit targets, 48 on 64-bit ones).
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8, "only 32- and 64-bit pointers");
static_assert(sizeof(StreamStub) == 6 * sizeof(void*), "StreamStub has gaps");
static_assert(offsetof(StreamStub, read) == 0 * sizeof(void*), "read moved");
static_assert(offsetof(StreamStub, write) == 1 * sizeof(void*), "write moved");
static_assert(offsetof(StreamStub, tell) == 2 * sizeof(void*), "tell moved");
static_assert(offsetof(StreamStub, seek) == 3 * sizeof(void*), "seek moved");
static_assert(offsetof(StreamStub, eof) == 4 * sizeof(void*), "eof moved");
static_assert(offsetof(StreamStub, stream) == 5 * sizeof(void*), "stream moved");
static_assert(sizeof(void*) != 4 || sizeof(StreamStub) == 24, "24 bytes on 32-bit targets");
static_assert(sizeof(void*) != 8 || sizeof(StreamStub) == 48, "48 bytes on 64-bit targets");

namespace {

// The stream a stub holds, as the FileStream* it was made from.
FileStream* HeldStream(void* stream) { return static_cast<FileStream*>(stream); }

// The stub's functions: a null stream gives the failure result with its
// code; nothing thrown below leaves them.
template <typename Result, typename Operation>
Result OnStubStream(void* stream, Result failure, Operation operation) {
  return Guarded(failure, [&] {
    return stream ? operation(*HeldStream(stream)) : Fail(ZELFS_ERR_INVALID_ARGUMENT, failure);
  });
}

int32_t ZELFS_CALL StubTell(void* stream) {
  return OnStubStream(stream, 0, [](FileStream& file) { return file.Tell(); });
}

int32_t ZELFS_CALL StubSeek(void* stream, int32_t offset, int32_t origin) {
  return OnStubStream(stream, -1, [=](FileStream& file) { return file.Seek(offset, origin); });
}

int32_t ZELFS_CALL StubEof(void* stream) {
  return OnStubStream(stream, 0, [](FileStream& file) { return file.Eof(); });
}

constexpr std::string_view kDefaultMount = "app:";

}  // namespace

namespace zelfs {
/// zelFSCreateStub's work; sets the code when it gives null.
StreamStub* CreateStub(const char* path, std::int32_t mode);
}  // namespace zelfs

extern "C" {

StreamStub* ZELFS_CALL zelFSCreateStub(const char* path, int32_t mode) {
  return Guarded<StreamStub*>(nullptr, [=] { return zelfs::CreateStub(path, mode); });
}

void ZELFS_CALL zelFSDeleteStub(StreamStub* stub) {
  Guarded([stub] {
    if (!stub) return;
    delete HeldStream(stub->stream);
    delete stub;
  });
}

zelfsBool ZELFS_CALL zelFSFlushStub(StreamStub* stub) {
  return Guarded(zelfsBool{0}, [stub] {
    if (!stub || !stub->stream) return Fail(ZELFS_ERR_INVALID_ARGUMENT, zelfsBool{0});
    return zelfsBool{HeldStream(stub->stream)->Flush() ? zelfsBool{1} : zelfsBool{0}};
  });
}

zelfsBool ZELFS_CALL zelFSDeleteStubChecked(StreamStub* stub) {
  return Guarded(zelfsBool{0}, [stub] {
    if (!stub) return Fail(ZELFS_ERR_INVALID_ARGUMENT, zelfsBool{0});
    const bool kept = !stub->stream || HeldStream(stub->stream)->Close();
    delete HeldStream(stub->stream);
    delete stub;
    return zelfsBool{kept ? zelfsBool{1} : zelfsBool{0}};
  });
}

}  // extern "C"

namespace zelfs {

StreamStub* CreateStub(const char* path, std::int32_t mode) {
  if (!path || !*path) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
  zelfs::NarrowPath text;
  // A path with no ':' anywhere is read inside "app:"; one with a ':' past a
  // '/' (dir/a:b.txt) is not, and its prefix names no mount.
  std::string_view given(path);
  if (given.find(':') == std::string_view::npos) text.Append(kDefaultMount);
  zelfs::CopyNormalized(path, text);

  std::string_view prefix = zelfs::MountPrefix(text.view());
  if (prefix.empty()) return Fail(ZELFS_ERR_NOT_MOUNTED, nullptr);
  std::unique_ptr<FileStream> stream;
  {
    // The mount's back-end lives until the open is done; the stream needs
    // it no longer.
    const zelfs::MountReader mounts;
    zelfs::MountEntry* entry = mounts.Find(prefix);
    if (!entry) return Fail(ZELFS_ERR_NOT_MOUNTED, nullptr);
    // The text is normalised already: the back-end takes it as it is.
    const std::string_view rest = text.view().substr(prefix.size());
    if (rest.empty()) return Fail(ZELFS_ERR_INVALID_ARGUMENT, nullptr);
    stream = entry->fs->OpenStream(rest, mode);
  }
  if (!stream) return nullptr;

  // Made before the stream is handed over: if this allocation fails, the
  // stream (and its open file) goes with the unique_ptr.
  auto stub = new StreamStub{};
  // Read and write are the stream's own entries, which may reach its copy in
  // one call from the host.
  const zelfs::StubEntries entries = stream->stubEntries();
  stub->read = entries.read;
  stub->write = entries.write;
  stub->tell = StubTell;
  stub->seek = StubSeek;
  stub->eof = StubEof;
  stub->stream = stream.release();
  return stub;
}

}  // namespace zelfs
