#pragma once
// Installation on Linux: the verified update is the program itself, and it
// replaces the executable in one rename.
#include <cstdint>
#include <span>
#include <string>

namespace shell::updater {

// True when `bytes` begin with a 64-bit little-endian ELF header of an
// executable (or position-independent executable) for this build's
// architecture.
bool is_native_executable(std::span<const std::uint8_t> bytes);

// Writes `bytes` to a new file beside `target`, flushes it, makes it 0755 and
// renames it over `target`. On any failure the temporary file is removed,
// `target` is unchanged, and shell::Error is thrown.
void replace_executable(const std::string& target, std::span<const std::uint8_t> bytes);

// The running program's executable, resolved once.
std::string current_executable();

}  // namespace shell::updater
