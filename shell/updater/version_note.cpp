/*
 * Finds the version text in an ELF image held in memory. embedded_version checks the file header,
 * walks the section headers and passes the bytes of an SHT_NOTE section that lies inside the image
 * to find_in_notes, which steps from note to note until owner and type both match. The first match
 * ends the search.
 */
#include "shell/updater/version_note.h"

#include <elf.h>

#include <cstring>
#include <string_view>

namespace shell::updater {

namespace {

template <typename T>
bool read_at(std::span<const std::uint8_t> bytes, std::uint64_t offset, T& out) {
  // The subtraction comes second because it would wrap for an offset past the end.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

// Rounds up to a multiple of 4, as a note's name and descriptor are padded: 6 bytes take 8.
std::uint64_t align4(std::uint64_t v) { return (v + 3) & ~std::uint64_t{3}; }

// The notes of one SHT_NOTE section.
std::optional<std::string> find_in_notes(std::span<const std::uint8_t> notes) {
  std::uint64_t at = 0;
  while (at < notes.size()) {
    Elf64_Nhdr h;
    if (!read_at(notes, at, h)) return std::nullopt;
    std::uint64_t name_at = at + sizeof h;
    std::uint64_t desc_at = name_at + align4(h.n_namesz);
    std::uint64_t next = desc_at + align4(h.n_descsz);
    // Up to 3 bytes of padding may be absent after the last descriptor, but the descriptor itself
    // must fit.
    if (desc_at > notes.size() || next > notes.size() + 3 || desc_at + h.n_descsz > notes.size()) return std::nullopt;
    std::string_view name(reinterpret_cast<const char*>(notes.data() + name_at), h.n_namesz);
    if (h.n_type == kVersionNoteType &&
        name == std::string_view(kVersionNoteOwner, std::strlen(kVersionNoteOwner) + 1)) {
      std::string_view desc(reinterpret_cast<const char*>(notes.data() + desc_at), h.n_descsz);
      desc = desc.substr(0, desc.find('\0'));
      return std::string(desc);
    }
    at = next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> embedded_version(std::span<const std::uint8_t> elf) {
  Elf64_Ehdr eh;
  if (!read_at(elf, 0, eh)) return std::nullopt;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB)
    return std::nullopt;
  if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Elf64_Shdr)) return std::nullopt;
  for (std::uint64_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!read_at(elf, eh.e_shoff + i * sizeof sh, sh)) return std::nullopt;
    if (sh.sh_type != SHT_NOTE) continue;
    if (sh.sh_offset > elf.size() || elf.size() - sh.sh_offset < sh.sh_size) continue;
    if (auto v = find_in_notes(elf.subspan(sh.sh_offset, sh.sh_size))) return v;
  }
  return std::nullopt;
}

}  // namespace shell::updater
