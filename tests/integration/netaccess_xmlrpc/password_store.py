"""Device passwords kept by libnetvan20 between processes: each step runs in
a fresh process of the probe, with the settings store and registry in a
temporary folder of their own.

Usage: password_store.py PROBE
"""

import os
import subprocess
import sys
import tempfile

failures = []


def run(probe, env, *args):
    result = subprocess.run([probe] + list(args), env=env, capture_output=True, timeout=60)
    if result.returncode != 0:
        failures.append("%s: exit %d %s" % (args, result.returncode, result.stderr.decode()))
        return None, ""
    status, _, response = result.stdout.decode().strip().partition(" ")
    return int(status), response


def check(name, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (name, got, expected))


def main():
    probe = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ)
        env.update({
            "KVT_COMMON_APPDATA": folder,
            "KVT_REGISTRY_USER": os.path.join(folder, "user.db"),
            "KVT_REGISTRY_MACHINE": os.path.join(folder, "machine.db"),
            "NETVAN20_PROFILE_DIR": folder,
        })
        # The computer's identifier, as an installation sets it up.
        subprocess.run([probe, "pcguid", "{6B29FC40-CA47-1067-B31D-00DD010662DA}"], env=env, check=True, timeout=60)
        name = "u-Nodyra07123456"

        # Remembered: a later process answers with the stored digest.
        status, response = run(probe, env, "set", name, "hall-7", "1")
        check("set and answer", (status, len(response)), (0, 32))
        check("answer of a fresh process", run(probe, env, "response", name), (0, response))

        # The default password is never stored, and it clears the earlier one.
        status, default_response = run(probe, env, "setdefault", name, "1")
        check("default password in its own process", status, 0)
        check("default differs", default_response != response, True)
        check("nothing stored for the default", run(probe, env, "response", name), (-3294, ""))

        # Not remembered: known only to the process that set it.
        status, _ = run(probe, env, "set", "Other1", "pw", "0")
        check("set without remembering", status, 0)
        check("not remembered", run(probe, env, "response", "Other1"), (-3294, ""))

        # Remembered, then set again without remembering: the stored one goes.
        run(probe, env, "set", "Other2", "pw", "1")
        check("remembered", run(probe, env, "response", "Other2")[0], 0)
        run(probe, env, "set", "Other2", "pw", "0")
        check("forgotten", run(probe, env, "response", "Other2"), (-3294, ""))

        # The empty password is no password: no response is known.
        check("empty password", run(probe, env, "set", "Other3", "", "1"), (-3294, ""))

        # A password the digest cannot take changes nothing.
        run(probe, env, "set", "Other4", "first", "1")
        kept = run(probe, env, "response", "Other4")
        result = subprocess.run([probe, "set", "Other4", "p" * 129, "1"], env=env, capture_output=True, timeout=60)
        check("too long", result.stdout.decode().splitlines()[0], "set -6")
        check("too long keeps the password", run(probe, env, "response", "Other4"), kept)
    for failure in failures:
        print("FAIL", failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
