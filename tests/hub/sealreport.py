#!/usr/bin/env python3
"""Seals a crash report for one or more owner public keys, as a board does.

Usage: sealreport.py OUT BODY_HEX OWNER_PUBLIC_KEY_HEX [MORE_KEYS_HEX ...]

Written against the report layout alone, with the cryptography package, so
that the tool's opening code is checked by an independent sealer.
"""
import hashlib
import os
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

LABEL = b"fernwick crash seal v1"


def seal(body, owner_keys):
    ephemeral = ec.generate_private_key(ec.SECP256R1())
    ephemeral_point = ephemeral.public_key().public_bytes(
        serialization.Encoding.X962, serialization.PublicFormat.UncompressedPoint)
    content_key = os.urandom(32)
    nonce = os.urandom(12)
    entries = b""
    for point in owner_keys:
        owner = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), point)
        shared = ephemeral.exchange(ec.ECDH(), owner)
        rid = hashlib.sha256(point).digest()[:8]
        kek = HKDF(algorithm=hashes.SHA256(), length=32, salt=rid, info=LABEL).derive(shared)
        wrapped = AESGCM(kek).encrypt(bytes(12), content_key, rid)
        entries += rid + wrapped
    header = b"FWKRPT" + bytes([1, len(owner_keys)]) + ephemeral_point + nonce + entries
    return header + AESGCM(content_key).encrypt(nonce, body, header)


def main():
    out, body_hex = sys.argv[1], sys.argv[2]
    keys = [bytes.fromhex(k) for k in sys.argv[3:]]
    with open(out, "wb") as f:
        f.write(seal(bytes.fromhex(body_hex), keys))


if __name__ == "__main__":
    main()
