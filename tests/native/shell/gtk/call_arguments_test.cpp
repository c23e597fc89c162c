// The arguments of a call into the page: the page's function is given the
// text whole, and the text goes once the call and whatever it kept are done,
// however the one called read the arguments (as WebKit does, through a
// flattened copy, or in place) and whether it kept a reference of its own.
#include "shell/gtk/call_arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::gtk::call_with_text_argument;
using shell::gtk::text_bytes;

TEST(CallArguments, TheTextBytesAreTheTextAndItsNul) {
  const std::string batch = "[{\"t\":\"e\",\"e\":\"insert\",\"p\":{\"delta\":\"w\xc3\xb6rd\"}}]";
  GBytes* bytes = text_bytes(batch);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  EXPECT_EQ(std::string(data, size), batch + '\0');
  g_bytes_unref(bytes);
}

// How the one called reads the arguments {"b": <string>}.
enum class Reading { Entries, InPlace };

std::string read_text(GVariant* arguments, Reading reading) {
  std::string text;
  if (!g_variant_is_of_type(arguments, G_VARIANT_TYPE_VARDICT)) return "(not a dictionary)";
  if (reading == Reading::Entries) {
    // As WebKit reads a call's arguments: "&" makes GLib flatten them first.
    GVariantIter iter;
    g_variant_iter_init(&iter, arguments);
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_loop(&iter, "{&sv}", &key, &value))
      if (std::string(key) == "b" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        text = g_variant_get_string(value, nullptr);
  } else if (GVariant* value = g_variant_lookup_value(arguments, "b", G_VARIANT_TYPE_STRING)) {
    text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
  }
  return text;
}

TEST(CallArguments, ThePageIsGivenTheTextAndTheTextGoesOnceAllAreDone) {
  struct Case {
    const char* name;
    Reading reading;
    bool keeps;  // keeps a reference to the arguments, released after the call
  };
  const Case cases[] = {
      {"reads the entries, as WebKit does", Reading::Entries, false},
      {"reads the value in place", Reading::InPlace, false},
      {"reads the entries and keeps a reference", Reading::Entries, true},
      {"reads in place and keeps a reference", Reading::InPlace, true},
  };
  const std::string batch = "[{\"t\":\"e\",\"e\":\"insert\",\"p\":{\"delta\":\"" + std::string(1 << 20, 'x') + "\"}}]";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool freed = false;
    GBytes* text = g_bytes_new_with_free_func(
        batch.c_str(), batch.size() + 1, +[](gpointer flag) { *static_cast<bool*>(flag) = true; }, &freed);
    bool floating = true;
    std::string seen;
    GVariant* kept = nullptr;
    call_with_text_argument("b", text, [&](GVariant* arguments) {
      floating = g_variant_is_floating(arguments);
      seen = read_text(arguments, c.reading);
      if (c.keeps) kept = g_variant_ref(arguments);
    });
    g_bytes_unref(text);
    EXPECT_FALSE(floating) << "the caller holds the arguments while the call is made";
    EXPECT_EQ(seen.size(), batch.size());
    EXPECT_TRUE(seen == batch) << "the text given is not the batch";
    if (kept) {
      EXPECT_EQ(read_text(kept, c.reading), batch) << "what the one called kept still holds the text";
      g_variant_unref(kept);
    }
    EXPECT_TRUE(freed) << "the arguments outlive the call and hold the text";
  }
}

}  // namespace
