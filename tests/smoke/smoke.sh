#!/usr/bin/env bash
# Smoke test of the installed program as a user meets it: a fresh installation made by
# scripts/make-installation without an operator, the program started under a virtual X
# server (Xvfb) with a window manager (openbox), and driven only through the X server
# (xdotool): the first operator made in the dialog the first start offers, the operator
# password typed key by key, the menus reached by the keyboard alone (Alt, F10, Alt and a
# menu's letter), every window of every menu opened and closed (Ctrl+F4 or 系统/关闭),
# Ctrl+F6 and Ctrl+Tab between child windows, the dialogs of
# 帐套管理's 修改, 新建, 加载 (as SQL Server, with its 联接设置) and 初始化 (on an account the
# command line made) opened and
# cancelled, 帐套权限管理 connected to the demo account with its three windows opened and
# closed, the windows of the log grid's menu (sort, filter, print preview, the text export
# with its file dialog and message, the other formats), logout, a second login and exit.
# Fails on a crash, a lost keystroke or a window that does not come. Tool bar buttons take
# no keyboard focus: they are clicked where a picture of the window shows them
# (toolbar_buttons.py).
#
#   tests/smoke/smoke.sh SOURCE_DIR BUILD_DIR
#
# The program tells which windows open and close and who logs in through its logging
# category console.windows. SMOKE_KEEP=1 keeps the work folder; on failure a screenshot is
# left as smoke-failure.png in the build folder.
set -euo pipefail

top=${1:?source folder}
build=${2:?build folder}
work=$(mktemp -d "${TMPDIR:-/tmp}/console-smoke.XXXXXX")
code=SMOKE
password=SMOKEPW
xvfb_pid="" wm_pid="" console_pid=""
step="start"

cleanup() {
  for pid in "$console_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  for pid in "$console_pid" "$wm_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && wait "$pid" 2>/dev/null || true
  done
  if [ "${SMOKE_KEEP:-0}" = 1 ]; then echo "smoke: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  echo "smoke: FAILED at '$step': $*" >&2
  if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
    import -window root "$build/smoke-failure.png" 2>/dev/null && echo "smoke: screenshot $build/smoke-failure.png" >&2
  fi
  echo "--- program output ---" >&2
  tail -n 40 "$work/console.log" >&2 2>/dev/null || true
  exit 1
}

for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps)"
done

# Waits until "$@" succeeds, at most $timeout seconds; the program must stay alive meanwhile.
timeout=20
wait_for() {
  local what=$1; shift
  local end=$((SECONDS + timeout))
  until "$@"; do
    if [ -n "$console_pid" ] && ! kill -0 "$console_pid" 2>/dev/null; then
      wait "$console_pid" 2>/dev/null && status=0 || status=$?
      console_pid=""
      fail "the program ended (status $status) while waiting for $what"
    fi
    [ $SECONDS -lt $end ] || fail "timed out waiting for $what"
    sleep 0.1
  done
}

window_id() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
window_shown() { [ -n "$(window_id "$1")" ]; }
window_gone() { ! window_shown "$1"; }
log_count() { grep -c -F -- "$1" "$work/console.log" 2>/dev/null || true; }
log_reaches() { [ "$(log_count "$1")" -ge "$2" ]; }

# Waits for a top-level window by its caption and gives it the keyboard.
focus_window() {
  wait_for "window $1" window_shown "$1"
  local id
  id=$(window_id "$1")
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
  wait_for "focus on $1" sh -c "xdotool getactivewindow getwindowname 2>/dev/null | grep -q -x -E '$1'"
}

# Expects a log line one more time than before the action.
expect_log() {
  local line=$1 before=$2
  wait_for "'$line'" log_reaches "$line" $((before + 1))
}

# --- a fresh installation, without an operator
step="installation"
"$top/scripts/make-installation" "$work/root" --build "$build" \
  >"$work/make.log" 2>&1 || { cat "$work/make.log" >&2; fail "make-installation failed"; }
grep -q "console-admin add-operator" "$work/make.log" || fail "make-installation does not say how to make the first operator"

# 小计算器 and 设置系统时间 start programs named in the configuration: name ones that do
# not exist, so that the program says so in its message box instead of starting a desktop's.
printf '[Console]\nCalculator=/nonexistent/calculator\nTimeSetting=/nonexistent/time-setting\n' \
  >>"$work/root/console/console.conf"

# --- the X server on a free display, with a window manager
step="X server"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_for "the X server" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_for "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'

