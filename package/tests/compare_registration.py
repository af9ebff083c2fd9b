#!/usr/bin/env python3
"""Compares the package's COM entries with what regsvr32 wrote.

usage: compare_registration.py REGISTRY_TABLE REG_QUERY_OUTPUT COMPONENT FILE_KEY DLL_PATH
  REGISTRY_TABLE: `msiinfo export <msi> Registry`
  REG_QUERY_OUTPUT: `reg query <key> /s` of every key regsvr32 wrote, the DLL
  registered at DLL_PATH (the path the package installs it to).
Exit 1 and a list of the differences when they do not agree.
"""
import sys

table, query, component, file_key, dll = sys.argv[1:6]
folder = dll.rsplit("\\", 1)[0]

package = set()
for line in open(table, encoding="utf-8").read().splitlines()[3:]:
    row = line.split("\t")
    if len(row) < 6 or row[5] != component:
        continue
    key, name, value = row[2], row[3], row[4]
    if name == "*":
        package.add((key.lower(), None, None))
        continue
    value = value.replace(f"[#{file_key}]", dll).replace("[INSTALLDIR]", folder + "\\").replace(
        "[INSTALLDIR32]", folder + "\\")
    if value.startswith("#") and value[1:].isdigit():
        value = str(int(value[1:]))
    package.add((key.lower(), name.lower(), value.rstrip("\\").lower()))

registered, key = set(), None
for line in open(query, encoding="utf-8", errors="replace").read().splitlines():
    if line.startswith("HKEY_"):
        key = line.split("\\", 1)[1].replace("Classes\\", "Software\\Classes\\", 1) if \
            line.startswith("HKEY_CLASSES_ROOT") else line.split("\\", 1)[1]
        registered.add((key.lower(), None, None))
        continue
    parts = line.strip().split(None, 2) if line.startswith("    ") else []
    if len(parts) < 2 or not parts[1].startswith("REG_"):
        continue
    name = "" if parts[0] == "(Default)" else parts[0]
    value = parts[2] if len(parts) > 2 else ""
    # Wine's type library registration adds a long-path prefix Windows does not.
    if value.startswith("\\\\?\\"):
        value = value[4:]
    if parts[1] == "REG_DWORD":
        value = str(int(value, 16))
    registered.add((key.lower(), name.lower(), value.rstrip("\\").lower()))

# Keys that hold values are implied by them; only empty keys stand alone.
valued_keys = {k for k, n, _ in registered if n is not None}
prefixes = {k.rsplit("\\", 1)[0] for k, _, _ in registered}
registered = {r for r in registered if r[1] is not None or (r[0] not in valued_keys and r[0] not in prefixes)}
package_valued = {k for k, n, _ in package if n is not None}
package = {r for r in package if r[1] is not None or r[0] not in package_valued}

missing, extra = registered - package, package - registered
for r in sorted(missing, key=str):
    print("regsvr32 wrote, package lacks:", r)
for r in sorted(extra, key=str):
    print("package writes, regsvr32 did not:", r)
print(f"{len(registered)} entries compared")
sys.exit(1 if missing or extra else 0)
