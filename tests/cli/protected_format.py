"""An independent reader and writer of the protected container (version 3), written from the format
note alone: Python's hashlib (SHA-256, scrypt), hmac and zlib, and OpenSSL's command line for AES.

read_container(path, password) -> (comment, entries): every check of the note, in its order; raises
Refused(reason) for anything it refuses. entries: list of (path with "/", None for a folder or the
file's bytes).
write_container(path, password, root, comment, compress, log2n): packs the folder `root`.
"""

import hashlib
import hmac
import os
import struct
import subprocess
import zlib

SIGNATURE = b"Mirel Vaultpak  "
TAG_COMMENT, TAG_PASSWORD_KEY, TAG_DATA, TAG_DATA_COMPRESSED = 19, 16, 18, 20
TAG_MACHINE_KEY, TAG_PROTECTED_KEY, TAG_AUTH, TAG_END = 21, 23, 24, 0xFFFF
ENTRY_INFO, ENTRY_ATTRIBUTES, ENTRY_STORED_SIZE, ENTRY_TAG = 0x1101, 0x1102, 0x1103, 0x1104
CHUNK = 1 << 20


class Refused(Exception):
    pass


def require(condition, reason):
    if not condition:
        raise Refused(reason)


def pad(n):
    return (n + 15) // 16 * 16


def aes_cbc(key, iv, data, decrypt):
    if not data:
        return b""
    args = ["openssl", "enc", "-aes-256-cbc", "-nopad", "-K", key.hex(), "-iv", iv.hex()]
    if decrypt:
        args.append("-d")
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def mac(key, *parts):
    return hmac.new(key, b"".join(parts), hashlib.sha256).digest()


def hkdf(secret, salt, info, length=32):
    prk = mac(salt, secret)
    out, block, counter = b"", b"", 1
    while len(out) < length:
        block = mac(prk, block, info, bytes([counter]))
        out += block
        counter += 1
    return out[:length]


def derive_keys(master, salt):
    return {name: hkdf(master, salt, b"vaultpak3 " + name.encode())
            for name in ("content", "header", "index", "entry")}


def kek_of(password, salt, log2n, r, p):
    return hashlib.scrypt(password.encode("utf-16-le"), salt=salt, n=1 << log2n, r=r, p=p,
                          maxmem=(128 * r << log2n) + (16 << 20), dklen=64)


def entry_iv(entry_id):
    return struct.pack("<Q", entry_id) + bytes(8)


def file_tag(key, entry_id, stored):
    chunks = [stored[i:i + CHUNK] for i in range(0, len(stored), CHUNK)]
    h = [mac(key, b"\x01", struct.pack("<QQ", entry_id, i), c) for i, c in enumerate(chunks)]
    return mac(key, b"\x02", struct.pack("<QQ", entry_id, len(chunks)), *h)


def records_of(body):
    """Records (tag, body) of an index entry's bytes after its length field."""
    out, at = [], 0
    while at < len(body):
        require(len(body) - at >= 6, "entry record head cut")
        length, tag = struct.unpack_from("<IH", body, at)
        require(6 <= length <= len(body) - at, "entry record length")
        out.append((tag, body[at + 6:at + length]))
        at += length
        if tag == TAG_END:
            break
    require(at == len(body), "entry records do not fill the entry")
    return out


