/*
 * Turns version text into a Version, orders two of them and writes them back as text.
 * parse_version cuts the text into core, pre-release and build, then hands the pieces to
 * parse_number and parse_identifiers; the first failing piece ends the parse and its reason
 * travels out through the optional `error` pointer. compare goes through the same fields by weight
 * and leaves the dotted lists to compare_identifiers. No state is shared between calls.
 */
#include "shell/updater/semver.h"

#include <algorithm>
#include <limits>

namespace shell::updater {

namespace {

// False for empty text, which is how parse_number refuses a missing number as in "1..3".
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// reason.
bool fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

// Writes `out` only on success.
bool parse_number(std::string_view s, std::uint64_t& out, std::string_view what, std::string* error) {
  if (!is_digits(s)) return fail(error, "invalid " + std::string(what) + " version number");
  if (s.size() > 1 && s[0] == '0')
    return fail(error, "invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  for (char c : s) {
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161, the digit 5 still fits and gives the largest 64-bit number, while 6
    // lowers the bound to 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return fail(error, "value of " + std::string(what) + " version number exceeds u64::MAX");
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

// Empty segments are refused wherever they stand: "", "a..b" and "rc." all fail. `out` may hold
// the earlier identifiers after a failure, so the caller has to discard it.
bool parse_identifiers(std::string_view s, bool pre, std::vector<std::string>& out, std::string* error) {
  std::string_view what = pre ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return fail(error, "empty identifier segment in " + std::string(what));
    if (!std::all_of(id.begin(), id.end(), is_ident_char))
      return fail(error, "unexpected character in " + std::string(what));
    // Only pre-release numbers are held to this: "-01" is refused, "+01" is accepted, and so is
    // "-0".
    if (pre && is_digits(id) && id.size() > 1 && id[0] == '0')
      return fail(error, "invalid leading zero in pre-release identifier");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

// Identifiers that are all digits compare numerically and rank below
// alphanumeric ones; alphanumeric ones compare in ASCII order. Numeric build
// identifiers may carry leading zeros: equal values then order by length.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool na = is_digits(a), nb = is_digits(b);
  if (na && nb) {
    std::string_view ta = a, tb = b;
    while (ta.size() > 1 && ta[0] == '0') ta.remove_prefix(1);
    while (tb.size() > 1 && tb[0] == '0') tb.remove_prefix(1);
    // Without leading zeros the longer number is the larger, and equal lengths compare as text.
    // Nothing is converted to an integer, so identifiers of any length work: "9" is below "10".
    if (ta.size() != tb.size()) return ta.size() <=> tb.size();
    if (auto c = ta.compare(tb); c != 0) return c <=> 0;
    return a.size() <=> b.size();
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When the shared part is equal, the longer list ranks higher: "alpha" is below "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

std::optional<Version> parse_version(std::string_view text, std::string* error) {
  if (text.empty()) {
    fail(error, "empty string, expected a semver version");
    return std::nullopt;
  }
  Version v;
  std::string_view core = text;
  std::string_view pre, build;
  bool has_pre = false, has_build = false;
  // The '+' has to be cut off before the search for '-', because build metadata may contain
  // hyphens: "1.0.0+a-b" has no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  // Only the first hyphen separates, so "1.0.0-x-y" has the single identifier "x-y".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  std::uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  const char* names[3] = {"major", "minor", "patch"};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.', start);
    bool last = i == 2;
    // The number named is the one that is missing: "1.2" stops at i = 1 and reports "patch".
    // names[i + 1] stays in range because the last round never gets here.
    if (!last && dot == std::string_view::npos) {
      fail(error, std::string("unexpected end of input while parsing ") + names[i + 1] + " version number");
      return std::nullopt;
    }
    if (last && dot != std::string_view::npos) {
      fail(error, "unexpected character '.' after patch version number");
      return std::nullopt;
    }
    std::string_view part = core.substr(start, last ? std::string_view::npos : dot - start);
    if (!parse_number(part, *parts[i], names[i], error)) return std::nullopt;
    start = dot + 1;
  }
  // The flags tell an absent part from an empty one, so "1.2.3-" and "1.2.3+" are refused.
  if (has_pre && !parse_identifiers(pre, true, v.pre, error)) return std::nullopt;
  if (has_build && !parse_identifiers(build, false, v.build, error)) return std::nullopt;
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above every pre-release of the same numbers.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  // Build metadata breaks the last tie, so 1.0.0+2 counts as newer than 1.0.0+1, and a version
  // without build metadata ranks below both.
  return compare_identifiers(a.build, b.build);
}

// Gives back the text that parse_version accepted, since empty lists write no separator and
// identifiers keep their leading zeros.
std::string Version::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto join = [&out](char sep, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    out += sep;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i) out += '.';
      out += ids[i];
    }
  };
  join('-', pre);
  join('+', build);
  return out;
}

}  // namespace shell::updater
