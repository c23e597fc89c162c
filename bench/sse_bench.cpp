// Throughput of the server-sent-event parser on the benchmark inputs.
//
//   sse_bench --write DIR   writes the inputs (and the same at four times the size)
//   sse_bench DIR           prints one line per input: name bytes seconds MB/s records
//
// Inputs: "short" 10,000 short data lines in one piece; "bytewise" the same
// bytes fed one byte at a time; "long" one 8 MiB data line in 4 KiB pieces.
// The "x4" variants are four times as large and "long_quarter" (a 2 MiB line) a
// quarter: similar MB/s across sizes shows that time grows linearly. (Lines of
// 32 MiB and more land in fresh mmap'd memory on every run, so they measure
// the kernel's page faults rather than the parser.)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/api/server_sent_event.h"

namespace {

std::string short_lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += "data: {\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"word " + std::to_string(i) +
           " \"}}\n\n";
  return out;
}

std::string long_line(std::size_t text_bytes) {
  std::string out = "data: {\"type\":\"markdown_delta\",\"delta\":{\"type\":\"text\",\"text\":\"";
  for (std::size_t i = 0; i < text_bytes; ++i) out += static_cast<char>('a' + i % 26);
  out += "\"}}\n\n";
  return out;
}

struct Input {
  std::string name;
  std::string file;
  std::size_t piece;  // 0: the whole input in one piece
};

const std::vector<Input> kInputs = {
    {"short", "short.sse", 0},     {"bytewise", "short.sse", 1},     {"long", "long.sse", 4096},
    {"short_x4", "short4.sse", 0}, {"bytewise_x4", "short4.sse", 1}, {"long_quarter", "long_quarter.sse", 4096},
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    std::string dir = argv[2];
    std::ofstream(dir + "/short.sse", std::ios::binary) << short_lines(10'000);
    std::ofstream(dir + "/short4.sse", std::ios::binary) << short_lines(40'000);
    std::ofstream(dir + "/long.sse", std::ios::binary) << long_line(std::size_t{8} << 20);
    std::ofstream(dir + "/long_quarter.sse", std::ios::binary) << long_line(std::size_t{2} << 20);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: sse_bench --write DIR | sse_bench DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  for (int pass = 0; pass < 2; ++pass)  // the first pass only warms up
  for (const Input& input : kInputs) {
    const std::string data = read_file(dir + "/" + input.file);
    const std::size_t piece = input.piece ? input.piece : data.size();
    const std::size_t bound = data.size() + 1;
    double best = 1e30;
    std::size_t records = 0;
    double total = 0;
    for (int round = 0; round < 200 && (round < 5 || total < 0.5); ++round) {
      if (pass == 0 && round == 1) break;
      zorvi::api::ServerSentEventParser parser(bound);
      records = 0;
      double t0 = cpu_seconds();
      for (std::size_t i = 0; i < data.size(); i += piece)
        records += parser.parse_server_sent_events(std::string_view(data).substr(i, piece)).size();
      double s = cpu_seconds() - t0;
      total += s;
      if (s < best) best = s;
    }
    if (pass == 1) std::printf("%s %zu %.6f %.1f %zu\n", input.name.c_str(), data.size(), best, data.size() / best / 1e6, records);
  }
  return 0;
}
