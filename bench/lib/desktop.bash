# What the scripts in bench/ that drive a real desktop program share, sourced after
# bench/lib/common.bash; the caller sets key_delay (ms between keys), quiet_ms, quiet_cpu_ms,
# poll_s and typing_tail_ms:
#   now_ms, nap SECONDS                the clock and a sleep that starts no process
#   desktop_session_bus                a session bus of the run's own
#   watch_cpu PID, sample_cpu          CPU of all of a process's threads, in `cpu_ns`
#   wait_idle MS, wait_settled WIN MS  until the process is idle or the window's picture still
#   still_running PID, rss_mb PID
#   type_lines TEXT                    types TEXT as a person would, a line at a time
#   measure_typing TEXT CHARACTERS     the process CPU of that typing, in `typing_ns`

now_ms() { local us=${EPOCHREALTIME/./}; echo $(( us / 1000 )); }
# Sleeps without starting a process, so that the polls cost little of the machine.
exec {sleeper}<> <(:)
nap() { read -r -t "$1" -u "$sleeper" _ || true; }

# Starts a session bus of the run's own and exports its address; sets `bus` to its pid (kill
# it at exit). Nothing without dbus-daemon.
desktop_session_bus() {
  local address
  if command -v dbus-daemon >/dev/null; then
    address=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 | tr '\n' ' ')
    read -r DBUS_SESSION_BUS_ADDRESS bus <<<"$address"
    export DBUS_SESSION_BUS_ADDRESS
    # A desktop session has its settings portal running before any editor starts. Started on
    # the first editor's question instead, it would hold up that one editor of the first round
    # (by half a second here) and none after it. What it starts with it settles first.
    if command -v dbus-send >/dev/null; then
      dbus-send --session --print-reply --reply-timeout=10000 --dest=org.freedesktop.portal.Desktop \
        /org/freedesktop/portal/desktop org.freedesktop.portal.Settings.Read \
        string:org.freedesktop.appearance string:color-scheme >/dev/null 2>&1 || true
      nap 1
    fi
  fi
}

# Nanoseconds of CPU of every thread the process has had while watched: a thread that ends
# keeps what it was last seen to have used.
declare -A thread_ns
cpu_pid=""
cpu_ns=0
watch_cpu() { cpu_pid=$1; thread_ns=(); cpu_ns=0; sample_cpu; }
sample_cpu() {
  local file ns rest total=0 tid
  for file in /proc/"$cpu_pid"/task/*/schedstat; do
    read -r ns rest 2>/dev/null < "$file" || continue
    tid=${file%/schedstat}; tid=${tid##*/}
    thread_ns[$tid]=$ns
  done
  for ns in "${thread_ns[@]}"; do total=$(( total + ns )); done
  cpu_ns=$total
}
# Polls until the process has been idle for quiet_ms, or `timeout` ms have passed; sets
# `idle_at` to the moment it went idle (empty on timeout).
wait_idle() {
  local timeout=$1 start last_active last_cpu now before
  start=$(now_ms); last_active=$start
  sample_cpu; last_cpu=$cpu_ns
  idle_at=""
  while kill -0 "$cpu_pid" 2>/dev/null; do
    nap "$poll_s"
    before=$cpu_ns
    sample_cpu
    now=$(now_ms)
    if (( cpu_ns - before >= 500000 || cpu_ns - last_cpu >= quiet_cpu_ms * 1000000 )); then
      last_active=$now; last_cpu=$cpu_ns
    elif (( now - last_active >= quiet_ms )); then
      idle_at=$last_active; return 0
    fi
    (( now - start < timeout )) || return 0
  done
}
# Polls what the window shows until it has not changed for quiet_ms (a caret blink is seen as a
# change too, so this may come up to quiet_ms late); sets `settled_at` to the last change. A
# picture is timed as its poll begins: timed once xwd had started, read the window and ended,
# every change would count a run of xwd (some 20 ms here) late.
wait_settled() { # window timeout
  local start last_change now picture previous="" cpu_then
  start=$(now_ms); last_change=$start
  sample_cpu; cpu_then=$cpu_ns
  settled_at=""
  while kill -0 "$cpu_pid" 2>/dev/null; do
    now=$(now_ms)
    picture=$(xwd -silent -id "$1" 2>/dev/null | md5sum)
    sample_cpu
    # A still picture of a program busy on a whole core (loading behind an empty window) is
    # not a settled screen.
    if [ "$picture" != "$previous" ] || (( (cpu_ns - cpu_then) / 1000000 > (now - last_change) / 2 + 20 )); then
      previous=$picture; last_change=$now; cpu_then=$cpu_ns
    elif (( now - last_change >= quiet_ms )); then settled_at=$last_change; return 0; fi
    (( now - start < $2 )) || return 0
    nap 0.03
  done
}
# Whether a child is still at work: one that has ended but is not yet reaped (a zombie, which
# a busy machine can leave for a while) passes `kill -0` and would be waited on forever.
still_running() {
  local state
  { read -r _ _ state _ < "/proc/$1/stat"; } 2>/dev/null || return 1
  [ "$state" != Z ]
}
rss_mb() { awk '/^VmRSS:/{ printf "%d", $2 / 1024 }' "/proc/$1/status"; }

# Types `text` a line at a time, each line break as the Return key (xdotool's own "\n" does
# not break lines in every editor).
type_lines() { # text
  local rest=$1 line pause
  printf -v pause '%d.%03d' $(( key_delay / 1000 )) $(( key_delay % 1000 ))
  while [ -n "$rest" ]; do
    line=${rest%%$'\n'*}
    [ -n "$line" ] && xdotool type --delay "$key_delay" "$line"
    [ "$line" = "$rest" ] && break
    rest=${rest#*$'\n'}
    nap "$pause"
    xdotool key Return
    nap "$pause"
  done
}

# The CPU the watched process spends on typing `text` into the window that has the keyboard,
# from the first key to typing_tail_ms after the last (work left for after the last key counts),
# less its idle CPU over as long a span measured just before. Sets `typing_ns`, `type_start`
# and `typed_end`; the functions named in `typing_hook_start` and `typing_hook_end` (a profiler)
# run as the typing starts and once it has ended.
measure_typing() { # text characters
  local span=$(( $2 * key_delay + typing_tail_ms )) idle_from idle_ns idle_ms idle_start
  idle_from=$cpu_ns; idle_start=$(now_ms)
  while (( $(now_ms) - idle_start < span )); do nap 0.1; sample_cpu; done
  idle_ns=$(( cpu_ns - idle_from )); idle_ms=$(( $(now_ms) - idle_start ))
  local type_from typist type_ms
  sample_cpu; type_from=$cpu_ns; type_start=$(now_ms)
  [ -z "${typing_hook_start:-}" ] || "$typing_hook_start"
  type_lines "$1" &
  typist=$!
  while still_running "$typist"; do nap 0.1; sample_cpu; done
  wait "$typist" || true
  typed_end=$(now_ms)
  while (( $(now_ms) - typed_end < typing_tail_ms )); do nap 0.1; sample_cpu; done
  type_ms=$(( $(now_ms) - type_start ))
  [ -z "${typing_hook_end:-}" ] || "$typing_hook_end"
  typing_ns=$(( cpu_ns - type_from - idle_ns * type_ms / idle_ms ))
}
