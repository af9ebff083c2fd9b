#!/usr/bin/env python3
"""Turns what DllRegisterServer wrote into the package's registry entries.

Reads two copies of a Wine prefix's system.reg, taken before and after
`regsvr32 svcobj.dll`, and writes a WiX include with one RegistryValue per
value the registration added under Software\\Classes. The DLL's own path
becomes the package's file reference, so the entries follow the install
folder. The package cannot drift from the DLL: its COM entries are whatever
the DLL itself writes.

usage: registration_to_wxs.py BEFORE AFTER DLL_PATH FILE_KEY DIR_PROPERTY BITS OUT
  BITS is 64 or 32: the type library's platform subkey is named after it.
"""
import re
import sys

CLASSES = "Software\\Classes\\"


def unescape(text):
    # Wine's registry files escape backslash, quote and non-ASCII characters.
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append({"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def read_reg(path):
    """{key: {value name ('' for the default): (type, data)}}"""
    keys, current = {}, None
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                name = line[1:line.rindex("]")]
                current = keys.setdefault(unescape(name), {})
            elif current is None or not line or line.startswith("#") or line.startswith(";"):
                continue
            else:
                m = re.match(r'^(@|"((?:[^"\\]|\\.)*)")=(.*)$', line)
                if not m:
                    continue
                name = "" if m.group(1) == "@" else unescape(m.group(2))
                raw = m.group(3)
                if raw.startswith('"') and raw.endswith('"'):
                    current[name] = ("string", unescape(raw[1:-1]))
                elif raw.startswith('str(2):"'):
                    current[name] = ("expandable", unescape(raw[8:-1]))
                elif raw.startswith("dword:"):
                    current[name] = ("integer", str(int(raw[6:], 16)))
                else:
                    current[name] = ("unhandled", raw)
    return keys


def xml(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
            .replace(">", "&gt;"))


def main():
    before_path, after_path, dll_path, file_key, dir_property, bits, out = sys.argv[1:8]
    before, after = read_reg(before_path), read_reg(after_path)
    dll_dir = dll_path.rsplit("\\", 1)[0]
    platform = "win64" if bits == "64" else "win32"

    def relocate(data):
        # The DLL's path, in any case, becomes the installed file; its folder
        # (the type library's HELPDIR) the install folder. Wine's type library
        # registration writes long-path prefixes (\\?\) that Windows does not.
        if data.startswith("\\\\?\\"):
            data = data[4:]
        data = re.sub(re.escape(dll_path), lambda _: f"[#{file_key}]", data, flags=re.I)
        return re.sub(re.escape(dll_dir), lambda _: f"[{dir_property}]", data, flags=re.I)

    rows = []
    for key in sorted(after):
        if not key.lower().startswith(CLASSES.lower()) or "\\wow6432node\\" in key.lower():
            continue
        values = after[key]
        old = before.get(key)
        target = re.sub(r"\\0\\win(32|64)$", "\\\\0\\\\" + platform, key)
        added = {n: v for n, v in values.items() if old is None or old.get(n) != v}
        if old is None and not values and not any(k.lower().startswith(key.lower() + "\\") for k in after):
            # A key without values (Programmable): created and removed as a whole.
            rows.append(f'<RegistryValue Root="HKLM" Key="{xml(target)}" Name="*" Type="string" Value="" />')
        for name, (kind, data) in sorted(added.items()):
            if kind == "unhandled":
                sys.exit(f"registration: value type not handled: [{key}] {name}={data}")
            name_attr = f' Name="{xml(name)}"' if name else ""
            rows.append(f'<RegistryValue Root="HKLM" Key="{xml(target)}"{name_attr} Type="{kind}" '
                        f'Value="{xml(relocate(data))}" />')
    if not rows:
        sys.exit("registration: the DLL registered nothing")
    with open(out, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n<!-- Generated from DllRegisterServer by '
                'package/registration_to_wxs.py. -->\n<Include>\n')
        for row in rows:
            f.write("  " + row + "\n")
        f.write("</Include>\n")


if __name__ == "__main__":
    main()
