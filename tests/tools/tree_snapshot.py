#!/usr/bin/env python3
"""Records every entry of a directory tree and compares two records.

    tree_snapshot.py snap DIR [-o FILE]
        Writes one JSON object: relative path -> what lstat and the extended
        attributes say about that entry (type, sha256 of the content, mode,
        uid, gid, inode, nlink, size, st_blocks, mtime_ns, symlink target,
        every extended attribute in hex, system.posix_acl_access included).
        Links are never followed.

    tree_snapshot.py compare BEFORE AFTER [--allow PATH=HOW]... [--ignore GLOB]...
        Every entry must be exactly as before, except those allowed to change:
          content   content, size and st_blocks may change; inode, mode,
                    owner, links, extended attributes and time stay
          data      content and time may change; the rest stays
          dosattrib the DOS attribute record (user.DOSATTRIB) may change,
                    appear or go; every other field and attribute stays
          created   did not exist before, exists after (any form)
          removed   existed before, is gone after
          any       anything, including appearing or disappearing
        PATH may be a glob (fnmatch). Directories may change their own time
        and size (entries come and go); everything else of them is kept.
        Prints one line per difference; exit 0 when none, 1 otherwise.

    tree_snapshot.py between BEFORE AFTER CRASH [--temp GLOB]...
        For a command stopped part way: every entry of CRASH is as in BEFORE
        or as in AFTER (time and inode aside), none is missing that both
        have, none is new but a temporary file matching GLOB in any case (which may hold
        anything), and every file content that BEFORE and AFTER both hold
        (a moved file) is still held by some entry that is not temporary.

    tree_snapshot.py same SNAP_A PATH_A SNAP_B PATH_B [--fields F,F...]
        The entry PATH_A of one record equals PATH_B of another in the
        fields given (default: type, sha256, mode, uid, gid, xattrs); for a
        file that was moved or copied. mtime_s compares whole seconds.
"""

import argparse
import fnmatch
import hashlib
import json
import os
import stat
import sys

TYPES = {
    stat.S_IFREG: "file",
    stat.S_IFDIR: "dir",
    stat.S_IFLNK: "symlink",
    stat.S_IFIFO: "fifo",
    stat.S_IFSOCK: "socket",
    stat.S_IFCHR: "chardev",
    stat.S_IFBLK: "blockdev",
}

# What each kind of allowed change may touch; every other field must stay.
MAY_CHANGE = {
    "content": {"sha256", "size", "st_blocks"},
    "data": {"sha256", "size", "st_blocks", "mtime_ns"},
}
# The extended attribute that holds a file's DOS attributes.
DOS_RECORD = "user.DOSATTRIB"
# A directory's own time and size follow its entries.
DIRECTORY_MAY_CHANGE = {"mtime_ns", "size", "st_blocks", "nlink"}


def sha256_of(path):
    digest = hashlib.sha256()
    # O_NOFOLLOW: the entry was just seen as a regular file; a link swapped
    # in meanwhile is not followed.
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    try:
        while True:
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                break
            digest.update(chunk)
    finally:
        os.close(fd)
    return digest.hexdigest()


def xattrs_of(path):
    try:
        names = os.listxattr(path, follow_symlinks=False)
    except OSError:
        return {}
    values = {}
    for name in sorted(names):
        try:
            values[name] = os.getxattr(path, name, follow_symlinks=False).hex()
        except OSError as error:
            values[name] = "unreadable: %s" % error.strerror
    return values


def entry_of(path):
    st = os.lstat(path)
    kind = TYPES.get(stat.S_IFMT(st.st_mode), "other")
    entry = {
        "type": kind,
        "mode": "%04o" % stat.S_IMODE(st.st_mode),
        "uid": st.st_uid,
        "gid": st.st_gid,
        "inode": st.st_ino,
        "nlink": st.st_nlink,
        "size": st.st_size,
        "st_blocks": st.st_blocks,
        "mtime_ns": st.st_mtime_ns,
        "xattrs": xattrs_of(path),
    }
    if kind == "file":
        entry["sha256"] = sha256_of(path)
    if kind == "symlink":
        entry["target"] = os.readlink(path).decode("utf-8", "backslashreplace")
    return entry


def snapshot(root):
    root = os.fsencode(root)
    record = {".": entry_of(root)}
    for directory, subdirectories, files in os.walk(root):
        subdirectories.sort()
        for name in sorted(subdirectories + files):
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root)
            # Names are kept exactly: bytes that are not UTF-8 stay visible.
            record[relative.decode("utf-8", "backslashreplace")] = entry_of(path)
    return record


def load(path):
    with open(path, encoding="utf-8") as source:
        return json.load(source)


def parse_allowances(allow):
    rules = []
    for item in allow:
        pattern, separator, how = item.rpartition("=")
        if not separator or how not in ("content", "data", "dosattrib", "created", "removed", "any"):
            raise SystemExit("bad --allow %r: PATH=content|data|dosattrib|created|removed|any" % item)
        rules.append((pattern, how))
    return rules


def rule_for(path, rules):
    for pattern, how in rules:
        if fnmatch.fnmatchcase(path, pattern):
            return how
    return None


def show(value):
    text = json.dumps(value, sort_keys=True)
    return text if len(text) <= 80 else text[:77] + "..."


def field_differences(path, old, new, may_change):
    lines = []
    for field in sorted(set(old) | set(new)):
        if field in may_change or old.get(field) == new.get(field):
            continue
        lines.append("%s: %s changed: %s -> %s" % (path, field, show(old.get(field)), show(new.get(field))))
    return lines


def without_dos_record(entry):
    xattrs = {name: value for name, value in entry["xattrs"].items() if name != DOS_RECORD}
    return dict(entry, xattrs=xattrs)


