#!/usr/bin/env bash
# End-to-end session with the real programs, driven as a person would: a gateway with the
# shipped data in a temporary folder, an application folder written by corvinadex-config,
# then on the real windows (xdotool keys and clicks at the positions of the window at its
# smallest size, 870 x 650):
# Language Update, registration (the program ends with 0), a refused wrong password, login,
# a new contact with a photo from the file chooser, Find, Sort, paging, a new photo from
# the clipboard, CSV export and the import of that file into a new table, the contacts
# fetched over CardDAV with the registered account, Exit. Each step
# is checked through the gateway's command endpoint or on the screen (list rows clicked,
# form values copied out); at the end the application folder and the gateway's log are
# searched for the password.
# Needs a display (CTest runs it under tests/run-under-xvfb.sh). Screenshots of the steps
# go to SHOTS_DIR as e2e-NN-step.png. Exit code 77 (skipped) when a tool is missing.
#   e2e-session.sh BIN_DIR SHOTS_DIR
set -uo pipefail
bin="$(cd "$1" && pwd)"
shots="$2"
mkdir -p "$shots"
rm -f "$shots"/e2e-*.png

for tool in xdotool xclip import identify curl jq convert python3 base64; do
  command -v "$tool" >/dev/null || { echo "e2e: SKIP: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "e2e: SKIP: no display"; exit 77; }
# The toolkit's native file chooser is the GTK one when GTK 2 is there; the steps type
# paths into its location field.
ldconfig -p | grep -q 'libgtk-x11-2.0.so.0' || { echo "e2e: SKIP: GTK 2 (the file chooser) is not installed"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/cvx-e2e-XXXXXX")"
gateway=""
client=""
cleanup() {
  if [ -n "$client" ] && kill -0 "$client" 2>/dev/null; then
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
  fi
  if [ -n "$gateway" ]; then
    kill -TERM "$gateway" 2>/dev/null || true
    wait "$gateway" 2>/dev/null || true
  fi
  # E2E_KEEP=1 keeps the folder (database, settings, logs) for a look after a failure.
  if [ "${E2E_KEEP:-0}" = "1" ]; then echo "e2e: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

step_no=0
step_name="start"
step() {
  step_no=$((step_no + 1))
  step_name="$1"
  echo "e2e: step $step_no: $1"
}
shot() { import -window root "$shots/$(printf 'e2e-%02d' "$step_no")-$1.png" 2>/dev/null; }
fail() {
  echo "e2e: FAILED at step $step_no ($step_name): $*" >&2
  shot "failed"
  echo "--- gateway log (tail) ---" >&2; tail -n 15 "$work/gateway.log" >&2
  if [ -f "$work/client.out" ]; then echo "--- client output ---" >&2; tail -n 20 "$work/client.out" >&2; fi
  exit 1
}

# ---- the gateway and the database checks ----
# Its access log (kind=QUERY lines, level info) tells when a page query was answered.
"$bin/corvinadex-server" --bind 127.0.0.1 --port 0 --data-dir "$work/db" --files "$bin/data" --buffer-pool 16M --log-level info \
  >"$work/gateway.out" 2>"$work/gateway.log" &
gateway=$!
port=""
for _ in $(seq 1 600); do
  port="$(sed -n 's/^listening on [0-9.]*:\([0-9]*\)$/\1/p' "$work/gateway.out" | head -n1)"
  [ -n "$port" ] && break
  kill -0 "$gateway" 2>/dev/null || fail "the gateway ended at start"
  sleep 0.1
done
[ -n "$port" ] || fail "the gateway gave no port"
base="http://127.0.0.1:$port"

xml_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e "s/'/\&apos;/g" -e 's/"/\&quot;/g'; }
# Posts one command (kind, SQL) the way the client does and prints the JSON answer.
db_command() {
  local sql
  sql="$(printf '%s' "$2" | xml_escape)"
  curl -sS --max-time 30 -X POST --data-binary @- "$base//api//example//jsondata" <<EOF
<objAutCodeUser class_id="0" tracking_level="0" version="0">
	<DbExcute class_id="1" tracking_level="0" version="0">
		<m_strCmd>SQL_FIND</m_strCmd>
		<m_strFindType>$1</m_strFindType>
		<m_strFindSqlQuery>$sql</m_strFindSqlQuery>
		<m_strFindCondition> = </m_strFindCondition>
		<m_strFindCol>None</m_strFindCol>
		<m_strFindValue>NONE</m_strFindValue>
		<m_strRowStart>0</m_strRowStart>
		<m_strRowEnd>50</m_strRowEnd>
	</DbExcute>
	<AutoCode_UUID>NONE</AutoCode_UUID>
	<User_FirstName>NONE</User_FirstName>
	<User_lastname>NONE</User_lastname>
	<User_email>NONE</User_email>
	<User_mobile>NONE</User_mobile>
	<Code_ftpServer>NONE</Code_ftpServer>
	<User_image>NONE</User_image>
</objAutCodeUser>
EOF
}
db_count() { db_command COUNT "$1" | jq -r '.AUTOCODE.total // "none"'; }
# The first row's value of one column.
db_value() { db_command QUERY "$1" | jq -r --arg c "$2" '[.AUTOCODE[]?][0][$c] // "none"'; }

# ---- window helpers ----
# A visible window whose title matches the pattern.
wait_window() {
  local pattern="$1" timeout="${2:-30}" w
  for _ in $(seq 1 $((timeout * 10))); do
    w="$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1)"
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# A visible untitled window of the client: the toolkit's message and question boxes.
wait_box() {
  local timeout="${1:-30}" w
  for _ in $(seq 1 $((timeout * 10))); do
    for w in $(xdotool search --onlyvisible --pid "$client" 2>/dev/null); do
      [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Waits until no untitled window of the client is visible.
wait_box_gone() {
  for _ in $(seq 1 100); do
    local open=0 w
    for w in $(xdotool search --onlyvisible --pid "$client" 2>/dev/null); do
      [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && open=1
    done
    [ "$open" -eq 0 ] && return 0
    sleep 0.1
  done
  return 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
# Clicks into an input, selects what it holds and types the text over it.
type_into() {
  click "$1" "$2" "$3"
  xdotool key ctrl+a; xdotool type --delay 20 "$4"; sleep 0.2
}
# Keys go to the window under the pointer (no window manager), so the pointer goes first.
keys_to() { xdotool mousemove --window "$1" 20 20; sleep 0.2; shift; xdotool key --delay 80 "$@"; sleep 0.3; }
# Answers a message box with keys (Return: the default button, Escape: the other one;
# "Tab space" presses the button after the default one).
answer_box() {
  local box
  box="$(wait_box "${2:-30}")" || fail "no message box appeared"
  shot "$3"
  # shellcheck disable=SC2086 # one or more key names
  keys_to "$box" $1
  wait_box_gone || fail "the message box did not close"
}
# Picks a file in the toolkit's file chooser ("Open") by typing its path.
choose_file() {
  local chooser
  chooser="$(wait_window '^Open$' 30)" || fail "no file chooser appeared"
  # The chooser fills its lists after it is mapped; keys sent earlier are lost.
  sleep 1.5
  # With no window manager nothing stacks a new window above the modal main window.
  xdotool windowraise "$chooser"; sleep 0.3
  xdotool mousemove --window "$chooser" 200 60; sleep 0.2
  xdotool windowfocus --sync "$chooser" 2>/dev/null; sleep 0.3
  # Opened without a preset file the chooser shows "Recently Used", which has no location
  # field; the "File System" place (fourth in the places list) has one.
  if [ "${3:-}" = "leave-recent" ]; then
    click "$chooser" 73 221; sleep 0.5
  fi
  # Ctrl+L opens (or focuses) the chooser's location field whatever place it shows;
  # Ctrl+A then replaces any name it was preset with.
  xdotool key ctrl+l; sleep 0.5
  xdotool key ctrl+a; sleep 0.2
  xdotool type --delay 20 "$1"; sleep 0.5
  shot "$2"
  xdotool key Return; sleep 0.5
  for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the file chooser did not close after typing $1"
}
# Confirms the import dialog (the file's delimiter and columns) with its default button.
confirm_import_dialog() {
  local dialog
  dialog="$(wait_window '^Import data$' 30)" || fail "no import dialog appeared"
  sleep 0.5
  xdotool windowraise "$dialog"; sleep 0.2
  shot "$1"
  keys_to "$dialog" Return
  for _ in $(seq 1 50); do
    xdotool search --onlyvisible --name '^Import data$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the import dialog did not close"
}
start_client() {
  # A home of its own, so the file chooser's history stays inside the test's folder.
  HOME="$work/user" CORVINADEX_HOME="$home" "$bin/corvinadex" >>"$work/client.out" 2>&1 &
  client=$!
}
# Waits for the client to end and checks its exit code.
wait_client_end() {
  for _ in $(seq 1 300); do
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$client" 2>/dev/null && fail "the client did not end"
  wait "$client"
  local rc=$?
  client=""
  [ "$rc" -eq "$1" ] || fail "the client ended with $rc, expected $1"
}
queries() { grep -c 'kind=QUERY' "$work/gateway.log"; }
# Waits until the gateway answered more page queries than `before` and the client is quiet.
wait_queries() {
  local before="$1"
  for _ in $(seq 1 300); do
    [ "$(queries)" -gt "$before" ] && { sleep 0.5; return 0; }
    sleep 0.1
  done
  fail "the client sent no page query"
}
# What a person reads off the screen: a row of the record list is clicked (the form then
# shows that record) and one form row's text is copied out through the clipboard.
list_row_y() { echo $((81 + 25 * $1)); }
show_list_row() {
  local before
  before="$(queries)"
  click "$main" 60 "$(list_row_y "$1")"
  wait_queries "$before"
}
form_value() {
  click "$main" 450 $((323 + 25 * $1))
  xdotool key ctrl+a ctrl+c; sleep 0.3
  timeout 5 xclip -o -selection clipboard 2>/dev/null
}
# Shows list row `1` and prints the form's First name and Last name ("First Last").
record_at() {
  show_list_row "$1"
  echo "$(form_value 1) $(form_value 2)"
}
# True when list row `1` is empty (a plain strip in a picture of the window).
list_row_empty() {
  local y sd
  y=$(($(list_row_y "$1") - 6))
  import -window "$main" "$work/list.png" 2>/dev/null
  sd="$(convert "$work/list.png" -crop "440x12+15+$y" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)"
  awk -v s="$sd" 'BEGIN { exit !(s < 0.01) }'
}

# ---- the application folder ----
home="$work/home"
mkdir -p "$home" "$work/user/.local/share"
ln -s "$bin/images" "$home/images"
"$bin/corvinadex-config" --app-dir "$home" --server "$base" --tls false --wait 100 >/dev/null ||
  fail "corvinadex-config failed"
password='e2e-Secret#1'
convert -size 640x480 gradient:blue-yellow "$work/photo.jpg" || fail "cannot make the photo"

# ---- registration ----
step "login dialog"
start_client
login="$(wait_window '^Corvinadex\(Ver:' 30)" || fail "no login dialog"
sleep 0.5
shot "login-dialog"

step "language update"
click "$login" 345 367
answer_box Return 30 "language-update-alert"
[ -f "$home/quorvendal_addressbook/UserAppLanguage.json" ] || fail "the catalogue was not downloaded"
for code in eng deu rus; do
  [ -f "$home/quorvendal_addressbook/$code/quorvendal_addressbook.ini" ] || fail "the $code language file is missing"
done

step "register"
type_into "$login" 237 168 "e2e.user"
type_into "$login" 237 218 "$password"
type_into "$login" 237 268 "+33 6 11 22 33 44"
type_into "$login" 237 318 "e2e.user@example.org"
shot "registration-filled"
click "$login" 317 407
wait_client_end 0
grep -q '^ *CLSID *=' "$home/AppConfig.ini" || fail "no account entry in AppConfig.ini"
[ "$(db_count "SELECT COUNT(*) as total FROM quorvendal_users WHERE username = 'e2e.user'")" = "1" ] ||
  fail "the account is not in the users table"
stored="$(db_value "SELECT password FROM quorvendal_users WHERE username = 'e2e.user'" password)"
[ -n "$stored" ] && [ "$stored" != "none" ] && [ "$stored" != "$password" ] || fail "the password is not stored as a hash"
user_id="$(db_value "SELECT user_id FROM quorvendal_users WHERE username = 'e2e.user'" user_id)"
case "$user_id" in '' | none | *[!0-9]*) fail "no user id for the account ($user_id)" ;; esac

# Eleven contacts of the user, so that with the new one there are three pages of five.
values=""
for i in $(seq 1 11); do
  values="$values${values:+,}('e2e-seed-$i',$user_id,'Seed$i','Zeta$(printf '%02d' $((12 - i)))','Lyon','seed$i@example.org')"
done
db_command INSERT "INSERT INTO quorvendal_addressbook(CLSID, user_id, firstName, lastName, city, email) VALUES $values" >/dev/null
[ "$(db_count "SELECT COUNT(*) as total FROM quorvendal_addressbook WHERE user_id = $user_id")" = "11" ] ||
  fail "the seed contacts were not stored"

# ---- login ----
step "login"
start_client
login="$(wait_window '^Corvinadex\(Ver:' 30)" || fail "no login dialog at the second start"
sleep 0.5
# A wrong password is refused with a message and the dialog stays.
type_into "$login" 237 218 "not-the-password"
click "$login" 317 407
answer_box Return 30 "wrong-password"
xdotool search --onlyvisible --name '\[DB Server:' >/dev/null 2>&1 && fail "a wrong password opened the main window"
kill -0 "$client" 2>/dev/null || fail "the client ended after a wrong password"
before="$(queries)"
type_into "$login" 237 218 "$password"
shot "login-filled"
click "$login" 317 407
main="$(wait_window '\[DB Server:' 30)" || fail "no main window after login"
wait_queries "$before"
shot "main-window"
# Sorted by last name, then first name, until the user sorts otherwise.
got="$(record_at 0)"
[ "$got" = "Seed11 Zeta01" ] || fail "the first row of the first page shows '$got', expected 'Seed11 Zeta01'"

step "page size"
# Pages of five: Records: Fit -> 5.
before="$(queries)"
click "$main" 111 288
xdotool key Down Return; sleep 0.3
wait_queries "$before"
list_row_empty 5 || fail "a page of five shows a sixth row"

# ---- a new contact with a photo ----
step "add contact"
click "$main" 705 603
sleep 0.5
type_into "$main" 250 348 "Ada"
type_into "$main" 250 373 "Aardvark"
type_into "$main" 250 398 "1 Analytical Street"
type_into "$main" 250 423 "69001"
shot "form-filled"

step "upload image"
click "$main" 834 282
choose_file "$work/photo.jpg" "file-chooser"
sleep 0.5
shot "photo-shown"

step "done"
before="$(queries)"
click "$main" 405 603
wait_queries "$before"
shot "saved"
[ "$(db_count "SELECT COUNT(*) as total FROM quorvendal_addressbook WHERE user_id = $user_id AND firstName = 'Ada' AND lastName = 'Aardvark' AND street = '1 Analytical Street'")" = "1" ] ||
  fail "the new contact is not in the database"
[ "$(db_count "SELECT COUNT(*) as total FROM quorvendal_addressbook WHERE firstName = 'Ada' AND LENGTH(user_image) > 1000")" = "1" ] ||
  fail "the new contact has no photo"
# A 640 x 480 upload is larger than the photo box, so it is stored stretched to 320 x 240.
size="$(db_value "SELECT user_image FROM quorvendal_addressbook WHERE firstName = 'Ada'" user_image |
  base64 -di 2>/dev/null | identify -format '%wx%h' - 2>/dev/null)"
[ "$size" = "320x240" ] || fail "the stored photo is '$size', expected a 320x240 JPEG"

# ---- find, sort, page ----
step "find"
before="$(queries)"
click "$main" 335 555               # Field: None -> First name (entry 2: form row 1)
xdotool key Down Down Return; sleep 0.3
click "$main" 550 555               # Comparison: Select -> "="
xdotool key Down Return; sleep 0.3
type_into "$main" 725 554 "Ada"
click "$main" 834 554
wait_queries "$before"
shot "found"
list_row_empty 1 || fail "Find showed more than one row"
got="$(record_at 0)"
[ "$got" = "Ada Aardvark" ] || fail "Find shows '$got', expected 'Ada Aardvark'"

step "sort"
# Back to no criterion, then last name descending.
click "$main" 335 555
xdotool key Up Up Return; sleep 0.3
before="$(queries)"
click "$main" 482 495               # Sort field: None -> Last name (entry 3: form row 2)
xdotool key Down Down Down Return; sleep 0.3
click "$main" 728 495               # Sort type: None -> Descending
xdotool key Down Down Return; sleep 0.3
click "$main" 834 495
wait_queries "$before"
shot "sorted"
list_row_empty 4 && fail "the sorted page has fewer than five rows"
got="$(record_at 0)"
[ "$got" = "Seed1 Zeta11" ] || fail "the sorted first page starts with '$got', expected 'Seed1 Zeta11'"
got="$(record_at 4)"
[ "$got" = "Seed5 Zeta07" ] || fail "the sorted first page ends with '$got', expected 'Seed5 Zeta07'"

step "next page"
before="$(queries)"
click "$main" 236 288
wait_queries "$before"
shot "next-page"
got="$(record_at 0)"
[ "$got" = "Seed6 Zeta06" ] || fail "the second page starts with '$got', expected 'Seed6 Zeta06'"

step "last page"
before="$(queries)"
click "$main" 270 288
wait_queries "$before"
shot "last-page"
got="$(record_at 1)"
[ "$got" = "Ada Aardvark" ] || fail "the last page's second row is '$got', expected 'Ada Aardvark'"
list_row_empty 2 || fail "the last page has more than two rows"

# ---- a new photo from the clipboard for the record shown (Ada, from the last page) ----
step "edit with a clipboard photo"
convert -size 200x100 xc:red "$work/clip.png" || fail "cannot make the clipboard picture"
click "$main" 585 603               # Edit
xclip -quiet -selection clipboard -t image/png -i "$work/clip.png" >/dev/null 2>&1 &
clip=$!
sleep 0.5
click "$main" 700 282               # Copy Image From Clipboard
# The clipboard answers through the event loop: wait until the photo box turns red.
red=0
for _ in $(seq 1 50); do
  import -window "$main" "$work/photo-box.png" 2>/dev/null
  if convert "$work/photo-box.png" -crop 1x1+695+132 +repage -format '%[fx:r > 0.8 && g < 0.2 && b < 0.2]' info: 2>/dev/null |
     grep -q '^1$'; then red=1; break; fi
  sleep 0.2
done
shot "clipboard-photo"
[ "$red" = "1" ] || fail "the clipboard picture is not shown in the photo box"
before="$(queries)"
click "$main" 405 603               # Done
wait_queries "$before"
kill "$clip" 2>/dev/null; wait "$clip" 2>/dev/null
# Smaller than the photo box, so it is kept at its own size (as JPEG).
size="$(db_value "SELECT user_image FROM quorvendal_addressbook WHERE firstName = 'Ada'" user_image |
  base64 -di 2>/dev/null | identify -format '%wx%h' - 2>/dev/null)"
[ "$size" = "200x100" ] || fail "the photo after the clipboard copy is '$size', expected 200x100"
[ "$(db_count "SELECT COUNT(*) as total FROM quorvendal_addressbook WHERE user_id = $user_id")" = "12" ] ||
  fail "the edit changed the number of contacts"

# ---- export and import ----
step "export"
mkdir -p "$work/export"
csv="$work/export/e2e_contacts.csv"
: >"$csv"                           # the chooser opens files that exist
click "$main" 515 603
# The file first (its name picks CSV or vCard), then the columns.
choose_file "$csv" "export-file" leave-recent
chooser="$(wait_window '^Export data$' 30)" || fail "no column chooser"
sleep 0.3
click "$chooser" 240 87             # Add All
shot "columns-chosen"
click "$chooser" 447 237            # Exit
answer_box Escape 30 "export-question"
# Fields with line breaks (the photo's text) are quoted, so the file is read as CSV records.
records="$(python3 - "$csv" <<'PY'
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="latin-1")))
header = rows[0]
ada = [r for r in rows[1:] if "Aardvark" in r]
photo = ada[0][header.index("Photo")] if ada and "Photo" in header else ""
print(len(rows) - 1, len(ada), len(photo) > 1000, len({len(r) for r in rows}) == 1)
PY
)"
[ "$records" = "12 1 True True" ] ||
  fail "the export file gives '$records' (rows, new contact, its photo, even rows), expected '12 1 True True'"

