// The custom scheme of the embedded files: WebKit's request in, the engine's
// answer (shell/core/engine.h) out.
#include "shell/gtk/gtk_app.h"

namespace shell::gtk {

// Connects the custom scheme to the engine. WebKit hands each request for the scheme to serve(),
// which asks answer_asset_request() and turns the answer into either an error or a 200 response
// with its content type and policy header. web_context_ must already be set, so create_web_view()
// calls this after making the context and before anything is loaded.
void GtkApp::register_scheme() {
  webkit_web_context_register_uri_scheme(
      web_context_, context().scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkApp*>(self)->serve(request); }, this,
      nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, context().scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context().scheme.c_str());
}

void GtkApp::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetAnswer answer = answer_asset_request(uri ? uri : "", path ? path : "/");
  if (answer.error) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, answer.error);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gsize length = answer.bytes.size();
  // WebKit reads the stream after this function has returned, when answer is gone, so the bytes
  // are copied. An empty file gives a null pointer with length 0, which GBytes accepts.
  GBytes* data = g_bytes_new_take(g_memdup2(answer.bytes.data(), length), length);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", answer.content_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request holds its own references by now; these release ours.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

}  // namespace shell::gtk
