#!/usr/bin/python3
"""Syncs one address book of 10,000 contacts with vdirsyncer (Debian's package) against the
gateway's CardDAV service and, in the same run, against Radicale (Debian's package) holding
the same cards, and vdirsyncer's own floor: the same cards copied between two folders. Prints
the first sync (an empty local folder) and a sync with nothing changed for each, the ratios
to the floor with their targets, and the gateway's memory while it serves the book.
Lines starting with "FIGURE|" are for bench/run-all.sh.

Usage: bench_sync.py BIN_DIR SOURCE_DIR [contacts]"""

import html
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid

BIN, SOURCE = sys.argv[1], sys.argv[2]
COUNT = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
ROUNDS = 3
USER, PASSWORD = "bench", "bench pass"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.1)
    raise SystemExit("nothing listens on port %d" % port)


def contacts():
    for i in range(COUNT):
        yield {"uid": str(uuid.UUID(int=(0x5EED << 112) | i, version=4)), "first": "First%d" % i,
               "last": "Last%05d" % ((i * 7919) % 100000), "tel": "+33 6 %08d" % i, "email": "p%d@example.org" % i}


def card(c):
    return ("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:%(first)s %(last)s\r\nN:%(last)s;%(first)s;;;\r\nUID:%(uid)s\r\n"
            "TEL;TYPE=CELL:%(tel)s\r\nEMAIL;TYPE=INTERNET,HOME:%(email)s\r\nEND:VCARD\r\n") % c


def command(port, kind, sql):
    body = ("<objAutCodeUser class_id=\"0\" tracking_level=\"0\" version=\"0\">\n<DbExcute class_id=\"1\" "
            "tracking_level=\"0\" version=\"0\">\n<m_strCmd>SQL_FIND</m_strCmd>\n<m_strFindType>%s</m_strFindType>\n"
            "<m_strFindSqlQuery>%s</m_strFindSqlQuery>\n</DbExcute>\n</objAutCodeUser>\n") % (
                kind, html.escape(sql, quote=False))
    request = urllib.request.Request("http://127.0.0.1:%d/api/example/jsondata" % port, data=body.encode())
    with urllib.request.urlopen(request, timeout=120) as answer:
        return answer.read()


def memory_kb(pid):
    figures = {}
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(("VmRSS:", "VmHWM:")):
                figures[line.split(":")[0]] = int(line.split()[1])
    return figures


def vdirsyncer(folder, verb):
    env = dict(os.environ, VDIRSYNCER_CONFIG=os.path.join(folder, "config"))
    start = time.monotonic()
    result = subprocess.run(["vdirsyncer", verb], cwd=folder, env=env, input="y\n" * 10, capture_output=True, text=True)
    elapsed = time.monotonic() - start
    if result.returncode != 0:
        raise SystemExit("vdirsyncer %s failed in %s:\n%s%s" % (verb, folder, result.stdout, result.stderr))
    return elapsed


def pair(folder, remote):
    os.makedirs(os.path.join(folder, "local"))
    os.makedirs(os.path.join(folder, "status"))
    with open(os.path.join(folder, "config"), "w") as config:
        config.write('[general]\nstatus_path = "%s/status/"\n\n[pair book]\na = "book_local"\nb = "book_remote"\n'
                     'collections = ["from b"]\nconflict_resolution = "b wins"\n\n[storage book_local]\n'
                     'type = "filesystem"\npath = "%s/local/"\nfileext = ".vcf"\n\n[storage book_remote]\n%s\n'
                     % (folder, folder, remote))
    vdirsyncer(folder, "discover")


def local_cards(folder):
    total = 0
    for _, _, files in os.walk(os.path.join(folder, "local")):
        total += sum(1 for f in files if f.endswith(".vcf"))
    return total


def measure(name, folder, remote, fn_memory=None):
    pair(folder, remote)
    first = vdirsyncer(folder, "sync")
    if local_cards(folder) != COUNT:
        raise SystemExit("%s: the first sync brought %d cards, not %d" % (name, local_cards(folder), COUNT))
    memory = fn_memory() if fn_memory else None
    unchanged = vdirsyncer(folder, "sync")
    print("%-30s first sync %7.2f s   no-change sync %6.2f s" % (name, first, unchanged), flush=True)
    return first, unchanged, memory


