// Placeholder until this plug-in is built: registers its name, serves nothing.
#include "shell/plugins.h"

namespace shell::plugins {

namespace {
class Stub final : public Plugin {
 public:
  std::string name() const override { return "clipboard-manager"; }
};
}  // namespace

std::unique_ptr<Plugin> clipboard() { return std::make_unique<Stub>(); }

}  // namespace shell::plugins
