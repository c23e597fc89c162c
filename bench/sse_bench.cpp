// Throughput of the server-sent-event parser on the benchmark inputs.
//
//   sse_bench --write DIR   writes the inputs (and the same at four times the size)
//   sse_bench DIR [NAME...] prints one line per input (all, or those named):
//                           name bytes records min_MB/s median_MB/s max_MB/s rounds
//
// Inputs (each a stream of the shape the service sends, in one piece unless
// told): "short" 10,000 short text records; "agent" the agent's records with
// an item id; "escaped" texts full of escapes (quotes, line breaks, \u); "korean"
// texts of Korean syllables; "calls" function-call records; "bytewise" the
// short stream one byte at a time; "pieces" the short stream in pieces of 1 to
// 99 bytes; "long" one 8 MiB data line in 4 KiB pieces; "short_list" the short
// stream through the form that returns a fresh list per piece. The "x4"
// variants are four times as large and "long_quarter" (a 2 MiB line) a quarter:
// similar MB/s across sizes shows that time grows linearly. (Lines of 32 MiB
// and more land in fresh mmap'd memory on every run, so they measure the
// kernel's page faults rather than the parser.)
//
// Records go into one list kept by the caller, as the streaming service keeps
// one per stream. Each figure is processor time of this process over at least
// five rounds; min, median and max are over the rounds.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/api/server_sent_event.h"

