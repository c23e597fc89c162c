// The machine's floor under the page-latency figures: how long it takes to
// hand a time stamp along a chain of idle threads, one hand-over every 5 ms
// (the pace of a stream), with nothing else to do. A record on its road to the
// page is handed over four times, across three processes: from the stand-in
// to the program's network thread, to its main loop, to the web process's
// message thread, to that process's main thread. Each chain runs once with its threads free to run on any CPU
// and once held on the first CPU of the program's set, where no hand-over has
// to wake another CPU.
//
//   wake_chain [hand-overs per record (default 4)] [records (default 1000)]
//   prints, per placement: placement hand-overs p50_ms p99_ms max_ms
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, -1) == 1;
}

// One run: the main thread sends a stamp through `hops` pipes, handed on by
// hops - 1 threads, waits for it at the end and notes the delay.
std::vector<double> run_chain(int hops, int records, bool one_cpu) {
  std::vector<int> read_end(hops), write_end(hops);
  for (int i = 0; i < hops; ++i) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    read_end[i] = fds[0];
    write_end[i] = fds[1];
  }
  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t first;
  CPU_ZERO(&first);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &first);
      break;
    }
  const cpu_set_t& placement = one_cpu ? first : all;
  sched_setaffinity(0, sizeof placement, &placement);

  std::vector<std::thread> chain;
  for (int i = 0; i + 1 < hops; ++i)
    chain.emplace_back([&, i] {
      sched_setaffinity(0, sizeof placement, &placement);
      double stamp = 0;
      while (wait_readable(read_end[i]) && read(read_end[i], &stamp, sizeof stamp) == sizeof stamp) {
        if (write(write_end[i + 1], &stamp, sizeof stamp) != sizeof stamp || stamp < 0) return;
      }
    });

  std::vector<double> delays;
  delays.reserve(records);
  for (int n = 0; n < records; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double stamp = now_ms();
    if (write(write_end[0], &stamp, sizeof stamp) != sizeof stamp) std::exit(1);
    double back = 0;
    if (!wait_readable(read_end[hops - 1]) || read(read_end[hops - 1], &back, sizeof back) != sizeof back) std::exit(1);
    delays.push_back(now_ms() - back);
  }
  double stop = -1;
  if (write(write_end[0], &stop, sizeof stop) != sizeof stop) std::exit(1);
  for (auto& t : chain) t.join();
  for (int i = 0; i < hops; ++i) {
    close(read_end[i]);
    close(write_end[i]);
  }
  sched_setaffinity(0, sizeof all, &all);
  return delays;
}

}  // namespace

int main(int argc, char** argv) {
  const int hops = argc > 1 ? std::atoi(argv[1]) : 4;
  const int records = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (hops < 2 || hops > 64 || records < 100) {
    std::fprintf(stderr, "usage: wake_chain [hand-overs 2..64] [records >= 100]\n");
    return 2;
  }
  for (bool one_cpu : {false, true}) {
    std::vector<double> d = run_chain(hops, records, one_cpu);
    std::sort(d.begin(), d.end());
    auto pct = [&](double p) { return d[std::min(d.size() - 1, static_cast<std::size_t>(p / 100 * d.size()))]; };
    std::printf("%-9s %d %.3f %.3f %.3f\n", one_cpu ? "one_cpu" : "any_cpu", hops, pct(50), pct(99), d.back());
  }
  return 0;
}
