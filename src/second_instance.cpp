#include "src/second_instance.h"

namespace zorvi {

void on_second_instance(shell::AppHandle& app, std::vector<std::string> args, std::string cwd) {
  (void)args;
  (void)cwd;
  if (auto window = app.get_window("main")) window->set_focus();
}

}  // namespace zorvi
