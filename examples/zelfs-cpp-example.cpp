// zelfs-cpp-example: a short C++ host on include/zelfs.hpp, built without
// exceptions.
//
//   zelfs-cpp-example DIR   writes notes/café.txt under DIR, mounts DIR as
//                           "app:", reads the file back through a stub, and
//                           lists DIR's tree
//
// Exit status: 0 done, 1 a call failed, 2 bad arguments.
#include <cstdio>
#include <string>
#include <string_view>

#include "zelfs.hpp"

namespace {

constexpr char kFile[] = "notes/café.txt";
constexpr std::string_view kText = "written through zelfs.hpp\n";

int Fail(const char* what, std::int32_t code) {
  std::printf("%s: %s\n", what, zelfs::ErrorText(code));
  return 1;
}

// Prints every entry below path ("" or ending in '/'), one level deeper per
// directory, descending by the full name the listing gives.
void Walk(const zelfs::Dir& dir, const std::string& path, int depth) {
  auto listing = dir.List(path);
  if (!listing) {
    std::printf("%*s(cannot list %s: %s)\n", depth * 2, "", path.c_str(),
                zelfs::ErrorText(listing.error()));
    return;
  }
  for (const zelfs::Entry& entry : *listing) {
    std::printf("%*s%s%s\n", depth * 2, "", entry.name.c_str(), entry.isDirectory ? "/" : "");
    if (entry.isDirectory && depth < 16) Walk(dir, entry.fullName, depth + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fputs("usage: zelfs-cpp-example DIR\n", stderr);
    return 2;
  }
  auto dir = zelfs::Dir::Open(argv[1]);
  if (!dir) return Fail(argv[1], dir.error());

  // Written through the handle in one call (its directory made too); ok
  // only when every byte reached the disk.
  const zelfs::Status written = dir->WriteFile(kFile, kText);
  if (!written) return Fail("write", written.error());
  std::printf("wrote %d bytes to %s\n", static_cast<int>(kText.size()), kFile);

  // Read back by virtual path.
  const zelfs::Status mounted = zelfs::Mount("app:", argv[1]);
  if (!mounted) return Fail("mount app:", mounted.error());
  const std::string virtualPath = std::string("app:") + kFile;
  auto systemPath = zelfs::ToSystemPath(virtualPath);
  if (!systemPath) return Fail("translate", systemPath.error());
  auto stub = zelfs::Stub::Open(virtualPath, zelfs::Mode::kRead);
  if (!stub) return Fail("open for reading", stub.error());
  char buffer[64];
  const std::int32_t count = stub->Read(buffer, static_cast<std::int32_t>(sizeof buffer));
  std::printf("read back %d bytes from %s -> %s: %.*s", static_cast<int>(count),
              virtualPath.c_str(), systemPath->c_str(), static_cast<int>(count), buffer);
  zelfs::Unmount("app:");

  std::printf("%s:\n", argv[1]);
  Walk(*dir, "", 1);
  return 0;
}
