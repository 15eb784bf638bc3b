#pragma once
// One window per launcher folder. The first start of a folder claims it before it opens a
// window, reads settings or writes anything; a later start of the same folder asks the first
// one to bring its window forward and ends at once, so the service never has two windows
// whose closing would end it under the other.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "os/instance_lock.h"
#include "shell/shell.h"

namespace vyn {

// How long a later start waits for the first one's answer before it says so and ends.
inline constexpr std::chrono::milliseconds kAnswerWithin{5000};
// How long a later start waits, in all, for a first one that has no window to bring forward
// (it is ending: its service is being stopped) to be gone, so that it can open its own.
inline constexpr std::chrono::milliseconds kClaimWithin{60000};

// The later start's startup-notification id (X11) or activation token (Wayland), for the
// first start to present its window with: what the desktop put into the environment, kept
// only when it is a plain printable token of sane length, else empty.
std::string startup_token_from(const char* activation_token, const char* startup_id);

// The message a later start shows when the first one does not answer.
std::string no_answer_message(std::string_view folder);

// The message a later start shows when the first one runs with rights it lacks.
std::string other_rights_message(std::string_view folder);

// Claims this launcher folder for the process, or hands over to the start that has it and
// ends the process: with 0 once that start answered, after a message when it did not. An
// empty result: the folder could not be claimed (no path, a name held by another user), and
// this start runs on its own as before.
std::optional<os::FirstInstance> claim_launcher_folder();

// From now on, a later start of this folder brings the window `main` forward.
void serve_later_starts(os::FirstInstance& instance, const shell::AppHandle& app);

// At the exit request, before the service is stopped: a later start that comes now opens
// its own window once this process has gone, instead of being handed to a closed one.
void stop_serving_later_starts(std::optional<os::FirstInstance>& instance, const shell::RunEvent& event);

}  // namespace vyn
