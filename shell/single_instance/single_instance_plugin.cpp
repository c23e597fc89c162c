// Placeholder until this plug-in is built: registers its name, serves nothing.
#include "shell/plugins.h"

namespace shell::plugins {

namespace {
class Stub final : public Plugin {
 public:
  std::string name() const override { return "single-instance"; }
};
}  // namespace

std::unique_ptr<Plugin> single_instance(SecondInstanceCallback) { return std::make_unique<Stub>(); }
void single_instance_release() {}

}  // namespace shell::plugins
