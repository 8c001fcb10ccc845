"""What a process holds, read from /proc: resident memory, open descriptors and threads."""

import os


def _status_fields(pid):
    fields = {}
    with open(f"/proc/{pid}/status", "rb") as status:
        for line in status.read().decode("ascii", "replace").splitlines():
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def sample(pid):
    """{"rss_kib", "fds", "threads"} of a running process, or None once it is gone."""
    if pid is None:
        return None
    try:
        fields = _status_fields(pid)
        fds = len(os.listdir(f"/proc/{pid}/fd"))
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None
    return {"rss_kib": int(fields.get("VmRSS", "0 kB").split()[0]),
            "fds": fds,
            "threads": int(fields.get("Threads", "0"))}


def children(pid):
    """The pids whose parent is `pid`."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as stat:
                # The command may hold spaces and parentheses: the fields follow the last ')'.
                rest = stat.read().rsplit(b")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        if int(rest[1]) == pid:
            found.append(int(name))
    return found


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm", "rb") as comm:
            return comm.read().decode("utf-8", "replace").strip()
    except (FileNotFoundError, ProcessLookupError):
        return ""


def web_process(program_pid):
    """The browser's web content process that the program started (WebKitWebProcess)."""
    for child in children(program_pid) if program_pid else []:
        if command_name(child).startswith("WebKitWebProces"):
            return child
    return None


def folder_bytes(path):
    """Bytes the files under `path` take on disk (their allocated blocks: sparse files of a
    download count only what is in)."""
    total = 0
    for root, _, files in os.walk(path):
        for name in files:
            try:
                total += os.lstat(os.path.join(root, name)).st_blocks * 512
            except FileNotFoundError:
                continue
    return total
