"""Filters that turn zq_uefi_capsule result documents into the fleet report.

controller_firmware_record: one host's outcome from its run's result document.
controller_firmware_fleet:  every host of the play, with its record or "not reached".
"""

import json

NO_CONTROLLER = 1000  # exit status: no controller found, nothing to do


def _document(value):
    """A result document given as JSON text or already parsed; None for none."""
    if isinstance(value, (bytes, str)):
        return json.loads(value) if value.strip() else None
    return value or None


def _controller_rows(document, current=False):
    rows = []
    for index, controller in enumerate(document.get("controllers") or [], start=1):
        after = controller.get("after") or {}
        outcome = controller.get("outcome") or {}
        rows.append({
            "controller": controller.get("port") or controller.get("address") or str(index),
            "product": controller.get("product"),
            "versionBefore": controller.get("version"),
            # Left alone because it is current: it still runs what it ran.
            "versionAfter": controller.get("version") if current else after.get("version"),
            "action": controller.get("action"),
            "written": bool(controller.get("written")),
            "result": outcome.get("text"),
            "exitStatus": outcome.get("exitStatus"),
        })
    return rows


def all_current(document, version):
    """Whether every controller the document names runs VERSION (and one at least does)."""
    controllers = (_document(document) or {}).get("controllers") or []
    return bool(version) and bool(controllers) and all(
        c.get("version") == version and not c.get("inBootloader") for c in controllers)


def record(document, rc, check_only=False, version="", skipped=False):
    """One host's outcome.

    document: the result document of the run that counts (the check's in
    check-only mode or when the update was skipped), as JSON text or parsed,
    empty when the program wrote none; rc: that run's exit status as the shell saw it; skipped: the
    controllers were current and no update ran.
    """
    document = _document(document)
    if not document:
        return {"outcome": "failed", "ok": False, "exitStatus": rc,
                "message": "the program wrote no result (exit status %s)" % rc, "controllers": []}
    status = document["outcome"]["exitStatus"]
    text = document["outcome"]["text"]
    rows = _controller_rows(document, current=skipped)
    host = {"exitStatus": status, "message": text, "controllers": rows,
            "payloadSha256": (document.get("payload") or {}).get("sha256")}
    if rc is not None and rc != status % 256:
        # The result file and the exit status disagree: trust neither.
        host.update(outcome="failed", ok=False,
                    message="exit status %s does not match the result's %s" % (rc, status))
    elif status == NO_CONTROLLER:
        host.update(outcome="nothing to do", ok=True)
    elif status != 0:
        host.update(outcome="would fail" if check_only else "failed", ok=False)
    elif skipped or (check_only and all_current(document, version)):
        host.update(outcome="already current", ok=True)
    elif check_only:
        host.update(outcome="would update", ok=True)
    else:
        wrong = [r for r in rows if version and r["versionAfter"] != version]
        if wrong:
            host.update(outcome="failed", ok=False,
                        message="controller %s reports %s after the update, not %s"
                        % (wrong[0]["controller"], wrong[0]["versionAfter"], version))
        else:
            host.update(outcome="updated", ok=True)
    return host


def fleet(hosts, hostvars, check_only=False, image=""):
    """The fleet report: every host of the play in order, with its record."""
    entries = []
    for name in hosts:
        entry = hostvars[name].get("controller_firmware_record")
        if entry is None:
            entry = {"outcome": "not reached", "ok": None, "exitStatus": None,
                     "message": "the play stopped before this host's wave", "controllers": []}
        entries.append(dict(entry, host=name))
    totals = {}
    for entry in entries:
        totals[entry["outcome"]] = totals.get(entry["outcome"], 0) + 1
    return {"mode": "check" if check_only else "update", "image": image,
            "hosts": entries, "totals": totals}


class FilterModule:
    def filters(self):
        return {
            "controller_firmware_record": record,
            "controller_firmware_all_current": all_current,
            "controller_firmware_fleet": fleet,
        }
