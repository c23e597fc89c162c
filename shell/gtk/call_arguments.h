#pragma once
// The arguments of a call into the page. WebKit reads a call's arguments while
// the call is being made and does not take them over: not even a floating
// reference is sunk, so arguments handed to it without a reference of the
// caller's own are never freed. The caller holds them, and releases them once
// the call has returned.
#include <glib.h>

#include <functional>
#include <string>

namespace shell::gtk {

// `text` itself, with its closing NUL, as the bytes of a string value; the
// text is freed with the last reference to the bytes.
GBytes* text_bytes(std::string text);

// Calls `call` with the arguments {name: text} (`text` from text_bytes(): the
// value holds those bytes, not a copy) and releases them when it returns: the
// bytes go with the last reference, the caller's own or one `call` kept.
void call_with_text_argument(const char* name, GBytes* text, const std::function<void(GVariant* arguments)>& call);

}  // namespace shell::gtk
