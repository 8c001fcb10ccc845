#!/usr/bin/env python3
"""The Debian package as a user gets it: built by CPack from this build tree, its files and
control fields, Debian's own checker (lintian) with no error or warning, its desktop entry,
icons and AppStream metadata, its man pages against the programs' --help, its maintainer
scripts (run in a mount namespace of their own), its systemd user units (checked by
systemd-analyze), and the packaged player service started the way the socket unit starts
it, with a listening socket handed over (systemd-socket-activate), answering /key. Also
`cmake --install` under a prefix of its own.

    package_test.py --build-dir DIR --version V --key-port N
"""

import argparse
import gzip
import http.client
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

APP_ID = "io.github.miravue.Miravue"
UNIT_DIR = "usr/lib/systemd/user"
SERVICE_EXEC = "/usr/bin/miravue-player-service"
ICON_SIZES = (16, 24, 32, 40, 48)
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REQUIRED_DEPENDS = ("gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good",
                    "gstreamer1.0-plugins-bad", "gstreamer1.0-libav", "libgtk-4-1",
                    "libwebkitgtk-6.0-4")


class Failed(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Failed(what)


def run(*args, **kwargs):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=600, **kwargs)
    if result.returncode != 0:
        raise Failed(f"{' '.join(args)} failed ({result.returncode}): {result.stderr[-2000:]}")
    return result.stdout


def build_package(build_dir, out_dir, version):
    run("cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
        "-B", out_dir)
    arch = run("dpkg", "--print-architecture").strip()
    deb = os.path.join(out_dir, f"miravue_{version}_{arch}.deb")
    expect(os.path.isfile(deb), f"no {os.path.basename(deb)} among {os.listdir(out_dir)}")
    return deb


