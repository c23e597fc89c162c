/*
 * Turns the release manifest's JSON into a Manifest and picks the entry to download for a
 * platform. parse_manifest checks the whole document up front and throws an Error at the first
 * problem, so a bad entry for another platform rejects the manifest too. It fills either the
 * `platforms` table or the single `download`, not both, and platform_entry depends on one of them
 * being there. Signatures are just read as strings here, not verified.
 */
#include "shell/updater/manifest.h"

#include <curl/curl.h>

#include "shell/core/error.h"

namespace shell::updater {

namespace {

// `where` is the tail of the error text, such as " of platform `linux-x86_64`", or empty for
// top-level fields. A null value counts as a wrong type here, unlike in optional_string.
std::string require_string(const Json& object, const char* key, const char* where) {
  auto it = object.find(key);
  if (it == object.end()) throw Error(std::string("missing field `") + key + "`" + where);
  if (!it->is_string())
    throw Error(std::string("invalid type for field `") + key + "`" + where + ", expected a string");
  return it->get<std::string>();
}

// Missing and null both mean "not given"; another type, such as a number, is an error and not
// silently dropped.
std::optional<std::string> optional_string(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw Error(std::string("invalid type for field `") + key + "`, expected a string");
  return it->get<std::string>();
}

// An absolute URL: a scheme and a host, as curl's URL parser reads it.
std::string require_url(const Json& object, const char* where) {
  std::string url = require_string(object, "url", where);
  CURLU* h = curl_url();
  // With flags 0 curl guesses no scheme, so "example.com/app" is refused. The parser serves as a
  // check alone: the text is returned as written, not in curl's normalised form. Whether the
  // scheme may be fetched is not decided here.
  CURLUcode rc = h ? curl_url_set(h, CURLUPART_URL, url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
  if (h) curl_url_cleanup(h);
  if (rc != CURLUE_OK) throw Error(std::string("invalid URL in field `url`") + where + ": " + curl_url_strerror(rc));
  return url;
}

PlatformEntry read_entry(const Json& object, const char* where) {
  if (!object.is_object()) throw Error(std::string("invalid type for a platform entry") + where + ", expected a map");
  PlatformEntry e;
  e.url = require_url(object, where);
  e.signature = require_string(object, "signature", where);
  return e;
}

}  // namespace

bool is_rfc3339(const std::string& text) {
  // YYYY-MM-DD(T|t| )HH:MM:SS[.fraction](Z|z|+HH:MM|-HH:MM), read left to right.
  std::size_t at = 0;
  // Moves `at` forward only on success. `at` never passes text.size(), so the subtraction can't
  // wrap; with empty text it gives 0 and the first call fails.
  auto digits = [&](std::size_t count, int& value) {
    if (text.size() - at < count) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text[at + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    at += count;
    return true;
  };
  auto expect = [&](std::string_view one_of) {
    if (at >= text.size() || one_of.find(text[at]) == std::string_view::npos) return false;
    ++at;
    return true;
  };
  int year, month, day, hour, minute, second;
  // The order matters: || stops at the first mismatch, so the numbers, which start uninitialised,
  // are not used unless all of them were read.
  if (!digits(4, year) || !expect("-") || !digits(2, month) || !expect("-") || !digits(2, day) || !expect("Tt ") ||
      !digits(2, hour) || !expect(":") || !digits(2, minute) || !expect(":") || !digits(2, second))
    return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A point needs at least one digit after it: "12:00:00.5Z" passes, "12:00:00.Z" does not.
    if (at == start) return false;
  }
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else {
    int offset_hour, offset_minute;
    if (!expect("+-") || !digits(2, offset_hour) || !expect(":") || !digits(2, offset_minute)) return false;
    if (offset_hour > 23 || offset_minute > 59) return false;
  }
  // Refuses trailing text, such as a space after the "Z".
  if (at != text.size()) return false;
  // The month must be in range before it is used as an index into `days`.
  if (month < 1 || month > 12 || day < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 are leap years and allow 29 February; 1900 divides by 100 but not by 400, so its
  // limit stays at 28.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int max_day = days[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day > max_day) return false;
  // Second 60 is let through for leap seconds, at whatever hour and minute it appears.
  return hour <= 23 && minute <= 59 && second <= 60;
}

Manifest parse_manifest(const Json& json) {
  if (!json.is_object()) throw Error("invalid type: the release manifest must be a map");
  Manifest m;

  // "name" is a fallback for a missing "version" only; a "version" that is present but null still
  // fails as a wrong type.
  const char* version_key = json.contains("version") ? "version" : "name";
  if (!json.contains(version_key)) throw Error("missing field `version`");
  std::string text = require_string(json, version_key, "");
  // A view into `text`, which must stay alive and unchanged while it is used. Each leading "v" is
  // dropped, so "v1.2.3" is parsed as "1.2.3", while the error below quotes the original text.
  std::string_view trimmed = text;
  while (!trimmed.empty() && trimmed.front() == 'v') trimmed.remove_prefix(1);
  std::string reason;
  auto version = parse_version(trimmed, &reason);
  if (!version) throw Error("invalid version `" + text + "`: " + reason);
  m.version = *version;

  m.notes = optional_string(json, "notes");
  m.pub_date = optional_string(json, "pub_date");
  if (m.pub_date && !is_rfc3339(*m.pub_date))
    throw Error("invalid `pub_date` `" + *m.pub_date + "`: expected an RFC 3339 date and time");

  auto platforms = json.find("platforms");
  // A null `platforms` counts as absent and selects the single-entry form. An empty map does not:
  // it gives an empty table, and platform_entry then throws for whatever key it is asked.
  if (platforms != json.end() && !platforms->is_null()) {
    if (!platforms->is_object()) throw Error("invalid type for field `platforms`, expected a map");
    std::map<std::string, PlatformEntry> table;
    for (auto it = platforms->begin(); it != platforms->end(); ++it) {
      std::string where = " of platform `" + it.key() + "`";
      table.emplace(it.key(), read_entry(it.value(), where.c_str()));
    }
    m.platforms = std::move(table);
  } else {
    // In this form `url` and `signature` stand at the top level beside the version, so the
    // document itself is read as the entry.
    m.download = read_entry(json, "");
  }
  return m;
}

// Keys are matched exactly, including case. Without a table the key is ignored and the single
// download serves every platform.
PlatformEntry platform_entry(const Manifest& manifest, const std::string& key) {
  if (manifest.platforms) {
    auto it = manifest.platforms->find(key);
    if (it == manifest.platforms->end())
      throw Error("the platform `" + key + "` was not found in the response `platforms` object");
    return it->second;
  }
  // Relies on parse_manifest having set `download` when there is no table; a Manifest filled in by
  // hand must keep to that, since dereferencing an empty optional is undefined.
  return *manifest.download;
}

std::string target_os() { return "linux"; }

std::string target_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
#error "unsupported architecture for the updater"
#endif
}

// Gives "linux-x86_64" or "linux-aarch64", fixed when the program is built and not read from the
// running system.
std::string platform_key() { return target_os() + "-" + target_arch(); }

}  // namespace shell::updater