# --- the program
step="program start"
export QT_QPA_PLATFORM=xcb
export QT_LOGGING_RULES="console.windows.info=true"
unset QT_QUIT_ON_LAST_WINDOW_CLOSED || true
(cd "$work" && exec "$work/root/console/console" >"$work/console.log" 2>&1) &
console_pid=$!

# The main window's caption; a maximised child adds " - [its caption]".
main='澜拓软件控制台( - \[.*\])?'

login="系统操作员登录"

# Logs in; with "chosen" the operator is chosen already and the password box has the focus.
log_in() {
  local before
  before=$(log_count "logged in: $code")
  focus_window "$login"
  # The only operator, then the password, one key at a time, then 登录[&L].
  [ "${1:-}" = chosen ] || xdotool key --delay 60 Down Tab
  xdotool type --delay 60 "$password"
  xdotool key --delay 60 alt+l
  wait_for "the login to succeed (a lost keystroke leaves the dialog up)" log_reaches "logged in: $code" $((before + 1))
  wait_for "the login dialog to close" window_gone "$login"
  window_gone "系统提示" || fail "a message box is up after the login"
}

step="first start: the first operator"
wait_for "the main window" window_shown "$main"
# The program says that there is no operator yet, then asks for the first one; Enter moves
# from box to box.
focus_window "系统提示"
xdotool key Return
focus_window "系统操作员信息"
xdotool type --delay 60 "$code"
xdotool key Return
xdotool type --delay 60 "Smoke"
xdotool key Return
xdotool type --delay 60 "$password"
xdotool key Return
xdotool type --delay 60 "$password"
xdotool key --delay 60 alt+o
wait_for "the operator dialog to close" window_gone "系统操作员信息"
window_gone "系统提示" || fail "a message box is up after the first operator"

step="first login"
log_in chosen

# Opens top-level menu number $1 (0 系统 … 4 帮助) with its first entry active, by the
# keyboard: Alt alone for 系统, Alt+C for 控制台管理, F10 and the arrows for the others.
open_menu() {
  focus_window "$main"
  case "$1" in
    0) xdotool key alt ;;
    2) xdotool key alt+c ;;
    # Right from 窗口 would open its window list instead of moving on: 帮助 is reached
    # leftwards from 系统.
    4) xdotool key --delay 80 F10 Left ;;
    *) xdotool key F10
       for _ in $(seq "$1"); do xdotool key --delay 80 Right; done ;;
  esac
  sleep 0.2
}

# Opens a modal window from a menu (keys after open_menu), then closes it with Escape.
modal_round() {
  local menu=$1 caption=$2; shift 2
  open_menu "$menu"
  xdotool key --delay 80 "$@"
  focus_window "$caption"
  xdotool key Escape
  wait_for "$caption to close" window_gone "$caption"
}

# Opens a child window from a menu and checks that it opened.
child_round() {
  local menu=$1 name=$2; shift 2
  local before
  before=$(log_count "window opened: $name")
  open_menu "$menu"
  xdotool key --delay 80 "$@"
  expect_log "window opened: $name" "$before"
  # A fresh installation has nothing to complain about.
  window_gone "系统提示" || fail "a message box is up after opening $name"
}

