#!/usr/bin/env bash
# The real executable: version, a demo company in a fresh home, the refusal of a second one, a
# database that only the password opens, and what it says on the console.
set -euo pipefail
exe="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
"$exe" --version | grep -q '^hrpay 1.0.0$'
"$exe" --home "$home" --init-demo >/dev/null
set +e
"$exe" --home "$home" --init-demo 2>/dev/null
status=$?
set -e
[ "$status" -eq 2 ] || { echo "second --init-demo: exit $status, expected 2"; exit 1; }
if head -c 16 "$home/data/data.mdb" | grep -q 'SQLite format 3'; then
    echo "database is not encrypted"; exit 1
fi
if command -v sqlcipher >/dev/null; then
    # The eleven tables of every database and nothing else, besides the tables made on first use
    # (the demo writes its social insurance scheme and bases, which makes them).
    tables=$(printf "PRAGMA key='hr4Vault#26';\nPRAGMA cipher_page_size = 4096;\nSELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%%' AND name NOT IN ('专项附加扣除', '程序设置', '社保公积金方案', '缴费基数', '社保公积金缴费', '专项附加扣除明细', '期初累计', '六万元减除', '全年一次性奖金', '审计日志');\n" | sqlcipher "$home/data/data.mdb" | tail -n 1)
    [ "$tables" = "11" ] || { echo "expected 11 tables, got $tables"; exit 1; }
    later=$(printf "PRAGMA key='hr4Vault#26';\nPRAGMA cipher_page_size = 4096;\nSELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('社保公积金方案', '缴费基数', '社保公积金缴费');\n" | sqlcipher "$home/data/data.mdb" | tail -n 1)
    [ "$later" = "3" ] || { echo "expected the 3 social insurance tables, got $later"; exit 1; }
fi
# A mistyped option is refused with a message, without a display, before any window is tried.
set +e
msg=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$exe" --home "$home" --bakup 2>&1)
status=$?
set -e
[ "$status" -eq 2 ] || { echo "--bakup: exit $status, expected 2"; exit 1; }
echo "$msg" | grep -q 'bakup' || { echo "--bakup: no message"; exit 1; }
# Without a display the windows say so and end with status 1, whether no display is named or the
# one named cannot be reached; Qt's own abort (134) never shows.
for display in "" ":97"; do
    set +e
    msg=$(env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM= "$exe" --home "$home" 2>&1)
    status=$?
    set -e
    [ "$status" -eq 1 ] || { echo "no display '$display': exit $status, expected 1"; exit 1; }
    [ "$msg" = "$(printf '%s' "$msg" | grep '没有可用的图形显示')" ] || { echo "no display '$display': $msg"; exit 1; }
done
# A headless command prints only its own lines: painting payslips without XDG_RUNTIME_DIR adds none.
month=$(date +%Y%m)
errors=$(echo demo1234 | env -u XDG_RUNTIME_DIR "$exe" --home "$home" --user admin --payslips --month "$month" \
             --out "$home/slips.pdf" 2>&1 >/dev/null)
[ -z "$errors" ] || { echo "payslips printed: $errors"; exit 1; }
# A home the program makes is its owner's alone, whatever the umask.
(umask 000; "$exe" --home "$home/made/here" --init-demo --employees 2 --months 1 >/dev/null)
[ "$(stat -c %a "$home/made/here")" = 700 ] || { echo "new home is $(stat -c %a "$home/made/here")"; exit 1; }
# The program starts to its login window on that home (and ends at the window's first paint).
QT_QPA_PLATFORM=offscreen HRPAY_QUIT_AFTER_FIRST_PAINT=1 timeout 60 "$exe" --home "$home" 2>/dev/null ||
    { echo "start to the login window failed"; exit 1; }
