#pragma once
// Semantic versions (major.minor.patch[-pre-release][+build]) parsed strictly
// and ordered: major, minor, patch, then pre-release (a pre-release ranks
// below its release), then build metadata.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers, empty for a release
  std::vector<std::string> build;  // dot-separated identifiers, empty when absent

  std::string to_string() const;
};

// Parses `text` exactly; nullopt (with the reason in `error` when given) for
// anything that is not a semantic version. No leading "v" is accepted here.
std::optional<Version> parse_version(std::string_view text, std::string* error = nullptr);

// Total order over versions, build metadata included.
std::strong_ordering compare(const Version& a, const Version& b);
inline bool operator<(const Version& a, const Version& b) { return compare(a, b) < 0; }
inline bool operator>(const Version& a, const Version& b) { return compare(a, b) > 0; }
inline bool operator==(const Version& a, const Version& b) { return compare(a, b) == 0; }

}  // namespace shell::updater
