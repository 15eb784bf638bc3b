# Sourced by run, under its display, while the default browser and the mail program are the
# browser recorder: what the window may show, through the stand-in runtime's navigation
# events. The service's origin is http://127.0.0.1:$port; everything else must be
# cancelled before the runtime sends a request or starts a program. Only a web link the
# user clicked in the page reaches the browser; frames may show other web pages but no
# other scheme, and no address reaches a desktop program (ms-msdt: is the recorder too).
window_origin() {
  local app log other="http://127.0.0.1:9/elsewhere" items given
  local msdt_key='Software\Classes\ms-msdt'
  reg_edit "[HKEY_LOCAL_MACHINE\\$msdt_key]" '"URL Protocol"=""' \
    "[HKEY_LOCAL_MACHINE\\$msdt_key\\shell\\open\\command]" "@=$(reg_string "\"$recorder\" \"%1\"")"
  app=$(app_folder window-origin "$build/vyn-web.exe" with-loader)
  items=(
    "navigate:$other/script"                                   # a script sets location.href
    "redirect:http://127.0.0.1:$port/bounce|$other/redirected"  # the service answers 302
    "click:$other/clicked"                                     # a clicked same-window link
    "click:mailto:someone@browser.test"                        # a clicked mailto: link
    "frame:$other/mover"                                       # a frame of another origin ...
    "navigate:$other/moved-by-frame"                           # ... that moves the window
    "navigate:ms-msdt:/id%20PCWDiagnostic"                     # a program's scheme, by script
    "click:ms-msdt:/id%20clicked"                              # ... and clicked
    "frame:ms-msdt:/id%20framed"                               # ... in a frame
    "frame-click:mailto:framed@browser.test"                   # ... a clicked mailto: in a frame
    "frame:$other/embedded"                                    # a frame of another web origin
    "frame-click:$other/embedded-link"                         # a link clicked inside that frame
  )
  : >"$browser.origin"
  VYN_BROWSER_RECORD=$(win_path "$browser.origin") VYN_FAKE_WEBVIEW2_PAGE_REQUESTS="${items[*]}" \
    run_app "window origin" "$app"
  log=$app/log
  check "window origin: the shell watches LaunchingExternalUriScheme where the runtime has it" \
    has "$log" "add_LaunchingExternalUriScheme"
  for cancelled in "NavigationStarting $other/script" "NavigationStarting $other/redirected redirected=1" \
                   "NavigationStarting $other/clicked user=1" "NavigationStarting mailto:someone@browser.test user=1" \
                   "NavigationStarting $other/moved-by-frame" "NavigationStarting ms-msdt:/id%20PCWDiagnostic" \
                   "NavigationStarting ms-msdt:/id%20clicked user=1" "FrameNavigationStarting ms-msdt:/id%20framed" \
                   "FrameNavigationStarting mailto:framed@browser.test user=1"; do
    check "window origin: cancelled: ${cancelled#* }" grep -qxF "$cancelled cancel=1" "$log"
  done
  for allowed in "NavigationStarting http://127.0.0.1:$port/bounce" "FrameNavigationStarting $other/mover" \
                 "FrameNavigationStarting $other/embedded" "FrameNavigationStarting $other/embedded-link user=1"; do
    check "window origin: goes ahead: ${allowed#* }" grep -qxF "$allowed cancel=0" "$log"
  done
  check "window origin: the page stays (no other document)" \
    eval '! grep -E "^(ContentLoading|Navigated) " "$log" | grep -vF -e "127.0.0.1:$port" -e "vyn.localhost" | grep -q .'
  # The launcher has ended; wait until no recorder runs any more, so every start is written.
  for _ in $(seq 300); do
    ps -eo args= | grep -qF -f <(printf '%s\n' "$recorder") || break
    sleep 0.1
  done
  given=$(cat "$browser.origin" 2>/dev/null)
  [ -n "$given" ] && sed 's/^/# window origin: handed to a desktop program: /' "$browser.origin"
  check "window origin: only the link clicked in the page reached the browser, no program was started" \
    [ "$given" = "$other/clicked" ]
  reg_edit "[-HKEY_LOCAL_MACHINE\\$msdt_key]"
}
