# Sourced by run, under its display: the whole launcher ended from outside ("taskkill /F"
# of the launcher alone, no /T), while the loading page shows and after the hand-over. The
# kill-on-close job it put the service in ends the service's tree (the recorder as the
# private node.exe, and its child), also the recorder's child that asked to break away
# from the job.

# The Linux processes of the service's tree that have not ended: each Wine process shows its
# Windows command line, and the tree's all name the launcher folder ($1, the private
# node.exe) or the recorder ($2). Wine's own tasklist lists nothing.
tree_running() { ps -eo pid=,stat=,args= | awk '$2 !~ /^Z/' | grep -F -e "$1" -e "$2" | grep -v -e 'grep' -e 'vyn-web.exe'; }

# Waits up to $2 tenths of a second for "$1" to succeed.
within() { local i; for i in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; eval "$1"; }

launcher_killed() {
  local phase=$1 app kport delay launcher key gone started
  app=$(app_folder "killed-$phase" "$build/vyn-web.exe" with-loader)
  tests/fixtures/service/install-private-node --windows "$app" "$build/tests/tools/recorder.exe"
  kport=$(node -e 's=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
  echo "{\"port\": $kport}" >"$app/vyn-web.json"
  delay=never; [ "$phase" = "after the hand-over" ] && delay=0
  VYN_FAKE_WEBVIEW2_LOG=$app/log VYN_STANDIN_TOOLS=$(winepath -w "$build/tests/tools") \
    VYN_STANDIN_RECORD=$(winepath -w "$app/record") VYN_STANDIN_DELAY_MS=$delay VYN_STANDIN_BREAKAWAY=1 \
    timeout 120 wine "$app/vyn-web.exe" >/dev/null 2>"$app/err" &
  launcher=$!
  within '[ -s "$app/record" ]' 300
  check "killed $phase: the launcher started the service" [ -s "$app/record" ]
  [ -s "$app/record" ] || { kill "$launcher" 2>/dev/null; return; }
  if [ "$phase" = "after the hand-over" ]; then
    within 'has "$app/log" "ExecuteScript window.location.replace('"'"'http://127.0.0.1:$kport/'"'"')"' 300
    check "killed $phase: the launcher handed over" has "$app/log" "ExecuteScript window.location.replace('http://127.0.0.1:$kport/')"
  else
    check "killed $phase: still loading" bash -c "! grep -qF 'window.location.replace' '$app/log'"
  fi
  local app_win recorder_win
  app_win=$(winepath -w "$app"); recorder_win="$(winepath -w "$build/tests/tools")\recorder.exe"
  check "killed $phase: the recorder's child asked to break away and was refused" \
    grep -qx 'breakaway=refused' <(tr -d '\r' <"$app/record")
  within '[ "$(tree_running "$app_win" "$recorder_win" | wc -l)" -ge 2 ]' 300
  check "killed $phase: the service (node.exe) and its child run" [ "$(tree_running "$app_win" "$recorder_win" | wc -l)" -ge 2 ]
  tree_running "$app_win" "$recorder_win" | sed 's/^/# before: /'
  started=$(date +%s%N)
  # Wine's own taskkill, which knows /IM, not the stand-in of the system folder.
  WINEDLLOVERRIDES=taskkill.exe=b wine taskkill /F /IM vyn-web.exe >/dev/null 2>&1 &
  local taskkill=$!
  wait "$launcher"
  local died=$(date +%s%N)
  # Generous: what this catches is a tree that stays; how long it took is reported below.
  within '[ -z "$(tree_running "$app_win" "$recorder_win")" ]' 300
  local gone_at=$(date +%s%N)
  tree_running "$app_win" "$recorder_win" | sed 's/^/# left: /'
  check "killed $phase: nothing of the service is left once the launcher was ended" \
    [ -z "$(tree_running "$app_win" "$recorder_win")" ]
  echo "# killed $phase: launcher gone $(( (died - started) / 1000000 )) ms after taskkill /F was started; the tree gone" \
    "$(( (gone_at - died) / 1000000 )) ms after the launcher (looks every 100 ms)"
  wait "$taskkill"
}

launcher_killed "while loading"
launcher_killed "after the hand-over"
