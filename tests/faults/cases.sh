# shellcheck shell=bash
# The fault suite's cases, sourced by scripts/fault-suite.sh after lib.sh.
# Each case builds its scene (the bot's namespace, the scripted server's,
# and for the proxy cases microsocks' in between: the bot then has no route
# to the server but through the proxy), brings the bot online, does its harm
# and measures, from the server's side, when the bot is online again: the
# server prints the time of every client-ready it gets. Each ends with one
# `result` line.
#
# The programs come from the runner: FAULT_SERVER, FAULT_BOT, HOST_PROGRAM,
# PLUGIN_SO, and for the Windows case WINE64, TESTHOST_EXE, PLUGIN_DLL.

BOT_UIN=100001
BOT_PASSWORD=bot-pw
OWNER_UIN=200002
OWNER_PASSWORD=owner-pw
PROXY_USER=kestrava
PROXY_PASSWORD=fault-suite

# How long a silently dropped session may take to come back, and how long a
# case waits for the first login (a loaded machine starts slowly).
DROP_LIMIT_S=180
FIRST_LOGIN_S=120

# scene direct|socks5: the namespaces, links and addresses of a case.
scene() {
  BOT_NS="$CASE_NS-bot"
  SRV_NS="$CASE_NS-srv"
  ns_new bot
  ns_new srv
  if [ "$1" = direct ]; then
    ns_link "$BOT_NS" tosrv 127.80.0.1 "$SRV_NS" tobot 127.80.0.2
    SRV_ADDR=127.80.0.2
  else
    PRX_NS="$CASE_NS-prx"
    ns_new prx
    ns_link "$BOT_NS" toprx 127.81.0.1 "$PRX_NS" tobot 127.81.0.2
    ns_link "$PRX_NS" tosrv 127.82.0.1 "$SRV_NS" toprx 127.82.0.2
    SRV_ADDR=127.82.0.2
    PRX_ADDR=127.81.0.2
  fi
  ROUTE="$1"
  SERVER_OUT="$CASE_DIR/server.out"
  : > "$SERVER_OUT"
}

listening_lines() { grep -c '^listening' "$SERVER_OUT" || true; }
listening_more() { (($(listening_lines) > $1)); }

# server_start [ARGS...]: the scripted server (again, with ARGS such as the
# ports of its first run); LOGIN_PORT and SESSION_PORT from what it prints.
server_start() {
  local before
  before=$(listening_lines)
  start_in "$SRV_NS" "$SERVER_OUT" "$FAULT_SERVER" --bind "$SRV_ADDR" \
    --account "$BOT_UIN:$BOT_PASSWORD" --account "$OWNER_UIN:$OWNER_PASSWORD" "$@"
  SERVER_PID=$STARTED_PID
  wait_for 30 listening_more "$before" || {
    note "the scripted server did not start"
    return 1
  }
  local line
  line=$(grep '^listening' "$SERVER_OUT" | tail -n 1)
  LOGIN_PORT=$(sed -n 's/.*login=\([0-9]*\).*/\1/p' <<< "$line")
  SESSION_PORT=$(sed -n 's/.*session=\([0-9]*\).*/\1/p' <<< "$line")
  note "server $SERVER_PID: login port $LOGIN_PORT, session port $SESSION_PORT"
}

proxy_port_of() {
  ip netns exec "$PRX_NS" ss -Hltn | awk -v a="$PRX_ADDR" '{ n = split($4, p, ":"); if (p[1] == a) print p[n] }' | head -n 1
}

proxy_listening() { [ -n "$(proxy_port_of)" ]; }

# proxy_start [PORT]: microsocks with a user name and password, on a port
# the system picks (or PORT, when it comes back); PROXY_PORT.
proxy_start() {
  start_in "$PRX_NS" "$CASE_DIR/proxy.out" microsocks -i "$PRX_ADDR" -p "${1:-0}" \
    -u "$PROXY_USER" -P "$PROXY_PASSWORD"
  PROXY_PID=$STARTED_PID
  wait_for 20 proxy_listening || {
    note "microsocks did not listen"
    return 1
  }
  PROXY_PORT=$(proxy_port_of)
  note "proxy $PROXY_PID on $PRX_ADDR:$PROXY_PORT"
}

