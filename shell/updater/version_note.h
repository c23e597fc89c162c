#pragma once
// The program's version as an ELF note, so the updater can read the version
// of a downloaded executable without running it. One use, at file scope, in
// the executable's own sources:
//
//   ZORVI_VERSION_NOTE("0.8.0")
//
// The note is section ".note.zorvi.version": owner "zorvi", type 1, the version
// text with its NUL as the descriptor.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#define ZORVI_VERSION_NOTE(version)                    \
  __asm__(                                             \
      ".pushsection .note.zorvi.version,\"a\",@note\n" \
      ".balign 4\n"                                    \
      ".long 6\n"                                      \
      ".long 2f - 1f\n"                                \
      ".long 1\n"                                      \
      ".asciz \"zorvi\"\n"                             \
      ".balign 4\n"                                    \
      "1: .asciz \"" version                           \
      "\"\n"                                           \
      "2: .balign 4\n"                                 \
      ".popsection\n");

namespace shell::updater {

inline constexpr const char* kVersionNoteOwner = "zorvi";
inline constexpr std::uint32_t kVersionNoteType = 1;

// The version text of the note in a 64-bit little-endian ELF file, found
// through its section table; nothing when there is no such note or the file
// is malformed. Every offset is checked against the bytes.
std::optional<std::string> embedded_version(std::span<const std::uint8_t> elf);

}  // namespace shell::updater
