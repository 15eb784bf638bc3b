#include "shell/webkitgtk/top_frame_filter.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "shell/internal_origin.h"

namespace vyn::shell::webkitgtk {
namespace {

// WebKit's code for a load its content rules blocked; WebKitGTK's enum of policy errors
// does not name it, the message does ("blocked by a content blocker").
constexpr int kBlockedByContentRules = 104;

// A literal part of a rule's url-filter (a regular expression) inside a JSON string.
std::string literal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '.') out += "\\\\";
    out += c;
  }
  return out;
}

std::string rule(const std::string& url_filter, const char* action) {
  return R"({"trigger":{"url-filter":")" + url_filter +
         R"(","resource-type":["document"],"load-context":["top-frame"]},"action":{"type":")" + action + R"("}})";
}

}  // namespace

std::string top_frame_rules(std::uint16_t service_port) {
  std::string rules = "[" + rule(".*", "block");
  rules += "," + rule("^http://" + literal(kInternalHost) + "/", "ignore-previous-rules");
  if (service_port != 0) {
    // Port 80 is http's own: the engine drops it from the address.
    const std::string service =
        literal("127.0.0.1") + (service_port == 80 ? "" : ":" + std::to_string(service_port)) + "/";
    rules += "," + rule("^http://" + service, "ignore-previous-rules");
    rules += "," + rule("^blob:http://" + service, "ignore-previous-rules");
  }
  return rules + "]";
}

bool blocked_top_frame_load(const GError* error) {
  return error && error->domain == WEBKIT_POLICY_ERROR && error->code == kBlockedByContentRules;
}

void TopFrameFilter::compile(const std::shared_ptr<TopFrameFilter>& self, const std::string& store_dir,
                             std::uint16_t service_port) {
  if (self->guards(service_port) || self->compiling_ == service_port) return;
  self->compiling_ = service_port;
  const GObjectPtr<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(store_dir.c_str()));
  const std::string rules = top_frame_rules(service_port);
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  // The store's own reference lives until the callback; the callback owns a reference to us.
  webkit_user_content_filter_store_save(store.get(), "top-frame", source, nullptr, compiled,
                                        new std::shared_ptr<TopFrameFilter>(self));
  g_bytes_unref(source);
}

void TopFrameFilter::compiled(GObject* store, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<TopFrameFilter>> owner(static_cast<std::shared_ptr<TopFrameFilter>*>(data));
  TopFrameFilter& self = **owner;
  GError* error = nullptr;
  GObjectPtr<WebKitUserContentFilter> filter(
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error));
  const std::uint16_t port = std::exchange(self.compiling_, 0);
  if (!filter) {
    // Safe as it is: frames stay on the window's origins, as the top frame does.
    std::fprintf(stderr, "vyn-web: frames keep to the window's origin (%s)\n", error ? error->message : "no rule list");
    if (error) g_error_free(error);
    return;
  }
  for (const auto& content : self.contents_) {
    if (self.filter_) webkit_user_content_manager_remove_filter(content.get(), self.filter_.get());
    webkit_user_content_manager_add_filter(content.get(), filter.get());
  }
  self.filter_ = std::move(filter);
  self.port_ = port;
}

void TopFrameFilter::attach(WebKitUserContentManager* content) {
  contents_.emplace_back(GObjectPtr<WebKitUserContentManager>(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))));
  if (filter_) webkit_user_content_manager_add_filter(content, filter_.get());
}

}  // namespace vyn::shell::webkitgtk
