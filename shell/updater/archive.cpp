/*
 * Picks the program to install out of a download held in memory. program_from_download tries the
 * bytes as a bare executable first, then as a zip, and throws for the rest. In a zip, the cheap
 * checks on name and declared size come first, then a short read of the entry's start goes to
 * is_native_executable, and the first entry that passes is read again from its beginning, in full.
 * Entry names serve for filtering and error texts alone.
 */
#include "shell/updater/archive.h"

#include <zip.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "shell/core/error.h"
#include "shell/updater/install.h"

namespace shell::updater {

namespace {

constexpr std::size_t kHeaderBytes = 64;  // an ELF header

// zip_discard closes the archive without writing anything back, and frees the source that the
// archive took over when it was opened.
struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::string error_text(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text ? text : "unknown error";
}

// A name that, made into a path, could land outside the folder it was meant
// for: absolute, with a drive letter or backslashes, or with a ".." part.
bool is_unsafe_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  // Compares whole parts between slashes, so "a/../b" is refused while "a..b" passes. With "a/",
  // the second round starts at 2, equal to the size, sees an empty part and moves start to 3,
  // which ends the loop.
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Reads up to `limit` bytes of the entry (one more tells that it is longer).
std::vector<std::uint8_t> read_entry(zip_t* archive, zip_uint64_t index, std::size_t limit, const std::string& name) {
  // Opening by index starts at the entry's first byte each time, so the short read and the full
  // read of one entry don't disturb each other.
  Entry file(zip_fopen_index(archive, index, 0));
  if (!file) throw Error("failed to read " + name + " in the update archive: " + error_text(zip_get_error(archive)));
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[64 * 1024];
  while (out.size() <= limit) {
    // With a limit of 64 the first request is for 65 bytes: an entry of 64 gives 64, a longer one
    // gives 65, and the caller sees from the size that it was exceeded.
    const std::size_t want = std::min<std::size_t>(sizeof buffer, limit + 1 - out.size());
    zip_int64_t n = zip_fread(file.get(), buffer, want);
    if (n < 0)
      throw Error("failed to read " + name + " in the update archive: " + error_text(zip_file_get_error(file.get())));
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

std::vector<std::uint8_t> program_from_archive(std::span<const std::uint8_t> bytes, std::size_t max_bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves ownership with the caller: libzip reads straight from `bytes`, which must stay
  // valid until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    std::string text = error_text(&error);
    zip_error_fini(&error);
    throw Error("failed to open the update archive: " + text);
  }
  Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    // A failed open leaves the source with us; after a successful one the archive owns it, and
    // freeing it here would be a double free.
    zip_source_free(source);
    std::string text = error_text(&error);
    zip_error_fini(&error);
    throw Error("failed to open the update archive: " + text);
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    const std::string name = st.name;
    if (is_unsafe_name(name) || name.back() == '/') continue;  // unsafe first: it refuses the empty name
    // A declared size is optional. Without one the entry is still opened, and is_native_executable
    // turns it down if it proves too short.
    if ((st.valid & ZIP_STAT_SIZE) && st.size < kHeaderBytes) continue;

    std::vector<std::uint8_t> head = read_entry(archive.get(), index, kHeaderBytes, name);
    if (!is_native_executable(head)) continue;

    const std::string too_large =
        "the update archive entry " + name + " is larger than the limit of " + std::to_string(max_bytes) + " bytes";
    // Refuses by the declared size before up to max_bytes are unpacked. An oversized match ends
    // the search with an error; later entries are not tried.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > max_bytes) throw Error(too_large);
    // The size in the archive is not trusted: the read stops at the limit.
    std::vector<std::uint8_t> program = read_entry(archive.get(), index, max_bytes, name);
    if (program.size() > max_bytes) throw Error(too_large);
    return program;
  }
  throw Error("binary for the current target not found in the archive");
}

}  // namespace

bool is_zip_archive(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kLocal[] = {'P', 'K', 3, 4};
  static constexpr std::uint8_t kEmpty[] = {'P', 'K', 5, 6};
  return bytes.size() >= 4 && (std::memcmp(bytes.data(), kLocal, 4) == 0 || std::memcmp(bytes.data(), kEmpty, 4) == 0);
}

std::vector<std::uint8_t> program_from_download(std::span<const std::uint8_t> bytes, std::size_t max_bytes) {
  if (is_native_executable(bytes)) return {bytes.begin(), bytes.end()};
  if (is_zip_archive(bytes)) return program_from_archive(bytes, max_bytes);
  throw Error("invalid updater binary format");
}

}  // namespace shell::updater
