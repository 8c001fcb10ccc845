"""The soak run's judgements, and its picture of memory and descriptors over time."""

import statistics
import time

ROLES = ("program", "web", "network", "service")
# A role's figures are judged from the tenth minute on, and only on runs long enough for that
# to mean something.
SETTLED_MINUTE = 10
JUDGED_FROM_MINUTES = 20


def percentile(values, fraction):
    if not values:
        return None
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def growth(minutes, role, run_minutes):
    """How the role's resident memory and descriptors moved from minutes 10-15 to the run's
    last six minutes (medians, whichever process held the role then: a reopened program or a
    restarted service takes the role over); None where the run was too short to judge."""
    samples = [entry[role] for entry in minutes
               if (entry.get(role) or {}).get("pid") and "rss_kib" in entry[role]]
    pids = len({s["pid"] for s in samples})
    if run_minutes < JUDGED_FROM_MINUTES or len(samples) < SETTLED_MINUTE + 10:
        return {"samples": len(samples), "processes": pids, "judged": False}
    settled, last = samples[SETTLED_MINUTE - 1:SETTLED_MINUTE + 5], samples[-6:]
    result = {"samples": len(samples), "processes": pids, "judged": True}
    for figure in ("rss_kib", "fds"):
        base = statistics.median(s[figure] for s in settled)
        end = statistics.median(s[figure] for s in last)
        result[figure] = [base, end, min(s[figure] for s in samples),
                          max(s[figure] for s in samples)]
        result[figure.split("_")[0] + "_growth"] = (end - base) / max(1, base)
    return result


def judge(options, viewer, recorder, deaths, systemd_tool, seconds):
    plays = viewer.plays
    judged_plays = [p for p in plays if p["expected"] in ("playing", "error", "either")]
    # As a test (--test) the run judges what happened, not how fast: a loaded machine may be
    # slow, and the figures are the hour's to give.
    timed = not options.test
    silent = [p for p in judged_plays
              if p["outcome"] not in ("playing", "error", "waiting") or p["seconds"] is None]
    slow = silent + [p for p in judged_plays if p not in silent and p["seconds"] > 10]
    unexpected_errors = [p for p in judged_plays
                         if p["expected"] == "playing" and p["outcome"] == "error"]
    other_moves = [p for p in plays if p not in judged_plays]
    late_moves = [p for p in other_moves if p["outcome"] == "late"]
    killed = len(viewer.kills)
    crashes = [rc for _, rc in deaths if rc != -9]
    recoveries = [r for r in viewer.recoveries]
    p99 = percentile(viewer.latencies, 0.99)
    growths = {role: growth(recorder.minutes, role, options.minutes) for role in ROLES}
    flat = all(g is None or not g["judged"] or
               (g["rss_growth"] < 0.05 and g["fds_growth"] < 0.05) for g in growths.values())
    reasons = {}
    for p in judged_plays:
        if p["outcome"] in ("error", "waiting"):
            reasons[p["reason"][:80]] = reasons.get(p["reason"][:80], 0) + 1
    judgements = {
        "no crash": {
            "passed": not viewer.program_exits and not crashes and
            all(r is not None and (r < 2 or not timed) for r in recoveries),
            "program exits not asked for": viewer.program_exits,
            "service ends other than the kills": crashes,
            "kills": killed,
            "back after a kill (s)": [None if r is None else round(r, 3) for r in recoveries]},
        "flat memory and descriptors": {
            "passed": flat or not timed,
            "judged": timed and options.minutes >= JUDGED_FROM_MINUTES,
            "growth": growths},
        "every play plays or says why within 10 s": {
            "passed": not (slow if timed else silent) and not late_moves,
            "plays": len(judged_plays),
            "playing": len([p for p in judged_plays if p["outcome"] == "playing"]),
            "waiting with a reason": len([p for p in judged_plays
                                          if p["outcome"] == "waiting"]),
            "errors by reason": reasons, "slow or silent": slow,
            "other moves": len(other_moves), "other moves late": late_moves},
        "F9 -> /play p99 under 50 ms": {
            "passed": not timed or (p99 is not None and p99 < 0.05), "judged": timed,
            "p50_ms": None if not viewer.latencies else
            round(statistics.median(viewer.latencies) * 1000, 1),
            "p99_ms": None if p99 is None else round(p99 * 1000, 1),
            "presses": len(viewer.latencies)},
        "every move of the viewer made": {
            "passed": not viewer.unmade_moves, "not made": viewer.unmade_moves},
        "state intact after every kill": {
            "passed": not viewer.state_problems, "problems": viewer.state_problems,
            "kills": viewer.kills},
        "small disk never full": {
            "passed": options.no_namespace or
            (recorder.lowest_free is not None and recorder.lowest_free > 0),
            "judged": not options.no_namespace,
            "disk_mib": options.disk_mib,
            "lowest_free_bytes": recorder.lowest_free},
    }
    return {"minutes": options.minutes, "seed": options.seed, "seconds": round(seconds),
            "started_as": "socket unit emulation" +
            ("; systemd-socket-activate checked" if systemd_tool else ""),
            "judgements": judgements, "unexpected errors": unexpected_errors,
            "seeder faults": viewer.seeder_faults, "per minute": recorder.minutes,
            "plays": plays, "written": time.strftime("%Y-%m-%d %H:%M:%S")}