# bot_start KEEPALIVE MINUTE: the bot's INI and plug-in in its folder, then
# the bot. MINUTE "60s" runs the real kestrava-host (the host's own minute);
# a number of milliseconds runs the host with that minute; "wine" runs the
# x64 DLL in the Windows test host under wine64 with its minute a tenth.
bot_start() {
  local keepalive="$1" minute="$2"
  PLUGINS="$CASE_DIR/plugins"
  mkdir -p "$PLUGINS" "$CASE_DIR/state" "$CASE_DIR/home"
  local ini=(uin="$BOT_UIN" password="$BOT_PASSWORD" server="$SRV_ADDR" port="$LOGIN_PORT"
    owner="$OWNER_UIN" keepalive="$keepalive")
  if [ "$ROUTE" = socks5 ]; then
    ini+=(socks5="$PRX_ADDR:$PROXY_PORT" proxy-user="$PROXY_USER" proxy-password="$PROXY_PASSWORD")
  fi
  "$FAULT_BOT" ini "$PLUGINS" "${ini[@]}"
  BOT_LOG="$PLUGINS/Kestrava.log"
  case "$minute" in
    60s)
      cp "$PLUGIN_SO" "$PLUGINS/"
      start_in "$BOT_NS" "$CASE_DIR/bot.out" env HOME="$CASE_DIR/home" \
        XDG_CONFIG_HOME="$CASE_DIR/home/config" XDG_DATA_HOME="$CASE_DIR/home/data" \
        "$HOST_PROGRAM" --headless --plugins "$PLUGINS" --state-dir "$CASE_DIR/state" \
        --download-dir "$CASE_DIR/state/downloads"
      ;;
    wine)
      cp "$PLUGIN_DLL" "$PLUGINS/Kestrava.dll"
      wine_prefix || return 1
      start_in "$BOT_NS" "$CASE_DIR/bot.out" env WINEPREFIX="$CASE_DIR/wineprefix" \
        WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE64" "$TESTHOST_EXE" \
        "$(wine_path "$PLUGINS/Kestrava.dll")" "$(wine_path "$PLUGINS")" 1 10
      ;;
    *)
      cp "$PLUGIN_SO" "$PLUGINS/"
      start_in "$BOT_NS" "$CASE_DIR/bot.out" "$FAULT_BOT" run "$PLUGINS" "$CASE_DIR/state" "$minute"
      ;;
  esac
  BOT_PID=$STARTED_PID
  BOT_KIND="$minute"
}

wine_path() { printf 'Z:%s' "${1//\//\\}"; }

# A Wine prefix of the case's own, made in the bot's namespace, so the
# Wine server that owns the test host's sockets runs there (another
# prefix's server may run elsewhere).
wine_prefix() {
  note "making a Wine prefix"
  ip netns exec "$BOT_NS" env WINEPREFIX="$CASE_DIR/wineprefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" "$ROOT/tests/windows/wine_prefix.sh" "$WINE64" \
    >> "$CASE_DIR/case.log" 2>&1
}

# bot_stop: the bot ends in its host's order (the plug-in writes its log),
# and the log's connection lines go to the case's log.
bot_stop() {
  if [ "$BOT_KIND" = wine ]; then
    : > "$PLUGINS/stop-1"
    wait_for 60 grep -q "done failures=" "$CASE_DIR/bot.out" || note "the test host did not finish"
  fi
  stop_pid "$BOT_PID" 30
  if [ "$BOT_KIND" = wine ]; then
    WINEPREFIX="$CASE_DIR/wineprefix" "$(dirname "$WINE64")/wineserver" -k 2> /dev/null || true
    rm -rf "$CASE_DIR/wineprefix"  # a gigabyte, of no use to read
  fi
  note "the bot's log:"
  bot_log_lines "$BOT_LOG" >> "$CASE_DIR/case.log"
}

# log_time_after LOG_TEXT SINCE_MS: the time (ms) of the first line of the
# bot's log containing LOG_TEXT stamped at or after SINCE_MS (the log's
# stamps are "dd.mm.yy hh:mm:ss", local time, whole seconds); empty if none.
log_time_after() {
  local line stamp ms
  while IFS= read -r line; do
    stamp=$(sed -n 's/^\([0-9][0-9]\)\.\([0-9][0-9]\)\.\([0-9][0-9]\) \([0-9:]*\) - .*/20\3-\2-\1 \4/p' <<< "$line")
    [ -n "$stamp" ] || continue
    ms=$(($(date -d "$stamp" +%s) * 1000))
    if ((ms >= $2 / 1000 * 1000)); then
      echo "$ms"
      return
    fi
  done < <(bot_log_lines "$BOT_LOG" | grep -F "$1")
}

# wait_online N: waits for the bot's Nth client-ready at the server.
wait_online() { wait_for "$2" ready_at_least "$BOT_UIN" "$SERVER_OUT" "$1"; }

first_login() {
  wait_online 1 "$FIRST_LOGIN_S" && return 0
  result FAIL "never online" "-" "the bot did not log in within $FIRST_LOGIN_S s"
  return 1
}

minute_ms() { case "$1" in 60s) echo 60000 ;; wine) echo 6000 ;; *) echo "$1" ;; esac; }

# --- The cases -------------------------------------------------------------------

