// Placeholder until the log plug-in is built: sets the level, standard output only.
#include "shell/plugins.h"

namespace shell::plugins {

namespace {
class Stub final : public Plugin {
 public:
  explicit Stub(zlog::Level level) : level_(level) {}
  std::string name() const override { return "log"; }
  void setup(AppHandle&, const Json&) override { zlog::set_max_level(level_); }

 private:
  zlog::Level level_;
};
}  // namespace

std::unique_ptr<Plugin> log(zlog::Level level) { return std::make_unique<Stub>(level); }

}  // namespace shell::plugins