def check_contents(deb):
    listing = run("dpkg-deb", "-c", deb)
    entries = {}
    for line in listing.splitlines():
        fields = line.split(None, 5)
        name = fields[5].split(" -> ")[0]
        entries[name.lstrip(".")] = fields[0]
    wanted = ["/usr/bin/miravue", "/usr/bin/miravue-player-service",
              f"/usr/share/applications/{APP_ID}.desktop",
              f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
              "/usr/share/doc/miravue/copyright", "/usr/share/doc/miravue/changelog.gz",
              "/usr/share/man/man1/miravue.1.gz",
              "/usr/share/man/man1/miravue-player-service.1.gz",
              f"/{UNIT_DIR}/miravue-player.socket", f"/{UNIT_DIR}/miravue-player.service"]
    wanted += [f"/usr/share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES]
    missing = [path for path in wanted if path not in entries]
    expect(not missing, f"the package lacks {missing}")
    for program in ("/usr/bin/miravue", "/usr/bin/miravue-player-service"):
        expect(entries[program].startswith("-rwxr-xr-x"), f"{program} is {entries[program]}")
    # The socket is enabled by postinst (deb-systemd-helper), which a purge can undo; a link
    # shipped in the package would be beyond the admin's reach.
    shipped_links = [path for path in entries if "sockets.target.wants" in path]
    expect(not shipped_links, f"the package ships enablement links {shipped_links}")

    fields = {name: run("dpkg-deb", "-f", deb, name).strip() for name in ("Package", "Depends",
                                                                          "Recommends")}
    expect(fields["Package"] == "miravue", f"package name {fields['Package']!r}")
    depends = [d.split("(")[0].strip() for d in fields["Depends"].split(",")]
    missing = [d for d in REQUIRED_DEPENDS if d not in depends]
    expect(not missing, f"Depends lacks {missing}: {fields['Depends']}")
    expect("yt-dlp" in fields["Recommends"], f"Recommends: {fields['Recommends']!r}")
    # Chinese shows as boxes on a machine with no font for it.
    expect("fonts-noto-cjk" in fields["Recommends"], f"Recommends: {fields['Recommends']!r}")


def check_lintian(deb):
    """Debian's own checker, as a maintainer runs it: no error and no warning."""
    result = subprocess.run(["lintian", "--no-tag-display-limit", deb], capture_output=True,
                            text=True, timeout=600)
    tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
    expect(not tags, "lintian: " + "; ".join(tags))
    expect(result.returncode == 0, f"lintian failed ({result.returncode}): {result.stderr}")


def check_metainfo(root, version):
    metainfo = os.path.join(root, "usr/share/metainfo", f"{APP_ID}.metainfo.xml")
    run("appstreamcli", "validate", "--no-net", metainfo)
    component = ElementTree.parse(metainfo).getroot()
    expect(component.findtext("id") == APP_ID, "the metainfo's id is not the application id")
    launchable = component.findtext("launchable")
    expect(os.path.isfile(os.path.join(root, "usr/share/applications", launchable)),
           f"the metainfo launches {launchable!r}, which the package does not have")
    newest = component.find("releases/release")
    expect(newest is not None and newest.get("version") == version,
           f"the metainfo's newest release is not {version}")
    # A Chinese software centre shows it in Chinese, from the same catalog as the programs.
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    for tag in ("name", "summary", "description/p"):
        expect(any(e.get(lang) == "zh_CN" for e in component.findall(tag)),
               f"the metainfo has no <{tag}> in Simplified Chinese")
    with open(os.path.join(root, "usr/share/applications", launchable), encoding="utf-8") as entry:
        desktop = entry.read()
    for key in ("Name[zh_CN]=", "Comment[zh_CN]=", "Keywords[zh_CN]="):
        expect(key in desktop, f"the desktop entry has no {key}")
    for image in component.iter("image"):
        name = image.text.rsplit("/", 1)[-1]
        expect(os.path.isfile(os.path.join(SOURCE_DIR, "docs", name)),
               f"the screenshot {image.text} is not one of docs/")


def option_names(lines, indent):
    """The options that lines at `indent` begin with, in order."""
    names = []
    for line in lines:
        match = re.match(rf"^ {{{indent}}}(--[a-z0-9-]+)", line)
        if match:
            names.append(match.group(1))
    return names


def check_man_pages(root):
    """Each man page lists exactly the options its program's --help lists."""
    for program in ("miravue", "miravue-player-service"):
        page = os.path.join(root, "usr/share/man/man1", f"{program}.1.gz")
        with gzip.open(page, "rt", encoding="utf-8") as source:
            expect(".SH OPTIONS" in source.read(), f"{program}.1 has no OPTIONS section")
        text = subprocess.run(["man", "-l", page], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, MANWIDTH="160", LC_ALL="C.UTF-8"),
                              check=True).stdout
        section = text.split("\nOPTIONS\n", 1)[1]
        section = re.split(r"\n(?=[A-Z])", section, maxsplit=1)[0]
        in_man = option_names(section.splitlines(), 7)
        help_text = run(os.path.join(root, "usr/bin", program), "--help")
        in_help = option_names(help_text.splitlines(), 2)
        expect(in_help, f"{program} --help lists no option")
        expect(in_man == in_help,
               f"man {program} lists {in_man}, but {program} --help lists {in_help}")


MAINTAINER_SCRIPTS_RUN = r"""
set -eu
units=$1; scripts=$2
link=/etc/systemd/user/sockets.target.wants/miravue-player.socket
state=/var/lib/systemd/deb-systemd-user-helper-enabled
# This machine's own units, state and systemd stay untouched: the scripts see empty ones,
# the package's units, and no running systemd.
mount -t tmpfs tmpfs /etc/systemd/user
mount -t tmpfs tmpfs /var/lib/systemd
mount --bind "$units" /usr/lib/systemd/user
if [ -d /run/systemd ]; then mount -t tmpfs tmpfs /run/systemd; fi
say() { echo "$1 $(readlink -f "$link" 2>/dev/null || echo none)"; }
# As dpkg runs them.
export DPKG_MAINTSCRIPT_PACKAGE=miravue
script() { DPKG_MAINTSCRIPT_NAME=$1 sh -e "$scripts/$@"; }
script postinst configure; say installed
script postinst configure 0.1.0; say upgraded
# An admin who wants no socket for anyone keeps it so over upgrades.
systemctl --global disable miravue-player.socket 2>/dev/null
script postinst configure 0.1.0; say upgraded-after-disable
systemctl --global enable miravue-player.socket 2>/dev/null
script prerm remove; script postrm remove; say removed
script postrm purge; say purged
echo "state $(ls -A "$state" 2>/dev/null | wc -l)"
"""