# Closes the active child window: with Ctrl+F4, or with the keys after them in 系统.
close_child() {
  local name=$1; shift
  local before
  before=$(log_count "window closed: $name")
  if [ $# -eq 0 ]; then
    focus_window "$main"
    xdotool key ctrl+F4
  else
    open_menu 0
    xdotool key --delay 80 "$@"
  fi
  expect_log "window closed: $name" "$before"
}

step="控制台管理: 帐套管理, closed by 系统/关闭"
child_round 2 w_AccountManage1 Return
close_child w_AccountManage1 c
step="控制台管理: 帐套管理, closed by Ctrl+F4"
child_round 2 w_AccountManage1 Return
close_child w_AccountManage1
# The buttons of the open child's tool bar, "x y" a line, left to right (separators and
# hidden buttons are not counted); waits until there are at least $1.
child_buttons() {
  local want=$1 id
  id=$(window_id "$main")
  wait_for "$want tool bar buttons" sh -c \
    "[ \$(import -window $id -depth 8 ppm:- 2>/dev/null | python3 '$top/tests/smoke/toolbar_buttons.py' | wc -l) -ge $want ]"
  import -window "$id" -depth 8 ppm:- | python3 "$top/tests/smoke/toolbar_buttons.py"
}

# Clicks button number $1 (from 0) of the list $buttons, types the keys after $2 (the
# entry of a button's menu), waits for the dialog captioned $2 and cancels it with Escape.
button_dialog() {
  local index=$1 caption=$2 id keys
  shift 2
  keys=("$@")
  id=$(window_id "$main")
  # shellcheck disable=SC2086
  set -- $(echo "$buttons" | sed -n "$((index + 1))p")
  xdotool mousemove --window "$id" "$1" "$2" click 1
  [ ${#keys[@]} -eq 0 ] || { sleep 0.3; xdotool key --delay 80 "${keys[@]}"; }
  focus_window "$caption"
  xdotool key Escape
  wait_for "$caption to close" window_gone "$caption"
  window_gone "系统提示" || fail "a message box is up after $caption"
}

step="帐套管理: a second account, not initialised, made by the command line"
printf '%s\n' "$password" | "$work/root/console/console-admin" new-access 新帐套 "$work/root/database/new.mdb" \
  --operator "$code" >"$work/admin.log" 2>&1 || fail "console-admin new-access: $(cat "$work/admin.log")"

step="帐套管理: 修改 and 新建, cancelled"
child_round 2 w_AccountManage1 Return
# 新建 修改 删除 加载 测试 备份 压缩 初始化 清理 引入 退出
buttons=$(child_buttons 11)
button_dialog 1 "修改帐套配置"
button_dialog 0 "选择帐套数据库类型"
step="帐套管理: 加载 of a SQL Server account, its 联接设置, both cancelled"
id=$(window_id "$main")
# shellcheck disable=SC2046
xdotool mousemove --window "$id" $(echo "$buttons" | sed -n 4p) click 1
focus_window "加载帐套"
# The kind's radio buttons first: Right picks SQL Server; past the name and the server's
# name the keyboard reaches 联接设置..., which Space presses.
xdotool key --delay 120 Right Tab Tab Tab space
focus_window "联接设置"
xdotool key Escape
wait_for "联接设置 to close" window_gone "联接设置"
focus_window "加载帐套"
xdotool key Escape
wait_for "加载帐套 to close" window_gone "加载帐套"
window_gone "系统提示" || fail "a message box is up after 加载帐套"
step="帐套管理: 测试 of the second account, then 初始化, cancelled"
# A click on the current row gives the grid the keyboard; the next row is the new account.
id=$(window_id "$main")
# shellcheck disable=SC2046
xdotool mousemove --window "$id" $(import -window "$id" -depth 8 ppm:- | python3 "$top/tests/smoke/toolbar_buttons.py" --current-row) click 1
xdotool key Down
set -- $(echo "$buttons" | sed -n 5p)
xdotool mousemove --window "$(window_id "$main")" "$1" "$2" click 1
button_dialog 7 "新帐套初始化向导"
close_child w_AccountManage1 c

step="控制台管理: 操作员管理, closed by Ctrl+F4"
child_round 2 w_User_Manage1 Up Up Up Return
close_child w_User_Manage1

step="控制台管理: 帐套权限管理: 连接 to the demo account, its three windows, closed by 系统/关闭"
child_round 2 w_AccountSecurity Down Return
# 连接 帐套权限 退出
buttons=$(child_buttons 3)
set -- $(echo "$buttons" | sed -n 1p)
xdotool mousemove --window "$(window_id "$main")" "$1" "$2" click 1
sleep 1
window_gone "系统提示" || fail "a message box is up after 连接"
# the entries of 帐套权限's menu; a separator stands before the third
button_dialog 1 "系统操作员管理" Down Return
button_dialog 1 "系统操作员权限管理" Down Down Return

step="系统日志: the grid's menu: 数据集排序, 数据集过滤, 数据打印, 另存为文本文件, 导出为其他格式"
set -- $(echo "$buttons" | sed -n 2p)
xdotool mousemove --window "$(window_id "$main")" "$1" "$2" click 1
sleep 0.3
xdotool key --delay 80 Down Down Down Return
focus_window "系统日志"
# 查询 (the tool bar's first button, at the window's top left) opens the log's rows, and
# with them the menu's entries for sorting and filtering the data set.
xdotool mousemove --window "$(window_id "系统日志")" 22 30 click 1
sleep 1
window_gone "系统提示" || fail "a message box is up after 查询"
# Opens the menu of the log's grid (it fills the window below the dates) and types the keys;
# from the bottom up its entries are 数据导出, 功能设置, 数据打印, 数据集过滤, 数据集排序.
grid_menu() {
  focus_window "系统日志"
  xdotool mousemove --window "$(window_id "系统日志")" 400 400 click 3
  sleep 0.3
  xdotool key --delay 80 "$@"
}
# Opens a window from the grid's menu and closes it with Escape.
grid_window() {
  local caption=$1; shift
  grid_menu "$@"
  focus_window "$caption"
  xdotool key Escape
  wait_for "$caption to close" window_gone "$caption"
  window_gone "系统提示" || fail "a message box is up after $caption"
}
grid_window "设置排序(情况|字段)" Up Up Up Up Up Return
grid_window "数据集条件过滤" Up Up Up Up Return
grid_window "打印预览" Up Up Up Return
grid_window "导出为其他格式" Up Right Up Return
# 另存为文本文件: the fourth entry of 数据导出
grid_menu Up Right Down Down Down Return
focus_window "另存为"
xdotool type --delay 40 "$work/log.txt"
xdotool key Return
focus_window "系统提示"
xdotool key Return
wait_for "the message box to close" window_gone "系统提示"
[ -f "$work/log.txt" ] || fail "the text export wrote no file"
focus_window "系统日志"
xdotool key Escape
wait_for "系统日志 to close" window_gone "系统日志"
close_child w_AccountSecurity c
step="控制台管理: 数据库管理/数据字典维护, closed by 系统/关闭"
child_round 2 Tw_DataDictionaryManage Up Right Down Return
close_child Tw_DataDictionaryManage c

step="控制台管理: both again, Ctrl+F6 and Ctrl+Tab, 窗口 menu, 系统/关闭全部"
child_round 2 w_AccountManage1 Return
child_round 2 w_User_Manage1 Up Up Up Return
# 最大化: the main window's caption names the active child, and the next one is maximised too.
caption_is() { [ "$(xdotool getwindowname "$(window_id "$main")")" = "澜拓软件控制台 - [$1]" ]; }
open_menu 3
xdotool key m
wait_for "操作员管理 maximised" caption_is "控制台操作员管理"
for key in ctrl+F6:帐套管理 ctrl+Tab:控制台操作员管理 ctrl+shift+F6:帐套管理; do
  step="${key%%:*} to ${key#*:}"
  focus_window "$main"
  xdotool key "${key%%:*}"
  wait_for "${key#*:} active" caption_is "${key#*:}"
done
for key in m c v h n a; do   # 最大化 层叠 垂直平铺 水平平铺 最小化 排列图标
  step="窗口 menu entry $key"
  open_menu 3
  xdotool key "$key"
  sleep 0.2
done
before_a=$(log_count "window closed: w_AccountManage1")
before_u=$(log_count "window closed: w_User_Manage1")
step="系统/关闭全部"
open_menu 0
xdotool key a
expect_log "window closed: w_AccountManage1" "$before_a"
expect_log "window closed: w_User_Manage1" "$before_u"

step="控制台管理: 操作员修改口令"
modal_round 2 "控制台操作员修改口令" Up Up Return
step="控制台管理: 数据库管理"
modal_round 2 "数据库管理" Up Right Return
step="帮助: 关于"
modal_round 4 "关于本系统" a
step="系统: 打印设置"
open_menu 0
xdotool key s
wait_for "the printer setup dialog" sh -c "! xdotool getactivewindow getwindowname 2>/dev/null | grep -q -x -E '$main'"
xdotool key Escape
wait_for "the printer setup dialog to close" sh -c "xdotool getactivewindow getwindowname 2>/dev/null | grep -q -x -E '$main'"
for key in j t; do   # 小计算器, 设置系统时间: no such programs here, a message box says so
  step="系统: $key"
  open_menu 0
  xdotool key "$key"
  focus_window "错误"
  xdotool key Return
  wait_for "the message box to close" window_gone "错误"
done

step="系统: 注销 and a second login"
open_menu 0
xdotool key --delay 80 Up Up Return   # 注销 carries the operator's name, without its mnemonic
focus_window "系统提示"
xdotool key Return
log_in

step="系统: 退出系统"
open_menu 0
xdotool key x
focus_window "系统提示"
xdotool key Return
end=$((SECONDS + 20))
while kill -0 "$console_pid" 2>/dev/null; do
  [ $SECONDS -lt $end ] || fail "the program did not end"
  sleep 0.1
done
status=0
wait "$console_pid" || status=$?
console_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "smoke: passed"