namespace {

std::string text_records(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "data: {\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"word " + std::to_string(i) +
           " \"}}\n\n";
  return out;
}

std::string agent_records(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "data: {\"type\":\"content_block_delta\",\"item_id\":\"msg_" + std::to_string(i / 50) +
           "\",\"delta\":{\"type\":\"text\",\"text\":\" step " + std::to_string(i) + "\"}}\n\n";
  return out;
}

std::string escaped_records(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "data: {\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"say \\\"" + std::to_string(i) +
           "\\\"\\n\\t- \\u00e9t\\u00e9 \\\\ done\\n\"}}\n\n";
  return out;
}

std::string korean_records(int count) {
  // "안녕하세요 " and a number: three bytes a syllable.
  std::string out;
  for (int i = 0; i < count; ++i)
    out +=
        "data: {\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"\xEC\x95\x88\xEB\x85\x95\xED\x95"
        "\x98\xEC\x84\xB8\xEC\x9A\x94 " +
        std::to_string(i) + "\"}}\n\n";
  return out;
}

std::string call_records(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "data: {\"type\":\"function_call\",\"function_id\":\"call_" + std::to_string(i) +
           "\",\"function_name\":\"read_file\",\"function_arguments\":\"{\\\"path\\\":\\\"notes/" + std::to_string(i) +
           ".md\\\"}\"}\n\n";
  return out;
}

std::string long_line(std::size_t text_bytes) {
  std::string out = "data: {\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"";
  for (std::size_t i = 0; i < text_bytes; ++i) out += static_cast<char>('a' + i % 26);
  out += "\"}}\n\n";
  return out;
}

enum class Feed { Whole, Bytes, Pieces4K, Mixed, List };

struct Input {
  std::string name;
  std::string file;
  Feed feed;
};

const std::vector<Input> kInputs = {
    {"short", "short.sse", Feed::Whole},        {"agent", "agent.sse", Feed::Whole},
    {"escaped", "escaped.sse", Feed::Whole},    {"korean", "korean.sse", Feed::Whole},
    {"calls", "calls.sse", Feed::Whole},        {"bytewise", "short.sse", Feed::Bytes},
    {"pieces", "short.sse", Feed::Mixed},       {"long", "long.sse", Feed::Pieces4K},
    {"short_list", "short.sse", Feed::List},    {"short_x4", "short4.sse", Feed::Whole},
    {"bytewise_x4", "short4.sse", Feed::Bytes}, {"long_quarter", "long_quarter.sse", Feed::Pieces4K},
};

// Processor time of this process: a loaded machine preempts wall-clock runs.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

bool write_file(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
  f.close();
  if (f) return true;
  std::fprintf(stderr, "sse_bench: cannot write %s\n", path.c_str());
  return false;
}

// Piece sizes 1 to 99, the same sequence on every run.
std::vector<std::size_t> mixed_pieces(std::size_t total) {
  std::vector<std::size_t> sizes;
  std::uint32_t state = 12345;
  for (std::size_t done = 0; done < total;) {
    state = state * 1103515245u + 12345u;
    std::size_t n = 1 + (state >> 16) % 99;
    sizes.push_back(n);
    done += n;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    const std::string dir = argv[2];
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (!std::filesystem::is_directory(dir)) {
      std::fprintf(stderr, "sse_bench: cannot make the folder %s: %s\n", dir.c_str(), made.message().c_str());
      return 1;
    }
    bool ok = write_file(dir + "/short.sse", text_records(10'000)) &&
              write_file(dir + "/short4.sse", text_records(40'000)) &&
              write_file(dir + "/agent.sse", agent_records(10'000)) &&
              write_file(dir + "/escaped.sse", escaped_records(10'000)) &&
              write_file(dir + "/korean.sse", korean_records(10'000)) &&
              write_file(dir + "/calls.sse", call_records(10'000)) &&
              write_file(dir + "/long.sse", long_line(std::size_t{8} << 20)) &&
              write_file(dir + "/long_quarter.sse", long_line(std::size_t{2} << 20));
    return ok ? 0 : 1;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: sse_bench --write DIR | sse_bench DIR [NAME...]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<std::string> only(argv + 2, argv + argc);
  zorvi::api::ServerSentEventBatch batch;
  for (int pass = 0; pass < 2; ++pass)  // the first pass only warms up
    for (const Input& input : kInputs) {
      if (!only.empty() && std::find(only.begin(), only.end(), input.name) == only.end()) continue;
      const std::string data = read_file(dir + "/" + input.file);
      if (data.empty()) {
        std::fprintf(stderr, "sse_bench: %s/%s is missing or empty (run --write first)\n", dir.c_str(),
                     input.file.c_str());
        return 1;
      }
      const std::string_view all(data);
      const std::vector<std::size_t> mixed =
          input.feed == Feed::Mixed ? mixed_pieces(data.size()) : std::vector<std::size_t>{};
      const std::size_t bound = data.size() + 1;
      std::vector<double> rounds;
      std::size_t records = 0;
      double total = 0;
      for (int round = 0; round < 200 && (round < 5 || total < 0.5); ++round) {
        if (pass == 0 && round == 1) break;
        zorvi::api::ServerSentEventParser parser(bound);
        records = 0;
        const double t0 = cpu_seconds();
        switch (input.feed) {
          case Feed::Whole:
            parser.parse_server_sent_events(all, batch);
            records += batch.size();
            break;
          case Feed::Bytes:
          case Feed::Pieces4K: {
            const std::size_t piece = input.feed == Feed::Bytes ? 1 : 4096;
            for (std::size_t i = 0; i < data.size(); i += piece) {
              parser.parse_server_sent_events(all.substr(i, piece), batch);
              records += batch.size();
            }
            break;
          }
          case Feed::Mixed: {
            std::size_t i = 0;
            for (std::size_t n : mixed) {
              parser.parse_server_sent_events(all.substr(i, n), batch);
              records += batch.size();
              i += n;
            }
            break;
          }
          case Feed::List: records += parser.parse_server_sent_events(all).size(); break;
        }
        const double s = cpu_seconds() - t0;
        total += s;
        rounds.push_back(static_cast<double>(data.size()) / s / 1e6);
      }
      if (pass == 0) continue;
      std::sort(rounds.begin(), rounds.end());
      std::printf("%s %zu %zu %.1f %.1f %.1f %zu\n", input.name.c_str(), data.size(), records, rounds.front(),
                  rounds[rounds.size() / 2], rounds.back(), rounds.size());
    }
  return 0;
}
