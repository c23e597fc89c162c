#pragma once
// The core "event" plug-in: the page's listeners by event name. Listen and
// unlisten run on the main loop, where deliveries are decided too.
#include <cstdint>
#include <map>
#include <string>

#include "shell/core/plugin.h"

namespace shell {

class EventPlugin : public Plugin {
 public:
  std::string name() const override { return "event"; }
  std::map<std::string, CommandEntry> commands() override;

  // Main thread only.
  bool has_listener(const std::string& event) const;
  void clear();  // a new page was loaded

 private:
  std::map<std::string, std::map<std::uint64_t, bool>> listeners_;  // event → listener ids
  std::uint64_t next_id_ = 1;
};

}  // namespace shell
