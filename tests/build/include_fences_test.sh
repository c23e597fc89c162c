#!/usr/bin/env bash
# The include fences (scripts/check-includes.sh) against small trees made
# here: each line below is put alone into a file of the tree and the fence
# must pass or refuse it.
set -euo pipefail
fence="$1/scripts/check-includes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
check() { # expected(pass|refuse) file line
  local tree="$work/tree" got
  rm -rf "$tree" && mkdir -p "$tree/$(dirname "$2")"
  printf '%s\n' "$3" >"$tree/$2"
  git -C "$tree" init -q
  if bash "$fence" "$tree" >/dev/null 2>&1; then got=pass; else got=refuse; fi
  if [ "$got" != "$1" ]; then
    echo "expected $1, got $got: $2: $3"
    failures=$((failures + 1))
  fi
}

while IFS='|' read -r expected file line; do
  check "$expected" "$file" "$line"
done <<'CASES'
refuse|shell/core/engine.cpp|#include "shell/plugins.h"
refuse|shell/core/engine.cpp|#include <shell/fs/scope.h>
refuse|shell/core/engine.cpp|#include "../fs/scope.h"
refuse|shell/core/engine.cpp|#include "shell/core/../fs/scope.h"
refuse|shell/core/engine.cpp|#include "shell/fs/scope.h"
refuse|shell/core/engine.h|  #  include "src/startup.h"
refuse|shell/core/engine.h|#include <src/startup.h>
refuse|shell/core/engine.h|#include "shell/gtk/gtk_app.h"
refuse|shell/fs/fs_ops.cpp|#include <gtk/gtk.h>
refuse|src/startup.cpp|#include <webkit2/webkit2.h>
pass|shell/core/engine.cpp|#include "shell/core/json.h"
pass|shell/core/engine.cpp|#include <nlohmann/json.hpp>
pass|shell/core/engine.cpp|#include <string>
pass|shell/core/engine.cpp|#include "json_limits.h"
pass|shell/fs/fs_ops.cpp|#include "shell/core/plugin.h"
pass|shell/gtk/web_view.cpp|#include <webkit2/webkit2.h>
pass|shell/clipboard/clipboard.gtk.cpp|#include <gtk/gtk.h>
CASES

[ "$failures" -eq 0 ] && echo "include fences: every case as expected"
exit $((failures > 0))