step "import into a new table"
click "$main" 435 603
choose_file "$csv" "import-file" leave-recent
confirm_import_dialog "import-dialog"
# Enter keeps the rows in the address book (the question's default): go to "Yes", a new table.
answer_box "Tab space" 30 "import-question"
answer_box Return 120 "import-done"
shot "imported"
[ "$(db_count 'SELECT COUNT(*) as total FROM `e2e_contacts`')" = "12" ] ||
  fail "the new table e2e_contacts does not hold the 12 exported rows"
[ "$(db_count 'SELECT COUNT(*) as total FROM `e2e_contacts` WHERE `Last name` = '"'Aardvark'"' AND `First name` = '"'Ada'"' AND LENGTH(`Photo`) > 1000')" = "1" ] ||
  fail "the new table lacks the new contact with its photo"

# The same contacts reach a phone: the account made by the registration signs in over
# CardDAV and its book lists the twelve cards, the new contact's with its photo.
step "contacts over CardDAV"
book="http://127.0.0.1:$port/dav/books/e2e.user/contacts/"
listing="$(curl -s -u "e2e.user:$password" -X PROPFIND -H 'Depth: 1' "$book")"
[ "$(grep -o '\.vcf</D:href>' <<<"$listing" | wc -l)" = "12" ] || fail "the book over CardDAV does not list the 12 contacts"
ada="$(db_value "SELECT CLSID FROM quorvendal_addressbook WHERE firstName = 'Ada'" CLSID)"
card="$(curl -s -u "e2e.user:$password" "$book$ada.vcf")"
grep -q '^FN:Ada Aardvark' <<<"$card" && grep -q '^PHOTO;ENCODING=b;TYPE=JPEG:' <<<"$card" ||
  fail "the new contact's card lacks its name or photo"
[ "$(curl -s -o /dev/null -w '%{http_code}' -u "e2e.user:not-the-password" -X PROPFIND "$book")" = "401" ] ||
  fail "a wrong password is not refused over CardDAV"

step "exit"
click "$main" 825 603
# "No" is the exit question's default (a stray Enter must not end the program): go to "Yes".
answer_box "Tab space" 30 "exit-question"
wait_client_end 0

step "no password in the clear"
if grep -rqaF -- "$password" "$home" 2>/dev/null; then fail "the password appears in the application folder"; fi
if grep -qaF -- "$password" "$work/gateway.log"; then fail "the password appears in the gateway's log"; fi
echo "e2e: all $step_no steps passed"