def read_container(path, password):
    with open(path, "rb") as f:
        data = f.read()
    require(len(data) >= 20 and data[:16] == SIGNATURE, "not a container")
    require(struct.unpack_from("<I", data, 16)[0] == 3, "another version")
    # 1. Records in their one order; unknown tags before TAG_AUTH; at most 64 KiB before it.
    at, before, records, auth_offset = 20, 0, [], None
    while True:
        require(len(data) - at >= 6, "record head cut")
        length, tag = struct.unpack_from("<IH", data, at)
        require(6 <= length <= len(data) - at, "record length")
        if auth_offset is None and tag != TAG_AUTH:
            before += length
            require(before <= 64 * 1024, "records over 64 KiB")
        if tag == TAG_AUTH:
            require(auth_offset is None and length == 70, "TAG_AUTH")
            auth_offset = at
        records.append((tag, data[at + 6:at + length], length))
        at += length
        if tag == TAG_END:
            require(length == 6, "TAG_END length")
            break
    known = [(t, b, n) for t, b, n in records if t in (TAG_COMMENT, TAG_PROTECTED_KEY, TAG_DATA,
                                                       TAG_DATA_COMPRESSED, TAG_AUTH, TAG_END,
                                                       TAG_PASSWORD_KEY, TAG_MACHINE_KEY)]
    tags = [t for t, _, _ in known]
    if tags and tags[0] == TAG_COMMENT:
        tags = tags[1:]
    require(len(tags) == 4 and tags[0] == TAG_PROTECTED_KEY and
            tags[1] in (TAG_DATA, TAG_DATA_COMPRESSED) and tags[2:] == [TAG_AUTH, TAG_END],
            "records out of order, missing or repeated")
    require(records[-2][0] == TAG_AUTH, "a record between TAG_AUTH and TAG_END")
    comment_body = next((b for t, b, _ in known if t == TAG_COMMENT), None)
    key_body, key_length = next((b, n) for t, b, n in known if t == TAG_PROTECTED_KEY)
    data_tag, data_body, data_length = next((t, b, n) for t, b, n in known
                                            if t in (TAG_DATA, TAG_DATA_COMPRESSED))
    auth = records[-2][1]
    require(key_length == 118 and data_length == 54, "key or data record length")
    # 2. Parameters, scrypt, key check, master key, keys.
    fields = struct.unpack_from("<8I", key_body, 0)
    key_len, block, algorithm, mode, kdf, log2n, r, p = fields
    require((key_len, block, algorithm, mode, kdf, r, p) == (32, 16, 2, 2, 1, 8, 1) and
            10 <= log2n <= 20, "no key record with supported parameters")
    salt, wrapped, check = key_body[32:48], key_body[48:80], key_body[80:112]
    kek = kek_of(password, salt, log2n, r, p)
    if not hmac.compare_digest(mac(kek[32:], key_body[:80]), check):
        raise Refused("wrong password")
    master = aes_cbc(kek[:32], bytes(16), wrapped, True)
    keys = derive_keys(master, salt)
    # 3. Header tag, then the data header.
    require(hmac.compare_digest(mac(keys["header"], data[:auth_offset]), auth[:32]), "header tag")
    header = aes_cbc(keys["content"], bytes(16), data_body, True)
    payload_offset, _, index_size = struct.unpack_from("<3Q", header, 0)
    require(hashlib.md5(header[:24]).digest() == header[24:40], "data header digest")
    require(payload_offset == auth_offset + 76, "payloadOffset")
    # 4. Index tag, index, end of the file.
    require(index_size <= len(data) and payload_offset + pad(index_size) <= len(data), "index size")
    stored_index = data[payload_offset:payload_offset + pad(index_size)]
    require(hmac.compare_digest(mac(keys["index"], stored_index), auth[32:]), "index tag")
    index = aes_cbc(keys["content"], bytes(16), stored_index, True)[:index_size]
    compressed = data_tag == TAG_DATA_COMPRESSED
    entries, at = [], 0
    while at < index_size:
        (length,) = struct.unpack_from("<I", index, at)
        require(10 <= length <= index_size - at, "entry length")
        recs = records_of(index[at + 4:at + length])
        at += length
        info = recs[0][1]
        require(recs[0][0] == ENTRY_INFO and len(info) >= 56, "TAG_ENTRY_INFO")
        entry_id, parent, offset, name_bytes = struct.unpack_from("<3QI", info, 0)
        require(len(info) == 56 + name_bytes and name_bytes % 2 == 0, "name length")
        name = info[28:28 + name_bytes].decode("utf-16-le")
        size = struct.unpack_from("<Q", info, 28 + name_bytes)[0]
        attributes = struct.unpack_from("<I", info, 48 + name_bytes)[0]
        folder = attributes & 0x10 != 0
        want = [ENTRY_INFO, ENTRY_ATTRIBUTES] + ([ENTRY_STORED_SIZE] if compressed else []) + \
            ([] if folder else [ENTRY_TAG]) + [TAG_END]
        require([t for t, _ in recs] == want, "entry records out of order")
        bodies = dict(recs)
        require(len(bodies[ENTRY_ATTRIBUTES]) == 36, "attributes length")
        stored = size
        if compressed:
            require(len(bodies[ENTRY_STORED_SIZE]) == 8, "stored size length")
            stored = struct.unpack("<Q", bodies[ENTRY_STORED_SIZE])[0]
        tag = None if folder else bodies[ENTRY_TAG]
        require(folder or len(tag) == 32, "tag length")
        require(name not in ("", ".", "..") and not any(c in name for c in '\\/:'), "name")
        entries.append(dict(id=entry_id, parent=parent, offset=offset, name=name, size=size,
                            folder=folder, stored=stored, tag=tag))
    by_id = {e["id"]: e for e in entries}
    require(len(by_id) == len(entries) and 0 not in by_id, "entry ids")
    end = payload_offset + pad(index_size)
    for e in entries:
        if not e["folder"]:
            require(e["offset"] + pad(e["stored"]) <= len(data), "file data past the end")
            end = max(end, e["offset"] + pad(e["stored"]))
    require(end == len(data), "the file does not end where its data end")
    # 5. Every file against its tag, then deciphered (and inflated).
    result = []
    for e in entries:
        names, parent, hops = [e["name"]], e["parent"], 0
        while parent != 0:
            require(parent in by_id and by_id[parent]["folder"] and hops < len(entries), "parent")
            names.insert(0, by_id[parent]["name"])
            parent, hops = by_id[parent]["parent"], hops + 1
        rel = "/".join(names)
        if e["folder"]:
            result.append((rel, None))
            continue
        stored = data[e["offset"]:e["offset"] + pad(e["stored"])]
        require(hmac.compare_digest(file_tag(keys["entry"], e["id"], stored), e["tag"]),
                "file tag of " + rel)
        plain = aes_cbc(keys["content"], entry_iv(e["id"]), stored, True)[:e["stored"]]
        if compressed and e["size"] != 0:
            plain = zlib.decompress(plain)
        require(len(plain) == e["size"], "file size of " + rel)
        result.append((rel, plain))
    comment = comment_body.decode("utf-16-le") if comment_body is not None else None
    return comment, result


