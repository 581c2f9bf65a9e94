"""Shared pieces of the HBA API scenarios: the fixture host builders of
sim/fixtures/hba and the two clients, run inside the sandbox."""

import hbahost

HBACLIENT = hbahost.BUILD_DIR / "sim" / "hbaclient" / "hbaclient"
TVXFCCLIENT = hbahost.BUILD_DIR / "sim" / "hbaclient" / "tvxfcclient"


def run_client(host, workdir, argv, expect_rc=0):
    """Runs a client in a fresh sandbox over host; returns (values, stdout, sandbox)."""
    box = host.sandbox(workdir)
    r = box.run([str(a) for a in argv])
    assert r.returncode == expect_rc, f"rc {r.returncode}\nstdout:\n{r.stdout}\nstderr:\n{r.stderr}"
    return hbahost.parse(r.stdout), r.stdout, box
