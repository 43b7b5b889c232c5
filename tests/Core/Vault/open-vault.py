#!/usr/bin/env python3
"""Opens a vault file without any of the program's code, from the file format alone: the JSON
envelope, PBKDF2-HMAC-SHA256 from hashlib, and AES-256-GCM through libcrypto's EVP interface.
Prints the notes as JSON; exits 1 when the password does not open the vault."""

import base64
import ctypes
import ctypes.util
import hashlib
import json
import sys

LABEL = "HalvenorVault-1:"
EVP_CTRL_GCM_SET_IVLEN = 0x9
EVP_CTRL_GCM_SET_TAG = 0x11


def libcrypto():
    crypto = ctypes.CDLL(ctypes.util.find_library("crypto") or "libcrypto.so.3")
    crypto.EVP_CIPHER_CTX_new.restype = ctypes.c_void_p
    crypto.EVP_aes_256_gcm.restype = ctypes.c_void_p
    crypto.EVP_CIPHER_CTX_free.argtypes = [ctypes.c_void_p]
    crypto.EVP_DecryptInit_ex.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    crypto.EVP_DecryptUpdate.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.c_char_p, ctypes.c_int]
    crypto.EVP_DecryptFinal_ex.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
    crypto.EVP_CIPHER_CTX_ctrl.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
    return crypto


def open_box(crypto, key, box, aad):
    nonce, ciphertext, tag = box[:12], box[12:-16], box[-16:]
    context = crypto.EVP_CIPHER_CTX_new()
    try:
        length = ctypes.c_int(0)
        out = ctypes.create_string_buffer(len(ciphertext) + 16)
        tag_buffer = ctypes.create_string_buffer(tag, 16)
        ok = (crypto.EVP_DecryptInit_ex(context, crypto.EVP_aes_256_gcm(), None, None, None) == 1
              and crypto.EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, None) == 1
              and crypto.EVP_DecryptInit_ex(context, None, None, key, nonce) == 1
              and crypto.EVP_DecryptUpdate(context, None, ctypes.byref(length), aad, len(aad)) == 1
              and crypto.EVP_DecryptUpdate(context, out, ctypes.byref(length), ciphertext, len(ciphertext)) == 1)
        written = length.value
        ok = ok and crypto.EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag_buffer) == 1
        ok = ok and crypto.EVP_DecryptFinal_ex(context, ctypes.byref(out, written), ctypes.byref(length)) == 1
        return out.raw[:written + length.value] if ok else None
    finally:
        crypto.EVP_CIPHER_CTX_free(context)


def main():
    path, password = sys.argv[1], sys.argv[2]
    with open(path, "rb") as file:
        envelope = json.loads(file.read())
    assert envelope["version"] == 1
    vault_id = envelope["id"].upper()
    aad = lambda purpose: (LABEL + vault_id + ":" + purpose).encode("utf-8")
    password_key = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), base64.b64decode(envelope["salt"], validate=True),
                                       envelope["rounds"], 32)
    crypto = libcrypto()
    content_key = open_box(crypto, password_key, base64.b64decode(envelope["passwordKey"], validate=True), aad("password"))
    if content_key is None or len(content_key) != 32:
        print("the password does not open this vault")
        return 1
    payload = open_box(crypto, content_key, base64.b64decode(envelope["content"], validate=True), aad("content"))
    if payload is None:
        print("the content does not open")
        return 2
    print(json.dumps(json.loads(payload.decode("utf-8")), ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