def filetime(seconds):
    return int(seconds * 10_000_000) + 116444736000000000


def dos_time(seconds):
    import time
    t = time.gmtime(seconds)
    if t.tm_year < 1980 or t.tm_year > 2107:
        return 0, 0
    return ((t.tm_year - 1980) << 9 | t.tm_mon << 5 | t.tm_mday,
            t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2)


def write_container(path, password, root, comment=None, compress=False, log2n=17):
    # The items in walk order: the root folder, then each folder followed by its contents.
    items = []

    def walk(folder_path, parent):
        items.append((folder_path, parent, True))
        me = len(items)
        for name in sorted(os.listdir(folder_path)):
            child = os.path.join(folder_path, name)
            if os.path.isdir(child):
                walk(child, me)
            else:
                items.append((child, me, False))
    walk(root, 0)

    salt, master = os.urandom(16), os.urandom(32)
    keys = derive_keys(master, salt)
    kek = kek_of(password, salt, log2n, 8, 1)
    key_body = struct.pack("<8I", 32, 16, 2, 2, 1, log2n, 8, 1) + salt + \
        aes_cbc(kek[:32], bytes(16), master, False)
    key_body += mac(kek[32:], key_body)

    def record(tag, body):
        return struct.pack("<IH", len(body) + 6, tag) + body

    head_records = (record(TAG_COMMENT, comment.encode("utf-16-le")) if comment else b"") + \
        record(TAG_PROTECTED_KEY, key_body)
    payload_offset = 20 + len(head_records) + 54 + 70 + 6

    stored_files = {}
    for number, (item, _, folder) in enumerate(items, 1):
        if folder:
            continue
        with open(item, "rb") as f:
            content = f.read()
        stored = zlib.compress(content) if compress and content else content
        padded = stored + bytes(pad(len(stored)) - len(stored))
        stored_files[number] = (content, len(stored),
                                aes_cbc(keys["content"], entry_iv(number), padded, False))

    def index_of(offsets):
        out = b""
        for number, (item, parent, folder) in enumerate(items, 1):
            st = os.stat(item)
            name = os.path.basename(item).encode("utf-16-le")
            size = 0 if folder else len(stored_files[number][0])
            attributes = 0x10 if folder else 0x20
            cd, ct = dos_time(st.st_mtime)
            info = struct.pack("<3QI", number, parent, offsets[number], len(name)) + name + \
                struct.pack("<Q6HII", size, cd, ct, cd, ct, cd, ct, attributes, 0)
            ft = filetime(st.st_mtime)
            attrs = struct.pack("<9I", attributes, ft & 0xFFFFFFFF, ft >> 32, ft & 0xFFFFFFFF,
                                ft >> 32, ft & 0xFFFFFFFF, ft >> 32, size >> 32, size & 0xFFFFFFFF)
            body = record(ENTRY_INFO, info) + record(ENTRY_ATTRIBUTES, attrs)
            if compress:
                body += record(ENTRY_STORED_SIZE,
                               struct.pack("<Q", 0 if folder else stored_files[number][1]))
            if not folder:
                body += record(ENTRY_TAG, file_tag(keys["entry"], number, stored_files[number][2]))
            body += record(TAG_END, b"")
            out += struct.pack("<I", len(body) + 4) + body
        return out

    # The index's length does not depend on the offsets: measure it, then place the data.
    index_size = len(index_of({n: 0 for n in range(1, len(items) + 1)}))
    offsets, at = {}, payload_offset + pad(index_size)
    for number in range(1, len(items) + 1):
        offsets[number] = at
        if number in stored_files:
            at += len(stored_files[number][2])
    index = index_of(offsets)
    stored_index = aes_cbc(keys["content"], bytes(16),
                           index + bytes(pad(len(index)) - len(index)), False)
    payload_size = at - payload_offset
    plain_header = struct.pack("<3Q", payload_offset, payload_size, index_size)
    plain_header += hashlib.md5(plain_header).digest() + bytes(8)
    data_record = record(TAG_DATA_COMPRESSED if compress else TAG_DATA,
                         aes_cbc(keys["content"], bytes(16), plain_header, False))
    head = SIGNATURE + struct.pack("<I", 3) + head_records + data_record
    auth = mac(keys["header"], head) + mac(keys["index"], stored_index)
    out = head + record(TAG_AUTH, auth) + record(TAG_END, b"") + stored_index
    for number in range(1, len(items) + 1):
        if number in stored_files:
            out += stored_files[number][2]
    with open(path, "wb") as f:
        f.write(out)