def check_maintainer_scripts(deb, root, workdir):
    """postinst enables the socket for every user the Debian way, keeps an admin's disable
    over upgrades, and a purge takes the link back; with no systemd running, nothing fails."""
    if not shutil.which("unshare"):
        raise Failed("unshare (util-linux) is needed to run the maintainer scripts apart")
    scripts = os.path.join(workdir, "control")
    run("dpkg-deb", "-e", deb, scripts)
    namespace = ["unshare", "--mount"]
    if os.geteuid() != 0:
        namespace.insert(1, "--map-root-user")
    output = run(*namespace, "sh", "-c", MAINTAINER_SCRIPTS_RUN, "maintainer-scripts",
                 os.path.join(root, UNIT_DIR), scripts)
    socket_unit = f"/{UNIT_DIR}/miravue-player.socket"
    want = [f"installed {socket_unit}", f"upgraded {socket_unit}", "upgraded-after-disable none",
            f"removed {socket_unit}", "purged none", "state 0"]
    expect(output.split("\n")[:-1] == want, f"maintainer scripts: {output!r}, expected {want}")


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    expect(header[:8] == b"\x89PNG\r\n\x1a\n" and header[12:16] == b"IHDR", f"{path} is no PNG")
    return struct.unpack(">II", header[16:24])


def check_desktop_entry(root):
    entry = os.path.join(root, "usr/share/applications", f"{APP_ID}.desktop")
    if shutil.which("desktop-file-validate"):
        run("desktop-file-validate", entry)
    with open(entry, encoding="utf-8") as text:
        lines = text.read().splitlines()
    expect("Exec=miravue" in lines, "the entry does not start miravue")
    expect(f"Icon={APP_ID}" in lines, "the entry's icon is not the application id")
    expect("Exec=miravue --play-clipboard" in lines, "no action plays the clipboard")
    expect("StartupWMClass=miravue" in lines, "the entry does not name the window's class")
    for size in ICON_SIZES:
        icon = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
        expect(png_size(icon) == (size, size), f"{icon} is {png_size(icon)}")


def unit_lines(root, name):
    with open(os.path.join(root, UNIT_DIR, name), encoding="utf-8") as text:
        return text.read().splitlines()


def check_units(root, key_port, workdir):
    socket_unit = unit_lines(root, "miravue-player.socket")
    service_unit = unit_lines(root, "miravue-player.service")
    expect(f"ListenStream=127.0.0.1:{key_port}" in socket_unit,
           f"the socket does not listen where the program asks: {socket_unit}")
    expect("WantedBy=sockets.target" in socket_unit, "the socket is not wanted by sockets.target")
    expect(f"ExecStart={SERVICE_EXEC}" in service_unit, f"service unit: {service_unit}")

    # systemd-analyze checks that ExecStart names an executable on this machine; the package
    # is not installed here, so the copy it checks points into the unpacked package instead.
    unit_dir = os.path.join(workdir, "units")
    os.makedirs(unit_dir)
    service_exec = os.path.join(root, SERVICE_EXEC.lstrip("/"))
    for name, lines in (("miravue-player.socket", socket_unit),
                        ("miravue-player.service", service_unit)):
        with open(os.path.join(unit_dir, name), "w", encoding="utf-8") as out:
            out.write("\n".join(line.replace(SERVICE_EXEC, service_exec) for line in lines) + "\n")
    runtime = os.path.join(workdir, "runtime")
    os.makedirs(runtime, mode=0o700)
    result = subprocess.run(
        ["systemd-analyze", "verify", "--user", "--man=no", "miravue-player.socket",
         "miravue-player.service"],
        cwd=unit_dir, capture_output=True, text=True, timeout=120,
        env=dict(os.environ, XDG_RUNTIME_DIR=runtime, SYSTEMD_UNIT_PATH=f"{unit_dir}:"))
    complaints = (result.stdout + result.stderr).strip()
    expect(result.returncode == 0 and not complaints,
           f"systemd-analyze verify ({result.returncode}): {complaints}")


