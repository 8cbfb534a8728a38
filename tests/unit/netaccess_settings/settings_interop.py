#!/usr/bin/env python3
"""Checks the stored settings format with independent code: python3-cryptography
AES-256 on single blocks and hashlib MD5.

Usage: settings_interop.py SETTINGS_HELPER KVT_REG
Stores a password with the library (through the helper program), reads the
stored value with kvt-reg, decrypts it here and checks the profile text; then
encrypts a text here, stores it with kvt-reg and has the library read it.
Exit 0 when all agrees, 1 on a mismatch, 77 when python3-cryptography is missing.
"""
import hashlib
import os
import subprocess
import sys
import tempfile
import uuid

try:
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
except ImportError:
    print("python3-cryptography is not installed")
    sys.exit(77)

SETTINGS_KEY = "Software\\kvt Measurement and Control\\Default\\kvt DEVICES\\Common\\PAK"
PC_KEY = "Software\\kvt Measurement and Control\\kvt DEVICES"
PC_GUID = "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"


def windows(padded):
    return range(0, padded - 16 + 1, 12)


def decrypt(value, key):
    payload = bytearray(value[16:])
    for at in reversed(windows(len(payload))):
        decryptor = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
        payload[at:at + 16] = decryptor.update(bytes(payload[at:at + 16])) + decryptor.finalize()
    text = bytes(payload[:payload.index(0)])
    if hashlib.md5(text).digest() != value[:16]:
        raise SystemExit("digest of the decrypted text does not match")
    return text


def encrypt(text, key):
    needed = len(text) + 1
    padded = 16 if needed < 17 else 16 + (needed - 16 + 11) // 12 * 12
    payload = bytearray(text + b"\0" * (padded - len(text)))
    for at in windows(padded):
        encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
        payload[at:at + 16] = encryptor.update(bytes(payload[at:at + 16])) + encryptor.finalize()
    return hashlib.md5(text).digest() + bytes(payload)


def main():
    helper, kvt_reg = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="kvt-interop-") as folder:
        env = dict(os.environ)
        env["KVT_REGISTRY_USER"] = os.path.join(folder, "user.db")
        env["KVT_REGISTRY_MACHINE"] = os.path.join(folder, "machine.db")
        env["KVT_COMMON_APPDATA"] = folder

        def run(*args):
            return subprocess.run(list(args), env=env, check=True, capture_output=True, text=True).stdout

        run(kvt_reg, "set", "--machine", PC_KEY, "PCGuid", "--string", PC_GUID)
        password = "interop-password-0123456789"
        run(helper, "save", "DEVPY", password)

        with open(os.path.join(folder, "kvt", "Common", "Settings", "kvt.upk"), "rb") as key_file:
            key_half = key_file.read()
        assert len(key_half) == 16, "key file is not 16 bytes"
        key = key_half + uuid.UUID(PC_GUID).bytes_le

        stored = bytes.fromhex(run(kvt_reg, "query", SETTINGS_KEY, "DEVPY").strip())
        text = decrypt(stored, key)
        expected = ("[DEVPY]\nPasswd=%s\n\n" % password).encode()
        if text != expected:
            print("decrypted %r, expected %r" % (text, expected))
            return 1
        if encrypt(text, key) != stored:
            print("our encryption of the text differs from the stored value")
            return 1

        own = b"[DEVOWN]\nPasswd=written by python\n\n"
        run(kvt_reg, "set", SETTINGS_KEY, "DEVOWN", "--binary", encrypt(own, key).hex())
        loaded = run(helper, "load", "DEVOWN")
        if loaded != "written by python\n":
            print("library read %r" % loaded)
            return 1
    print("stored values match AES-256 windows and MD5 computed independently")
    return 0


if __name__ == "__main__":
    sys.exit(main())
