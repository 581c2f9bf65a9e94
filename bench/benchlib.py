"""What the benchmarks share: process CPU and memory from /proc, and the
min / median / max line every figure is printed as."""
import pathlib
import statistics


def cpu_ns(pid):
    """CPU time of all threads of a process so far, in ns (0 once it is gone)."""
    total = 0
    try:
        tasks = list(pathlib.Path(f"/proc/{pid}/task").iterdir())
    except OSError:
        return 0
    for task in tasks:
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def rss_kib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def spread(xs, width=8, digits=3):
    """'min median max' of xs; '-' when there is nothing to show."""
    if not xs:
        return f"{'-':>{width}}"
    return " ".join(f"{x:{width}.{digits}f}" for x in (min(xs), statistics.median(xs), max(xs)))