has_established() { [ -n "$(established "$@")" ]; }

# case_drop ROUTE KEEPALIVE MINUTE: the session connection (to the server,
# or to the proxy) silently dropped in the bot's namespace.
case_drop() {
  scene "$1"
  server_start || return 1
  if [ "$1" = socks5 ]; then proxy_start || return 1; fi
  bot_start "$2" "$3" || return 1
  first_login || return 1
  local peer peer_port tuple
  if [ "$1" = socks5 ]; then
    peer=$PRX_ADDR peer_port=$PROXY_PORT
  else
    peer=$SRV_ADDR peer_port=$SESSION_PORT
  fi
  wait_for 10 has_established "$BOT_NS" "$peer" "$peer_port" || {
    result FAIL "no session connection" "-" "no established connection to $peer:$peer_port"
    return 1
  }
  tuple=$(established "$BOT_NS" "$peer" "$peer_port")
  # shellcheck disable=SC2086 # "address port"
  drop_connection "$BOT_NS" $tuple "$peer" "$peer_port"
  local t0
  t0=$(now_ms)
  note "dropping ${tuple/ /:} <-> $peer:$peer_port"
  local back=1
  wait_online 2 "$DROP_LIMIT_S" || back=0
  local dropped
  dropped=$(dropped_packets "$BOT_NS")
  bot_stop
  local noticed detail
  noticed=$(log_time_after "Connection Failed" "$t0")
  detail="$dropped packets dropped"
  if [ -n "$noticed" ]; then
    detail="failure logged $(((noticed - t0) / 1000)) s after the drop; $detail"
  else
    detail="no failure logged; $detail"
  fi
  if ((back)); then
    local ms=$(($(ready_time "$BOT_UIN" "$SERVER_OUT" 2) - t0))
    result PASS "online again $(seconds "$ms") s after the drop" "$DROP_LIMIT_S s" "$detail"
  else
    result FAIL "not online again ${DROP_LIMIT_S} s after the drop" "$DROP_LIMIT_S s" "$detail"
  fi
}

# report_back_online T0 WHAT LIMIT_MS: waits for the bot's second login,
# stops the bot and gives the case's result: the time from T0 (epoch ms) to
# that login, "after WHAT", within LIMIT_MS.
report_back_online() {
  local t0="$1" what="$2" limit="$3" back=1
  wait_online 2 $((limit / 1000 + 60)) || back=0
  bot_stop
  local ms=$(($(ready_time "$BOT_UIN" "$SERVER_OUT" 2) - t0))
  if ((back && ms <= limit)); then
    result PASS "online again $(seconds "$ms") s after $what" "$(seconds "$limit") s"
  elif ((back)); then
    result FAIL "online again $(seconds "$ms") s after $what" "$(seconds "$limit") s"
  else
    result FAIL "not online again after $what" "$(seconds "$limit") s"
  fi
}

# case_restart MINUTE: the server stops (closing every connection) and
# starts again on the same ports.
case_restart() {
  scene direct
  server_start || return 1
  bot_start 0 "$1" || return 1
  first_login || return 1
  local limit=$(($(minute_ms "$1") + 5000))
  local t0
  t0=$(now_ms)
  stop_pid "$SERVER_PID"
  server_start --login-port "$LOGIN_PORT" --session-port "$SESSION_PORT" || return 1
  report_back_online "$t0" "the restart" "$limit"
}