def check_install_prefix(build_dir, workdir):
    """`cmake --install --prefix`: the service unit names the program where that prefix put it."""
    prefix = os.path.join(workdir, "prefix")
    run("cmake", "--install", build_dir, "--prefix", prefix)
    units = os.path.join(prefix, "lib/systemd/user")
    with open(os.path.join(units, "miravue-player.service"), encoding="utf-8") as text:
        lines = text.read().splitlines()
    program = os.path.join(prefix, "bin/miravue-player-service")
    expect(f"ExecStart={program}" in lines, f"service unit under {prefix}: {lines}")
    expect(os.access(program, os.X_OK), f"{program} is not installed")
    expect(os.path.isfile(os.path.join(units, "miravue-player.socket")),
           f"no socket unit under {prefix}")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def get_key(port):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request("GET", "/key")
        response = connection.getresponse()
        return response.status, response.read().decode()
    finally:
        connection.close()


def check_socket_activation(root, workdir):
    port = free_port()
    output_path = os.path.join(workdir, "activation.log")
    with open(output_path, "wb") as output:
        manager = subprocess.Popen(
            ["systemd-socket-activate", "-l", f"127.0.0.1:{port}",
             os.path.join(root, SERVICE_EXEC.lstrip("/"))],
            stdout=output, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 30
        while b"Listening on" not in open(output_path, "rb").read():
            expect(manager.poll() is None, "systemd-socket-activate ended: " +
                   open(output_path, "rb").read().decode(errors="replace"))
            expect(time.monotonic() < deadline, "systemd-socket-activate does not listen")
            time.sleep(0.05)
        # Nothing runs the service until someone connects.
        expect(b"miravue-player-service" not in open(output_path, "rb").read(),
               "the service started before the first connection")
        expected = rf"http://127\.0\.0\.1:{port}/play\?k=[0-9a-f]{{32}}&u="
        answers = []
        for attempt in ("first", "second"):
            status, body = get_key(port)
            expect(status == 200 and re.fullmatch(expected, body) is not None,
                   f"{attempt} /key answered {status} {body!r}, expected {expected!r}")
            answers.append(body)
        expect(answers[0] == answers[1], f"the secret changed between answers: {answers}")
        log = open(output_path, "rb").read().decode(errors="replace")
        expect(f"listening on http://127.0.0.1:{port}/" in log, f"service output: {log}")
    finally:
        manager.terminate()
        manager.wait(30)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--key-port", required=True, type=int)
    options = parser.parse_args()
    workdir = tempfile.mkdtemp(prefix="miravue-package-")
    try:
        deb = build_package(options.build_dir, os.path.join(workdir, "out"), options.version)
        check_contents(deb)
        check_lintian(deb)
        root = os.path.join(workdir, "root")
        run("dpkg-deb", "-x", deb, root)
        check_desktop_entry(root)
        check_metainfo(root, options.version)
        check_man_pages(root)
        check_maintainer_scripts(deb, root, workdir)
        check_units(root, options.key_port, workdir)
        check_socket_activation(root, workdir)
        check_install_prefix(options.build_dir, workdir)
    except Failed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    print("package checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
