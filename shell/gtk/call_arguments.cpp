#include "shell/gtk/call_arguments.h"

namespace shell::gtk {

GBytes* text_bytes(std::string text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->c_str(), owned->size() + 1, +[](gpointer data) { delete static_cast<std::string*>(data); }, owned);
}

void call_with_text_argument(const char* name, GBytes* text, const std::function<void(GVariant* arguments)>& call) {
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  // Not trusted: the text is checked as a string value's (UTF-8, one NUL at its end) when it is read.
  g_variant_dict_insert_value(&dict, name, g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, text, FALSE));
  GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
  call(arguments);
  g_variant_unref(arguments);
}

}  // namespace shell::gtk
