#include "instance/single_instance.h"

#include <cstdlib>
#include <variant>

#include "instance/instance_key.h"
#include "os/exe_path.h"
#include "os/instance_identity.h"

namespace vyn {

std::string startup_token_from(const char* activation_token, const char* startup_id) {
  // Wayland's token first: a desktop that sets both runs us on Wayland.
  const char* given = activation_token && *activation_token ? activation_token : startup_id;
  if (!given) return {};
  const std::string_view token(given);
  if (token.size() > 512) return {};
  for (const unsigned char c : token)
    if (c < 0x21 || c > 0x7e) return {};
  return std::string(token);
}

std::string no_answer_message(std::string_view folder) {
  return "vyn-web is already running for the launcher folder\n" + std::string(folder) +
         "\nbut its window did not answer within " + std::to_string(kAnswerWithin.count() / 1000) +
         " seconds.\n\nClose that window, or end vyn-web in the task manager, and start it again.";
}

std::string other_rights_message(std::string_view folder) {
  return "vyn-web is already running for the launcher folder\n" + std::string(folder) +
         "\nwith other rights (started as administrator, or by another account).\n\n"
         "Close that window, and start it again.";
}

std::optional<os::FirstInstance> claim_launcher_folder() {
  const auto exe = os::current_exe_path();
  if (!exe) return std::nullopt;
  const auto folder = os::canonical_folder(exe->parent_path());
  const auto user = os::current_user();
  if (!folder || !user) return std::nullopt;
  const auto token = startup_token_from(std::getenv("XDG_ACTIVATION_TOKEN"), std::getenv("DESKTOP_STARTUP_ID"));
  auto claim = os::claim_instance(instance_key(*folder, *user), token, kAnswerWithin, kClaimWithin);
  if (auto* first = std::get_if<os::FirstInstance>(&claim)) return std::move(*first);
  if (std::holds_alternative<os::HandedOver>(claim)) std::exit(0);
  const auto shown = exe->parent_path().u8string();
  const std::string shown_folder(shown.begin(), shown.end());
  // Never a second window on the same service: the user is told, and this start ends.
  if (std::holds_alternative<os::NoAnswer>(claim)) {
    shell::show_message("vyn-web", no_answer_message(shown_folder));
    std::exit(1);
  }
  if (std::holds_alternative<os::HeldWithOtherRights>(claim)) {
    shell::show_message("vyn-web", other_rights_message(shown_folder));
    std::exit(1);
  }
  return std::nullopt;
}

void serve_later_starts(os::FirstInstance& instance, const shell::AppHandle& app) {
  instance.serve([app](std::string token, std::function<void()> answer) {
    app.present("main", startup_token_from(nullptr, token.c_str()), std::move(answer));
  });
}

void stop_serving_later_starts(std::optional<os::FirstInstance>& instance, const shell::RunEvent& event) {
  if (instance && event.kind() == shell::RunEvent::Kind::exit_requested) instance->stop_serving();
}

}  // namespace vyn
