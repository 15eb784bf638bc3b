# Sourced by tests/win32-window/run: recovery where the runtime's browsers come and go, and
# where the service's page moved within its document before it failed.

# A hung page's view is replaced in the same environment; closing it ended its browser
# normally (BrowserProcessExited, kind NORMAL) before the new view came, which starts a
# browser of its own there. That browser then fails: a new environment waits for *its*
# exit (kind FAILED, its process id), not for the normal one that came before.
app=$(app_folder hang-then-browser "$build/vyn-web.exe" with-loader)
run_stressed "hang, then the next browser fails" "$app" \
  VYN_FAKE_WEBVIEW2_PROCESS_FAILED="2 NavigationCompleted http://127.0.0.1" VYN_FAKE_WEBVIEW2_INPUT_AT_MS=0 \
  VYN_FAKE_WEBVIEW2_CONTROLLER_DELAY_MS=600 \
  VYN_FAKE_WEBVIEW2_PROCESS_FAILED_THEN="0 NavigationCompleted http://127.0.0.1:$port/" \
  VYN_FAKE_WEBVIEW2_CLOSE_AFTER="3 ContentLoading http://127.0.0.1:$port/"
log=$app/log
second=$(sed -n 's/^Browser \([0-9]*\) bound to an environment whose browser .* exited$/\1/p' "$log" | head -1)
check "hang, then the next browser fails: exit status 0 (exit $rc)" [ $rc -eq 0 ]
check "hang, then the next browser fails: the hung view's browser ended normally, the new view started the next in the same environment" \
  eval '[ -n "$second" ] && before "$log" "BrowserProcessExited kind=0" "Browser $second bound" &&
        before "$log" "Browser $second bound" "ProcessFailed 0"'
check "hang, then the next browser fails: one environment more, made only once browser $second had gone" \
  eval '[ "$(count_lines "$log" CreateCoreWebView2EnvironmentWithOptions)" -eq 2 ] &&
        before_nth "$log" "BrowserProcessExited kind=1 pid=$second" "CreateCoreWebView2EnvironmentWithOptions" 2'
check "hang, then the next browser fails: the service's page is shown again, with no second hand-over" \
  eval 'after_last_failure "$log" | grep -qx "Navigate http://127.0.0.1:$port/" &&
        after_last_failure "$log" | grep -qx "ContentLoading http://127.0.0.1:$port/" &&
        [ "$(count_lines "$log" "$navigation")" -eq 1 ] &&
        [ "$(count_lines "$log" "CreateCoreWebView2Controller parent=")" -eq 3 ]'

# A single-page service moves within its document (a fragment, then the history API): the
# page brought back after its renderer exits is where it had moved to.
moved="http://127.0.0.1:$port/rooms/42?tab=2"
app=$(app_folder moved-within "$build/vyn-web.exe" with-loader)
run_stressed "moved within the service" "$app" \
  VYN_FAKE_WEBVIEW2_PAGE_REQUESTS="same-document:http://127.0.0.1:$port/#/rooms same-document:$moved" \
  VYN_FAKE_WEBVIEW2_PROCESS_FAILED="1 Moved within the document to $moved" \
  VYN_FAKE_WEBVIEW2_CLOSE_AFTER="1 ContentLoading $moved"
log=$app/log
check "moved within the service: exit status 0 (exit $rc)" [ $rc -eq 0 ]
check "moved within the service: the reload goes where the page had moved, and shows it" \
  eval 'after_last_failure "$log" | grep -qxF "Navigate $moved" && after_last_failure "$log" | grep -qxF "ContentLoading $moved" &&
        [ "$(count_lines "$log" "$navigation")" -eq 1 ]'

# The port changed hands while the service's page was shown: the service ended, and a
# listener that the socket table does not name (the host's) took its port. The page then
# hangs and its view is replaced: the new view does not go back to that port, but shows the
# loading page, which says who holds it, as the hand-over would have.
rm -f "$work/changed.listening"
wine "$tools/service-in-wine.exe" 0 "$(win_path "$work/changed.listening")" </dev/null >/dev/null 2>&1 &
changed_service=$!
for _ in $(seq 300); do [ -s "$work/changed.listening" ] && break; sleep 0.1; done
changed_port=$(tr -d '\r\n' <"$work/changed.listening" 2>/dev/null)
app=$(app_folder port-changed-hands "$build/vyn-web.exe" with-loader)
echo "{\"port\": ${changed_port:-0}}" >"$app/vyn-web.json"
VYN_FAKE_WEBVIEW2_LOG=$app/log VYN_FAKE_WEBVIEW2_PROCESS_FAILED="2 NavigationCompleted http://127.0.0.1:$changed_port/" \
  VYN_FAKE_WEBVIEW2_INPUT_AT_MS=0 VYN_FAKE_WEBVIEW2_CLOSE_AFTER="1 ExecuteScript window.__vynPortTaken" \
  timeout 120 wine "$app/vyn-web.exe" >/dev/null 2>"$app/err" &
changed_launcher=$!
for _ in $(seq 600); do has "$app/log" "NavigationCompleted http://127.0.0.1:$changed_port/" 2>/dev/null && break; sleep 0.1; done
# The wine command's process is the Windows program's (tests/support/wine10/bin/wine).
kill "$changed_service" 2>/dev/null
wait "$changed_service" 2>/dev/null
# The view is replaced only after 10 s of hanging: time enough for the host's listener.
node -e "const p=+process.argv[1],s=require('net').createServer();
  const go=(n)=>s.once('error',()=>n>0&&setTimeout(()=>go(n-1),100)).listen(p,'127.0.0.1');
  go(50);setTimeout(()=>process.exit(0),60000)" "$changed_port" &
changed_host=$!
wait "$changed_launcher"; rc=$?
kill "$changed_host" 2>/dev/null
log=$app/log
sed "s/^/# port changed hands: /" "$log"
check "port changed hands: exit status 0 (exit $rc)" [ $rc -eq 0 ]
check "port changed hands: the replaced view shows the loading page and says the port is taken, never the port's page" \
  eval 'has "$log" "ExecuteScript window.__vynPortTaken && window.__vynPortTaken($changed_port)" &&
        after_last_failure "$log" | grep -q "^Navigate http://vyn.localhost/" &&
        [ "$(count_lines "$log" "Navigate http://127.0.0.1:$changed_port/")" -eq 0 ]'