# case_refused MINUTE: the server is gone (connections refused) for about
# three minutes: from its stop until two and a half minutes after the bot's
# first refused attempt, so the return falls between two attempts and the
# count does not hang on a tick at the edge. The bot tries once a minute
# and is online within a minute of the server's return.
case_refused() {
  scene direct
  server_start || return 1
  count_syns "$SRV_NS" "$LOGIN_PORT"
  bot_start 0 "$1" || return 1
  first_login || return 1
  local minute limit
  minute=$(minute_ms "$1")
  limit=$((minute + 5000))
  local count last t_stop now t_back=0
  last=$(syn_count "$SRV_NS")
  t_stop=$(now_ms)
  note "the server stops"
  stop_pid "$SERVER_PID"
  local attempts=()
  # Every attempt's time, from the SYNs that reach the server's namespace
  # (the kernel refuses each with a reset, so none is sent twice).
  while now=$(now_ms) && ((now < t_stop + 2 * minute && ${#attempts[@]} == 0 ||
    ${#attempts[@]} > 0 && now < attempts[0] + minute * 5 / 2)); do
    count=$(syn_count "$SRV_NS")
    while ((count > last)); do
      attempts+=("$now")
      last=$((last + 1))
    done
    sleep 0.2
  done
  t_back=$(now_ms)
  note "the server returns; attempts at ${attempts[*]}"
  server_start --login-port "$LOGIN_PORT" --session-port "$SESSION_PORT" || return 1
  local back=1
  wait_online 2 $((limit / 1000 + 60)) || back=0
  bot_stop
  local gaps="" ok=1 i gap
  for ((i = 1; i < ${#attempts[@]}; i++)); do
    gap=$((attempts[i] - attempts[i - 1]))
    gaps+="$(seconds "$gap") "
    if ((gap < minute / 2 || gap > minute * 3 / 2)); then ok=0; fi
  done
  if ((${#attempts[@]} != 3)); then ok=0; fi
  local ms=$(($(ready_time "$BOT_UIN" "$SERVER_OUT" 2) - t_back))
  local figure
  figure="${#attempts[@]} attempts refused in $(seconds $((t_back - t_stop))) s"
  figure+="${gaps:+ (gaps ${gaps% } s)}; "
  if ((back)); then
    figure+="online again $(seconds "$ms") s after the return"
    if ((ms > limit)); then ok=0; fi
  else
    figure+="not online again after the return"
    ok=0
  fi
  result "$(verdict "$ok")" "$figure" "3 attempts, 1/min; $(seconds "$limit") s"
}

accept_lines() { grep -c '^accept ' "$SERVER_OUT" || true; }
accepts_at_least() { (($(accept_lines) >= $1)); }
threads_of() { find "/proc/$1/task" -mindepth 1 -maxdepth 1 | wc -l; }
sockets_of() { find "/proc/$1/fd" -mindepth 1 -maxdepth 1 -lname 'socket:*' | wc -l; }

# case_silent_login MINUTE: a login server that accepts and never answers.
# Each minute the bot gives the attempt up and starts another; its threads
# and sockets stay as they were over ten attempts.
case_silent_login() {
  scene direct
  server_start --silent || return 1
  bot_start 0 "$1" || return 1
  local minute k
  minute=$(minute_ms "$1")
  local threads=() sockets=() times=() open=()
  for ((k = 1; k <= 10; k++)); do
    if ! wait_for $((minute * 2 / 1000 + 30)) accepts_at_least "$k"; then
      bot_stop
      result FAIL "$((k - 1)) attempts, then none for two minutes" "10 attempts, 1/min"
      return 1
    fi
    threads+=("$(threads_of "$BOT_PID")")
    sockets+=("$(sockets_of "$BOT_PID")")
    local line
    line=$(grep '^accept ' "$SERVER_OUT" | sed -n "${k}p")
    times+=("$(cut -d' ' -f2 <<< "$line")")
    open+=("${line##*open=}")
  done
  bot_stop
  note "threads: ${threads[*]}; sockets: ${sockets[*]}; connections open at the server: ${open[*]}"
  local ok=1 i gap gaps="" max_open=0 early_t=0 late_t=0 early_s=0 late_s=0
  for ((i = 0; i < 10; i++)); do
    ((open[i] > max_open)) && max_open=${open[i]}
    if ((i < 5)); then
      ((threads[i] > early_t)) && early_t=${threads[i]}
      ((sockets[i] > early_s)) && early_s=${sockets[i]}
    else
      ((threads[i] > late_t)) && late_t=${threads[i]}
      ((sockets[i] > late_s)) && late_s=${sockets[i]}
    fi
    # From the second attempt on, each comes with a minute tick.
    if ((i >= 2)); then
      gap=$((times[i] - times[i - 1]))
      gaps+="$(seconds "$gap") "
      if ((gap < minute / 2 || gap > minute * 3 / 2)); then ok=0; fi
    fi
  done
  if ((late_t > early_t || late_s > early_s || max_open > 2)); then ok=0; fi
  result "$(verdict "$ok")" \
    "threads ${threads[0]}..${threads[9]} (max $early_t then $late_t), sockets ${sockets[0]}..${sockets[9]} (max $early_s then $late_s), at most $max_open held at the server" \
    "flat over 10 attempts, 1/min" "gaps ${gaps% }s"
}

# case_proxy_death MINUTE: microsocks ends mid-session (its connections
# close) and comes back on the same port two minutes later.
case_proxy_death() {
  scene socks5
  server_start || return 1
  proxy_start || return 1
  bot_start 0 "$1" || return 1
  first_login || return 1
  local minute limit
  minute=$(minute_ms "$1")
  limit=$((minute + 5000))
  local t_kill
  t_kill=$(now_ms)
  stop_pid "$PROXY_PID"
  # Two minutes without the proxy: the attempts in them are refused.
  wait_for $((2 * minute / 1000 + 1)) past $((t_kill + 2 * minute))
  local t_back
  t_back=$(now_ms)
  proxy_start "$PROXY_PORT" || return 1
  report_back_online "$t_back" "the proxy returned" "$limit"
}
