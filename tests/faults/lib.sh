# shellcheck shell=bash
# The fault suite's tools, sourced by scripts/fault-suite.sh: network
# namespaces joined by veth pairs, the processes a case starts in them,
# bounded waits, the drop rule and the case's result line.
#
# Every address is in the loopback range: each namespace keeps 127.0.0.1 on
# its own loopback only (a /32, so the rest of 127.0.0.0/8 is not local to
# it) and reaches its neighbours on 127.8x.0.y over a veth pair, which
# route_localnet lets the kernel route. Nothing is routed out of a case's
# namespaces, and no namespace is joined to the machine's own network.
#
# A case runs in a subshell of its own and sets, before it uses these:
#   CASE_DIR   its folder (logs, the bot's files, pids, result)
#   CASE_NS    the prefix of its namespace names, unique per run and case

# Milliseconds since the epoch (the scripted server prints the same clock).
now_ms() { date +%s%3N; }

note() { echo "$(date +%T.%3N) $*" >> "$CASE_DIR/case.log"; }

# past MS: that moment has come.
past() { (($(now_ms) >= $1)); }

# wait_for SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds or
# SECONDS have passed (then false).
wait_for() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    (($(now_ms) < deadline)) || return 1
    sleep 0.2
  done
}

# ns_new ROLE: makes the namespace "$CASE_NS-ROLE" with its loopback up.
ns_new() {
  local ns="$CASE_NS-$1"
  ip netns add "$ns"
  echo "$ns" >> "$CASE_DIR/namespaces"
  ip -n "$ns" link set lo up
  ip -n "$ns" addr del 127.0.0.1/8 dev lo
  ip -n "$ns" addr add 127.0.0.1/32 dev lo
  ip netns exec "$ns" sysctl -qw net.ipv4.conf.all.route_localnet=1
}

# ns_link NS_A IF_A ADDR_A NS_B IF_B ADDR_B: a veth pair between two
# namespaces (made inside them, so the names need not be unique), each end
# with its address on the /24.
ns_link() {
  ip -n "$1" link add "$2" type veth peer name "$5" netns "$4"
  ip -n "$1" addr add "$3/24" dev "$2"
  ip -n "$4" addr add "$6/24" dev "$5"
  ip netns exec "$1" sysctl -qw "net.ipv4.conf.$2.route_localnet=1"
  ip netns exec "$4" sysctl -qw "net.ipv4.conf.$5.route_localnet=1"
  ip -n "$1" link set "$2" up
  ip -n "$4" link set "$5" up
}

# start_in NS LOG COMMAND...: starts COMMAND in the namespace in the
# background, its output appended to LOG; its process id in STARTED_PID.
STARTED_PID=
start_in() {
  local ns="$1" log="$2"
  shift 2
  ip netns exec "$ns" "$@" >> "$log" 2>&1 < /dev/null &
  STARTED_PID=$!
  echo "$STARTED_PID" >> "$CASE_DIR/pids"
  note "started $STARTED_PID in $ns: $*"
}

# alive PID: the process runs (a zombie, ended but not yet reaped, does not).
alive() { [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2> /dev/null; }
gone() { ! alive "$1"; }

# stop_pid PID [SECONDS]: SIGTERM, then SIGKILL when it has not ended within
# SECONDS (10 by default).
stop_pid() {
  alive "$1" || return 0
  kill -TERM "$1" 2> /dev/null || true
  if ! wait_for "${2:-10}" gone "$1"; then
    note "process $1 did not end on SIGTERM: killed"
    kill -KILL "$1" 2> /dev/null || true
  fi
  wait "$1" 2> /dev/null || true
}

# case_cleanup: ends every process of the case (those it started, then any
# left in its namespaces: children such as aria2 or a Wine server) and
# deletes the namespaces. The case's EXIT trap.
case_cleanup() {
  local pid ns
  if [ -f "$CASE_DIR/pids" ]; then
    while read -r pid; do stop_pid "$pid" 5; done < "$CASE_DIR/pids"
  fi
  if [ -f "$CASE_DIR/namespaces" ]; then
    while read -r ns; do
      for pid in $(ip netns pids "$ns" 2> /dev/null); do stop_pid "$pid" 5; done
      ip netns del "$ns" 2> /dev/null || true
    done < "$CASE_DIR/namespaces"
  fi
}

# result PASS|FAIL FIGURE LIMIT [DETAIL]: the case's line of the table.
result() {
  printf '%s|%s|%s|%s\n' "$1" "$2" "$3" "${4:-}" > "$CASE_DIR/result"
  note "result: $*"
}

verdict() { if (($1)); then echo PASS; else echo FAIL; fi; }

# seconds MS: milliseconds as seconds with one decimal.
seconds() { printf '%d.%d' $(($1 / 1000)) $((($1 % 1000) / 100)); }

# The scripted server's lines.
ready_count() { grep -c "^ready $1 " "$2" 2> /dev/null || true; }
# ready_time UIN FILE N: the time of the Nth ready line of UIN.
ready_time() { grep "^ready $1 " "$2" | sed -n "$3p" | cut -d' ' -f3; }
ready_at_least() { (($(ready_count "$1" "$2") >= $3)); }

# established NS PEER_ADDR PEER_PORT: "local-addr local-port" of the
# established connection from NS to the peer (the first, if several).
established() {
  ip netns exec "$1" ss -Htn state established |
    awk -v peer="$2:$3" '$4 == peer { n = split($3, a, ":"); print a[1], a[n]; exit }'
}

# drop_connection NS LOCAL_ADDR LOCAL_PORT PEER_ADDR PEER_PORT: every packet
# of that one connection vanishes, both ways, as when a router on the way
# loses it; other connections (new ones too) pass.
drop_connection() {
  ip netns exec "$1" nft -f - << EOF
table inet kestrava_fault {
  chain out {
    type filter hook output priority 0; policy accept;
    ip saddr $2 tcp sport $3 ip daddr $4 tcp dport $5 counter drop
  }
  chain in {
    type filter hook input priority 0; policy accept;
    ip saddr $4 tcp sport $5 ip daddr $2 tcp dport $3 counter drop
  }
}
EOF
}

# dropped_packets NS: packets the drop rule has swallowed so far.
dropped_packets() {
  ip netns exec "$1" nft list table inet kestrava_fault 2> /dev/null |
    awk '/counter packets/ { for (i = 1; i < NF; i++) if ($i == "packets") n += $(i + 1) } END { print n + 0 }'
}

# count_syns NS PORT: counts the connection attempts that reach PORT in NS
# (SYN without ACK; a refused attempt is not sent again).
count_syns() {
  ip netns exec "$1" nft -f - << EOF
table inet kestrava_attempts {
  chain in {
    type filter hook input priority 0; policy accept;
    tcp dport $2 tcp flags & (syn | ack) == syn counter
  }
}
EOF
}
syn_count() {
  ip netns exec "$1" nft list table inet kestrava_attempts |
    awk '/counter packets/ { for (i = 1; i < NF; i++) if ($i == "packets") print $(i + 1) }'
}

# The bot's own account of what happened: its log's connection lines.
bot_log_lines() {
  grep -a -E "Bot Online|Connection Failed|no answer|Connecting" "$1" 2> /dev/null | tr -d '\r' || true
}
