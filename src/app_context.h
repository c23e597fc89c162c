#pragma once
#include "shell/core/context.h"

namespace zorvi {

// The application context of this program, built by value (on the start-up thread).
shell::ApplicationContext build_application_context();

// The capability of the window "main": granted command keys and the file-system scope.
shell::Capability main_capability();

// Generated from the built interface folder at build time.
shell::EmbeddedAssets embedded_assets();
std::span<const std::uint8_t> icon_png();

}  // namespace zorvi