def write_plot(summary, path, width=760, height=220):
    """Two panels, resident memory (MiB) and descriptors, each role a line over minutes."""
    minutes = summary["per minute"]
    colours = {"program": "#1f77b4", "web": "#d62728", "network": "#9467bd",
               "service": "#2ca02c"}
    panels = [("Resident memory (MiB)", lambda f: f["rss_kib"] / 1024),
              ("Open descriptors", lambda f: f["fds"])]
    end = max([m["minute"] for m in minutes] + [1])
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" '
             f'height="{height * 2 + 40}" font-family="sans-serif" font-size="12">',
             '<rect width="100%" height="100%" fill="white"/>']
    for index, (title, value) in enumerate(panels):
        top = 20 + index * (height + 20)
        left, right, bottom = 60, width - 110, top + height - 30
        series = {role: [(m["minute"], value(m[role])) for m in minutes
                         if m.get(role) and "rss_kib" in m[role]] for role in colours}
        peak = max([v for points in series.values() for _, v in points] + [1]) * 1.1
        parts.append(f'<text x="{left}" y="{top - 4}" font-weight="bold">{title}</text>')
        parts.append(f'<line x1="{left}" y1="{bottom}" x2="{right}" y2="{bottom}" '
                     'stroke="black"/>')
        parts.append(f'<line x1="{left}" y1="{top}" x2="{left}" y2="{bottom}" stroke="black"/>')
        for tick in range(0, 5):
            y = bottom - (bottom - top) * tick / 4
            parts.append(f'<text x="{left - 6}" y="{y + 4}" text-anchor="end">'
                         f'{peak * tick / 4:.0f}</text>')
        steps = max(1, int(end // 10))
        for minute in range(0, int(end) + 1, steps):
            x = left + (right - left) * minute / end
            parts.append(f'<text x="{x}" y="{bottom + 14}" text-anchor="middle">{minute}</text>')
        parts.append(f'<text x="{(left + right) / 2}" y="{bottom + 28}" '
                     'text-anchor="middle">minutes</text>')
        for row, (role, points) in enumerate(series.items()):
            if not points:
                continue
            line = " ".join(f"{left + (right - left) * m / end:.1f},"
                            f"{bottom - (bottom - top) * v / peak:.1f}" for m, v in points)
            parts.append(f'<polyline fill="none" stroke="{colours[role]}" stroke-width="1.5" '
                         f'points="{line}"/>')
            parts.append(f'<text x="{right + 10}" y="{top + 14 + row * 16}" '
                         f'fill="{colours[role]}">{role}</text>')
    parts.append("</svg>")
    with open(path, "w") as out:
        out.write("\n".join(parts) + "\n")