def main():
    top = tempfile.mkdtemp(prefix="cvx-bench-sync-")
    processes = []
    try:
        cards = list(contacts())
        # The gateway with its own database server, the book seeded as the desktop program stores records.
        port = free_port()
        gateway = subprocess.Popen([os.path.join(BIN, "corvinadex-server"), "--port", str(port), "--data-dir",
                                    os.path.join(top, "db"), "--files", os.path.join(SOURCE, "resources/data"),
                                    "--buffer-pool", "256M", "--log-level", "warning"],
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(top, "gateway.log"), "w"))
        processes.append(gateway)
        wait_port(port)
        command(port, "INSERT", "INSERT INTO quorvendal_users (CLSID, user_id, username, password) VALUES "
                                "('bench-user', 42, '%s', '%s')" % (USER, PASSWORD))
        for first in range(0, COUNT, 500):
            rows = ",".join("('%(uid)s', 42, '%(first)s', '%(last)s', '%(tel)s', '%(email)s')" % c
                            for c in cards[first:first + 500])
            command(port, "INSERT", "INSERT INTO quorvendal_addressbook (CLSID, user_id, firstName, lastName, mobile, "
                                    "email) VALUES " + rows)

        # Radicale with the same cards in its own folder layout.
        radicale_port = free_port()
        book = os.path.join(top, "radicale", "collection-root", USER, "book")
        os.makedirs(book)
        with open(os.path.join(book, ".Radicale.props"), "w") as props:
            props.write('{"tag": "VADDRESSBOOK"}')
        for c in cards:
            with open(os.path.join(book, c["uid"] + ".vcf"), "w", newline="") as f:
                f.write(card(c))
        with open(os.path.join(top, "users"), "w") as users:
            users.write("%s:%s\n" % (USER, PASSWORD))
        with open(os.path.join(top, "radicale.conf"), "w") as config:
            config.write("[server]\nhosts = 127.0.0.1:%d\n[auth]\ntype = htpasswd\nhtpasswd_filename = %s\n"
                         "htpasswd_encryption = plain\n[storage]\nfilesystem_folder = %s\n[logging]\nlevel = warning\n"
                         % (radicale_port, os.path.join(top, "users"), os.path.join(top, "radicale")))
        radicale = subprocess.Popen(["/usr/bin/python3", "-m", "radicale", "--config", os.path.join(top, "radicale.conf")],
                                    stdout=subprocess.DEVNULL, stderr=open(os.path.join(top, "radicale.log"), "w"))
        processes.append(radicale)
        wait_port(radicale_port)

        # The floor: the same cards in a folder of vdirsyncer's own.
        floor_book = os.path.join(top, "floor-source", "book")
        os.makedirs(floor_book)
        for c in cards:
            with open(os.path.join(floor_book, c["uid"] + ".vcf"), "w", newline="") as f:
                f.write(card(c))

        dav = 'type = "carddav"\nurl = "http://127.0.0.1:%d/"\nusername = "%s"\npassword = "%s"\n'
        floor = 'type = "filesystem"\npath = "%s/"\nfileext = ".vcf"\n' % os.path.join(top, "floor-source")
        before = memory_kb(gateway.pid)
        # The gateway and the floor take turns, three rounds, each with a client of its own
        # (an empty folder), so that both see the same load of the machine; the medians count.
        # The gateway's memory is read after each of its clients' first syncs: it must not grow
        # with each book served.
        gateway_runs, floor_runs, rss = [], [], []
        for n in range(1, ROUNDS + 1):
            gateway_runs.append(measure("gateway, client %d" % n, os.path.join(top, "gateway-%d" % n),
                                        dav % (port, USER, PASSWORD), lambda: memory_kb(gateway.pid)))
            rss.append(gateway_runs[-1][2]["VmRSS"])
            floor_runs.append(measure("folder to folder, round %d" % n, os.path.join(top, "floor-%d" % n), floor))
        after = memory_kb(gateway.pid)
        r_first, r_unchanged, _ = measure("Radicale", os.path.join(top, "radicale-client"),
                                          dav % (radicale_port, USER, PASSWORD))
        g_first = statistics.median(run[0] for run in gateway_runs)
        g_unchanged = statistics.median(run[1] for run in gateway_runs)
        f_first = statistics.median(run[0] for run in floor_runs)
        f_unchanged = statistics.median(run[1] for run in floor_runs)

        print()
        print("%d contacts (medians of %d rounds for the gateway and the floor)" % (COUNT, ROUNDS))
        print("                         first sync   no-change sync")
        for name, first, unchanged in (("gateway", g_first, g_unchanged), ("Radicale", r_first, r_unchanged),
                                       ("folder to folder (floor)", f_first, f_unchanged)):
            print("%-24s %9.2f s %12.2f s" % (name, first, unchanged))
        print("gateway / floor: first sync %.2fx (target <= 1.5x), no-change sync %.2fx (target <= 2x)"
              % (g_first / f_first, g_unchanged / f_unchanged))
        print("Radicale / gateway: first sync %.1fx, no-change sync %.1fx" % (r_first / g_first, r_unchanged / g_unchanged))
        print("gateway memory (RSS): %.1f MB before, after the first sync of each client: %s MB; peak %.1f MB"
              % (before["VmRSS"] / 1024, " / ".join("%.1f" % (kb / 1024) for kb in rss), after["VmHWM"] / 1024))
        for name, value, unit, target in (
                ("first sync, gateway", g_first, "s", ""), ("no-change sync, gateway", g_unchanged, "s", ""),
                ("first sync, Radicale", r_first, "s", ""), ("no-change sync, Radicale", r_unchanged, "s", ""),
                ("first sync, folder to folder", f_first, "s", ""),
                ("no-change sync, folder to folder", f_unchanged, "s", ""),
                ("first sync gateway/floor", g_first / f_first, "ratio", "<= 1.5"),
                ("no-change sync gateway/floor", g_unchanged / f_unchanged, "ratio", "<= 2"),
                ("gateway RSS before", before["VmRSS"] / 1024, "MB", ""),
                ("gateway RSS after the first client's first sync", rss[0] / 1024, "MB", ""),
                ("gateway RSS after the last client's first sync", rss[-1] / 1024, "MB", ""),
                ("gateway RSS peak", after["VmHWM"] / 1024, "MB", "")):
            print("FIGURE|%s|%.2f|%s|%s" % (name, value, unit, target))
    finally:
        for process in processes:
            process.terminate()
        for process in processes:
            try:
                process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    main()