def compare(before, after, rules, ignored):
    lines = []
    matched = set()
    for path in sorted(set(before) | set(after)):
        if any(fnmatch.fnmatchcase(path, pattern) for pattern in ignored):
            continue
        how = rule_for(path, rules)
        if how is not None:
            matched.add(path)
        old, new = before.get(path), after.get(path)
        if how == "any":
            continue
        if how == "created":
            if old is not None:
                lines.append("%s: existed before (should be created)" % path)
            elif new is None:
                lines.append("%s: was not created" % path)
            continue
        if how == "removed":
            if old is None:
                lines.append("%s: did not exist before (should be removed)" % path)
            elif new is not None:
                same = "the same inode" if new["inode"] == old["inode"] else "another inode"
                lines.append("%s: still there (should be removed): %s, %s" % (path, new["type"], same))
            continue
        if old is None:
            lines.append("%s: appeared (%s, %d bytes)" % (path, new["type"], new["size"]))
            continue
        if new is None:
            lines.append("%s: disappeared (was %s, %d bytes)" % (path, old["type"], old["size"]))
            continue
        if how == "dosattrib":
            old, new = without_dos_record(old), without_dos_record(new)
        may_change = set(MAY_CHANGE.get(how, ()))
        if old["type"] == "dir" and new["type"] == "dir":
            may_change |= DIRECTORY_MAY_CHANGE
        lines.extend(field_differences(path, old, new, may_change))
    for pattern, how in rules:
        if how in ("created", "removed") and not any(fnmatch.fnmatchcase(p, pattern) for p in matched):
            lines.append("%s: expected to be %s, but no such entry before or after" % (pattern, how))
    return lines


# What "as before or as after" compares: the time and the inode aside.
KEPT_FIELDS = ("type", "sha256", "size", "mode", "uid", "gid", "nlink", "xattrs", "target")


def kept(entry):
    return {field: entry.get(field) for field in KEPT_FIELDS}


def between(before, after, crash, temporaries):
    lines = []

    def temporary(path):
        # DOS names: a temporary file may be named in either case.
        name = os.path.basename(path).lower()
        return any(fnmatch.fnmatchcase(name, pattern.lower()) for pattern in temporaries)

    for path in sorted(set(before) | set(after) | set(crash)):
        old, new, now = before.get(path), after.get(path), crash.get(path)
        if now is None:
            if old is not None and new is not None:
                lines.append("%s: missing (it is there before and after)" % path)
            continue
        if old is None and new is None:
            if not temporary(path):
                lines.append("%s: appeared (%s, %d bytes)" % (path, now["type"], now["size"]))
            continue
        candidates = [kept(e) for e in (old, new) if e is not None]
        if now["type"] == "dir" and all(c["type"] == "dir" for c in candidates):
            continue
        if kept(now) not in candidates:
            reference = old if old is not None else new
            differences = field_differences(path, kept(reference), kept(now), set())
            lines.append("%s: neither as before nor as after: %s" % (path, "; ".join(differences)))
    held = {e["sha256"] for p, e in crash.items() if "sha256" in e and not temporary(p)}
    kept_contents = {e["sha256"] for e in before.values() if "sha256" in e}
    kept_contents &= {e["sha256"] for e in after.values() if "sha256" in e}
    for content in sorted(kept_contents - held):
        names = [p for p, e in before.items() if e.get("sha256") == content]
        lines.append("content of %s is held by no file any more" % ", ".join(names))
    return lines


def same(snap_a, path_a, snap_b, path_b, fields):
    a, b = snap_a.get(path_a), snap_b.get(path_b)
    if a is None or b is None:
        return ["%s: no such entry" % (path_a if a is None else path_b)]
    lines = []
    for field in fields:
        if field == "mtime_s":
            old, new = a["mtime_ns"] // 10**9, b["mtime_ns"] // 10**9
        else:
            old, new = a.get(field), b.get(field)
        if old != new:
            lines.append("%s -> %s: %s differs: %s -> %s" % (path_a, path_b, field, show(old), show(new)))
    return lines


def main():
    parser = argparse.ArgumentParser(description="Record and compare directory trees.")
    commands = parser.add_subparsers(dest="command", required=True)
    snap = commands.add_parser("snap")
    snap.add_argument("root")
    snap.add_argument("-o", "--output")
    comparison = commands.add_parser("compare")
    comparison.add_argument("before")
    comparison.add_argument("after")
    comparison.add_argument("--allow", action="append", default=[])
    comparison.add_argument("--ignore", action="append", default=[])
    stopped = commands.add_parser("between")
    stopped.add_argument("before")
    stopped.add_argument("after")
    stopped.add_argument("crash")
    stopped.add_argument("--temp", action="append", default=[])
    sameness = commands.add_parser("same")
    sameness.add_argument("snap_a")
    sameness.add_argument("path_a")
    sameness.add_argument("snap_b")
    sameness.add_argument("path_b")
    sameness.add_argument("--fields", default="type,sha256,mode,uid,gid,xattrs")
    arguments = parser.parse_args()

    if arguments.command == "snap":
        text = json.dumps(snapshot(arguments.root), indent=1, sort_keys=True)
        if arguments.output:
            with open(arguments.output, "w", encoding="utf-8") as target:
                target.write(text + "\n")
        else:
            print(text)
        return 0
    if arguments.command == "compare":
        lines = compare(load(arguments.before), load(arguments.after), parse_allowances(arguments.allow),
                        arguments.ignore)
    elif arguments.command == "between":
        lines = between(load(arguments.before), load(arguments.after), load(arguments.crash), arguments.temp)
    else:
        lines = same(load(arguments.snap_a), arguments.path_a, load(arguments.snap_b), arguments.path_b,
                     arguments.fields.split(","))
    for line in lines:
        print(line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main())
